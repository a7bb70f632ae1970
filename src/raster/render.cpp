#include "raster/raster.h"

namespace raster {

Result<Pixmap> render_pixmap(const core::Scene&, bool, double) {
    return std::unexpected(Error::value("raster rendering is not available yet"));
}

}  // namespace raster
