#pragma once

// The full sync's walk over the draw calls of a closed workload, before the render thread gets it.
// First the tiles the calls sample are checked again, now that every vertex has widened their
// texture-coordinate bounds. Then every call of every framebuffer pair, projection by projection,
// gets its place in the face-index or RDP-vertex stream, its render flags and shader description
// (queued for specialisation unless it fills), and appends its RDP and render parameters, so entry
// i of those lists belongs to the i-th call of the walk.

#include "re64/frame/render_flags.hpp"

#include <cstdint>

namespace RE64 {

class RasterShaderCache;
struct Workload;

struct DrawCallPassSettings {
    bool developerMode = false; // warnings only in developer mode
    bool threePointFiltering = true;
    RenderFlagInputs::Upscale2D upscale2D = RenderFlagInputs::Upscale2D::ScaledOnly;
    bool scaleLOD = false; // the enhancement setting
    bool hdr = false;      // the shader library's
    int32_t sampleCount = 0; // the frame state's 0..3 code
};

// Without a shader cache nothing is queued; everything else is the same.
void describeDrawCalls(Workload& workload, const DrawCallPassSettings& settings, RasterShaderCache* shaderCache);

} // namespace RE64
