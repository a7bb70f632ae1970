// Random scenes through the PDF writer, tagged or not, with any title and alternative text.
#include <cstdlib>
#include <string_view>

#include "pdf/pdf.h"
#include "scene_from_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    pdf::PdfOptions options;
    options.tagged = in.ConsumeBool();
    if (in.ConsumeBool()) options.title = in.ConsumeRandomLengthString(16);
    if (in.ConsumeBool()) options.alt = in.ConsumeRandomLengthString(16);
    // The resolution is either a whole number from 1 to 300 or any double, including zero,
    // negatives and NaN.
    options.dpi = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(1, 300)
                                   : in.ConsumeFloatingPoint<double>();
    const core::Scene scene = fuzz::SceneBuilder(in).build();
    const auto doc = pdf::write_pdf(scene, options);
    // The writer may refuse a scene; only a document it does return is checked.
    if (!doc) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(doc->data()), doc->size());
    // A returned document must open with the PDF header and contain the end-of-file marker.
    if (!bytes.starts_with("%PDF-") || bytes.find("%%EOF") == std::string_view::npos) std::abort();
    return 0;
}
