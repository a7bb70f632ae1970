#include "core/fastpaths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "parallel/parallel.h"

namespace core {

namespace {

// A step of line_path after which its whole state follows from the data at that step alone:
// a point kept by the simplifier (the anchor becomes the previous point, the direction runs to
// this one) or a gap. With the output sizes at that moment.
struct Mark {
    size_t step, kept, starts;
};

// The simplifier fed a run in pieces, so that a long run is never stored before it is
// simplified. Kept points are appended to `out`; the caller feeds a run's first point with
// `start`, the following ones with `add`, and ends the run with `finish`.
class RunSimplifier {
   public:
    RunSimplifier(double tol, std::vector<Point>& out) : tol_(tol), tol2_(tol * tol), out_(out) {}

    void start(Point p) {
        out_.push_back(p);
        resume(p);
        last_kept_ = p;
    }

    // As if a run had reached p with nothing kept yet: a guess at the state in mid-run.
    void resume(Point p) {
        anchor_ = cand_ = p;
        right_ = left_ = 0;
        has_dir_ = false;
        last_kept_ = {NAN, NAN};
    }

    // Takes over another simplifier's state (not its output).
    void adopt(const RunSimplifier& o) {
        anchor_ = o.anchor_, cand_ = o.cand_, dir_ = o.dir_, last_kept_ = o.last_kept_;
        dir_len2_ = o.dir_len2_, right_ = o.right_, left_ = o.left_;
        has_dir_ = o.has_dir_;
    }

    // qs[i] is step first_step + i; every kept point is noted in `marks` if given.
    void add(std::span<const Point> qs, size_t first_step = 0, std::vector<Mark>* marks = nullptr,
             size_t starts = 0) {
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
        Point last_kept = last_kept_;
        for (size_t i = 0; i < qs.size(); ++i) {
            const Point q = qs[i];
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
                last_kept = cand;
                if (marks) marks->push_back({first_step + i, out_.size(), starts});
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
        last_kept_ = last_kept;
        anchor_ = anchor, cand_ = cand, dir_ = dir;
        dir_len2_ = dir_len2, right_ = right, left_ = left;
        has_dir_ = has_dir;
    }

    // `last` is the run's last point.
    void finish(Point last) {
        if (last.x != last_kept_.x || last.y != last_kept_.y) out_.push_back(last);
    }

   private:
    double tol_, tol2_;
    std::vector<Point>& out_;
    Point anchor_{}, cand_{}, dir_{}, last_kept_{};
    double dir_len2_ = 0, right_ = 0, left_ = 0;
    bool has_dir_ = false;
};

// line_path over a range of steps (input indices), continuing from where the previous range
// left off. Kept points of all runs collect in `kept`, with the index of each run's first one.
template <class Map>
class LineBuilder {
   public:
    LineBuilder(std::span<const double> xs, std::span<const double> ys, const Map& map,
                bool simplify, double tol, bool mark)
        : xs_(xs), ys_(ys), map_(map), simplify_(simplify), mark_(mark), simp_(tol, kept) {}

    std::vector<Point> kept;
    std::vector<size_t> run_starts;  // into kept
    std::vector<Mark> marks;         // when asked for (simplifying only)

    void run(size_t i0, size_t i1) {
        // Mapped in batches: the mapping loop vectorises, the simplifier keeps its state in
        // registers over a whole stretch.
        constexpr size_t BATCH = 512;
        Point buf[BATCH];
        for (size_t b0 = i0; b0 < i1; b0 += BATCH) {
            const size_t k = std::min(BATCH, i1 - b0);
            for (size_t j = 0; j < k; ++j) buf[j] = map_(xs_[b0 + j], ys_[b0 + j]);
            for (size_t j = 0; j < k;) {
                size_t e = j;
                while (e < k && finite_point(buf[e])) ++e;
                if (e > j) extend(std::span<const Point>(buf + j, e - j), b0 + j);
                if (e < k) {
                    flush();  // a gap breaks the line
                    if (mark_) marks.push_back({b0 + e, kept.size(), run_starts.size()});
                    ++e;
                }
                j = e;
            }
        }
    }

    void flush() {
        // Runs of one or two points are kept as they are; a second point added to the
        // simplifier has emitted nothing yet.
        if (simplify_ && count_ == 2)
            kept.push_back(last_);
        else if (simplify_ && count_ > 2)
            simp_.finish(last_);
        count_ = 0;
    }

    // A guess at the state in mid-run at `step`, for a range simplified ahead of the one
    // before it: right again from the first step where both have a mark (see line_path_with).
    void guess(size_t step) {
        const Point p = map_(xs_[step], ys_[step]);
        if (!finite_point(p)) return;  // a gap: run() starts afresh there
        simp_.resume(p);
        count_ = 3;
        last_ = p;
    }

    void adopt(const LineBuilder& o) {
        simp_.adopt(o.simp_);
        count_ = o.count_;
        last_ = o.last_;
    }

