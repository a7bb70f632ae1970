/*
 * Checks how the PDF writer draws marker copies that have no entry in the colour list, by scanning
 * the raw output bytes. streams() splits the file into decoded stream bodies and count() tallies
 * operator strings in them. The test sorts each stream into form uses (" Do") and shape forms that
 * either fill or only stroke.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "pdf/pdf.h"

namespace {

// The decoded content of every stream in the file (Flate streams inflated).
std::vector<std::string> streams(const core::Bytes& pdf) {
    const std::string doc(pdf.begin(), pdf.end());
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = doc.find("stream\n", at)) != std::string::npos) {
        // "endstream\n" also contains "stream\n", so a match preceded by "end" is a stream's end,
        // not its start, and is skipped.
        if (at >= 3 && doc.compare(at - 3, 3, "end") == 0) {
            at += 7;
            continue;
        }
        const size_t begin = at + 7;
        const size_t end = doc.find("endstream", begin);
        if (end == std::string::npos) break;
        // Flate applies only if "/FlateDecode" sits between the nearest preceding "<<" and this
        // stream keyword. Inflation goes into a 1 MiB buffer, and on any zlib failure the raw
        // bytes are kept.
        const size_t dict = doc.rfind("<<", at);
        std::string data = doc.substr(begin, end - begin);
        if (doc.find("/FlateDecode", dict) < at) {
            std::vector<unsigned char> buf(1 << 20);
            uLongf len = buf.size();
            if (uncompress(buf.data(), &len, reinterpret_cast<const Bytef*>(data.data()),
                           data.size()) == Z_OK)
                data.assign(buf.begin(), buf.begin() + long(len));
        }
        out.push_back(std::move(data));
        // Resuming at "endstream" makes the next find land on its embedded "stream\n", which the
        // check at the loop top then skips.
        at = end;
    }
    return out;
}

size_t count(const std::string& s, const std::string& what) {
    size_t n = 0;
    // Advancing by one counts overlapping matches.
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

// Copies past the end of the colour list are not filled; with a stroke they are still stroked
// (from a stroke-only form), without one they draw nothing.
TEST(pdf_markers, copies_past_the_colour_list_are_stroked_only) {
    for (const bool stroked : {true, false}) {
        core::MarkersNode m;
        m.marker = core::rect_path(-2, -2, 4, 4);
        m.positions = {{10, 10}, {20, 20}, {30, 30}};
        m.colors = std::vector<core::Color>{{255, 0, 0, 255}, {0, 0, 255, 255}};
        m.fill = core::Color{0, 255, 0, 255};
        if (stroked) m.stroke = core::Stroke{};
        const core::Scene scene{40, 40, {m}};
        const auto pdf = pdf::write_pdf(scene, {});
        ASSERT_TRUE(pdf.has_value());
        size_t uses = 0, filled_forms = 0, stroke_only_forms = 0;
        for (const std::string& s : streams(*pdf)) {
            uses += count(s, " Do\n");
            const bool fills = count(s, "B\n") + count(s, "f\n") > 0;
            // Streams with no rectangle or line operators hold no marker shape, so only their form
            // uses are counted.
            if (count(s, " re") + count(s, " l\n") == 0) continue;  // not a shape
            if (fills) ++filled_forms;
            if (!fills && count(s, "S\n") > 0) ++stroke_only_forms;
        }
        // Three positions with two colours give two filled copies. The third copy is drawn only
        // when there is a stroke. One filled form serves both colours.
        EXPECT_EQ(uses, stroked ? 3u : 2u) << stroked;
        EXPECT_EQ(filled_forms, 1u) << stroked;
        EXPECT_EQ(stroke_only_forms, stroked ? 1u : 0u) << stroked;
    }
}
