// Random scenes from fuzzer bytes, shared by every writer target: paths with NaN, infinite and
// huge coordinates, dashes, clips, deep groups, odd-sized images (also with buffers that do not
// match their size), marker sets with short colour lists and text with any code points.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/build.h"
#include "core/scene.h"
#include "fonts/fonts.h"
#include "text/text.h"

namespace fuzz {

class SceneBuilder {
public:
    explicit SceneBuilder(FuzzedDataProvider& in) : in_(in) {}

    core::Scene build() {
        core::Scene s;
        // Page sizes are 0 to 150 in steps of 0.75, sometimes with a fraction from [0, 1] added,
        // so zero and non-integer sizes occur.
        s.width = in_.ConsumeIntegralInRange<int>(0, 200) * 0.75 + coord_noise();
        s.height = in_.ConsumeIntegralInRange<int>(0, 200) * 0.75 + coord_noise();
        nodes(s.nodes, 0);
        return s;
    }

private:
    FuzzedDataProvider& in_;
    // Shared by every level of nesting, so one scene never holds more than 64 nodes in all.
    size_t budget_ = 64;  // nodes per scene, so one input stays fast

    double coord_noise() { return in_.ConsumeBool() ? 0.0 : in_.ConsumeFloatingPointInRange(0.0, 1.0); }

    double coord() {
        // Cases 0 to 4 each take 1 in 16 draws for NaN, infinities and huge or large values; the
        // other 11 give -50 to 500 in steps of 0.125.
        switch (in_.ConsumeIntegralInRange<int>(0, 15)) {
            case 0: return std::numeric_limits<double>::quiet_NaN();
            case 1: return in_.ConsumeBool() ? INFINITY : -INFINITY;
            case 2: return in_.ConsumeBool() ? 1e300 : -1e300;
            case 3: return in_.ConsumeFloatingPoint<double>();
            case 4: return in_.ConsumeBool() ? 1e9 : -1e9;
            default: return in_.ConsumeIntegralInRange<int>(-400, 4000) * 0.125;
        }
    }

    core::Point point() { return {coord(), coord()}; }

    core::Color color() {
        auto b = in_.ConsumeBytes<uint8_t>(4);
        // Colours cut short by exhausted input are padded with 255 in the missing channels.
        b.resize(4, 255);
        return {b[0], b[1], b[2], b[3]};
    }

    core::Path path() {
        core::Path p;
        const int n = in_.ConsumeIntegralInRange<int>(0, 12);
        for (int i = 0; i < n; ++i) {
            // Segments come in any order, so paths may start without a move or close repeatedly.
            switch (in_.ConsumeIntegralInRange<int>(0, 4)) {
                case 0: p.push_back(core::PathSegment::move(coord(), coord())); break;
                case 1: p.push_back(core::PathSegment::line(coord(), coord())); break;
                case 2: p.push_back(core::PathSegment::quad(point(), point())); break;
                case 3: p.push_back(core::PathSegment::cubic(point(), point(), point())); break;
                default: p.push_back(core::PathSegment::close()); break;
            }
        }
        return p;
    }

    std::optional<core::Stroke> stroke() {
        if (!in_.ConsumeBool()) return std::nullopt;
        std::optional<std::vector<float>> dash;
        if (in_.ConsumeBool()) {
            std::vector<float> d(in_.ConsumeIntegralInRange<int>(0, 5));
            for (float& v : d) {
                v = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int>(-2, 40) * 0.5f
                                      : in_.ConsumeFloatingPoint<float>();
            }
            dash = std::move(d);
        }
        const double width =
            in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int>(0, 40) * 0.25 : coord();
        return core::make_stroke(width, color(), std::move(dash),
                                 static_cast<core::CapStyle>(in_.ConsumeIntegralInRange<int>(0, 2)),
                                 static_cast<core::JoinStyle>(in_.ConsumeIntegralInRange<int>(0, 2)));
    }

    core::FillRule rule() { return in_.ConsumeBool() ? core::FillRule::EvenOdd : core::FillRule::NonZero; }

