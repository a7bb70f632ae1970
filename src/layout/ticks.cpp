// The tick locator: a step of 1, 2, 2.5 or 5 times a power of ten, tick values as products of
// the step (never accumulated sums) rounded to 12 significant digits, fixed-point labels.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "layout/layout.h"

namespace layout {

namespace {

// 10^k as an integer power (square-and-multiply, the reciprocal for negative k): exact for
// |k| <= 22, where every 10^k is a double, and independent of the C library's pow.
double powi10(int64_t k) {
    uint64_t m = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
    double r = 1, b = 10;
    while (true) {
        if (m & 1) r *= b;
        m >>= 1;
        if (m == 0) break;
        b *= b;
    }
    return k < 0 ? 1 / r : r;
}

// Decimals that show every multiple of the step exactly: the first d whose 10^d * step is
// (nearly) a whole number of at least 1; max_d when none up to it is.
int step_decimals(double step, int max_d) {
    for (int d = 0; d < max_d; ++d) {
        const double w = powi10(d) * step;
        if (w >= 0.999999999 && std::fabs(w - std::round(w)) < 1e-6 * w) return d;
    }
    return max_d;
}

// Labels carry at most 17 decimals: a finer step shows its ticks rounded to that.
constexpr int LABEL_DECIMALS_MAX = 17;

// Rounds a tick to 12 significant digits so that 0.1 * 3 comes out as the double nearest 0.3.
// That is exact only while the step's own decimals (`step_digits`, uncapped) fit within those
// 12 digits; for a narrow interval far from zero (1e11 to 1e11 + 1 in steps of 0.2) the
// rounding unit exceeds the step and would merge neighbouring ticks, while the plain product is
// already exact to well within the label's last digit.
double round_12_digits(double v, int step_digits) {
    if (v == 0 || !std::isfinite(v)) return v;
    double e = std::floor(std::log10(std::fabs(v)));
    if (e + step_digits > 11) return v;
    e = std::clamp(e, double(std::numeric_limits<int32_t>::min()),
                   double(std::numeric_limits<int32_t>::max()));
    const double s = powi10(11 - static_cast<int64_t>(e));
    if (!std::isfinite(s) || s == 0) return v;
    return std::round(v * s) / s;
}

// Drops the sign of a label that reads as zero ("-0", "-0.00").
void drop_negative_zero(std::string& s) {
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1);
}

// The shortest fixed-point text that reads back as v: "0.25", "3", and 1e308 as a 1 and 308
// zeros. Fixed-format to_chars prints every digit of a large integer's binary value, so the
// shortest digits are taken from the scientific form and placed by hand.
std::string shortest_fixed(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    if (r.ec != std::errc{}) throw InternalFault{"tick label does not fit its buffer"};
    const std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    const size_t e_at = sci.find('e');
    std::string digits;
    for (char ch : sci.substr(0, e_at))
        if (ch >= '0' && ch <= '9') digits.push_back(ch);
    int exp10 = 0;
    std::from_chars(sci.data() + e_at + (sci[e_at + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                    exp10);
    const int point = exp10 + 1;  // digits before the decimal point
    const int k = static_cast<int>(digits.size());
    std::string out = sci[0] == '-' ? "-" : "";
    if (point >= k) {
        out.append(digits).append(point - k, '0');
    } else if (point > 0) {
        out.append(digits, 0, point).append(".").append(digits, point);
    } else {
        out.append("0.").append(-point, '0').append(digits);
    }
    return out;
}

int decimals_of(std::string_view s) {
    const size_t dot = s.find('.');
    return dot == std::string_view::npos ? 0 : static_cast<int>(s.size() - dot - 1);
}

// Ticks that are not multiples of the step (a degenerate interval's single tick, the two bare
// bounds) show the value as the shortest text that reads back as it, padded with zeros to the
// largest decimal count among the ticks of the call so that they line up as step ticks do. So
// 0.25 alone reads "0.25" and the bounds 0.2 and 0.9 read "0.2" and "0.9", where the step's
// decimals would print "0", "0" and "1".
std::vector<Tick> bare_ticks(std::initializer_list<double> values) {
    std::vector<Tick> out;
    int decimals = 0;
    for (double v : values) {
        if (v == 0) v = 0.0;  // drops the sign of -0.0, as for step ticks
        out.push_back({v, std::isfinite(v) ? shortest_fixed(v) : fixed_label(v, 0)});
        if (std::isfinite(v)) decimals = std::max(decimals, decimals_of(out.back().label));
    }
    for (Tick& t : out) {
        if (!std::isfinite(t.value)) continue;
        const int have = decimals_of(t.label);
        if (have < decimals) t.label.append(have == 0 ? "." : "").append(decimals - have, '0');
        drop_negative_zero(t.label);
    }
    return out;
}

}  // namespace

std::string fixed_label(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // 309 integer digits at most, and no finite double needs more than ~330 decimals to be
    // exact, so the buffer always suffices.
    decimals = std::clamp(decimals, 0, 400);
    char buf[1024];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc{}) throw InternalFault{"tick label does not fit its buffer"};
    std::string s(buf, r.ptr);
    drop_negative_zero(s);
    return s;
}

std::vector<Tick> nice_ticks(double vmin, double vmax, uint64_t max_ticks) {
    const double n = double(std::clamp<uint64_t>(max_ticks, 2, MAX_TARGET_TICKS));
    // Written so that a NaN bound falls where the ordering rule puts it (lo = vmax when vmin is
    // NaN, lo = NaN when vmax is).
    const double lo = vmin <= vmax ? vmin : vmax;
    const double hi = vmax >= vmin ? vmax : vmin;
    if (!std::isfinite(lo) || !std::isfinite(hi) || vmin == vmax) return bare_ticks({lo});

    const double range = hi - lo;
    double step = 1;
    if (range != 0 && std::isfinite(range)) {
        const double base = std::pow(10.0, std::floor(std::log10(range / n)));
        const double limit = (n - 1) + 1e-9;
        step = 10 * base;
        for (double m : {1.0, 2.0, 2.5, 5.0}) {
            if (range / (m * base) <= limit) {
                step = m * base;
                break;
            }
        }
    }

    double eps = 1e-9 * step;
    double k0 = std::ceil((lo - eps) / step);
    double k1 = std::floor((hi + eps) / step);
    // 10 * base can give n + 1 ticks (R / n a hair under a power of ten puts base a decade
    // low): twice that step keeps the count within n.
    if (k1 - k0 + 1 > n && k1 - k0 + 1 <= n + 1) {
        step *= 2;
        eps = 1e-9 * step;
        k0 = std::ceil((lo - eps) / step);
        k1 = std::floor((hi + eps) / step);
    }
    // Bounded work: past 2^53 an index no longer advances by 1, and a zero, subnormal or
    // overflowing step asks for astronomically many ticks. A correct step never yields more
    // than n indices, so anything beyond means no usable multiple of the step: the bounds
    // themselves are the ticks, as when no multiple lies in the interval.
    constexpr double INDEX_LIMIT = 9007199254740992.0;  // 2^53
    if (!(k1 >= k0) || !(std::fabs(k0) < INDEX_LIMIT && std::fabs(k1) < INDEX_LIMIT) ||
        k1 - k0 + 1 > n)
        return bare_ticks({lo, hi});

    const size_t count = static_cast<size_t>(k1 - k0) + 1;
    const int decimals = step_decimals(step, LABEL_DECIMALS_MAX);
    // 400 decimals reach past the smallest subnormal: "none" means the step is not decimal.
    const int step_digits = step_decimals(step, 400);
    std::vector<Tick> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        double v = round_12_digits(step * (k0 + double(i)), step_digits);
        if (v == 0) v = 0.0;  // drops the sign of -0.0
        // A step within an ulp or so of the values cannot separate them: show the bounds.
        if (!out.empty() && !(out.back().value < v)) return bare_ticks({lo, hi});
        out.push_back({v, fixed_label(v, decimals)});
        // Nor can labels capped at 17 decimals that read the same.
        if (out.size() > 1 && out[out.size() - 2].label == out.back().label)
            return bare_ticks({lo, hi});
    }
    return out;
}

}  // namespace layout
