// GIF frames: RGBA to indexed colour, and the GIF89a stream written to memory with giflib.
#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>

#include "parallel/parallel.h"
#include "raster/anim.h"
#include "raster/neuquant_p.h"

namespace raster {

namespace {

constexpr int SAMPLE_FACTOR = 10;

inline uint32_t pixel_key(const uint8_t* p) {
    // Big-endian packing, so numeric order is (r, g, b, a) byte order.
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Open-addressing set of at most 256 colour keys: a frame whose colours do not all fit needs
// quantizing.
class ColorSet {
   public:
    static constexpr size_t LIMIT = 256;
    // Returns the slot of `key`, inserting it when there is room; SIZE when the set is full.
    size_t find_or_insert(uint32_t key) {
        const uint64_t tagged = uint64_t(key) | TAG;
        for (size_t h = hash(key);; h = (h + 1) & (SIZE - 1)) {
            if (slots_[h] == tagged) return h;
            if (slots_[h] == 0) {
                if (count_ == LIMIT) return SIZE;
                slots_[h] = tagged;
                ++count_;
                return h;
            }
        }
    }
    std::vector<uint32_t> keys() const {
        std::vector<uint32_t> out;
        out.reserve(count_);
        for (uint64_t s : slots_)
            if (s) out.push_back(static_cast<uint32_t>(s));
        return out;
    }
    uint16_t& value(size_t slot) { return values_[slot]; }

    static constexpr size_t SIZE = 1024;

   private:
    static constexpr uint64_t TAG = uint64_t(1) << 32;
    static size_t hash(uint32_t k) { return (k * 2654435761u) >> 22; }
    std::array<uint64_t, SIZE> slots_{};
    std::array<uint16_t, SIZE> values_{};
    size_t count_ = 0;
};

// Fills `out` with the indices of the pixels, asking `index_of` only when the colour changes:
// plots are mostly long runs of one colour.
template <class F>
void map_pixels(std::span<const uint8_t> px, std::vector<uint8_t>& out, F&& index_of) {
    const size_t n = px.size() / 4;
    out.resize(n);
    uint32_t prev_key = 0;
    uint8_t prev_index = 0;
    bool have_prev = false;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t key = pixel_key(&px[i * 4]);
        if (!have_prev || key != prev_key) {
            prev_index = index_of(&px[i * 4], key);
            prev_key = key;
            have_prev = true;
        }
        out[i] = prev_index;
    }
}

}  // namespace

GifFrame gif_frame_from_rgba(std::span<uint8_t> rgba) {
    const size_t n = rgba.size() / 4;
    const std::span<uint8_t> px = rgba.first(n * 4);
    std::optional<std::array<uint8_t, 3>> clear;  // colour of the first alpha-0 pixel
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &px[i * 4];
        if (p[3] != 0) {
            p[3] = 255;
        } else if (!clear) {
            clear = std::array<uint8_t, 3>{p[0], p[1], p[2]};
        } else {
            // One transparent colour per frame: a second RGB under alpha 0 would otherwise
            // become an opaque palette entry.
            p[0] = (*clear)[0];
            p[1] = (*clear)[1];
            p[2] = (*clear)[2];
        }
    }

    GifFrame frame;
    auto colors = std::make_unique<ColorSet>();
    bool exact = true;
    {
        uint32_t prev = 0;
        for (size_t i = 0; i < n && exact; ++i) {
            const uint32_t key = pixel_key(&px[i * 4]);
            if (i > 0 && key == prev) continue;
            prev = key;
            exact = colors->find_or_insert(key) != ColorSet::SIZE;
        }
    }

    if (exact) {
        std::vector<uint32_t> keys = colors->keys();
        std::sort(keys.begin(), keys.end());
        frame.palette.reserve(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const uint32_t k = keys[i];
            frame.palette.push_back({uint8_t(k >> 24), uint8_t(k >> 16), uint8_t(k >> 8)});
            colors->value(colors->find_or_insert(k)) = static_cast<uint16_t>(i);
        }
        map_pixels(px, frame.indices, [&](const uint8_t*, uint32_t key) {
            return static_cast<uint8_t>(colors->value(colors->find_or_insert(key)));
        });
        if (clear) {
            const uint8_t c[4] = {(*clear)[0], (*clear)[1], (*clear)[2], 0};
            frame.transparent =
                static_cast<uint8_t>(colors->value(colors->find_or_insert(pixel_key(c))));
        }
        if (frame.palette.empty()) frame.palette.push_back({0, 0, 0});  // a 0 x 0 frame
        return frame;
    }

