// The PDF object model: numbered objects, streams, and the file around them (header, object
// streams for the small objects, a cross-reference stream, the trailer with a content-hash ID).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace pdf {

// Numbers as content and object dictionaries write them: three decimals at most, trailing zeros
// and a bare point dropped ("12.5", "3", "-0.125"); a value that rounds to zero is "0".
// Callers never pass a non-finite value.
void append_num(std::string& out, double v);

// At most `decimals` (0 to 9) decimals, trailing zeros dropped, as append_num.
void append_fixed(std::string& out, double v, int decimals);

// Decimals that keep coordinates drawn at `scale` points per unit within 0.01 pt on the page
// (a hundredth of a point is 1/7200 inch, far below any printer's dot): 2 at scale 1.
int decimals_for_scale(double scale);

// Shortest digits of a 32-bit value (transform entries, font sizes).
void append_float(std::string& out, float v);

// A text string (titles, alternative text, ActualText): UTF-16BE with its byte order mark, in
// hex, so no character can end the string early or be read as syntax. Ill-formed UTF-8 reads as
// U+FFFD.
void append_text_string(std::string& out, std::string_view utf8);

// The UTF-16BE code units of the text as hex digits, no delimiters (ToUnicode entries, text
// strings). Ill-formed UTF-8 reads as U+FFFD.
void append_utf16_hex(std::string& out, std::string_view utf8);

// "N 0 R".
void append_ref(std::string& out, uint32_t id);

struct Document {
    struct Object {
        std::string dict;    // the dictionary (or any object) without "obj"/"endobj"
        bool stream = false;
        core::Bytes data;    // stream data as written (already filtered)
    };
    std::vector<Object> objects;  // object n is objects[n - 1]

    // A new object number; its content is set later with set / set_stream.
    uint32_t reserve();
    uint32_t add(std::string dict);
    // A stream: `dict` holds every entry but /Length (and /Filter, which `compress` adds).
    uint32_t add_stream(std::string dict, std::span<const uint8_t> data, bool compress);
    void set(uint32_t id, std::string dict);
    void set_stream(uint32_t id, std::string dict, std::span<const uint8_t> data, bool compress);

    // The whole file: "%PDF-1.7", stream objects as they are, every other object in object
    // streams, then the cross-reference stream whose trailer names root and info (0: none) and
    // carries an ID hashed from the file's bytes.
    core::Bytes finish(uint32_t root, uint32_t info) const;
};

// 128-bit hash of the bytes (not cryptographic: the document ID only needs to change with the
// content and never with the run).
std::array<uint8_t, 16> content_hash(std::span<const uint8_t> data);

}  // namespace pdf
