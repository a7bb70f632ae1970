#include "core/fastpaths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "parallel/parallel.h"

namespace core {

namespace {

// The simplifier fed a run in pieces, so that a long run is never stored before it is
// simplified. Kept points are appended to `out`; the caller feeds a run's first point with
// `start`, the following ones with `add`, and ends the run with `finish`.
class RunSimplifier {
   public:
    RunSimplifier(double tol, std::vector<Point>& out) : tol_(tol), tol2_(tol * tol), out_(out) {}

    void start(Point p) {
        out_.push_back(p);
        anchor_ = cand_ = p;
        right_ = left_ = 0;
        has_dir_ = false;
    }

    void add(std::span<const Point> qs) {
        // Whether sqrt(r) + sqrt(l) > tol. The square roots are needed only near the boundary:
        // sqrt(r + l) <= sqrt(r) + sqrt(l) <= sqrt(2 (r + l)), so r + l clearly above tol^2
        // strays and 2 (r + l) clearly below does not. The margins keep the shortcut's answer
        // the exact one despite rounding; most points of a long run take it.
        const double tol = tol_, tol2 = tol2_;
        const double sure_in = tol2 * (0.5 - 1e-9), sure_out = tol2 * (1 + 1e-9);
        const bool shortcut = std::isnormal(tol2);  // not when tol^2 over/underflows
        // The state lives in registers for the whole piece.
        Point anchor = anchor_, cand = cand_, dir = dir_;
        double dir_len2 = dir_len2_, right = right_, left = left_;  // squared excursions
        bool has_dir = has_dir_;
        for (const Point q : qs) {
            if (!has_dir) {
                cand = q;
                const double dx = q.x - anchor.x, dy = q.y - anchor.y, d2 = dx * dx + dy * dy;
                if (d2 > tol2) {
                    dir = {dx, dy};
                    dir_len2 = d2;
                    has_dir = true;
                }
                continue;
            }
            const double tx = q.x - anchor.x, ty = q.y - anchor.y;
            const double u = dir.x * tx + dir.y * ty;
            const double perp2 = std::max(tx * tx + ty * ty - u * u / dir_len2, 0.0);
            // Branch-free: the side of a noisy series is a coin toss for the branch predictor.
            const bool on_right = dir.x * ty - dir.y * tx < 0;
            const double r = std::max(right, perp2), l = std::max(left, perp2);
            right = on_right ? r : right;
            left = on_right ? left : l;
            bool strays = false;
            if (shortcut && right + left <= sure_in)
                strays = false;
            else if (shortcut && right + left > sure_out)
                strays = true;
            else
                strays = std::sqrt(right) + std::sqrt(left) > tol;
            if (u < 0 || strays) {
                out_.push_back(cand);
                const double wx = q.x - cand.x, wy = q.y - cand.y, w2 = wx * wx + wy * wy;
                anchor = cand;
                right = left = 0;
                has_dir = w2 > tol2;
                if (has_dir) {
                    dir = {wx, wy};
                    dir_len2 = w2;
                }
            }
            cand = q;
        }
        anchor_ = anchor, cand_ = cand, dir_ = dir;
        dir_len2_ = dir_len2, right_ = right, left_ = left;
        has_dir_ = has_dir;
    }

    // `last` is the run's last point.
    void finish(Point last) {
        if (last.x != out_.back().x || last.y != out_.back().y) out_.push_back(last);
    }