   private:
    // Finite points extending the current run; pts[0] is step `step`.
    void extend(std::span<const Point> pts, size_t step) {
        if (count_ == 0) {
            run_starts.push_back(kept.size());
            if (simplify_)
                simp_.start(pts[0]);
            else
                kept.push_back(pts[0]);
            pts = pts.subspan(1);
            ++step;
            count_ = 1;
        }
        if (simplify_)
            simp_.add(pts, step, mark_ ? &marks : nullptr, run_starts.size());
        else
            kept.insert(kept.end(), pts.begin(), pts.end());
        count_ += pts.size();
        if (!pts.empty()) last_ = pts.back();
    }

    std::span<const double> xs_, ys_;
    const Map& map_;
    bool simplify_, mark_;
    RunSimplifier simp_;
    size_t count_ = 0;  // points in the current run (only 0, 1, 2 or more matter)
    Point last_{};
};

// Long inputs are simplified in ranges on the pool.
constexpr size_t PARALLEL_LINE_POINTS = 1 << 17;

template <class Map>
Path line_path_with(std::span<const double> xs, std::span<const double> ys, const Map& map,
                    bool simplify, double tol) {
    const size_t n = std::min(xs.size(), ys.size());
    simplify = simplify && tol > 0;
    const size_t workers = parallel::worker_count();
    const size_t ranges =
        simplify && n >= PARALLEL_LINE_POINTS && workers > 1 ? std::min<size_t>(4 * workers, 16)
                                                             : 1;
    LineBuilder<Map> main(xs, ys, map, simplify, tol, ranges > 1);
    main.kept.reserve(simplify ? n / 2 + 2 : n);
    if (ranges <= 1) {
        main.run(0, n);
    } else {
        // Range r > 0 is simplified from a guessed state. After a mark (a kept point or a gap)
        // the state depends only on the data at that step, so once the exact pass, continuing
        // from range r - 1, has a mark at the same step as the guess, everything after it is
        // the guess's: the exact pass covers only the stretch up to there.
        std::vector<size_t> bounds(ranges + 1);
        for (size_t r = 0; r <= ranges; ++r) bounds[r] = n / ranges * r;
        bounds[ranges] = n;
        std::vector<std::unique_ptr<LineBuilder<Map>>> ahead(ranges);
        parallel::for_each_index(ranges, [&](size_t r) {
            if (r == 0) {
                main.run(bounds[0], bounds[1]);
                return;
            }
            ahead[r] = std::make_unique<LineBuilder<Map>>(xs, ys, map, simplify, tol, true);
            ahead[r]->guess(bounds[r]);
            ahead[r]->run(bounds[r], bounds[r + 1]);
        });
        for (size_t r = 1; r < ranges; ++r) {
            const LineBuilder<Map>& g = *ahead[r];
            main.marks.clear();
            size_t mi = 0, gi = 0;
            bool met = false;
            for (size_t i = bounds[r]; i < bounds[r + 1] && !met;) {
                const size_t j = std::min(bounds[r + 1], i + 256);
                main.run(i, j);
                while (mi < main.marks.size() && gi < g.marks.size()) {
                    if (main.marks[mi].step == g.marks[gi].step) {
                        met = true;
                        break;
                    }
                    if (main.marks[mi].step < g.marks[gi].step)
                        ++mi;
                    else
                        ++gi;
                }
                i = j;
            }
            if (!met) continue;  // the exact pass went through the whole range
            const Mark a = main.marks[mi], b = g.marks[gi];
            main.kept.resize(a.kept);
            main.run_starts.resize(a.starts);
            main.marks.resize(mi + 1);
            const size_t shift = a.kept - b.kept;  // kept indices: main = guess + shift
            main.kept.insert(main.kept.end(), g.kept.begin() + ptrdiff_t(b.kept), g.kept.end());
            for (size_t k = b.starts; k < g.run_starts.size(); ++k)
                main.run_starts.push_back(g.run_starts[k] + shift);
            main.adopt(g);
        }
    }
    main.flush();
    const std::vector<Point>& kept = main.kept;
    const std::vector<size_t>& run_starts = main.run_starts;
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
    // An empty grid has nothing to map: no walk over 4e9 empty rows.
    parallel::for_each_chunk(count == 0 ? 0 : h, rows_per_chunk, [&](size_t r0, size_t r1) {
        uint32_t local_max = 0;
        // Whole rows go through the batch mapper (one scale dispatch, a loop that vectorises).
        std::vector<double> flipped(req.flip_x ? w : 0);
        std::vector<uint16_t> index(w);
        std::vector<float> t(w);
        for (size_t r = r0; r < r1; ++r) {
            const size_t src_row = req.origin_upper ? r : h - 1 - r;
            const double* src = values.data() + src_row * w;
            if (req.flip_x) {
                std::reverse_copy(src, src + w, flipped.begin());
                src = flipped.data();
            }
            mapper.indices({src, w}, index, t.data());
            uint8_t* dst = rgba.data() + r * w * 4;
            float* vals = field.data() + r * w;
            for (size_t c = 0; c < w; ++c) {
                const uint32_t k = index[c];
                if (k == ColorMapper::TRANSPARENT_INDEX) continue;
                local_max = std::max(local_max, k + 1);
                if (k >= entries) continue;
                std::copy_n(table.data() + size_t{k} * 4, 4, dst + c * 4);
                vals[c] = t[c];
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
