// contour_lines and contourf_image on arbitrary fields, levels, edges and colour tables.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "kernels/kernels.h"

namespace {

std::vector<double> doubles(FuzzedDataProvider& in, size_t n) {
    std::vector<double> v(n);
    for (double& x : v) {
        // Half the values are half-integers from -4 to 4, so levels and grid values coincide
        // exactly; the rest are arbitrary doubles, including NaN and infinities.
        x = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-8, 8) * 0.5
                             : in.ConsumeFloatingPoint<double>();
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint64_t w = in.ConsumeIntegralInRange<uint64_t>(0, 24);
    const uint64_t h = in.ConsumeIntegralInRange<uint64_t>(0, 24);
    // Half the time the value count matches w * h; otherwise it is any count up to 600, so fields
    // whose size does not match the grid are also tried.
    const size_t n = in.ConsumeBool() ? w * h : in.ConsumeIntegralInRange<size_t>(0, 600);
    const auto values = doubles(in, n);
    const auto levels = doubles(in, in.ConsumeIntegralInRange<size_t>(0, 6));
    if (auto lines = kernels::contour_lines(values, w, h, levels)) {
        for (const auto& line : *lines) {
            // Each line must point at an existing level by index.
            if (line.level >= levels.size()) std::abort();
            for (const auto& p : line.points) {
                // Crossings lie on the grid (finite fields only give finite points).
                if (!(p.x >= 0 && p.x <= double(w) - 1 && p.y >= 0 && p.y <= double(h) - 1)) std::abort();
            }
        }
    }
    const auto edges = doubles(in, in.ConsumeIntegralInRange<size_t>(0, 6));
    // A colour table of 0 to 40 bytes, so short tables and lengths that are not a multiple of 4
    // are tried.
    const auto lut = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 40));
    const uint64_t upsample = in.ConsumeIntegralInRange<uint64_t>(0, 5);
    if (auto img = kernels::contourf_image(values, w, h, edges, lut, upsample)) {
        // A successful image must hold exactly 4 bytes per pixel.
        if (img->rgba.size() != img->width * img->height * 4) std::abort();
    }
    return 0;
}