   private:
    double tol_, tol2_;
    std::vector<Point>& out_;
    Point anchor_{}, cand_{}, dir_{};
    double dir_len2_ = 0, right_ = 0, left_ = 0;
    bool has_dir_ = false;
};

template <class Map>
Path line_path_with(std::span<const double> xs, std::span<const double> ys, const Map& map,
                    bool simplify, double tol) {
    const size_t n = std::min(xs.size(), ys.size());
    simplify = simplify && tol > 0;
    // Kept points of all runs, then the path built once at its exact size.
    std::vector<Point> kept;
    std::vector<size_t> run_starts;  // into kept
    kept.reserve(simplify ? n / 2 + 2 : n);
    RunSimplifier simp(tol, kept);
    size_t count = 0;  // points in the current run
    Point last{};
    auto flush = [&] {
        // Runs of one or two points are kept as they are; a second point added to the
        // simplifier has emitted nothing yet.
        if (simplify && count == 2)
            kept.push_back(last);
        else if (simplify && count > 2)
            simp.finish(last);
        count = 0;
    };
    // Finite points extending the current run.
    auto extend = [&](std::span<const Point> pts) {
        if (count == 0) {
            run_starts.push_back(kept.size());
            if (simplify)
                simp.start(pts[0]);
            else
                kept.push_back(pts[0]);
            pts = pts.subspan(1);
            count = 1;
        }
        if (simplify)
            simp.add(pts);
        else
            kept.insert(kept.end(), pts.begin(), pts.end());
        count += pts.size();
        if (!pts.empty()) last = pts.back();
    };
    // Mapped in batches: the mapping loop vectorises, the simplifier keeps its state in
    // registers over a whole stretch.
    constexpr size_t BATCH = 512;
    Point buf[BATCH];
    for (size_t i0 = 0; i0 < n; i0 += BATCH) {
        const size_t k = std::min(BATCH, n - i0);
        for (size_t j = 0; j < k; ++j) buf[j] = map(xs[i0 + j], ys[i0 + j]);
        for (size_t j = 0; j < k;) {
            size_t e = j;
            while (e < k && finite_point(buf[e])) ++e;
            if (e > j) extend(std::span<const Point>(buf + j, e - j));
            if (e < k) {
                flush();  // a gap breaks the line
                ++e;
            }
            j = e;
        }
    }
    flush();
    Path path;
    path.reserve(kept.size());
    size_t next_start = 0;
    for (size_t i = 0; i < kept.size(); ++i) {
        const bool moves = next_start < run_starts.size() && run_starts[next_start] == i;
        next_start += moves;
        path.push_back(moves ? PathSegment::move(kept[i].x, kept[i].y)
                             : PathSegment::line(kept[i].x, kept[i].y));
    }
    return path;
}

}  // namespace

void simplify_run(std::span<const Point> run, double tol, std::vector<Point>& out) {
    if (run.empty()) return;
    if (!(tol > 0)) {
        out.insert(out.end(), run.begin(), run.end());
        return;
    }
    out.reserve(out.size() + run.size() / 2 + 2);
    RunSimplifier simp(tol, out);
    simp.start(run[0]);
    simp.add(run.subspan(1));
    simp.finish(run.back());
}

Path line_path(std::span<const double> xs, std::span<const double> ys, const DataMap& map,
               bool simplify, double tol) {
    if (map.sx.kind == ScaleFn::Kind::Linear && map.sy.kind == ScaleFn::Kind::Linear) {
        // The same arithmetic as DataMap with both scales the identity, inlined.
        const double ax = map.ax, bx = map.bx, ay = map.ay, by = map.by;
        return line_path_with(
            xs, ys, [=](double x, double y) { return Point{ax * x + bx, ay * y + by}; }, simplify,
            tol);
    }
    return line_path_with(xs, ys, map, simplify, tol);
}

std::optional<Path> band_path(std::span<const double> seq, std::span<const double> lo,
                              std::span<const double> hi, const DataMap& map, bool swap_axes) {
    const size_t n = std::min({seq.size(), lo.size(), hi.size()});
    if (n < 2) return std::nullopt;
    std::vector<Point> poly;
    poly.reserve(2 * n);
    auto add = [&](double s, double v) {
        const Point p = swap_axes ? map(v, s) : map(s, v);
        if (finite_point(p)) poly.push_back(p);
    };
    for (size_t i = 0; i < n; ++i) add(seq[i], lo[i]);
    for (size_t i = n; i-- > 0;) add(seq[i], hi[i]);
    if (poly.size() < 3) return std::nullopt;
    Path path;
    path.reserve(poly.size() + 1);
    path.push_back(PathSegment::move(poly[0].x, poly[0].y));
    for (size_t i = 1; i < poly.size(); ++i)
        path.push_back(PathSegment::line(poly[i].x, poly[i].y));
    path.push_back(PathSegment::close());
    return path;
}

Result<ImageData> colormapped_image(std::span<const double> values, SharedBytes lut,
                                    const ColormapRequest& req) {
    const uint64_t w = req.width, h = req.height, count = w * h;  // fits: both are 32-bit
    if (values.size() < count)
        return std::unexpected(
            Error::value("values has " + std::to_string(values.size()) +
                         " entries, fewer than width x height = " + std::to_string(count)));
    // values already holds count doubles, so the outputs (8 bytes per pixel) are no larger.
    const std::span<const uint8_t> table =
        lut ? std::span<const uint8_t>(*lut) : std::span<const uint8_t>{};
    const ColorMapper mapper = ColorMapper::make(table, req.norm, req.vmin, req.vmax);
    Bytes rgba(count * 4, 0);
    std::vector<float> field(count, NAN);
    // The largest table entry any value asked for; reported after the pass so that the message
    // does not depend on which worker met a bad value first.
    std::atomic<uint32_t> max_index{0};
    const size_t entries = table.size() / 4;
    const size_t rows_per_chunk = std::max<uint64_t>(1, 65536 / std::max<uint64_t>(w, 1));
    parallel::for_each_chunk(h, rows_per_chunk, [&](size_t r0, size_t r1) {
        uint32_t local_max = 0;
        for (size_t r = r0; r < r1; ++r) {
            const size_t src_row = req.origin_upper ? r : h - 1 - r;
            const double* src = values.data() + src_row * w;
            uint8_t* dst = rgba.data() + r * w * 4;
            float* vals = field.data() + r * w;
            for (size_t c = 0; c < w; ++c) {
                float t = NAN;
                const auto index = mapper.index_of(src[req.flip_x ? w - 1 - c : c], &t);
                if (!index) continue;
                local_max = std::max(local_max, *index + 1);
                if (*index >= entries) continue;
                std::copy_n(table.data() + size_t{*index} * 4, 4, dst + c * 4);
                vals[c] = t;
            }
        }
        uint32_t seen = max_index.load(std::memory_order_relaxed);
        while (local_max > seen && !max_index.compare_exchange_weak(seen, local_max)) {
        }
    });
    if (const uint32_t need = max_index.load(); need > entries)
        return std::unexpected(Error::value(
            "lut has " + std::to_string(table.size()) + " bytes, but the values need table entry " +
            std::to_string(need - 1) + " (" + std::to_string(size_t{need} * 4) + " bytes)"));
    ImageData image;
    image.rgba = share(std::move(rgba));
    image.width = req.width;
    image.height = req.height;
    return image.with_field(std::make_shared<const std::vector<float>>(std::move(field)),
                            std::move(lut));
}

}  // namespace core
