// Marker sets: one shape stored once plus one anchor per visible data point.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/fastpaths.h"
#include "core/scene.h"

namespace core {

// The shape named by `marker`, centred on (0, 0), `diameter` across. "+" and "x" are open
// strokes; "s", "D", "^", "v" polygons; every other name a circle flattened at 0.2. A non-finite
// diameter gives an empty shape, which draws nothing (a circle would ask for billions of
// segments).
Path marker_shape(std::string_view marker, double diameter);

// "+" and "x" cover no area: they are drawn by their stroke alone.
inline bool open_marker(std::string_view marker) {
    return marker == "+" || marker == "x";
}

struct MarkerStyle {
    std::string_view marker;
    double diameter = 0;
    std::optional<Color> edge_color;
    double edge_width = 1.0;
};

// One colour for every copy. Anchors with a non-finite mapped coordinate are dropped.
MarkersNode markers_node(std::span<const double> xs, std::span<const double> ys, const DataMap& map,
                         const MarkerStyle& style, Color fill_color);

// One colour per copy, kept parallel to the surviving anchors; all three lists are truncated to
// the shortest.
MarkersNode markers_node_colored(std::span<const double> xs, std::span<const double> ys,
                                 const DataMap& map, const MarkerStyle& style,
                                 std::span<const Color> colors);

}  // namespace core
