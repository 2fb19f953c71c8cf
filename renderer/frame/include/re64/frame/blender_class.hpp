#pragma once

// Which fast path the raster shaders can take for a call's blender: 0 the general one, 1 pixel
// colour over memory colour by pixel alpha in both cycles, 2 the same with any first-cycle alpha.

#include <cstdint>

namespace RE64 {

struct BlenderClass {
    uint32_t value = 0;
    // The blender mixes memory in a way no fast path covers; developer mode warns about it.
    bool unusual = false;
};

BlenderClass blenderClass(uint32_t otherModeL, uint32_t otherModeH);

inline constexpr const char* UnusualBlenderWarning =
    "Unable to provide a fast rendering path for blender with non-standard behavior. The render mode might not be "
    "intentional.";

} // namespace RE64
