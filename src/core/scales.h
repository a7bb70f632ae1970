// Axis scales named by string, and the value-to-colour mapping through a 256-entry RGBA table.
// Shared by the data fast paths of Scene and by map_colors.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace core {

struct ScaleFn {
    enum class Kind : uint8_t { Linear, Log, SymLog, Logit };
    Kind kind = Kind::Linear;
    double threshold = 1.0;  // SymLog only

    // Never fails: unknown names (and any other "name:..." than "symlog:<t>") are Linear.
    static ScaleFn parse(std::string_view name);
    // Inline with a linear fast case: the data fast paths call it once per point.
    double forward(double v) const { return kind == Kind::Linear ? v : forward_nonlinear(v); }
    double forward_nonlinear(double v) const;
};

struct MappedColor {
    uint8_t rgba[4];
    float t;  // normalised value, may be NaN (log norm with vmin <= 0)
};

struct ColorMapper {
    std::span<const uint8_t> lut;  // borrowed, 4 bytes per entry
    ScaleFn scale;
    double lo = 0;
    double span = 1;

    // The caller checks lut.size() (1024 bytes expected) before mapping; map() itself reads
    // only inside lut and reports an index past its end as nothing.
    static ColorMapper make(std::span<const uint8_t> lut, std::string_view norm, double vmin,
                            double vmax);
    // Table index for v, or nothing when v maps to transparent (non-finite after scaling).
    std::optional<uint32_t> index_of(double v, float* t_out = nullptr) const {
        const double s = scale.forward(v);
        if (!std::isfinite(s)) return std::nullopt;
        double t = (s - lo) / span;
        if (t < 0) t = 0;
        if (t > 1) t = 1;  // NaN passes both tests unchanged
        // round(t * 255) in 32-bit float, half away from zero; the sum is exact in 64 bits, so
        // truncating it rounds exactly as std::round would, without the libm call.
        const float scaled = static_cast<float>(t) * 255.0f;
        uint32_t index = std::isnan(scaled) ? 0 : static_cast<uint32_t>(double(scaled) + 0.5);
        if (index > 255) index = 255;
        if (t_out) *t_out = static_cast<float>(t);
        return index;
    }
};

}  // namespace core
