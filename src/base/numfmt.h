// The number forms of the vector writers (SVG, PDF), appended straight into their text buffers.
//
//   fixed3:   exactly three decimals, correctly rounded from the float's exact value with ties to
//             even (0.0625 -> "0.062"), the sign kept when it rounds to zero (-0.0004 -> "-0.000");
//             NaN (of either sign) -> "NaN", infinities -> "inf" / "-inf".
//   shortest: the shortest digits that read back to the same value, positional, no exponent, no
//             decimal point for integral values (640.0 -> "640"); same NaN / inf spellings.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace core {

namespace numfmt_detail {

template <class F>
bool append_non_finite(std::string& out, F v) {
    if (std::isnan(v)) {
        out += "NaN";
        return true;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-inf" : "inf";
        return true;
    }
    return false;
}

}  // namespace numfmt_detail

// Room write_fixed3 may need: sign, the 309 integral digits of DBL_MAX, point, three decimals.
inline constexpr size_t FIXED3_MAX_CHARS = 320;

// Writes the three-decimal form at p (which must have FIXED3_MAX_CHARS of room); returns the end.
inline char* write_fixed3(char* p, double v) {
    if (std::isnan(v)) return std::copy_n("NaN", 3, p);
    if (std::isinf(v)) return v < 0 ? std::copy_n("-inf", 4, p) : std::copy_n("inf", 3, p);
    // Fast path: scale by 1000 and round to an integer. The product carries an error of at most
    // half an ulp, so the rounding decision is exact unless the fraction lies within that error
    // of one half; those rare near-ties (and large magnitudes) go to the exact std::to_chars.
    const double m = std::fabs(v) * 1000.0;
    if (m < 4503599627370496.0) {  // 2^52: floor and the fraction below are exact
        const double fl = std::floor(m);
        const double frac = m - fl;
        if (std::fabs(frac - 0.5) > m * 2.3e-16 + 1e-300) {
            uint64_t r = static_cast<uint64_t>(fl) + (frac > 0.5 ? 1 : 0);
            char buf[24];
            char* q = buf + sizeof buf;
            for (int i = 0; i < 3; ++i) {
                *--q = static_cast<char>('0' + r % 10);
                r /= 10;
            }
            *--q = '.';
            do {
                *--q = static_cast<char>('0' + r % 10);
                r /= 10;
            } while (r != 0);
            if (std::signbit(v)) *--q = '-';
            return std::copy(q, buf + sizeof buf, p);
        }
    }
    return std::to_chars(p, p + FIXED3_MAX_CHARS, v, std::chars_format::fixed, 3).ptr;
}

inline void append_fixed3(std::string& out, double v) {
    const size_t n = out.size();
    out.resize_and_overwrite(n + FIXED3_MAX_CHARS,
                             [&](char* b, size_t) { return size_t(write_fixed3(b + n, v) - b); });
}

namespace numfmt_detail {

// Shortest digits come from the scientific form and are then written out positionally. (The
// fixed form of std::to_chars breaks length ties towards the exact value, so 2^60 would print all
// its digits instead of the shortest ones followed by zeros.)
template <class F>
void append_shortest(std::string& out, F v) {
    if (append_non_finite(out, v)) return;
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, res.ptr);
    const size_t e = sci.find('e');
    std::string_view mant = sci.substr(0, e);
    if (mant.front() == '-') {
        out += '-';
        mant.remove_prefix(1);
    }
    char digits[32];
    size_t n = 0;
    for (char c : mant)
        if (c != '.') digits[n++] = c;
    int exp10 = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp10);
    const long point = long(exp10) + 1;  // digits before the decimal point
    if (n == 1 && digits[0] == '0') {
        out += '0';
    } else if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out.append(digits, n);
    } else if (size_t(point) >= n) {
        out.append(digits, n);
        out.append(size_t(point) - n, '0');
    } else {
        out.append(digits, size_t(point));
        out += '.';
        out.append(digits + point, n - size_t(point));
    }
}

}  // namespace numfmt_detail

inline void append_shortest(std::string& out, double v) {
    numfmt_detail::append_shortest(out, v);
}

// Shortest for the 32-bit value itself: 12.3f prints "12.3", not its widened 12.300000190734863.
inline void append_shortest(std::string& out, float v) {
    numfmt_detail::append_shortest(out, v);
}

inline std::string fixed3(double v) {
    std::string s;
    append_fixed3(s, v);
    return s;
}

inline std::string shortest(double v) {
    std::string s;
    append_shortest(s, v);
    return s;
}

}  // namespace core
