#include <string>

#include "parallel/parallel.h"
#include "codec/png_encode_p.h"
#include "codec/codec.h"

namespace codec {

Result<core::Bytes> encode_apng(std::span<const Pixmap> frames, uint32_t width, uint32_t height,
                                double dpi, uint16_t delay_num, uint16_t delay_den, bool infinite) {
    return png::encode_apng_chunked(frames, width, height, dpi, delay_num, delay_den, infinite,
                                    png::CHUNK_MAX);
}

namespace png {

Result<core::Bytes> encode_apng_chunked(std::span<const Pixmap> frames, uint32_t width,
                                        uint32_t height, double dpi, uint16_t delay_num,
                                        uint16_t delay_den, bool infinite, size_t max_chunk) {
    if (frames.empty()) return std::unexpected(Error::value("animation needs at least one frame"));
    if (width == 0 || height == 0)
        return std::unexpected(Error::value("cannot encode an empty image"));
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].width != width || frames[i].height != height) {
            return std::unexpected(Error::value(
                "every animation frame must be " + std::to_string(width) + " x " +
                std::to_string(height) + " px, got " + std::to_string(frames[i].width) + " x " +
                std::to_string(frames[i].height) + " at frame " + std::to_string(i)));
        }
    }
    const uint32_t ppm = codec::pixels_per_metre(dpi);
    for (size_t i = 0; i < frames.size(); ++i) {
        auto ok = check_frame_len(frames[i].data.size(), size_t(width) * 4, height,
                                  "frame " + std::to_string(i));
        if (!ok) return std::unexpected(ok.error());
    }
    // Frames in parallel; each frame_zlib runs its own nested parallel steps on the same pool.
    std::vector<core::Bytes> streams(frames.size());
    parallel::for_each_index(frames.size(), [&](size_t i) {
        streams[i] = png::frame_zlib(frames[i].data, width, height);
    });

    size_t total = 128 + 64 * streams.size();
    for (const auto& s : streams) total += s.size() + 16 * (s.size() / max_chunk);
    core::Bytes out;
    out.reserve(total);
    write_signature(out);
    write_ihdr(out, width, height);
    write_phys(out, ppm);
    core::Bytes actl;
    put_u32(actl, static_cast<uint32_t>(frames.size()));
    put_u32(actl, infinite ? 0 : 1);
    write_chunk(out, "acTL", actl);
    // Sequence numbers run over fcTL and fdAT together: fcTL 0, the IDAT chunks (which have
    // none), then for each later frame its fcTL and its fdAT chunks. With one fdAT per frame
    // that is fcTL 2k-1 and fdAT 2k.
    uint32_t seq = 0;
    for (size_t k = 0; k < streams.size(); ++k) {
        write_fctl(out, seq++, width, height, delay_num, delay_den);
        if (k == 0)
            write_split(out, "IDAT", streams[0], max_chunk);
        else
            write_fdat(out, seq, streams[k], max_chunk);
    }
    write_chunk(out, "IEND", {});
    return out;
}

}  // namespace png

}  // namespace codec
