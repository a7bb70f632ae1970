/*
 * Helpers over the scene types: validity checks for dash lists, pixel buffers and value fields,
 * the mapping from glyphs back to text, builders for rectangle and circle paths, option parsers
 * and a pixel mirror. Each reads its arguments and returns a new value without touching the scene.
 */
#include "core/scene.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/checked.h"

namespace core {

bool dash_is_usable(const std::vector<float>& dash) {
    if (dash.size() < 2 || dash.size() % 2 != 0) return false;
    double sum = 0;
    for (float v : dash) {
        // Written as !(v >= 0) so NaN is refused with the negatives. Examples: {5, 0} is usable
        // (sum 5), {0, 0} is not (sum 0), {1, 2, 3} is not (odd count).
        if (!(v >= 0)) return false;
        sum += v;
    }
    return std::isfinite(sum) && sum > 0;
}

std::string_view glyph_text(const GlyphRun& run, const PositionedGlyph& g) {
    const size_t n = run.text.size();
    // Both ends are clamped, so a range past the text shrinks: with text "ab", [1, 5) gives "b"
    // and [4, 6) gives nothing.
    const size_t begin = std::min<size_t>(g.cluster, n);
    const size_t end = std::min<size_t>(g.cluster_end, n);
    if (end <= begin) return {};
    return std::string_view(run.text).substr(begin, end - begin);
}

bool is_right_to_left(const GlyphRun& run) {
    bool seen = false;
    uint32_t prev = 0;
    for (const PositionedGlyph& g : run.glyphs) {
        if (g.cluster_end <= g.cluster) continue;  // glyphs without text say nothing of order
        // Strict < lets several glyphs of one character share a start. Example: [2,4) then [0,2)
        // gives 0 < 2, so the run is right-to-left.
        if (seen && g.cluster < prev) return true;
        seen = true;
        prev = g.cluster;
    }
    return false;
}

ImageData ImageData::with_field(SharedFloats values, SharedBytes lut) const {
    ImageData out = *this;
    // The copy still shares the rgba buffer; only the field is replaced.
    out.field = ValueField{std::move(values), std::move(lut)};
    return out;
}

std::optional<size_t> rgba_size(uint32_t width, uint32_t height) {
    return base::checked_mul({width, height, 4});
}

bool ImageData::has_pixels() const {
    const auto need = rgba_size(width, height);
    return rgba && need && rgba->size() == *need;
}

bool ImageData::has_values() const {
    const auto need = base::checked_mul({width, height});
    // One float per pixel, and a table of exactly 256 RGBA entries.
    return field && field->values && field->lut && need && field->values->size() == *need &&
           field->lut->size() == 1024;
}

Rect normalise_rect(double x, double y, double w, double h) {
    auto order = [](double v, double ext, double& lo, double& hi) {
        double other = v + ext;
        // std::min/max would pass NaN through in one argument order only; test explicitly.
        if (std::isnan(other)) {
            lo = hi = v;
        } else {
            // Example: x = 10, w = -4 gives other = 6, so lo = 6 and hi = 10.
            lo = other < v ? other : v;
            hi = other < v ? v : other;
        }
    };
    Rect r{};
    order(x, w, r.x0, r.x1);
    order(y, h, r.y0, r.y1);
    return r;
}

Path rect_path(double x, double y, double w, double h) {
    return {PathSegment::move(x, y), PathSegment::line(x + w, y), PathSegment::line(x + w, y + h),
            PathSegment::line(x, y + h), PathSegment::close()};
}

CapStyle parse_cap(std::string_view s) {
    if (s == "round") return CapStyle::Round;
    if (s == "square") return CapStyle::Square;
    return CapStyle::Butt;
}

JoinStyle parse_join(std::string_view s) {
    if (s == "miter") return JoinStyle::Miter;
    if (s == "bevel") return JoinStyle::Bevel;
    return JoinStyle::Round;
}

FillRule parse_fill_rule(std::string_view s) {
    return s == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
}

Bytes flip_pixels(Bytes rgba, uint32_t width, uint32_t height, bool flip_x, bool flip_y) {
    const auto need = rgba_size(width, height);
    // A longer buffer is accepted when flipping; the result then holds only the first
    // width·height·4 bytes.
    if ((!flip_x && !flip_y) || !need || rgba.size() < *need) return rgba;
    Bytes out(*need);
    const size_t row = size_t{width} * 4;
    for (uint32_t i = 0; i < height; ++i) {
        // flip_y reads the rows bottom-up; flip_x moves whole 4-byte pixels so the channel order
        // stays RGBA. Width 3: destination pixel 0 takes source pixel 2.
        const uint8_t* src = rgba.data() + size_t{flip_y ? height - 1 - i : i} * row;
        uint8_t* dst = out.data() + size_t{i} * row;
        if (!flip_x) {
            std::copy(src, src + row, dst);
            continue;
        }
        for (uint32_t j = 0; j < width; ++j)
            std::copy_n(src + size_t{width - 1 - j} * 4, 4, dst + size_t{j} * 4);
    }
    return out;
}

std::optional<Path> circle_path(double cx, double cy, double r, double tolerance) {
    // A non-finite radius would ask for billions of segments; such a circle does not convert.
    if (!std::isfinite(r) || !std::isfinite(cx) || !std::isfinite(cy)) return std::nullopt;
    // e is the radius measured in tolerances; below the threshold four cubics are used, above it
    // the count grows with the sixth root of e.
    const double e = std::fabs(r) / tolerance;
    uint32_t n = 4;
    double k = 0.551915024494;
    if (e >= 5099.959200326397) {
        double want = std::ceil(std::pow(1.1163 * e, 1.0 / 6.0));
        // Past about r = 1e28 the tolerance asks for more segments than any output can show.
        n = static_cast<uint32_t>(std::min<double>(want, MAX_CIRCLE_SEGMENTS));
        // Handle length 4/3·tan(θ/4) for arcs of θ = 2π/n, the usual cubic approximation of an
        // arc.
        k = (4.0 / 3.0) * std::tan(std::numbers::pi / (2.0 * n));
    }
    const double step = 2.0 * std::numbers::pi / n;
    Path path;
    // One Move, n cubics and one Close.
    path.reserve(n + 2);
    path.push_back(PathSegment::move(cx + r, cy));
    for (uint32_t i = 1; i <= n; ++i) {
        const double t0 = (i - 1) * step, t1 = i * step;
        const double c0 = std::cos(t0), s0 = std::sin(t0);
        // The last cubic ends on exactly (1, 0) instead of cos and sin of 2π, so the path ends
        // where it began.
        const double c1 = i == n ? 1.0 : std::cos(t1), s1 = i == n ? 0.0 : std::sin(t1);
        path.push_back(PathSegment::cubic({cx + r * (c0 - k * s0), cy + r * (s0 + k * c0)},
                                          {cx + r * (c1 + k * s1), cy + r * (s1 - k * c1)},
                                          {cx + r * c1, cy + r * s1}));
    }
    path.push_back(PathSegment::close());
    return path;
}

}  // namespace core
