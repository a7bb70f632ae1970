/*
 * Builds marker nodes. marker_shape draws one shape in marker-local space around the origin. Both
 * node builders map each data pair through the DataMap, keep only anchors with finite coordinates,
 * and then choose fill and stroke. The plain form uses one colour for all anchors, and open
 * markers get a stroke but no fill. The coloured form keeps one colour per surviving anchor.
 */
#include "core/markers.h"

#include <algorithm>
#include <cmath>

#include "core/build.h"

namespace core {

namespace {

Path polygon(std::initializer_list<Point> pts) {
    Path path;
    // One segment per point plus the closing segment.
    path.reserve(pts.size() + 1);
    for (const Point& p : pts)
        path.push_back(path.empty() ? PathSegment::move(p.x, p.y) : PathSegment::line(p.x, p.y));
    path.push_back(PathSegment::close());
    return path;
}

Stroke round_stroke(double width, Color color) {
    // Round caps and joins for marker outlines.
    return make_stroke(width, color, std::nullopt, CapStyle::Round, JoinStyle::Round);
}

}  // namespace

Path marker_shape(std::string_view marker, double diameter) {
    if (!std::isfinite(diameter)) return {};
    // With diameter 10, r is 5: square corners sit at ±5, and the triangle base sits at y = 4 with
    // x = ±4.75.
    const double r = diameter * 0.5;
    if (marker.size() == 1) {
        switch (marker[0]) {
            case '+':
                return {PathSegment::move(-r, 0), PathSegment::line(r, 0), PathSegment::move(0, -r),
                        PathSegment::line(0, r)};
            case 'x':
                return {PathSegment::move(-r, -r), PathSegment::line(r, r),
                        PathSegment::move(-r, r), PathSegment::line(r, -r)};
            case 's':
                return polygon({{-r, -r}, {r, -r}, {r, r}, {-r, r}});
            case 'D':
                return polygon({{0, -r}, {0.8 * r, 0}, {0, r}, {-0.8 * r, 0}});
            case '^':
                return polygon({{0, -r}, {0.95 * r, 0.8 * r}, {-0.95 * r, 0.8 * r}});
            case 'v':
                return polygon({{0, r}, {-0.95 * r, -0.8 * r}, {0.95 * r, -0.8 * r}});
            default:
                break;
        }
    }
    // Longer names and unlisted letters fall through to a circle; value_or turns a failed circle
    // into an empty path.
    return circle_path(0, 0, r, 0.2).value_or(Path{});
}

MarkersNode markers_node(std::span<const double> xs, std::span<const double> ys, const DataMap& map,
                         const MarkerStyle& style, Color fill_color) {
    MarkersNode node;
    node.marker = marker_shape(style.marker, style.diameter);
    const size_t n = std::min(xs.size(), ys.size());
    node.positions.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (const Point p = map(xs[i], ys[i]); finite_point(p)) node.positions.push_back(p);
    if (open_marker(style.marker)) {
        // Open markers have no area, so they are stroked at width at least 1, in the edge colour
        // or else the fill colour; an edge_width of 0.5 becomes 1.
        node.stroke =
            round_stroke(std::fmax(style.edge_width, 1.0), style.edge_color.value_or(fill_color));
    } else {
        node.fill = fill_color;
        // A filled marker gets an outline only when an edge colour is given.
        if (style.edge_color) node.stroke = round_stroke(style.edge_width, *style.edge_color);
    }
    return node;
}

MarkersNode markers_node_colored(std::span<const double> xs, std::span<const double> ys,
                                 const DataMap& map, const MarkerStyle& style,
                                 std::span<const Color> colors) {
    MarkersNode node;
    node.marker = marker_shape(style.marker, style.diameter);
    const size_t n = std::min({xs.size(), ys.size(), colors.size()});
    std::vector<Color> kept;
    node.positions.reserve(n);
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (const Point p = map(xs[i], ys[i]); finite_point(p)) {
            node.positions.push_back(p);
            kept.push_back(colors[i]);
        }
    }
    // The first kept colour is also set as the node fill; when no anchor survives, the fill stays
    // unset.
    if (!kept.empty()) node.fill = kept.front();
    node.colors = std::move(kept);
    if (style.edge_color) node.stroke = round_stroke(style.edge_width, *style.edge_color);
    return node;
}

}  // namespace core
