#include "raster/render_p.h"

namespace raster {

// Glyph outlines come from the text subsystem; until it supplies them text draws nothing.
void render_text(Canvas&, const core::TextNode&, const core::Affine&, const Mask*) {}

}  // namespace raster
