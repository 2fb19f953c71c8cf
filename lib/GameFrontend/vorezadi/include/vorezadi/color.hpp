#pragma once

#include <uikit/property.hpp>

namespace vorezadi {

// Red, green, blue, alpha as unsigned bytes (alpha 255 is opaque): the engine's own colour, so the
// UI's colours go into style properties unchanged.
using Color = uikit::Colour;

} // namespace vorezadi
