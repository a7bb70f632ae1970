// Builders for the basic node kinds. Each builds a complete record from caller values; option
// names that are not recognised fall back to their defaults, and geometry is stored unchecked
// (renderers decide what draws).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/scene.h"

namespace core {

// Stroke with the dash rule every builder shares: fewer than two dash entries means solid.
Stroke make_stroke(double width, Color color, std::optional<std::vector<float>> dash,
                   CapStyle cap, JoinStyle join);

// Move to the first point, Line to the others, Close when asked (ignored for no points).
PathNode make_path_node(std::span<const Point> points, std::optional<Color> stroke_color,
                        double stroke_width, std::optional<Color> fill_color, bool close,
                        std::optional<std::vector<float>> dash, std::string_view cap,
                        std::string_view join, std::string_view fill_rule);

ImageNode make_image_node(Bytes rgba, uint32_t width, uint32_t height, double x, double y,
                          double w, double h, bool flip_x, bool flip_y);
// A finished image placed on the normalised rectangle (x, y, w, h).
ImageNode make_image_node(ImageData image, double x, double y, double w, double h);

// Every renderer walks groups recursively and each level may hold a full-page layer and mask;
// far deeper nesting than any figure uses would exhaust the stack or memory, so it is refused.
inline constexpr size_t MAX_GROUP_DEPTH = 256;

// The groups open in a scene under construction, outermost first. Building through it is what
// keeps every scene within MAX_GROUP_DEPTH.
struct GroupStack {
    std::vector<Group> open;
};

// Opens `g` inside the innermost open group; fails, leaving everything as it was, when that
// would nest deeper than MAX_GROUP_DEPTH.
Result<void> begin_group(GroupStack& groups, Group g);
// Closes the innermost open group into its parent (or the page); nothing when none is open.
void end_group(GroupStack& groups, Scene& scene);
// Adds `node` to the innermost open group, or to the page when none is open.
void append_node(GroupStack& groups, Scene& scene, Node node);

// The clip circle wins over the rectangle; a circle that does not convert leaves no clip.
Group make_group(const Affine& transform, std::optional<std::array<double, 4>> clip,
                 float opacity, std::optional<std::array<double, 3>> clip_circle);

}  // namespace core
