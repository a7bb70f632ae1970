// A small per-thread cache of parsed faces (see hb_p.h). Per thread, so no lock: shaping runs
// on Python threads with the interpreter lock held, and HarfBuzz fonts are not meant to be
// mutated from two threads.
#include <array>

#include "text/hb_p.h"

namespace text {

namespace {

struct Entry {
    core::SharedBytes bytes;  // retained share: keeps the key's address alive
    uint32_t face_index = 0;
    std::shared_ptr<const HbHandles> hb;
};

// Twelve faces cover a figure's four body styles, both math faces, the symbol face and the
// fallbacks it reaches.
constexpr size_t HB_CACHE_SIZE = 12;

struct Cache {
    std::array<Entry, HB_CACHE_SIZE> entries;
    size_t next = 0;  // round-robin replacement
};

}  // namespace

std::shared_ptr<const HbHandles> cached_hb(const core::FontData& fd) {
    thread_local Cache cache;
    for (auto& e : cache.entries)
        if (e.bytes && e.bytes == fd.bytes && e.face_index == fd.face_index) return e.hb;
    auto h = open_hb(fd);
    if (!h) return nullptr;
    Entry& e = cache.entries[cache.next];
    cache.next = (cache.next + 1) % HB_CACHE_SIZE;
    e.hb = std::make_shared<const HbHandles>(std::move(*h));
    e.bytes = fd.bytes;
    e.face_index = fd.face_index;
    return e.hb;
}

std::shared_ptr<const HbHandles> cached_hb_or_fault(const core::FontData& fd) {
    auto h = cached_hb(fd);
    if (!h) throw InternalFault{"invalid font data"};
    return h;
}

}  // namespace text
