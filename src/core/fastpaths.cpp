#include "core/fastpaths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "parallel/parallel.h"

namespace core {

void simplify_run(std::span<const Point> run, double tol, std::vector<Point>& out) {
    if (run.empty()) return;
    if (!(tol > 0)) {
        out.insert(out.end(), run.begin(), run.end());
        return;
    }
    const double tol2 = tol * tol;
    // Whether sqrt(r) + sqrt(l) > tol. The square roots are needed only near the boundary:
    // sqrt(r + l) <= sqrt(r) + sqrt(l) <= sqrt(2 (r + l)), so r + l clearly above tol^2 strays
    // and 2 (r + l) clearly below does not. The margins keep the shortcut's answer the exact
    // one despite rounding; most points of a long run take it.
    const double sure_in = tol2 * (0.5 - 1e-9), sure_out = tol2 * (1 + 1e-9);
    const bool shortcut = std::isnormal(tol2);  // not for tolerances whose square over/underflows
    auto strays = [&](double r, double l) {
        if (shortcut) {
            const double sum = r + l;
            if (sum <= sure_in) return false;
            if (sum > sure_out) return true;
        }
        return std::sqrt(r) + std::sqrt(l) > tol;
    };
    out.reserve(out.size() + run.size() / 2 + 2);
    out.push_back(run[0]);
    Point anchor = run[0], cand = run[0], dir{};
    double dir_len2 = 0, right = 0, left = 0;  // squared excursions on either side
    bool has_dir = false;
    for (size_t i = 1; i < run.size(); ++i) {
        const Point q = run[i];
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
        if (dir.x * ty - dir.y * tx < 0)
            right = std::max(right, perp2);
        else
            left = std::max(left, perp2);
        if (u < 0 || strays(right, left)) {
            out.push_back(cand);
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
    const Point last = run.back();
    if (last.x != out.back().x || last.y != out.back().y) out.push_back(last);
}

Path line_path(std::span<const double> xs, std::span<const double> ys, const DataMap& map,
               bool simplify, double tol) {
    const size_t n = std::min(xs.size(), ys.size());
    Path path;
    std::vector<Point> run, kept;
    run.reserve(n);
    auto flush = [&] {
        if (run.empty()) return;
        const std::vector<Point>* pts = &run;
        if (simplify && run.size() >= 3) {
            kept.clear();
            simplify_run(run, tol, kept);
            pts = &kept;
        }
        path.reserve(path.size() + pts->size());
        path.push_back(PathSegment::move((*pts)[0].x, (*pts)[0].y));
        for (size_t i = 1; i < pts->size(); ++i)
            path.push_back(PathSegment::line((*pts)[i].x, (*pts)[i].y));
        run.clear();
    };
    for (size_t i = 0; i < n; ++i) {
        const Point p = map(xs[i], ys[i]);
        if (finite_point(p))
            run.push_back(p);
        else
            flush();
    }
    flush();
    return path;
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
