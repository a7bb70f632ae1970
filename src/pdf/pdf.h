// PDF output: one page per scene, y down in points, real text (fonts embedded once each as
// subsets, every glyph mapped back to its source text), marker shapes recorded once, images
// with soft masks, opacity groups as transparency groups; optionally tagged for accessibility
// (one Figure element with alternative text, title, language and XMP metadata).
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "core/scene.h"

namespace pdf {

struct PdfOptions {
    bool tagged = false;
    std::optional<std::string> title;  // tagged only
    std::optional<std::string> alt;    // tagged only; "figure" when absent
    double dpi = 200;                  // embedded rasters (non-finite or non-positive: 200)
};

// The document's bytes, the same for the same scene and options. Fails with "figure size must
// be positive, got {w} x {h} pt" unless both sides are finite and positive as 32-bit floats.
Result<core::Bytes> write_pdf(const core::Scene& scene, const PdfOptions& options);

}  // namespace pdf
