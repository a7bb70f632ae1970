#include "core/fastpaths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "parallel/parallel.h"

namespace core {

namespace {

// The simplifier fed one point at a time, so that a long run is never stored before it is
// simplified. Kept points go to `emit`; the caller feeds a run's first point with `start`, each
// following one with `add`, and ends the run with `finish`.
template <class Emit>
class RunSimplifier {
   public:
    RunSimplifier(double tol, Emit emit) : tol_(tol), tol2_(tol * tol), emit_(emit) {
        // Whether sqrt(r) + sqrt(l) > tol. The square roots are needed only near the boundary:
        // sqrt(r + l) <= sqrt(r) + sqrt(l) <= sqrt(2 (r + l)), so r + l clearly above tol^2
        // strays and 2 (r + l) clearly below does not. The margins keep the shortcut's answer
        // the exact one despite rounding; most points of a long run take it.
        sure_in_ = tol2_ * (0.5 - 1e-9);
        sure_out_ = tol2_ * (1 + 1e-9);
        shortcut_ = std::isnormal(tol2_);  // not for tolerances whose square over/underflows
    }

    void start(Point p) {
        put(p);
        anchor_ = cand_ = p;
        right_ = left_ = 0;
        has_dir_ = false;
    }

    void add(Point q) {
        if (!has_dir_) {
            cand_ = q;
            const double dx = q.x - anchor_.x, dy = q.y - anchor_.y, d2 = dx * dx + dy * dy;
            if (d2 > tol2_) {
                dir_ = {dx, dy};
                dir_len2_ = d2;
                has_dir_ = true;
            }
            return;
        }
        const double tx = q.x - anchor_.x, ty = q.y - anchor_.y;
        const double u = dir_.x * tx + dir_.y * ty;
        const double perp2 = std::max(tx * tx + ty * ty - u * u / dir_len2_, 0.0);
        if (dir_.x * ty - dir_.y * tx < 0)
            right_ = std::max(right_, perp2);
        else
            left_ = std::max(left_, perp2);
        if (u < 0 || strays()) {
            put(cand_);
            const double wx = q.x - cand_.x, wy = q.y - cand_.y, w2 = wx * wx + wy * wy;
            anchor_ = cand_;
            right_ = left_ = 0;
            has_dir_ = w2 > tol2_;
            if (has_dir_) {
                dir_ = {wx, wy};
                dir_len2_ = w2;
            }
        }
        cand_ = q;
    }

    // `last` is the run's last point.
    void finish(Point last) {
        if (last.x != out_.x || last.y != out_.y) put(last);
    }

   private:
    void put(Point p) {
        emit_(p);
        out_ = p;
    }
    bool strays() const {
        if (shortcut_) {
            const double sum = right_ + left_;
            if (sum <= sure_in_) return false;
            if (sum > sure_out_) return true;
        }
        return std::sqrt(right_) + std::sqrt(left_) > tol_;
    }

    double tol_, tol2_, sure_in_ = 0, sure_out_ = 0;
    bool shortcut_ = false;
    Emit emit_;
    Point anchor_{}, cand_{}, dir_{}, out_{};  // out_: the last kept point
    double dir_len2_ = 0, right_ = 0, left_ = 0;  // squared excursions on either side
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
    auto keep = [&kept](Point p) { kept.push_back(p); };
    RunSimplifier<decltype(keep)> simp(tol, keep);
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
    for (size_t i = 0; i < n; ++i) {
        const Point p = map(xs[i], ys[i]);
        if (!finite_point(p)) {
            flush();
            continue;
        }
        if (count == 0) {
            run_starts.push_back(kept.size());
            if (simplify)
                simp.start(p);
            else
                kept.push_back(p);
        } else if (simplify) {
            simp.add(p);  // the first point after the start never emits
        } else {
            kept.push_back(p);
        }
        last = p;
        ++count;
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
    auto keep = [&out](Point p) { out.push_back(p); };
    RunSimplifier<decltype(keep)> simp(tol, keep);
    simp.start(run[0]);
    for (size_t i = 1; i < run.size(); ++i) simp.add(run[i]);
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
