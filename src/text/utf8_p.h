// Walks UTF-8 text by character. Text from Python is always valid; anything else is read
// byte by byte as U+FFFD so that offsets stay on the bytes given.
#pragma once

#include <cstdint>
#include <string_view>

namespace text {

class Utf8Iter {
   public:
    explicit Utf8Iter(std::string_view s) : s_(s) { decode(); }
    bool done() const { return pos_ >= s_.size(); }
    char32_t code() const { return code_; }
    size_t offset() const { return pos_; }
    size_t length() const { return len_; }
    void next() {
        pos_ += len_;
        decode();
    }

   private:
    void decode() {
        if (done()) return;
        const auto b = [&](size_t i) { return static_cast<uint8_t>(s_[pos_ + i]); };
        const uint8_t c0 = b(0);
        code_ = 0xFFFD;
        len_ = 1;
        size_t n = 0;
        char32_t cp = 0, min = 0;
        if (c0 < 0x80) {
            code_ = c0;
            return;
        } else if ((c0 & 0xE0) == 0xC0) {
            n = 1, cp = c0 & 0x1F, min = 0x80;
        } else if ((c0 & 0xF0) == 0xE0) {
            n = 2, cp = c0 & 0x0F, min = 0x800;
        } else if ((c0 & 0xF8) == 0xF0) {
            n = 3, cp = c0 & 0x07, min = 0x10000;
        } else {
            return;
        }
        if (pos_ + n >= s_.size()) return;  // truncated sequence
        for (size_t i = 1; i <= n; ++i) {
            if ((b(i) & 0xC0) != 0x80) return;
            cp = (cp << 6) | (b(i) & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return;
        code_ = cp;
        len_ = n + 1;
    }

    std::string_view s_;
    size_t pos_ = 0, len_ = 0;
    char32_t code_ = 0;
};

}  // namespace text
