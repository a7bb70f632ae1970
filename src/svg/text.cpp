// The text side of the document: base64, escaping of character data, and the font table.
#include "base/utf8.h"
#include "svg/svg.h"

namespace svg {

void append_base64(std::string& out, std::span<const uint8_t> data) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = data.size();
    const size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4);
    char* p = out.data() + start;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        p[0] = ALPHABET[v >> 18];
        p[1] = ALPHABET[(v >> 12) & 63];
        p[2] = ALPHABET[(v >> 6) & 63];
        p[3] = ALPHABET[v & 63];
        p += 4;
    }
    if (const size_t rest = n - i; rest > 0) {
        const uint32_t v = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        p[0] = ALPHABET[v >> 18];
        p[1] = ALPHABET[(v >> 12) & 63];
        p[2] = rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
        p[3] = '=';
    }
}

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

}  // namespace

void append_escaped_text(std::string& out, std::string_view text) {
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
        const base::Utf8Char ch = base::decode_utf8(text, i);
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

void collect_fonts(std::span<const core::Node> nodes, FontTable& fonts) {
    fonts.fonts = core::collect_fonts(nodes);
    for (size_t n = 0; n < fonts.fonts.entries.size(); ++n) {
        const core::Bytes* bytes = fonts.fonts.entries[n].font.bytes.get();
        fonts.css += "@font-face{font-family:'VantreloFont";
        fonts.css += std::to_string(n);
        fonts.css += "';src:url(data:font/ttf;base64,";
        if (bytes) append_base64(fonts.css, *bytes);
        fonts.css += ") format('truetype');}\n";
    }
}

}  // namespace svg
