// Contour lines by marching squares with exact edge-key stitching, and filled-contour images by
// per-pixel band lookup on the bilinearly interpolated field.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kernels/kernels.h"
#include "parallel/parallel.h"

namespace kernels {

Result<uint64_t> check_grid(size_t n_values, uint64_t w, uint64_t h, std::string_view name) {
    uint64_t wh = 0;
    if (__builtin_mul_overflow(w, h, &wh)) {
        std::string msg(name);
        msg += ": grid shape " + std::to_string(w) + "x" + std::to_string(h) + " overflows";
        return std::unexpected(Error::value(std::move(msg)));
    }
    if (n_values < wh) {
        std::string msg(name);
        msg += ": grid is " + std::to_string(w) + "x" + std::to_string(h) + " = " +
               std::to_string(wh) + " values but only " + std::to_string(n_values) +
               " were given; rows must all be the same length";
        return std::unexpected(Error::value(std::move(msg)));
    }
    return wh;
}

namespace {

constexpr uint32_t NONE = std::numeric_limits<uint32_t>::max();

// One cell's piece of an iso-line; p[i] lies on the grid edge with key k[i].
struct Segment {
    Point2 p[2];
    uint64_t k[2];
};

// Edge key -> the (at most two) segments on that edge, in segment order. Open addressing with
// linear probing over a power-of-two table at most half full; keys are exact integers, so
// neighbouring segments meet without any tolerance and stitching stays linear.
class EdgeMap {
   public:
    struct Slot {
        uint64_t key = 0;
        uint32_t seg[2] = {NONE, NONE};
    };

    explicit EdgeMap(size_t n_keys) {
        const size_t cap = std::bit_ceil(std::max<size_t>(2 * n_keys, 16));
        slots_.resize(cap);
        shift_ = 64 - std::countr_zero(cap);
    }

    void add(uint64_t key, uint32_t seg) {
        Slot& s = find(key);
        if (s.seg[0] == NONE) {
            s.key = key;
            s.seg[0] = seg;
        } else {
            s.seg[1] = seg;
        }
    }

    const Slot& at(uint64_t key) { return find(key); }

   private:
    Slot& find(uint64_t key) {
        const size_t mask = slots_.size() - 1;
        size_t i = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (slots_[i].seg[0] != NONE && slots_[i].key != key) i = (i + 1) & mask;
        return slots_[i];
    }

