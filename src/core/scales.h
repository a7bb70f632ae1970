// Axis scales named by string, and the value-to-colour mapping through a 256-entry RGBA table.
// Shared by the data fast paths of Scene and by map_colors.
#pragma once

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
    double forward(double v) const;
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
    std::optional<uint32_t> index_of(double v, float* t_out = nullptr) const;

    // index_of over many values at once, the hot loop of map_colors: out[i] is the table index
    // of values[i], or TRANSPARENT_INDEX. The scale is chosen once, so the loop vectorises.
    static constexpr uint16_t TRANSPARENT_INDEX = 256;
    // With t_out (values.size() floats), also the normalised value index_of reports.
    void indices(std::span<const double> values, std::span<uint16_t> out,
                 float* t_out = nullptr) const;
};

}  // namespace core
