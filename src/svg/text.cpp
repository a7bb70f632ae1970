// The text side of the document: base64, escaping of character data, and the font table.
#include "svg/svg.h"
#include "svg/walk_p.h"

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

// Length of the well-formed UTF-8 sequence at s[i] (Unicode table 3-7), or 0 with `bad` set to
// the length of its longest valid prefix (at least 1), which is replaced as one unit.
size_t utf8_length(std::string_view s, size_t i, size_t& bad) {
    const auto b = [&](size_t k) -> unsigned { return i + k < s.size() ? uint8_t(s[i + k]) : 0u; };
    const unsigned c = b(0);
    unsigned lo = 0x80, hi = 0xBF;
    size_t len;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        bad = 1;
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        const unsigned t = b(k);
        const bool ok = k == 1 ? (t >= lo && t <= hi) : (t >= 0x80 && t <= 0xBF);
        if (!ok) {
            bad = k;
            return 0;
        }
    }
    return len;
}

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
        size_t bad = 0;
        const size_t len = utf8_length(text, i, bad);
        if (len == 0) {
            out += REPLACEMENT;
            i += bad;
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

int64_t FontTable::find(const void* buffer) const {
    for (size_t i = 0; i < buffers.size(); ++i)
        if (buffers[i] == buffer) return static_cast<int64_t>(i);
    return -1;
}

void collect_fonts(std::span<const core::Node> nodes, FontTable& fonts) {
    walk(
        nodes,
        [&](const core::Node& node) {
            const auto* text = std::get_if<core::TextNode>(&node);
            if (!text) return;
            for (const core::GlyphRun& run : text->runs) {
                const core::Bytes* bytes = run.font.bytes.get();
                if (fonts.find(bytes) >= 0) continue;
                const size_t n = fonts.buffers.size();
                fonts.buffers.push_back(bytes);
                fonts.css += "@font-face{font-family:'VantreloFont";
                fonts.css += std::to_string(n);
                fonts.css += "';src:url(data:font/ttf;base64,";
                if (bytes) append_base64(fonts.css, *bytes);
                fonts.css += ") format('truetype');}\n";
            }
        },
        [](const core::Group&) {});
}

}  // namespace svg
