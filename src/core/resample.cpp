#include "core/resample.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "base/result.h"
#include "core/scene.h"
#include "parallel/parallel.h"

namespace core {

AxisTaps AxisTaps::box_filter(uint32_t n, uint32_t m) {
    AxisTaps t;
    t.scale = double(n) / double(m);
    const double s = t.scale;
    t.offsets.reserve(size_t(m) + 1);
    t.taps.reserve(size_t(n) + 2 * size_t(m));
    t.offsets.push_back(0);
    std::vector<double> w;
    for (uint32_t i = 0; i < m; ++i) {
        const double a = i * s, b = a + s;
        const double first = std::max(0.0, std::min(std::floor(a), double(n) - 1));
        const double last = std::clamp(std::ceil(b), first + 1, double(n));
        const size_t begin = t.taps.size();
        double total = 0;
        for (double k = first; k < last; k += 1) {
            const double wk = std::min(b, k + 1) - std::max(a, k);
            if (!(wk > 0)) continue;
            t.taps.push_back({static_cast<uint32_t>(k), static_cast<float>(wk)});
            total += wk;
        }
        if (total > 0) {
            const float inv = 1.0f / static_cast<float>(total);
            for (size_t j = begin; j < t.taps.size(); ++j) t.taps[j].weight *= inv;
        } else {
            t.taps.resize(begin);
            t.taps.push_back({static_cast<uint32_t>(first), 1.0f});
        }
        t.offsets.push_back(static_cast<uint32_t>(t.taps.size()));
    }
    return t;
}

namespace {

// Intermediates every pass overwrites in full: left uninitialised, so no serial zero-fill
// touches (and faults in) tens of megabytes before the parallel passes do.
using Floats = std::unique_ptr<float[]>;

Floats uninit_floats(size_t n) {
    return Floats(new float[n]);
}

// `C` floats per sample. Rows are independent, so both passes split over the pool by rows.
template <int C>
Floats pass_x(const float* in, size_t rows, size_t src_w, const AxisTaps& tx) {
    const size_t dst_w = tx.offsets.size() - 1;
    Floats out = uninit_floats(rows * dst_w * C);
    parallel::for_each_chunk(rows, 16, [&](size_t r0, size_t r1) {
        for (size_t r = r0; r < r1; ++r) {
            const float* src = in + r * src_w * C;
            float* dst = out.get() + r * dst_w * C;
            for (size_t x = 0; x < dst_w; ++x) {
                float acc[C] = {};
                for (uint32_t j = tx.offsets[x]; j < tx.offsets[x + 1]; ++j) {
                    const Tap tap = tx.taps[j];
                    for (int c = 0; c < C; ++c) acc[c] += tap.weight * src[tap.index * C + c];
                }
                for (int c = 0; c < C; ++c) dst[x * C + c] = acc[c];
            }
        }
    });
    return out;
}

// pass_x<2> over the pairs (finite ? value : 0, finite ? 1 : 0) built on the fly from the
// values, which saves writing and rereading a pair buffer twice the size of the field.
Floats pass_x_values(const float* vals, size_t rows, size_t src_w, const AxisTaps& tx) {
    const size_t dst_w = tx.offsets.size() - 1;
    Floats out = uninit_floats(rows * dst_w * 2);
    parallel::for_each_chunk(rows, 16, [&](size_t r0, size_t r1) {
        for (size_t r = r0; r < r1; ++r) {
            const float* src = vals + r * src_w;
            float* dst = out.get() + r * dst_w * 2;
            for (size_t x = 0; x < dst_w; ++x) {
                float sum = 0, cover = 0;
                for (uint32_t j = tx.offsets[x]; j < tx.offsets[x + 1]; ++j) {
                    const Tap tap = tx.taps[j];
                    const float v = src[tap.index];
                    const bool ok = std::isfinite(v);
                    sum += tap.weight * (ok ? v : 0.0f);
                    cover += tap.weight * (ok ? 1.0f : 0.0f);
                }
                dst[2 * x] = sum;
                dst[2 * x + 1] = cover;
            }
        }
    });
    return out;
}

// pass_y<2> over the same pairs, for fields whose vertical pass leaves the smaller buffer.
Floats pass_y_values(const float* vals, size_t cols, const AxisTaps& ty) {
    const size_t dst_h = ty.offsets.size() - 1;
    Floats out = uninit_floats(dst_h * cols * 2);
    parallel::for_each_chunk(dst_h, 16, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            float* dst = out.get() + y * cols * 2;
            std::fill_n(dst, cols * 2, 0.0f);
            for (uint32_t j = ty.offsets[y]; j < ty.offsets[y + 1]; ++j) {
                const Tap tap = ty.taps[j];
                const float* src = vals + size_t(tap.index) * cols;
                for (size_t i = 0; i < cols; ++i) {
                    const bool ok = std::isfinite(src[i]);
                    dst[2 * i] += tap.weight * (ok ? src[i] : 0.0f);
                    dst[2 * i + 1] += tap.weight * (ok ? 1.0f : 0.0f);
                }
            }
        }
    });
    return out;
}

