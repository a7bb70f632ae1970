/*
 * Turns a scale name into a forward transform and maps data values to indices of a 256-entry
 * colour table. ColorMapper::make runs vmin and vmax through the scale once to fix lo and span.
 * index_of and indices then scale each value, take t = (s - lo) / span, clamp t to [0, 1] and
 * round t·255 to an index. A value whose scaled form is not finite gets no index, which the bulk
 * path writes as TRANSPARENT_INDEX.
 */
#include "core/scales.h"

#include <charconv>
#include <cmath>

#include "simd/simd.h"

namespace core {

namespace {

constexpr double SYMLOG_LINEAR_SCALE = 1.1111111111111112;  // 1 / (1 - 1/10)
constexpr double LN10 = 2.302585092994046;

// The index rule of index_of without branches: t clamped to [0, 1] (NaN to 0), scaled in float32
// and rounded half away from zero. x - trunc(x) is exact, so this equals std::round.
inline uint16_t index_from_t(double t) {
    // Selects instead of branches; a NaN t fails t > 0 and lands on 0. Example: t = 0.5 gives x =
    // 127.5, i = 127, fraction 0.5, index 128, the same as std::round.
    t = t > 0 ? t : 0.0;
    t = t < 1 ? t : 1.0;
    const float x = static_cast<float>(t) * 255.0f;
    const auto i = static_cast<uint16_t>(x);
    return static_cast<uint16_t>(i + (x - static_cast<float>(i) >= 0.5f));
}

// t_out, when given, receives the clamped t as index_of reports it (NaN stays NaN).
template <class F>
void index_loop(const ColorMapper& m, F forward, std::span<const double> values,
                std::span<uint16_t> out, float* t_out) {
    const double lo = m.lo, span = m.span;
    for (size_t i = 0; i < values.size(); ++i) {
        const double s = forward(values[i]);
        const double t = (s - lo) / span;
        const uint16_t k = index_from_t(t);
        // The index is computed for every value and only then replaced, so the loop body does not
        // branch on s.
        out[i] = std::isfinite(s) ? k : ColorMapper::TRANSPARENT_INDEX;
        if (t_out) {
            // t is written for every value, transparent ones included; a NaN t fails both
            // comparisons and is stored as NaN.
            double c = t < 0 ? 0.0 : t;
            c = t > 1 ? 1.0 : c;
            t_out[i] = static_cast<float>(c);
        }
    }
}

}  // namespace

ScaleFn ScaleFn::parse(std::string_view name) {
    if (name == "log") return {Kind::Log, 1.0};
    if (name == "logit") return {Kind::Logit, 1.0};
    if (name == "symlog") return {Kind::SymLog, 1.0};
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos && name.substr(0, colon) == "symlog") {
        std::string_view rest = name.substr(colon + 1);
        // from_chars refuses the explicit plus sign that "symlog:+0.5" writes; one is allowed.
        if (rest.size() > 1 && rest[0] == '+' && rest[1] != '-' && rest[1] != '+')
            rest.remove_prefix(1);
        double t = 0;
        // Decimal floating point, the whole rest of the name.
        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), t);
        const bool parsed = ec == std::errc() && ptr == rest.data() + rest.size() && !rest.empty();
        // Examples: "symlog:0.5" and "symlog:+0.5" give 0.5, while "symlog:", "symlog:-2" and
        // "symlog:1e999" (out of range for from_chars) fall back to 1.
        return {Kind::SymLog, parsed && std::isfinite(t) && t > 0 ? t : 1.0};
    }
    return {Kind::Linear, 1.0};
}

double ScaleFn::forward(double v) const {
    switch (kind) {
        case Kind::Linear: return v;
        case Kind::Log: return v > 0 ? std::log10(v) : NAN;
        case Kind::SymLog: {
            if (std::isnan(v)) return NAN;
            const double t = threshold, a = std::fabs(v);
            // The log part adds t·log10(|v|/t) to what the linear part reaches at |v| = t, so the
            // pieces meet. With t = 1, v = 1 gives 1.111…, v = 10 gives 2.111… and v = -10 gives
            // -2.111….
            if (a <= t) return SYMLOG_LINEAR_SCALE * v;
            return std::copysign(t * (std::log(a / t) / LN10 + SYMLOG_LINEAR_SCALE), v);
        }
        // Base-10 log-odds, only strictly inside (0, 1): v = 0.9 gives log10(9) ≈ 0.954.
        case Kind::Logit: return v > 0 && v < 1 ? std::log10(v / (1 - v)) : NAN;
    }
    return v;
}

ColorMapper ColorMapper::make(std::span<const uint8_t> lut, std::string_view norm, double vmin,
                              double vmax) {
    ColorMapper m;
    m.lut = lut;
    m.scale = ScaleFn::parse(norm);
    const double flo = m.scale.forward(vmin), fhi = m.scale.forward(vmax);
    m.lo = flo;
    // Equal or reversed limits, or a limit the scale sends to NaN, leave span at 1 so nothing
    // divides by zero; with a NaN lo every t is NaN and maps to index 0.
    m.span = flo < fhi ? fhi - flo : 1.0;  // false for NaN too
    return m;
}

std::optional<uint32_t> ColorMapper::index_of(double v, float* t_out) const {
    const double s = scale.forward(v);
    if (!std::isfinite(s)) return std::nullopt;
    double t = (s - lo) / span;
    if (t < 0) t = 0;
    if (t > 1) t = 1;  // NaN passes both tests unchanged
    const float scaled = static_cast<float>(t) * 255.0f;
    const float r = std::round(scaled);  // half away from zero
    uint32_t index = std::isnan(r) ? 0 : static_cast<uint32_t>(r);
    if (index > 255) index = 255;
    if (t_out) *t_out = static_cast<float>(t);
    return index;
}

void ColorMapper::indices(std::span<const double> values, std::span<uint16_t> out,
                          float* t_out) const {
    switch (scale.kind) {
        case ScaleFn::Kind::Linear:
            static_assert(TRANSPARENT_INDEX == 256);
            return simd::colormap_indices(values.data(), values.size(), lo, span, out.data(),
                                          t_out);
        case ScaleFn::Kind::Log:
            // Log gets its own lambda so the per-value work has no switch on kind.
            return index_loop(
                *this, [](double v) { return v > 0 ? std::log10(v) : NAN; }, values, out, t_out);
        default:
            return index_loop(
                *this, [this](double v) { return scale.forward(v); }, values, out, t_out);
    }
}

}  // namespace core
