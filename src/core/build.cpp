/*
 * Builds scene records from caller values and places them into a scene under construction.
 * make_path_node and make_image_node fill node fields, handing the stroke to make_stroke and the
 * rectangle to normalise_rect, while make_group turns a clip circle or rectangle into a clip path.
 * begin_group, end_group and append_node share a GroupStack: nodes go into the innermost open
 * group, and closing a group appends it to its parent, or to the scene's top-level nodes when no
 * other group is open. A group that is never closed with end_group never reaches the scene.
 */
#include "core/build.h"

#include <string>

namespace core {

Stroke make_stroke(double width, Color color, std::optional<std::vector<float>> dash,
                   CapStyle cap, JoinStyle join) {
    Stroke s;
    s.width = width;
    s.color = color;
    if (dash && dash->size() >= 2) s.dash = std::move(dash);
    s.cap = cap;
    s.join = join;
    return s;
}

PathNode make_path_node(std::span<const Point> points, std::optional<Color> stroke_color,
                        double stroke_width, std::optional<Color> fill_color, bool close,
                        std::optional<std::vector<float>> dash, std::string_view cap,
                        std::string_view join, std::string_view fill_rule) {
    PathNode node;
    if (!points.empty()) {
        // The extra slot leaves room for the optional Close segment.
        node.path.reserve(points.size() + 1);
        node.path.push_back(PathSegment::move(points[0].x, points[0].y));
        for (size_t i = 1; i < points.size(); ++i)
            node.path.push_back(PathSegment::line(points[i].x, points[i].y));
        if (close) node.path.push_back(PathSegment::close());
    }
    // Without a stroke colour no stroke is built, so the width, dash, cap and join are ignored.
    if (stroke_color)
        node.stroke = make_stroke(stroke_width, *stroke_color, std::move(dash), parse_cap(cap),
                                  parse_join(join));
    node.fill = fill_color;
    node.fill_rule = parse_fill_rule(fill_rule);
    return node;
}

ImageNode make_image_node(Bytes rgba, uint32_t width, uint32_t height, double x, double y,
                          double w, double h, bool flip_x, bool flip_y) {
    ImageData image;
    image.width = width;
    image.height = height;
    image.rgba = share(flip_pixels(std::move(rgba), width, height, flip_x, flip_y));
    return make_image_node(std::move(image), x, y, w, h);
}

ImageNode make_image_node(ImageData image, double x, double y, double w, double h) {
    ImageNode node;
    node.image = std::move(image);
    const Rect r = normalise_rect(x, y, w, h);
    node.x0 = r.x0;
    node.y0 = r.y0;
    node.x1 = r.x1;
    node.y1 = r.y1;
    return node;
}

Group make_group(const Affine& transform, std::optional<std::array<double, 4>> clip,
                 float opacity, std::optional<std::array<double, 3>> clip_circle) {
    Group g;
    g.transform = transform;
    g.opacity = opacity;
    if (clip_circle) {
        const auto [cx, cy, r] = *clip_circle;
        if (auto path = circle_path(cx, cy, r)) g.clip = ClipPath{std::move(*path), FillRule::NonZero};
    } else if (clip) {
        const auto [x, y, w, h] = *clip;
        g.clip = ClipPath{rect_path(x, y, w, h), FillRule::NonZero};
    }
    return g;
}

Result<void> begin_group(GroupStack& groups, Group g) {
    // The check comes before the push, so a refused group leaves the stack unchanged. With 256
    // groups open, the 257th is refused.
    if (groups.open.size() >= MAX_GROUP_DEPTH)
        return std::unexpected(Error::value("begin_group: groups cannot nest deeper than " +
                                            std::to_string(MAX_GROUP_DEPTH) + " levels"));
    groups.open.push_back(std::move(g));
    return {};
}

void end_group(GroupStack& groups, Scene& scene) {
    if (groups.open.empty()) return;
    // The group's children were collected while it was open; it is moved out before the pop so
    // that it outlives the stack slot.
    Group g = std::move(groups.open.back());
    groups.open.pop_back();
    // After the pop, the innermost open group is the parent, so append_node places the closed
    // group there, or in the scene.
    append_node(groups, scene, Node(std::move(g)));
}

void append_node(GroupStack& groups, Scene& scene, Node node) {
    if (groups.open.empty()) {
        scene.nodes.push_back(std::move(node));
    } else {
        groups.open.back().children.push_back(std::move(node));
    }
}

}  // namespace core
