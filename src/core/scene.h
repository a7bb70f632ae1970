// The display list every drawing call builds and every renderer reads. Geometry is in points,
// y down, origin at the top-left of the page. A finished scene is never mutated, so renderers and
// pool workers read it concurrently; big payloads are shared immutable buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;
using SharedFloats = std::shared_ptr<const std::vector<float>>;

inline SharedBytes share(Bytes b) { return std::make_shared<const Bytes>(std::move(b)); }

struct Point {
    double x = 0, y = 0;
};

// sRGB bytes, straight alpha.
struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Color&, const Color&) = default;
};

enum class SegmentKind : uint8_t { Move, Line, Quad, Cubic, Close };

// One path element. Move/Line use p; Quad uses c1 (control) and p; Cubic uses c1, c2 and p.
struct PathSegment {
    SegmentKind kind = SegmentKind::Move;
    Point c1, c2, p;

    static PathSegment move(double x, double y) { return {SegmentKind::Move, {}, {}, {x, y}}; }
    static PathSegment line(double x, double y) { return {SegmentKind::Line, {}, {}, {x, y}}; }
    static PathSegment quad(Point c, Point p) { return {SegmentKind::Quad, c, {}, p}; }
    static PathSegment cubic(Point c1, Point c2, Point p) {
        return {SegmentKind::Cubic, c1, c2, p};
    }
    static PathSegment close() { return {SegmentKind::Close, {}, {}, {}}; }
};

using Path = std::vector<PathSegment>;

enum class FillRule : uint8_t { NonZero = 0, EvenOdd = 1 };
enum class CapStyle : uint8_t { Butt = 0, Round = 1, Square = 2 };
enum class JoinStyle : uint8_t { Miter = 0, Round = 1, Bevel = 2 };

struct Stroke {
    double width = 1.0;
    Color color;
    std::optional<std::vector<float>> dash;  // never fewer than two entries when present
    CapStyle cap = CapStyle::Butt;
    JoinStyle join = JoinStyle::Round;
};

// Whether a dash list draws as dashes: an even number (at least two) of entries, all
// non-negative, with a finite positive sum. Every renderer strokes any other list solid.
bool dash_is_usable(const std::vector<float>& dash);

struct PathNode {
    Path path;
    std::optional<Stroke> stroke;
    std::optional<Color> fill;
    FillRule fill_rule = FillRule::NonZero;
};

// Font bytes plus a face index; two values sharing buffer and index are the same face.
struct FontData {
    SharedBytes bytes;
    uint32_t face_index = 0;
};

// How a glyph came from its text.
enum class GlyphSource : uint8_t {
    // Shaping the run's text in the run's font gave this glyph: a viewer that lays the same text
    // out again with the same font draws it.
    Shaped,
    // Chosen by id (a styled math letter drawn from another codepoint, a stretched delimiter, an
    // assembly piece): it stands for its cluster's text, but laying that text out again would
    // not select it. Outputs that lay text out again draw such a glyph by its outline.
    Placed,
};

// Which source text each glyph stands for. A glyph's cluster is the byte range
// [cluster, cluster_end) of the run's text; consecutive glyphs with the same range form one
// cluster, which covers every case:
//   one glyph per character         "ab": [0,1) [1,2)
//   a ligature                      "fi" as one glyph: [0,2)
//   one character, several glyphs   both glyphs [0,1)
//   right-to-left                   glyphs in visual order, ranges descending: [2,4) [0,2)
//   no text at all                  cluster == cluster_end (an empty range)
// Ranges of different clusters never overlap; bytes of the text that no glyph covers have no
// glyph (a character the shaper removed).
struct PositionedGlyph {
    float x = 0, y = 0;  // origin relative to the text node, y down
    float advance = 0;
    uint32_t cluster = 0;  // byte offset into the run's text of the first character drawn
    uint16_t glyph_id = 0;
    uint32_t cluster_end = 0;  // end of the cluster's bytes; at most cluster means no text
    GlyphSource source = GlyphSource::Shaped;
};

