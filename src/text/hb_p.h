// HarfBuzz handles for one face, opened from FontData without copying the bytes.
#pragma once

#include <limits>
#include <memory>
#include <optional>

#include <hb-ot.h>
#include <hb.h>

#include "base/result.h"
#include "core/scene.h"

namespace text {

struct HbBlobDeleter {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct HbFaceDeleter {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct HbFontDeleter {
    void operator()(hb_font_t* f) const { hb_font_destroy(f); }
};
struct HbBufferDeleter {
    void operator()(hb_buffer_t* b) const { hb_buffer_destroy(b); }
};
using HbBlob = std::unique_ptr<hb_blob_t, HbBlobDeleter>;
using HbFace = std::unique_ptr<hb_face_t, HbFaceDeleter>;
using HbFont = std::unique_ptr<hb_font_t, HbFontDeleter>;
using HbBuffer = std::unique_ptr<hb_buffer_t, HbBufferDeleter>;

// A parsed face and a font at its own units per em. The blob keeps a share of the bytes, so
// the handles stay valid however long they live.
struct HbHandles {
    HbFace face;
    HbFont font;
    unsigned upem = 0;
};

// Nothing when the bytes do not hold a face with glyphs at the index.
inline std::optional<HbHandles> open_hb(const core::FontData& fd) {
    if (!fd.bytes || fd.bytes->empty() || fd.bytes->size() > std::numeric_limits<unsigned>::max())
        return std::nullopt;
    auto* keep = new core::SharedBytes(fd.bytes);
    HbBlob blob(hb_blob_create(reinterpret_cast<const char*>(fd.bytes->data()),
                               static_cast<unsigned>(fd.bytes->size()), HB_MEMORY_MODE_READONLY,
                               keep, [](void* p) { delete static_cast<core::SharedBytes*>(p); }));
    HbFace face(hb_face_create(blob.get(), fd.face_index));
    if (hb_face_get_glyph_count(face.get()) == 0) return std::nullopt;
    HbHandles h;
    h.upem = hb_face_get_upem(face.get());
    h.font.reset(hb_font_create(face.get()));
    h.face = std::move(face);
    return h;
}

inline HbHandles open_hb_or_fault(const core::FontData& fd) {
    auto h = open_hb(fd);
    if (!h) throw InternalFault{"invalid font data"};
    return std::move(*h);
}

// The handles of a face, reused across calls on this thread. Parsing is cheap, but a fresh face
// rebuilds HarfBuzz's shape plan and layout accelerators, which cost ten times the shaping of a
// short label. Keyed by buffer identity and face index; each entry retains a share of its buffer
// so the address is never reused by another face while cached. Nothing for a face that does not
// parse (never cached). Shared, so an entry evicted while in use stays valid for its holder.
std::shared_ptr<const HbHandles> cached_hb(const core::FontData& fd);
std::shared_ptr<const HbHandles> cached_hb_or_fault(const core::FontData& fd);

}  // namespace text
