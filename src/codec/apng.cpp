#include <string>

#include "parallel/parallel.h"
#include "codec/png_encode_p.h"
#include "codec/codec.h"

namespace codec {

Result<core::Bytes> encode_apng(std::span<const Pixmap> frames, uint32_t width, uint32_t height,
                                double dpi, uint16_t delay_num, uint16_t delay_den, bool infinite) {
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
    const uint32_t ppm = pixels_per_metre(dpi);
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
    for (const auto& s : streams) total += s.size();
    core::Bytes out;
    out.reserve(total);
    png::write_signature(out);
    png::write_ihdr(out, width, height);
    png::write_phys(out, ppm);
    core::Bytes actl;
    png::put_u32(actl, static_cast<uint32_t>(frames.size()));
    png::put_u32(actl, infinite ? 0 : 1);
    png::write_chunk(out, "acTL", actl);
    // Sequence numbers run over fcTL and fdAT together: fcTL 0, IDAT, then fcTL 2k-1, fdAT 2k.
    for (size_t k = 0; k < streams.size(); ++k) {
        const uint32_t seq = k == 0 ? 0 : static_cast<uint32_t>(2 * k - 1);
        png::write_fctl(out, seq, width, height, delay_num, delay_den);
        if (k == 0) {
            png::write_chunk(out, "IDAT", streams[0]);
        } else {
            core::Bytes fdat;
            fdat.reserve(streams[k].size() + 4);
            png::put_u32(fdat, static_cast<uint32_t>(2 * k));
            fdat.insert(fdat.end(), streams[k].begin(), streams[k].end());
            png::write_chunk(out, "fdAT", fdat);
        }
    }
    png::write_chunk(out, "IEND", {});
    return out;
}

}  // namespace codec