    NeuQuantPalette pal;
    if (clear) {
        // The transparent colour gets an entry of its own: sharing a learned one would turn the
        // opaque pixels mapped there transparent too.
        std::vector<uint8_t> opaque;
        opaque.reserve(n * 4);
        for (size_t i = 0; i < n; ++i)
            if (px[i * 4 + 3] != 0) opaque.insert(opaque.end(), &px[i * 4], &px[i * 4 + 4]);
        pal = neuquant_learn(opaque, 4, 255, SAMPLE_FACTOR);
        frame.transparent = 255;
    } else {
        pal = neuquant_learn(px, 4, 256, SAMPLE_FACTOR);
    }
    frame.palette.assign(pal.rgb.begin(), pal.rgb.begin() + pal.size);
    if (clear) frame.palette.push_back(*clear);
    // Anti-aliased edges repeat the same few hundred blends: a direct-mapped cache in front of
    // the nearest-colour search pays for itself many times over.
    constexpr size_t CACHE = 4096;
    auto cache_keys = std::make_unique<uint32_t[]>(CACHE);  // rgb | 1 << 24, 0 when empty
    auto cache_index = std::make_unique<uint8_t[]>(CACHE);
    map_pixels(px, frame.indices, [&](const uint8_t* p, uint32_t key) {
        if (p[3] == 0) return uint8_t(255);
        const uint32_t tagged = key >> 8 | 1u << 24;
        const size_t slot = (tagged * 2654435761u) >> 20;
        if (cache_keys[slot] != tagged) {
            cache_keys[slot] = tagged;
            cache_index[slot] = neuquant_index(pal, p[0], p[1], p[2]);
        }
        return cache_index[slot];
    });
    return frame;
}

namespace {

struct Sink {
    core::Bytes bytes;
    bool out_of_memory = false;
};

// Called by giflib from C: nothing may be thrown through it, so a failed allocation is recorded
// and reported as a short write, then rethrown once giflib has returned.
int write_to_sink(GifFileType* gif, const GifByteType* data, int len) {
    auto* sink = static_cast<Sink*>(gif->UserData);
    try {
        sink->bytes.insert(sink->bytes.end(), data, data + len);
    } catch (const std::bad_alloc&) {
        sink->out_of_memory = true;
        return 0;
    }
    return len;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        EGifCloseFile(gif, &err);
    }
};
struct MapFreer {
    void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapFreer>;

std::string gif_error(const Sink& sink, int code) {
    if (sink.out_of_memory) throw std::bad_alloc();
    const char* text = GifErrorString(code);
    return text ? text : "unknown error " + std::to_string(code);
}

// A colour map padded with black to a power of two of at least 2 entries, as GIF requires.
MapPtr make_map(std::span<const std::array<uint8_t, 3>> colors) {
    int count = 2;
    while (count < static_cast<int>(colors.size())) count *= 2;
    std::vector<GifColorType> table(count, GifColorType{0, 0, 0});
    for (size_t i = 0; i < colors.size(); ++i)
        table[i] = {colors[i][0], colors[i][1], colors[i][2]};
    MapPtr map(GifMakeMapObject(count, table.data()));
    if (!map) throw std::bad_alloc();
    return map;
}

}  // namespace

