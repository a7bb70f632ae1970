// nice_ticks and solve_layout on arbitrary doubles and grid shapes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>

#include "layout/layout.h"

namespace {

double any(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(-100, 1000) * 0.5
                            : in.ConsumeFloatingPoint<double>();
}

void ticks(FuzzedDataProvider& in) {
    const double lo = any(in), hi = any(in);
    // Every tick is labelled, so counts stay moderate; the cap on huge counts is a unit test's job.
    const uint64_t max_ticks = in.ConsumeIntegralInRange<uint64_t>(0, in.ConsumeBool() ? 40 : 3000);
    const auto t = layout::nice_ticks(lo, hi, max_ticks);
    const uint64_t cap = std::max<uint64_t>(std::min(max_ticks, layout::MAX_TARGET_TICKS), 2);
    if (t.empty() || t.size() > cap) std::abort();
    for (size_t i = 1; i < t.size(); ++i) {
        if (!(t[i - 1].value < t[i].value)) std::abort();
    }
    for (const auto& tick : t) {
        if (tick.label.empty()) std::abort();
    }
}

void figure(FuzzedDataProvider& in) {
    layout::FigureSpec f;
    f.width = any(in);
    f.height = any(in);
    f.nrows = in.ConsumeIntegralInRange<uint64_t>(0, 6);
    f.ncols = in.ConsumeIntegralInRange<uint64_t>(0, 6);
    // Grids past the memory guard must fail before allocating; grids just under it would only
    // make every run slow, so they are left out.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) f.nrows = in.ConsumeIntegral<uint64_t>() | (1ull << 40);
    f.outer_margin = any(in);
    f.hspace = any(in);
    f.wspace = any(in);
    f.suptitle_h = any(in);
    f.legend_w = any(in);
    f.cells.resize(in.ConsumeIntegralInRange<size_t>(0, 40));
    for (auto& c : f.cells) {
        c = {any(in), any(in), any(in), any(in), any(in), any(in), any(in), any(in), any(in)};
    }
    if (in.ConsumeBool()) {
        std::vector<layout::Span> spans(in.ConsumeIntegralInRange<size_t>(0, 40));
        for (auto& s : spans) {
            s = {in.ConsumeIntegralInRange<uint64_t>(0, 8), in.ConsumeIntegralInRange<uint64_t>(0, 8),
                 in.ConsumeIntegralInRange<uint64_t>(0, 8), in.ConsumeIntegralInRange<uint64_t>(0, 8)};
            if (in.ConsumeIntegralInRange<int>(0, 15) == 0) s.rowspan = in.ConsumeIntegral<uint64_t>();
        }
        f.spans = std::move(spans);
    }
    for (auto* r : {&f.width_ratios, &f.height_ratios}) {
        if (!in.ConsumeBool()) continue;
        std::vector<double> v(in.ConsumeIntegralInRange<size_t>(0, 8));
        for (double& x : v) x = any(in);
        *r = std::move(v);
    }
    auto l = layout::solve_layout(f);
    if (f.nrows >= (1ull << 40) && f.ncols > 0 && l) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        ticks(in);
    } else {
        figure(in);
    }
    return 0;
}
