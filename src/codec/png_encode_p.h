// The PNG encoder's inner steps, exposed to its tests and to the APNG writer.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codec/codec.h"
#include "core/scene.h"

namespace codec::png {

inline constexpr size_t PIECE_BYTES = 262144;

// One row of n bytes filtered into dst: the type byte, then the row filtered with the cheapest
// of the five filters. prev is the source row above (zeros for the first row). vector = false
// keeps to the plain loops, which the vector kernels must match byte for byte.
void filter_row(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* dst,
                bool vector = true);

// The row filtered with filter `type` (0 None ... 4 Paeth) into out (n bytes).
void filter_row_as(int type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out,
                   bool vector = true);

// Adler-32 of data (starting value 1); vector as for filter_row.
uint32_t adler32_of(std::span<const uint8_t> data, bool vector = true);

// H rows of one filter-type byte plus the row filtered with the cheapest of the five filters.
core::Bytes filter_scanlines(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

struct DeflatePiece {
    core::Bytes data;  // raw DEFLATE, sync-flushed except the last piece, which is finished
    uint32_t adler = 1;
    size_t length = 0;  // uncompressed bytes
};

// Independent 256 KiB pieces compressed on the pool at `level` (0 to 9); concatenated in order they are one stream.
std::vector<DeflatePiece> deflate_pieces(std::span<const uint8_t> data, int level = 6);

// Where the final block of a complete raw DEFLATE stream starts (its header's first bit) and
// ends (the bit after its end-of-block code). nullopt for data that does not decode as DEFLATE.
struct LastBlock {
    size_t header_bit = 0;
    size_t end_bit = 0;
};
std::optional<LastBlock> find_last_block(std::span<const uint8_t> data);

// Turns a complete raw DEFLATE stream into one another stream can follow, ending as a sync
// flush does; false (data unchanged) when it does not decode.
bool make_joinable(core::Bytes& data);

// Adler-32 of A followed by B, from their checksums and B's length.
uint32_t adler32_combine(uint32_t a1, uint32_t a2, size_t len2);

// Header 78 9C, the pieces in order, their combined Adler-32: one zlib stream.
core::Bytes join_pieces(std::span<const DeflatePiece> pieces);

// The filtered scanlines as one zlib stream.
core::Bytes frame_zlib(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

// PNG limits a chunk's data to 2^31 - 1 bytes (PNG 5.3).
inline constexpr size_t CHUNK_MAX = 0x7FFFFFFF;

// One chunk; data must not pass CHUNK_MAX.
void write_chunk(core::Bytes& out, std::string_view type, std::span<const uint8_t> data);
// data as consecutive chunks of `type` of at most max_chunk bytes (one chunk when it fits,
// an empty one for no data): a decoder joins consecutive IDAT chunks.
void write_split(core::Bytes& out, std::string_view type, std::span<const uint8_t> data,
                 size_t max_chunk);
// data as fdAT chunks of at most max_chunk bytes each, sequence numbers from `sequence` on
// (advanced past the last one written).
void write_fdat(core::Bytes& out, uint32_t& sequence, std::span<const uint8_t> data,
                size_t max_chunk);

// The encoders with the chunk size limit as a parameter, so that tests can split small images.
Result<core::Bytes> encode_png_chunked(std::span<const uint8_t> rgba, uint32_t width,
                                       uint32_t height, std::optional<uint32_t> pixels_per_metre,
                                       size_t max_chunk);
Result<core::Bytes> encode_apng_chunked(std::span<const Pixmap> frames, uint32_t width,
                                        uint32_t height, double dpi, uint16_t delay_num,
                                        uint16_t delay_den, bool infinite, size_t max_chunk);
void write_signature(core::Bytes& out);
void write_ihdr(core::Bytes& out, uint32_t width, uint32_t height);
void write_phys(core::Bytes& out, uint32_t pixels_per_metre);
void write_fctl(core::Bytes& out, uint32_t sequence, uint32_t width, uint32_t height,
                uint16_t delay_num, uint16_t delay_den);

inline void put_u32(core::Bytes& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

}  // namespace codec::png
