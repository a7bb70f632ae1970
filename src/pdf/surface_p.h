// The page's content streams and resources. Drawing happens in the scene's y-down points; the
// page stream starts by flipping PDF's y-up space. Pushes and pops nest strictly: transforms
// and clips save the graphics state (q ... Q), an opacity layer collects what is drawn until its
// pop into a transparency-group form drawn once with that opacity.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/scene.h"
#include "pdf/document_p.h"

namespace pdf {

// A path in content-stream operators (m l c h), with the bounds of its points.
struct PdfPath {
    std::string ops;
    core::Bounds bounds;
};

// Stroke settings as the content stream sets them.
struct PdfStroke {
    std::array<uint8_t, 3> rgb{};
    double opacity = 1;
    float width = 1;
    uint8_t cap = 0, join = 0;            // PDF line cap and join styles
    std::optional<std::vector<float>> dash;  // phase 0
};

// What the content stream's graphics state holds, as far as this stream knows (nothing is
// known at the start of a form, which may be drawn under any state).
struct KnownState {
    std::optional<std::array<uint8_t, 3>> fill, stroke;
    std::optional<double> fill_alpha, stroke_alpha;
    std::optional<float> width;
    std::optional<uint8_t> cap, join;
    std::optional<std::string> dash;
};

class Surface {
   public:
    Surface(Document& doc, float width, float height);

    void push_transform(const core::Affine& t);  // finite entries only
    // q ... Q without a frame of the renderer's (a run of marker copies).
    void save();
    void restore();
    void push_clip(const PdfPath& path, core::FillRule rule);
    void push_opacity_layer(float opacity);
    void pop();

    // Fill colour and opacity for the next drawing (nothing: the fill stays as the form's
    // caller set it, which uncoloured marker shapes rely on).
    void set_fill(std::array<uint8_t, 3> rgb, double opacity);
    void set_fill_opacity(double opacity);
    void set_stroke(const PdfStroke& s);

    // Paints the path: filled with `rule` when `fill`, then stroked when `stroke`.
    void draw_path(const PdfPath& path, bool fill, core::FillRule rule, bool stroke);

    // Reusable drawings (form XObjects): begin, draw, end with the box their drawing covers.
    void begin_form();
    std::string end_form(const core::Bounds& bbox);  // the resource name

    // Raw operators into the current stream (text objects, Do, marked content).
    std::string& ops() { return streams_.back().ops; }

    std::string font_resource(uint32_t font_object);
    std::string xobject_resource(uint32_t object);

    // Ends the page stream and writes the page and resource objects; returns the page's
    // object number. `page_extra` is appended to the page dictionary.
    uint32_t finish(uint32_t parent, const std::string& page_extra);

   private:
    struct Stream {
        std::string ops;
        std::vector<KnownState> states;  // the stack: states.back() is current
        core::Affine ctm;                // from this stream's space to the page's default space
    };
    struct Frame {
        enum Kind { Saved, Layer } kind;
        float opacity = 1;
        core::Affine ctm;
    };
    KnownState& state() { return streams_.back().states.back(); }
    std::string gstate_resource(std::optional<double> fill_alpha, std::optional<double> stroke_alpha);
    std::string form_object(Stream&& s, const core::Bounds& bbox, bool group);

    Document& doc_;
    float width_, height_;
    std::vector<Stream> streams_;
    std::vector<Frame> frames_;
    core::Affine ctm_;  // current drawing space to the page's default (y-up) space
    uint32_t resources_id_;
    std::map<std::pair<double, double>, std::string> gstates_;  // -1: key absent
    std::string gstate_dicts_, fonts_, xobjects_;
    uint32_t next_font_ = 0, next_xobject_ = 0;
};

// Converts a scene path: 32-bit coordinates, quadratic curves raised to cubics, a Move after a
// Move replaces it, a Close after a Close is dropped, a drawing segment after a Close starts
// from the closed subpath's start. Nothing when fewer than two commands remain or a coordinate
// is not finite. Coordinates keep `decimals` decimals (decimals_for_scale of the space they are
// drawn in). With `square_points`, a subpath whose lines or curves all stay on its start point
// (as written) becomes a line one decimal step long along x: PDF paints such a subpath only
// with round caps, while the raster and SVG viewers draw the square of a square cap.
std::optional<PdfPath> to_pdf_path(const core::Path& segments, int decimals = 2,
                                   bool square_points = false);

// The stroke as the content stream draws it; nothing when the raster draws no stroke either (a
// width that is not finite and positive). A dash list the raster would not dash (odd count,
// negative or non-finite entries, no positive length) is left out: the line is solid.
std::optional<PdfStroke> to_pdf_stroke(const core::Stroke& stroke);

}  // namespace pdf