    std::vector<Slot> slots_;
    int shift_ = 0;
};

// The segments of cell (c, r) whose case number cs (8 TL + 4 TR + 2 BR + 1 BL, bits set at or
// above the level) is neither 0 nor 15.
void cell_segments(std::vector<Segment>& segs, const double* row0, size_t w, size_t r, size_t c,
                   unsigned cs, double level) {
    const double* row1 = row0 + w;
    const double tl = row0[c], tr = row0[c + 1], br = row1[c + 1], bl = row1[c];
    if (!std::isfinite(tl) || !std::isfinite(tr) || !std::isfinite(br) || !std::isfinite(bl))
        return;
    auto t = [level](double a, double b) {
        if (b == a) return 0.5;
        const double d = b - a;
        // Finite corners far apart overflow b - a (inf / inf is NaN); halving every term is exact
        // at such magnitudes and keeps the quotient in [0, 1].
        return std::isfinite(d) ? (level - a) / d : (level * 0.5 - a * 0.5) / (b * 0.5 - a * 0.5);
    };
    const double x = static_cast<double>(c), y = static_cast<double>(r);
    const uint64_t base = 2 * (r * w + c);
    enum Side { Top, Left, Right, Bottom };
    // clang-format off
    auto end = [&](Side s, Point2& p, uint64_t& key) {
        switch (s) {
            case Top: p = {x + t(tl, tr), y}, key = base; break;
            case Left: p = {x, y + t(tl, bl)}, key = base + 1; break;
            case Right: p = {x + 1, y + t(tr, br)}, key = base + 3; break;
            case Bottom: p = {x + t(bl, br), y + 1}, key = 2 * ((r + 1) * w + c); break;
        }
    };
    auto emit = [&](Side a, Side b) {
        Segment s;
        end(a, s.p[0], s.k[0]);
        end(b, s.p[1], s.k[1]);
        segs.push_back(s);
    };
    switch (cs) {
        case 1: case 14: emit(Bottom, Left); break;
        case 2: case 13: emit(Right, Bottom); break;
        case 3: case 12: emit(Right, Left); break;
        case 4: case 11: emit(Top, Right); break;
        case 6: case 9: emit(Top, Bottom); break;
        case 7: case 8: emit(Top, Left); break;
        default: {  // saddles 5 and 10: the centre average decides which corners join
            const double centre = (tl + tr + br + bl) * 0.25;
            if ((level <= centre) != (cs == 10)) {
                emit(Left, Top);
                emit(Right, Bottom);
            } else {
                emit(Top, Right);
                emit(Bottom, Left);
            }
        }
    }
    // clang-format on
}

// Marching squares over all cells for one level, in row-major cell order. Most cells lie wholly
// above or below the level, so the case numbers of a row are formed first from per-vertex flags
// (simple loops the compiler vectorizes) and then skipped eight at a time.
std::vector<Segment> collect_segments(std::span<const double> values, size_t w, size_t h,
                                      double level) {
    std::vector<Segment> segs;
    const size_t cells = w - 1;
    const size_t padded = (cells + 7) / 8 * 8;
    std::vector<uint8_t> above0(w), above1(w), cases(padded, 0);
    auto flags = [&](const double* row, std::vector<uint8_t>& out) {
        for (size_t c = 0; c < w; ++c) out[c] = row[c] >= level;  // NaN is below
    };
    flags(values.data(), above0);
    for (size_t r = 0; r + 1 < h; ++r) {
        const double* row0 = values.data() + r * w;
        flags(row0 + w, above1);
        for (size_t c = 0; c < cells; ++c)
            cases[c] = static_cast<uint8_t>(above0[c] * 8 + above0[c + 1] * 4 + above1[c + 1] * 2 +
                                            above1[c]);
        for (size_t c8 = 0; c8 < padded; c8 += 8) {
            uint64_t word;
            std::memcpy(&word, cases.data() + c8, 8);
            // Bytes of 0 or 15 become 1 or 16, which share no bit with 0x0E: eight trivial cells.
            if (((word + 0x0101010101010101ull) & 0x0E0E0E0E0E0E0E0Eull) == 0) continue;
            for (size_t c = c8; c < std::min(c8 + 8, cells); ++c)
                if (cases[c] != 0 && cases[c] != 15)
                    cell_segments(segs, row0, w, r, c, cases[c], level);
        }
        std::swap(above0, above1);
    }
    return segs;
}

// Joins one level's segments into polylines: open lines are walked from their loose ends first,
// whatever is left forms loops.
Result<std::vector<ContourLine>> stitch(const std::vector<Segment>& segs, uint32_t level) {
    if (segs.size() >= NONE)
        return std::unexpected(Error::memory("contour_lines: too many segments on one level"));
    EdgeMap map(2 * segs.size());
    for (uint32_t i = 0; i < segs.size(); ++i) {
        map.add(segs[i].k[0], i);
        map.add(segs[i].k[1], i);
    }
    std::vector<uint8_t> used(segs.size(), 0);
    std::vector<ContourLine> lines;

    auto point_on = [&](const Segment& s, uint64_t key) { return s.k[0] == key ? s.p[0] : s.p[1]; };
    auto walk = [&](uint32_t s, uint64_t start) {
        ContourLine line{level, false, {point_on(segs[s], start)}};
        uint64_t cur = start;
        for (;;) {
            used[s] = 1;
            const uint64_t f = segs[s].k[0] != cur ? segs[s].k[0] : segs[s].k[1];
            if (f == start) {
                line.closed = true;
                break;
            }
            line.points.push_back(point_on(segs[s], f));
            const EdgeMap::Slot& slot = map.at(f);
            uint32_t next = NONE;
            for (uint32_t cand : slot.seg)
                if (cand != NONE && !used[cand]) {
                    next = cand;
                    break;
                }
            if (next == NONE) break;
            s = next;
            cur = f;
        }
        lines.push_back(std::move(line));
    };
    auto alone = [&](uint64_t key) { return map.at(key).seg[1] == NONE; };

    for (uint32_t i = 0; i < segs.size(); ++i) {
        if (used[i]) continue;
        if (alone(segs[i].k[0]))
            walk(i, segs[i].k[0]);
        else if (alone(segs[i].k[1]))
            walk(i, segs[i].k[1]);
    }
    for (uint32_t i = 0; i < segs.size(); ++i)
        if (!used[i]) walk(i, segs[i].k[0]);
    return lines;
}

}  // namespace

Result<std::vector<ContourLine>> contour_lines(std::span<const double> values, uint64_t w,
                                               uint64_t h, std::span<const double> levels,
                                               double limit_bytes) {
    if (auto ok = check_grid(values.size(), w, h, "contour_lines"); !ok)
        return std::unexpected(ok.error());
    std::vector<ContourLine> out;
    if (w < 2 || h < 2) return out;

    // Levels are independent: trace them on the pool, then concatenate in level order. The
    // output grows with cells x levels, which no size check of the arguments bounds: the points
    // found so far (a segment adds about one) are counted as the levels finish, with their
    // Python tuples, and once past the guard the remaining levels stop.
    std::vector<uint32_t> indices(levels.size());
    for (size_t k = 0; k < levels.size(); ++k) indices[k] = static_cast<uint32_t>(k);
    std::atomic<uint64_t> points{0};
    auto guard = [&](uint64_t n) {
        const double p = static_cast<double>(n);
        return check_alloc_py("contour_lines", std::to_string(n) + " line points so far",
                              p * sizeof(Point2), p * py_tuple_bytes(2), limit_bytes);
    };
    auto per_level = parallel::ordered_map(
        indices, [&](uint32_t k) -> Result<std::vector<ContourLine>> {
            if (auto ok = guard(points.load(std::memory_order_relaxed)); !ok)
                return std::unexpected(ok.error());
            std::vector<Segment> segs = collect_segments(values, w, h, levels[k]);
            if (auto ok = guard(points.fetch_add(segs.size()) + segs.size()); !ok)
                return std::unexpected(ok.error());
            return stitch(segs, k);
        });
    for (auto& lines : per_level) {
        if (!lines) return std::unexpected(lines.error());
        std::move(lines->begin(), lines->end(), std::back_inserter(out));
    }
    return out;
}

namespace {

std::string to_string_u128(unsigned __int128 v) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

}  // namespace

Result<RgbaImage> contourf_image(std::span<const double> values, uint64_t w, uint64_t h,
                                 std::span<const double> edges, std::span<const uint8_t> band_lut,
                                 uint64_t upsample) {
    if (auto ok = check_grid(values.size(), w, h, "contourf_image"); !ok)
        return std::unexpected(ok.error());
    RgbaImage img;
    if (edges.size() < 2 || w < 2 || h < 2) return img;

    // 128-bit sizes: upsample is the caller's, and the guard must see the true size, not a wrap.
    const uint64_t f = std::max<uint64_t>(upsample, 1);
    const unsigned __int128 big_w = static_cast<unsigned __int128>(f) * (w - 1) + 1;
    const unsigned __int128 big_h = static_cast<unsigned __int128>(f) * (h - 1) + 1;
    if (auto ok = check_alloc("contourf_image",
                              to_string_u128(big_w) + " x " + to_string_u128(big_h) + " px",
                              static_cast<double>(big_w) * static_cast<double>(big_h) * 4.0);
        !ok)
        return std::unexpected(ok.error());
    const size_t width = static_cast<size_t>(big_w), height = static_cast<size_t>(big_h);

    img.width = width;
    img.height = height;
    img.rgba.assign(width * height * 4, 0);
    const size_t n_edges = edges.size();
    const double tol = std::abs(edges[n_edges - 1] - edges[0]) * 1e-9;
    const double lo = edges[0] - tol, hi = edges[n_edges - 1] + tol;
    const size_t lut_bands = band_lut.size() / 4;
    // The band is the number of consecutive edges from edges[1] on that are <= value. For
    // ascending edges that is a binary search, which keeps many levels cheap per pixel.
    const bool ascending =
        std::is_sorted(edges.begin(), edges.end()) &&
        std::none_of(edges.begin(), edges.end(), [](double e) { return e != e; });
    auto band_of = [&](double value) -> size_t {
        if (ascending)
            return std::upper_bound(edges.begin() + 1, edges.end(), value) - edges.begin() - 1;
        size_t band = 0;
        while (band + 1 < n_edges && edges[band + 1] <= value) ++band;
        return band;
    };
    const double fd = static_cast<double>(f);
    auto v = [&](size_t c, size_t r) { return values[r * w + c]; };

    // Rows are independent; each remembers the largest band it needed that the table lacks.
    std::vector<size_t> missing(height, 0);
    parallel::for_each_chunk(height, 16, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const double sy = static_cast<double>(height - 1 - i) / fd;  // data row 0 at the bottom
            const size_t r0 = static_cast<size_t>(sy);
            const size_t r1 = std::min<size_t>(r0 + 1, h - 1);
            const double fy = sy - static_cast<double>(r0);
            uint8_t* px = img.rgba.data() + i * width * 4;
            for (size_t j = 0; j < width; ++j, px += 4) {
                const double sx = static_cast<double>(j) / fd;
                const size_t c0 = static_cast<size_t>(sx);
                const size_t c1 = std::min<size_t>(c0 + 1, w - 1);
                const double fx = sx - static_cast<double>(c0);
                const double a = v(c0, r0), b = v(c1, r0), c = v(c0, r1), d = v(c1, r1);
                if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) ||
                    !std::isfinite(d))
                    continue;
                const double top = a + fx * (b - a), bottom = c + fx * (d - c);
                const double value = top + fy * (bottom - top);
                // Written to refuse NaN as well: corners near the float limit can overflow.
                if (!(value >= lo && value <= hi)) continue;
                const size_t band = std::min(band_of(value), n_edges - 2);
                if (band >= lut_bands) {
                    missing[i] = std::max(missing[i], band + 1);
                    continue;
                }
                std::copy_n(band_lut.data() + 4 * band, 4, px);
            }
        }
    });
    const size_t need = *std::max_element(missing.begin(), missing.end());
    if (need > 0)
        return std::unexpected(Error::value(
            "contourf_image: band_lut has " + std::to_string(band_lut.size()) +
            " bytes but the field reaches band " + std::to_string(need - 1) +
            "; it needs 4 bytes per band (at least " + std::to_string(4 * need) + " here)"));
    return img;
}

}  // namespace kernels
