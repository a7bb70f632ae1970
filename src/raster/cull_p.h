// Row culling for long stroked polylines: a band needs only the segments that can reach its
// rows. Private to src/raster.
#pragma once

#include <optional>

#include "core/scene.h"

namespace raster {

// The subset of an open, stroked, undashed path whose segments come within `margin` device
// pixels of rows [0, rows) under `t`, each kept run starting with a Move. Nothing when culling
// does not apply (a Close in the path, too few segments to pay) or nothing would be dropped.
//
// Dropping a segment entirely outside the widened rows changes nothing inside them: the stroke
// outline edges that cross those rows are the same, and the caps that replace joins at the cut
// points lie outside (margin >= the largest join or cap extent plus anti-aliasing).
std::optional<core::Path> cull_stroke_to_rows(const core::Path& path, const core::Affine& t,
                                              double rows, double margin);

// Farthest a stroke of this width reaches past its centre line in device pixels: miter joins up
// to the miter limit 4 times the half width, plus room for anti-aliasing.
double stroke_reach_px(double width, const core::Affine& t);

}  // namespace raster
