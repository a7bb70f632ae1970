#include "core/scales.h"

#include <charconv>
#include <cmath>

namespace core {

namespace {

constexpr double SYMLOG_LINEAR_SCALE = 1.1111111111111112;  // 1 / (1 - 1/10)
constexpr double LN10 = 2.302585092994046;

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
        return {Kind::SymLog, parsed && std::isfinite(t) && t > 0 ? t : 1.0};
    }
    return {Kind::Linear, 1.0};
}

double ScaleFn::forward_nonlinear(double v) const {
    switch (kind) {
        case Kind::Linear:
            return v;
        case Kind::Log:
            return v > 0 ? std::log10(v) : NAN;
        case Kind::SymLog: {
            if (std::isnan(v)) return NAN;
            const double t = threshold, a = std::fabs(v);
            if (a <= t) return SYMLOG_LINEAR_SCALE * v;
            return std::copysign(t * (std::log(a / t) / LN10 + SYMLOG_LINEAR_SCALE), v);
        }
        case Kind::Logit:
            return v > 0 && v < 1 ? std::log10(v / (1 - v)) : NAN;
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
    m.span = flo < fhi ? fhi - flo : 1.0;  // false for NaN too
    return m;
}

}  // namespace core
