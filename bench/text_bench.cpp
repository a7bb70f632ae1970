// Shaping cost per label: the common path (the body face covers everything) and a label that
// cuts into three runs for one fallback symbol.
#include <benchmark/benchmark.h>

#include "fonts/fonts.h"
#include "text/text.h"

namespace {

void BM_shape_short_label(benchmark::State& state) {
    const core::FontData body = fonts::embedded_body_face({false, false});
    const auto& fallbacks = fonts::fallback_faces();
    for (auto _ : state)
        benchmark::DoNotOptimize(text::shape_with_fallback(body, fallbacks, "0.25", 8.0f));
}
BENCHMARK(BM_shape_short_label);

void BM_shape_label_with_symbol(benchmark::State& state) {
    const core::FontData body = fonts::embedded_body_face({false, false});
    const auto& fallbacks = fonts::fallback_faces();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            text::shape_with_fallback(body, fallbacks, "angle \xE2\x88\xA0 (deg)", 10.0f));
}
BENCHMARK(BM_shape_label_with_symbol);

void BM_font_vmetrics(benchmark::State& state) {
    const core::FontData body = fonts::embedded_body_face({false, false});
    for (auto _ : state) benchmark::DoNotOptimize(text::font_vmetrics(body, 10.0f));
}
BENCHMARK(BM_font_vmetrics);

}  // namespace
