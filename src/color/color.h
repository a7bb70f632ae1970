// Colour science: conversions between 8-bit sRGB and linear sRGB, CIE XYZ, CIELAB, Oklab, Oklch
// and CAM16-UCS; the built-in colormaps and palettes; tables built from colour stops; colour-
// vision-deficiency simulation and colormap quality scores. Pure functions over constant data.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace color {

using Rgb = std::array<uint8_t, 3>;    // gamma-encoded sRGB bytes
using Triple = std::array<double, 3>;  // a colour in some float space

// ---- colour spaces (D65, Y of white = 1) ----

double srgb_decode(double c);    // encoded [0, 1] -> linear light, IEC 61966-2-1
uint8_t byte_encode(double v);   // linear light -> byte: transfer, clamp, round half away; NaN -> 0
uint8_t unit_to_byte(double c);  // encoded [0, 1] -> byte: clamp, round half away; NaN -> 0

Triple srgb_to_linear(Rgb rgb);
Rgb linear_to_srgb(Triple rgb);
Triple srgb_to_xyz(Rgb rgb);
Rgb xyz_to_srgb(Triple xyz);
Triple srgb_to_lab(Rgb rgb);
Rgb lab_to_srgb(Triple lab);
Triple srgb_unit_to_oklab(Triple rgb01);  // channels as byte / 255; L not clamped
Triple srgb_to_oklab(Rgb rgb);            // L clamped to [0, 1]
Rgb oklab_to_srgb(Triple lab);
Triple srgb_to_oklch(Rgb rgb);
Rgb oklch_to_srgb(Triple lch);
Triple srgb_to_cam16ucs(Rgb rgb);  // (J', M', hue degrees) under fixed viewing conditions
Rgb cam16ucs_to_srgb(Triple ucs);

// ---- colormaps and palettes ----

inline constexpr size_t TABLE_SIZE = 256;
using Table = std::array<Rgb, TABLE_SIZE>;

enum class Category : uint8_t { PerceptuallyUniform, Sequential, Diverging, Cyclic, Miscellaneous };

// Exact name, else one trailing "_r" stripped and the table reversed; nothing when unknown.
std::optional<Table> colormap_table(std::string_view name);
// All names in registry order, or those of one category ("sequential", ...); an unknown
// category gives an empty list.
std::vector<std::string_view> list_colormaps(std::optional<std::string_view> category);
std::vector<std::string_view> list_palettes();
std::optional<std::vector<Rgb>> categorical_palette(std::string_view name);

enum class InterpSpace : uint8_t { Oklab, Lab, Linear, Srgb };
InterpSpace parse_interp_space(std::string_view name);  // unknown names mean Oklab

struct Stop {
    double position;
    Rgb color;
};
Result<Table> table_from_stops(std::span<const Stop> stops, InterpSpace space);
// 1024 bytes r, g, b, a per entry; the table must hold exactly 256 entries.
Result<std::vector<uint8_t>> rgba_lut(std::span<const Rgb> table, double alpha);

// ---- CVD simulation and quality ----

enum class CvdKind : uint8_t { Protanopia, Deuteranopia, Tritanopia };
Result<CvdKind> parse_cvd_kind(std::string_view name);
Rgb simulate(Rgb rgb, CvdKind kind);
double cam16ucs_distance(Rgb a, Rgb b);
double cvd_safety_ratio(std::span<const Rgb> table, CvdKind kind);  // NaN for < 2 entries
double perceptual_uniformity(std::span<const Rgb> table);

}  // namespace color