    core::ImageData image() {
        core::ImageData im;
        im.width = in_.ConsumeIntegralInRange<uint32_t>(0, 9);
        im.height = in_.ConsumeIntegralInRange<uint32_t>(0, 9);
        size_t len = size_t{im.width} * im.height * 4;
        // One image in eight gets a pixel buffer of any length up to 400 bytes, unrelated to its
        // size; a short read is padded with 0x80.
        if (in_.ConsumeIntegralInRange<int>(0, 7) == 0) len = in_.ConsumeIntegralInRange<size_t>(0, 400);
        core::Bytes px = in_.ConsumeBytes<uint8_t>(len);
        px.resize(len, 0x80);
        im.rgba = core::share(std::move(px));
        if (in_.ConsumeIntegralInRange<int>(0, 3) == 0) {
            size_t nv = size_t{im.width} * im.height;
            // Half the value fields have a count that ignores the image size.
            if (in_.ConsumeBool()) nv = in_.ConsumeIntegralInRange<size_t>(0, 100);
            std::vector<float> values(nv);
            for (float& v : values) {
                v = in_.ConsumeBool() ? in_.ConsumeFloatingPointInRange<float>(0, 1)
                                      : in_.ConsumeFloatingPoint<float>();
            }
            core::Bytes lut = in_.ConsumeBytes<uint8_t>(1024);
            // The lookup table is cut short when input runs out unless padded here to its full
            // 1024 bytes.
            if (in_.ConsumeBool()) lut.resize(1024, 0x40);
            im.field = core::ValueField{std::make_shared<const std::vector<float>>(std::move(values)),
                                        core::share(std::move(lut))};
        }
        return im;
    }

    core::TextNode text_node() {
        core::TextNode t;
        t.x = coord();
        t.y = coord();
        t.color = color();
        const std::string s = in_.ConsumeRandomLengthString(24);
        const float size = in_.ConsumeBool() ? in_.ConsumeIntegralInRange<int>(0, 48)
                                             : in_.ConsumeFloatingPoint<float>();
        // The SVG writer embeds every face a run uses; the small symbol subset keeps most runs
        // fast, the body faces and the host's fallback list come in now and then.
        static const std::vector<core::FontData> small_fallbacks = {fonts::math_symbol_font()};
        // Seven labels in eight are shaped with the symbol face alone.
        if (in_.ConsumeIntegralInRange<int>(0, 7) != 0) {
            t.runs = text::shape_with_fallback(fonts::math_symbol_font(), small_fallbacks, s, size);
        } else {
            const auto face = fonts::embedded_body_face(
                fonts::FACE_STYLES[in_.ConsumeIntegralInRange<int>(0, 3)]);
            t.runs = text::shape_with_fallback(face, fonts::fallback_faces(), s, size);
        }
        return t;
    }

    core::MarkersNode markers() {
        core::MarkersNode m;
        m.marker = path();
        m.positions.resize(in_.ConsumeIntegralInRange<int>(0, 12));
        for (auto& p : m.positions) p = point();
        if (in_.ConsumeBool()) {
            // The colour list may be shorter than, equal to or one longer than the positions list.
            std::vector<core::Color> c(in_.ConsumeIntegralInRange<size_t>(0, m.positions.size() + 1));
            for (auto& v : c) v = color();
            m.colors = std::move(c);
        }
        m.stroke = stroke();
        if (in_.ConsumeBool()) m.fill = color();
        m.fill_rule = rule();
        return m;
    }

    core::Group group(size_t depth) {
        core::Group g;
        g.transform = {coord() / 100, coord() / 100, coord() / 100, coord() / 100, coord(), coord()};
        // The coordinates for the transform are consumed even when it is then reset to the
        // default, so the byte stream stays aligned either way.
        if (in_.ConsumeBool()) g.transform = {};
        if (in_.ConsumeBool()) g.clip = core::ClipPath{path(), rule()};
        g.opacity = in_.ConsumeBool() ? 1.0f : in_.ConsumeFloatingPoint<float>();
        nodes(g.children, depth + 1);
        return g;
    }

    void nodes(std::vector<core::Node>& out, size_t depth) {
        // The list ends when the budget or the input runs out, on a 1-in-8 draw here, or on case 5
        // below.
        while (budget_ > 0 && in_.remaining_bytes() > 0 && in_.ConsumeIntegralInRange<int>(0, 7) != 0) {
            --budget_;
            switch (in_.ConsumeIntegralInRange<int>(0, 5)) {
                case 0: {
                    core::PathNode n{path(), stroke(), std::nullopt, rule()};
                    if (in_.ConsumeBool()) n.fill = color();
                    out.emplace_back(std::move(n));
                    break;
                }
                case 1: out.emplace_back(text_node()); break;
                case 2: {
                    core::ImageNode n{image(), coord(), coord(), coord(), coord()};
                    // Half the time the image is placed at the origin with size 1 x 1 instead of
                    // the random rectangle.
                    if (in_.ConsumeBool()) n = {n.image, 0, 0, 1, 1};
                    out.emplace_back(std::move(n));
                    break;
                }
                case 3: out.emplace_back(markers()); break;
                case 4:
                    // A chain of single-child groups reaches the nesting limit cheaply.
                    if (depth < core::MAX_GROUP_DEPTH) out.emplace_back(group(depth));
                    break;
                default: return;
            }
        }
    }
};

}  // namespace fuzz