template <int C>
Floats pass_y(const float* in, size_t cols, const AxisTaps& ty) {
    const size_t dst_h = ty.offsets.size() - 1;
    const size_t row = cols * C;
    Floats out = uninit_floats(dst_h * row);
    parallel::for_each_chunk(dst_h, 16, [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            float* dst = out.get() + y * row;
            std::fill_n(dst, row, 0.0f);
            for (uint32_t j = ty.offsets[y]; j < ty.offsets[y + 1]; ++j) {
                const Tap tap = ty.taps[j];
                const float* src = in + size_t(tap.index) * row;
                for (size_t i = 0; i < row; ++i) dst[i] += tap.weight * src[i];
            }
        }
    });
    return out;
}

// Whichever order leaves the smaller intermediate buffer: w x H after the vertical pass,
// W x h after the horizontal one.
bool vertical_first(uint32_t w, uint32_t h, uint32_t w_out, uint32_t h_out) {
    return double(w) * h_out < double(h) * w_out;
}

// Grain for the per-pixel conversion loops: large enough that scheduling stays negligible.
constexpr size_t PIXEL_GRAIN = 65536;

}  // namespace

std::optional<ImageData> ImageData::resampled_to(uint32_t w_out, uint32_t h_out) const {
    const uint32_t w = width, h = height;
    if (w == 0 || h == 0 || w_out == 0 || h_out == 0) return std::nullopt;
    // Renderers cap requests at 16 megapixels; this refuses anything a caller could not hold
    // (the float accumulators take 16 bytes per pixel).
    if (double(w_out) * h_out * 16 > ALLOC_LIMIT_BYTES) return std::nullopt;
    const bool value_path = has_values();
    // Checked before the taps: they grow with the declared size, which a short buffer does not
    // back (a 4e9 x 1 image of 4 bytes must not build 4e9 taps).
    if (!value_path && !has_pixels()) return std::nullopt;
    // A backed grid fits in memory, so these products do not wrap.
    const size_t npx = size_t(w) * h, nout = size_t(w_out) * h_out;
    const AxisTaps tx = AxisTaps::box_filter(w, w_out);
    const AxisTaps ty = AxisTaps::box_filter(h, h_out);

    if (value_path) {
        // (sum of weight * value, sum of weight) over finite values; the second is coverage.
        // Pass order as for pixels below: 3 rows of 400,000 values taken to a few hundred
        // columns must not first widen into 3 x 400,000 x 8 bytes per output row.
        const float* vals = field->values->data();
        const Floats acc = vertical_first(w, h, w_out, h_out)
                               ? pass_x<2>(pass_y_values(vals, w, ty).get(), h_out, w, tx)
                               : pass_y<2>(pass_x_values(vals, h, w, tx).get(), w_out, ty);
        const Bytes& lut = *field->lut;
        Bytes rgba(nout * 4, 0);
        std::vector<float> values(nout);
        parallel::for_each_chunk(nout, PIXEL_GRAIN, [&](size_t i0, size_t i1) {
            for (size_t i = i0; i < i1; ++i) {
                const float c = acc[2 * i + 1];
                if (!(c > 0)) {
                    values[i] = std::numeric_limits<float>::quiet_NaN();
                    continue;
                }
                const float t = std::clamp(acc[2 * i] / c, 0.0f, 1.0f);
                const size_t k = static_cast<size_t>(std::min(std::round(t * 255.0f), 255.0f));
                rgba[4 * i] = lut[4 * k];
                rgba[4 * i + 1] = lut[4 * k + 1];
                rgba[4 * i + 2] = lut[4 * k + 2];
                rgba[4 * i + 3] = static_cast<uint8_t>(
                    std::clamp(c * float(lut[4 * k + 3]) + 0.5f, 0.0f, 255.0f));
                values[i] = t;
            }
        });
        ImageData out{share(std::move(rgba)), w_out, h_out, std::nullopt};
        return out.with_field(std::make_shared<const std::vector<float>>(std::move(values)),
                              share(lut));
    }

    const Floats src = uninit_floats(npx * 4);
    const Bytes& px = *rgba;
    parallel::for_each_chunk(npx, PIXEL_GRAIN, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) {
            const float a = px[4 * i + 3];
            const float alpha = a * 0.003921569f;
            src[4 * i] = px[4 * i] * alpha;
            src[4 * i + 1] = px[4 * i + 1] * alpha;
            src[4 * i + 2] = px[4 * i + 2] * alpha;
            src[4 * i + 3] = a;
        }
    });
    const Floats acc = vertical_first(w, h, w_out, h_out)
                           ? pass_x<4>(pass_y<4>(src.get(), w, ty).get(), h_out, w, tx)
                           : pass_y<4>(pass_x<4>(src.get(), h, w, tx).get(), w_out, ty);
    Bytes out(nout * 4, 0);
    parallel::for_each_chunk(nout, PIXEL_GRAIN, [&](size_t i0, size_t i1) {
        for (size_t i = i0; i < i1; ++i) {
            const float a = acc[4 * i + 3];
            if (!(a > 0)) continue;
            for (int c = 0; c < 3; ++c)
                out[4 * i + c] = static_cast<uint8_t>(
                    std::clamp(acc[4 * i + c] * 255.0f / a + 0.5f, 0.0f, 255.0f));
            out[4 * i + 3] = static_cast<uint8_t>(std::clamp(a + 0.5f, 0.0f, 255.0f));
        }
    });
    return ImageData{share(std::move(out)), w_out, h_out, std::nullopt};
}

}  // namespace core
