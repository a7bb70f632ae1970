// The one UTF-8 reader and writer of the project. Text from Python is always well formed; bytes
// that are not (from elsewhere, or cut mid-character) read as U+FFFD, one per maximal ill-formed
// subpart (Unicode 15, section 3.9, "U+FFFD Substitution of Maximal Subparts"), so that byte
// offsets stay on the bytes given and every consumer replaces the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct Utf8Char {
    char32_t code = REPLACEMENT_CHARACTER;  // U+FFFD when !valid
    size_t length = 1;                      // bytes read, at least 1
    bool valid = false;
};

// The character at byte i of s (i < s.size()).
inline Utf8Char decode_utf8(std::string_view s, size_t i) {
    const auto b = [&](size_t k) -> unsigned { return i + k < s.size() ? uint8_t(s[i + k]) : 0u; };
    const unsigned c = b(0);
    if (c < 0x80) return {c, 1, true};
    // Well-formed sequences by their lead byte (Unicode table 3-7): the second byte's range
    // excludes overlongs, surrogates and values past U+10FFFF.
    unsigned lo = 0x80, hi = 0xBF;
    size_t len;
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    for (size_t k = 1; k < len; ++k) {
        const unsigned t = b(k);
        const bool ok = k == 1 ? (t >= lo && t <= hi) : (t >= 0x80 && t <= 0xBF);
        if (!ok) return {REPLACEMENT_CHARACTER, k, false};
        cp = (cp << 6) | (t & 0x3F);
    }
    return {cp, len, true};
}

// Walks UTF-8 text by character.
class Utf8Iter {
   public:
    explicit Utf8Iter(std::string_view s) : s_(s) { decode(); }
    bool done() const { return pos_ >= s_.size(); }
    char32_t code() const { return c_.code; }
    size_t offset() const { return pos_; }
    size_t length() const { return c_.length; }
    bool valid() const { return c_.valid; }
    void next() {
        pos_ += c_.length;
        decode();
    }

   private:
    void decode() {
        if (!done()) c_ = decode_utf8(s_, pos_);
    }

    std::string_view s_;
    size_t pos_ = 0;
    Utf8Char c_;
};

// Appends c as UTF-8; a surrogate or a value past U+10FFFF is written as U+FFFD.
inline void append_utf8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = REPLACEMENT_CHARACTER;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string utf8_of(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

}  // namespace base
