// Character data for XML documents (SVG text, XMP metadata): & < > " escaped; what XML 1.0 cannot
// carry at all (control characters other than tab, line feed and carriage return, U+FFFE,
// U+FFFF, ill-formed UTF-8) becomes U+FFFD, one per character, so the document always parses.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace base {

inline void append_xml_text(std::string& out, std::string_view text) {
    constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t c = uint8_t(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                case '>':
                    out += "&gt;";
                    break;
                case '"':
                    out += "&quot;";
                    break;
                case '\t':
                case '\n':
                case '\r':
                    out += char(c);
                    break;
                default:
                    // XML 1.0 cannot carry other C0 controls, not even as character references.
                    if (c < 0x20)
                        out += REPLACEMENT;
                    else
                        out += char(c);
            }
            ++i;
            continue;
        }
        const Utf8Char ch = decode_utf8(text, i);
        const size_t len = ch.length;
        if (!ch.valid) {
            out += REPLACEMENT;
            i += len;
            continue;
        }
        const std::string_view seq = text.substr(i, len);
        // U+FFFE and U+FFFF are outside XML's Char production.
        if (seq == "\xEF\xBF\xBE" || seq == "\xEF\xBF\xBF")
            out += REPLACEMENT;
        else
            out += seq;
        i += len;
    }
}

}  // namespace base
