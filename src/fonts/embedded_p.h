// The fonts compiled into the module (bytes from the generated sources of extra.cmake).
#pragma once

#include <span>
#include <string_view>

#include "core/scene.h"
#include "fonts/fonts.h"

namespace fonts {

struct EmbeddedFace {
    std::span<const uint8_t> (*data)();
    std::string_view postscript_name;  // empty where nothing looks it up
};

const EmbeddedFace& embedded_liberation(FaceStyle style);

// The face's bytes, copied once into a shared buffer on first use; later calls share it.
core::SharedBytes embedded_bytes(const EmbeddedFace& face);

}  // namespace fonts