struct GlyphRun {
    std::vector<PositionedGlyph> glyphs;  // in visual order
    std::string text;
    FontData font;
    float size = 0;  // points per em
};

// The bytes of the run's text the glyph stands for (empty for none), clamped to the text.
std::string_view glyph_text(const GlyphRun& run, const PositionedGlyph& g);

// Whether the run's clusters run backwards along the glyphs (right-to-left text): some glyph's
// cluster starts after a later glyph's.
bool is_right_to_left(const GlyphRun& run);

struct TextNode {
    std::vector<GlyphRun> runs;
    double x = 0, y = 0;  // baseline origin
    Color color;
};

// Present on colour-mapped images: one normalised value per pixel (NaN where none) and the
// 1024-byte RGBA table that coloured them, so resampling can average values, not colours.
struct ValueField {
    SharedFloats values;
    SharedBytes lut;
};

struct ImageData {
    SharedBytes rgba;  // width * height * 4 bytes, straight alpha, rows top to bottom
    uint32_t width = 0, height = 0;
    std::optional<ValueField> field;

    ImageData with_field(SharedFloats values, SharedBytes lut) const;
    // The scene stores whatever buffer it was given: these say whether the pixels (or the value
    // field and its table) really back the declared grid, so they can be read as one.
    bool has_pixels() const;
    bool has_values() const;
    // Box-filtered copy at the requested size; nothing for degenerate requests or images.
    std::optional<ImageData> resampled_to(uint32_t w, uint32_t h) const;
};

struct ImageNode {
    ImageData image;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // normalised destination rectangle
};

struct MarkersNode {
    Path marker;  // centred on (0, 0)
    std::vector<Point> positions;
    std::optional<std::vector<Color>> colors;  // one per position when present
    std::optional<Stroke> stroke;
    std::optional<Color> fill;
    FillRule fill_rule = FillRule::NonZero;
};

struct ClipPath {
    Path path;
    FillRule fill_rule = FillRule::NonZero;
};

// Maps local (x, y) to the parent's (a x + c y + e, b x + d y + f).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

struct Node;

struct Group {
    std::vector<Node> children;
    std::optional<ClipPath> clip;
    Affine transform;
    float opacity = 1.0f;
};

// Paint-order element. Wrapping the variant in a struct lets Group hold a vector of Node.
struct Node : std::variant<PathNode, TextNode, ImageNode, MarkersNode, Group> {
    using variant::variant;
};

struct Scene {
    double width = 0, height = 0;
    std::vector<Node> nodes;
};

struct Rect {
    double x0, y0, x1, y1;
};

// Orders the corners of (x, y, w, h); a NaN extent collapses onto x (or y).
Rect normalise_rect(double x, double y, double w, double h);

// Closed rectangle path Move, Line, Line, Line, Close.
Path rect_path(double x, double y, double w, double h);

// Circle flattened to cubics at `tolerance` (0.05 pt for clips, 0.2 for markers). Nothing for a
// non-finite centre or radius.
std::optional<Path> circle_path(double cx, double cy, double r, double tolerance = 0.05);

// Option names as callers spell them; unknown or differently cased names fall back to the default
// (butt cap, round join, non-zero rule) and are never errors.
CapStyle parse_cap(std::string_view s);
JoinStyle parse_join(std::string_view s);
FillRule parse_fill_rule(std::string_view s);

// Bytes of a width x height RGBA8 grid, or nothing when that does not fit in size_t (no buffer
// can back such a grid).
std::optional<size_t> rgba_size(uint32_t width, uint32_t height);

// Mirrors an RGBA8 pixel grid. A buffer too short for width x height is returned as passed, as
// is any buffer when no flip is asked for.
Bytes flip_pixels(Bytes rgba, uint32_t width, uint32_t height, bool flip_x, bool flip_y);

// Largest segment count circle_path emits, whatever the radius.
inline constexpr uint32_t MAX_CIRCLE_SEGMENTS = 65536;

}  // namespace core
