// The raster pipelines' layout as the raster shaders see it (renderer/passes texture_tables.hpp and
// framebuffer_renderer_descriptor_common_set.hpp): the RasterParams push constants, the bindings of
// the common set that the raster shaders read, the two texture tables and the framebuffer set.
// Buffers whose element layout belongs to the shader bodies are declared as 32-bit words here.

#extension GL_EXT_samplerless_texture_functions : require

layout(push_constant) uniform RasterParams {
    layout(offset = 0) uint renderIndex;
    layout(offset = 4) uint modernLightIndex;
    layout(offset = 8) uint modernLightCount;
    layout(offset = 12) uint modernFlags;
    layout(offset = 16) vec2 screenScale;
    layout(offset = 24) vec2 screenOffset;
    layout(offset = 32) uint homogeneousPosition;
    layout(offset = 36) float rectUX; // rectU, two floats at 36 and 40
    layout(offset = 40) float rectUY;
    layout(offset = 44) uint rectFlip; // 1: rectU runs down the rectangle (its top and bottom edge)
} gConstants;

// interop::FrameParams (renderer/hle/include/re64/interop_draw.hpp).
layout(set = 0, binding = 1) uniform FrameParams {
    layout(offset = 0) uint frameCount;
    layout(offset = 4) uint viewUbershaders;
    layout(offset = 8) float ditherNoiseStrength;
    // Target pixels per console pixel on each axis.
    layout(offset = 16) vec2 resolutionScale;
} FrParams;
layout(set = 0, binding = 2) readonly buffer InstanceRDPParams {
    uint instanceRDPParams[];
};
layout(set = 0, binding = 3) readonly buffer RDPTilesBuffer {
    uint RDPTiles[];
};
layout(set = 0, binding = 4) readonly buffer GPUTilesBuffer {
    uint GPUTiles[];
};
layout(set = 0, binding = 5) readonly buffer InstanceRenderIndices {
    uint instanceRenderIndices[];
};
#ifdef DYNAMIC_RENDER_PARAMS
layout(set = 0, binding = 6) readonly buffer DynamicRenderParamsBuffer {
    uint DynamicRenderParams[];
};
#endif
layout(set = 0, binding = 7) uniform sampler gLinearWrapWrapSampler;
layout(set = 0, binding = 8) uniform sampler gLinearWrapMirrorSampler;
layout(set = 0, binding = 9) uniform sampler gLinearWrapClampSampler;
layout(set = 0, binding = 10) uniform sampler gLinearMirrorWrapSampler;
layout(set = 0, binding = 11) uniform sampler gLinearMirrorMirrorSampler;
layout(set = 0, binding = 12) uniform sampler gLinearMirrorClampSampler;
layout(set = 0, binding = 13) uniform sampler gLinearClampWrapSampler;
layout(set = 0, binding = 14) uniform sampler gLinearClampMirrorSampler;
layout(set = 0, binding = 15) uniform sampler gLinearClampClampSampler;
layout(set = 0, binding = 16) uniform sampler gNearestWrapWrapSampler;
layout(set = 0, binding = 17) uniform sampler gNearestWrapMirrorSampler;
layout(set = 0, binding = 18) uniform sampler gNearestWrapClampSampler;
layout(set = 0, binding = 19) uniform sampler gNearestMirrorWrapSampler;
layout(set = 0, binding = 20) uniform sampler gNearestMirrorMirrorSampler;
layout(set = 0, binding = 21) uniform sampler gNearestMirrorClampSampler;
layout(set = 0, binding = 22) uniform sampler gNearestClampWrapSampler;
layout(set = 0, binding = 23) uniform sampler gNearestClampMirrorSampler;
layout(set = 0, binding = 24) uniform sampler gNearestClampClampSampler;
layout(set = 0, binding = 27) readonly buffer ModernWorldPositionsBuffer {
    uint ModernWorldPositions[];
};
layout(set = 0, binding = 28) readonly buffer ModernWorldNormalsBuffer {
    uint ModernWorldNormals[];
};
// The draw buffers' lights (48 bytes each: posDir, col, colc, kc, kl, kq), which the modern
// lighting reads as point lights.
layout(set = 0, binding = 37) readonly buffer ModernLightsBuffer {
    uint ModernLights[];
};

#include "texture_tables.glsl"

layout(set = 3, binding = 0) uniform FbParamsBlock {
    uint fbParamsWord0;
} FbParams;
#ifdef MULTISAMPLED
layout(set = 3, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 3, binding = 2) uniform texture2D gBackgroundDepth;
#endif

#ifdef SPEC_CONSTANTS
// The shader description's words, baked in by specialisation.
layout(constant_id = 0) const uint omL = 0;
layout(constant_id = 1) const uint omH = 0;
layout(constant_id = 2) const uint ccL = 0;
layout(constant_id = 3) const uint ccH = 0;
layout(constant_id = 4) const uint flags = 0;
layout(constant_id = 5) const uint simulateF3DEarlyFarClip = 0;
#endif