namespace {

using GifPtr = std::unique_ptr<GifFileType, GifCloser>;

GifPtr open_gif(Sink& sink) {
    int err = 0;
    GifPtr gif(EGifOpen(&sink, write_to_sink, &err));
    if (!gif) throw std::bad_alloc();  // EGifOpen fails only when it cannot allocate
    EGifSetGifVersion(gif.get(), true);
    return gif;
}

Error frame_failed(const Sink& sink, int code) {
    return Error::value("GIF frame write failed: " + gif_error(sink, code));
}

// One frame's blocks: graphic control extension, image descriptor, local colour table and LZW
// data. Each frame gets a writer of its own so that frames compress in parallel; giflib keeps no
// state between images but the output position, and a writer given no screen descriptor starts
// directly with the frame. Its close adds the trailer, which is cut off again.
Result<core::Bytes> frame_blocks(const GifFrame& f, uint32_t width, uint32_t height,
                                 uint16_t delay_cs) {
    if (f.indices.size() != size_t(width) * height || f.palette.empty() || f.palette.size() > 256)
        throw InternalFault{"GIF frame record does not match the animation size"};
    Sink sink;
    sink.bytes.reserve(f.indices.size() / 2 + 1024);
    GifPtr gif = open_gif(sink);
    // Written by hand: EGifGCBToExtension puts 0xFF, not 0, in the index of an opaque frame.
    const uint8_t gce[4] = {static_cast<uint8_t>(1 << 2 | (f.transparent ? 1 : 0)),  // leave
                            static_cast<uint8_t>(delay_cs & 0xFF),
                            static_cast<uint8_t>(delay_cs >> 8), f.transparent.value_or(0)};
    if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, gce) != GIF_OK)
        return std::unexpected(frame_failed(sink, gif->Error));
    const MapPtr local = make_map(f.palette);
    if (EGifPutImageDesc(gif.get(), 0, 0, static_cast<int>(width), static_cast<int>(height), false,
                         local.get()) != GIF_OK)
        return std::unexpected(frame_failed(sink, gif->Error));
    // EGifPutLine masks its input in place, hence the scratch row.
    std::vector<GifPixelType> row(width);
    for (uint32_t y = 0; y < height; ++y) {
        std::copy_n(f.indices.begin() + size_t(y) * width, width, row.begin());
        if (EGifPutLine(gif.get(), row.data(), static_cast<int>(width)) != GIF_OK)
            return std::unexpected(frame_failed(sink, gif->Error));
    }
    int err = 0;
    if (EGifCloseFile(gif.release(), &err) != GIF_OK)
        return std::unexpected(frame_failed(sink, err));
    if (sink.bytes.empty() || sink.bytes.back() != 0x3B)
        throw InternalFault{"GIF frame writer did not end with the trailer"};
    sink.bytes.pop_back();
    return std::move(sink.bytes);
}

}  // namespace

Result<core::Bytes> write_gif(std::span<const GifFrame> frames, uint32_t width, uint32_t height,
                              uint16_t delay_cs, bool infinite) {
    std::vector<Result<core::Bytes>> blocks(frames.size());
    parallel::for_each_index(frames.size(), [&](size_t i) {
        blocks[i] = frame_blocks(frames[i], width, height, delay_cs);
    });
    size_t total = 64;
    for (const auto& b : blocks) {
        if (!b) return std::unexpected(b.error());
        total += b->size();
    }

    Sink sink;
    sink.bytes.reserve(total);
    GifPtr gif = open_gif(sink);
    auto repeat_failed = [&] {
        return std::unexpected(
            Error::value("GIF repeat write failed: " + gif_error(sink, gif->Error)));
    };
    // The two-entry black global table is only a placeholder; every frame carries its own.
    const std::array<uint8_t, 3> black[2] = {};
    const MapPtr global = make_map(black);
    if (EGifPutScreenDesc(gif.get(), static_cast<int>(width), static_cast<int>(height), 1, 0,
                          global.get()) != GIF_OK)
        return repeat_failed();
    if (infinite) {
        static const GifByteType loop_forever[3] = {1, 0, 0};  // sub-block 1, count 0
        if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0") != GIF_OK ||
            EGifPutExtensionBlock(gif.get(), 3, loop_forever) != GIF_OK ||
            EGifPutExtensionTrailer(gif.get()) != GIF_OK)
            return repeat_failed();
    }
    for (const auto& b : blocks) sink.bytes.insert(sink.bytes.end(), b->begin(), b->end());
    int err = 0;
    if (EGifCloseFile(gif.release(), &err) != GIF_OK)
        return std::unexpected(frame_failed(sink, err));
    return std::move(sink.bytes);
}

}  // namespace raster
