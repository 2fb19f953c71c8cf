#version 450
#extension GL_EXT_samplerless_texture_functions : require
#ifdef MULTISAMPLED
#extension GL_ARB_shader_texture_image_samples : require
#endif

// The vertex depth test: the draws between a test's start and end are kept only when the tested
// vertex is in front of what the framebuffer already holds. The vertex's screen position over w,
// times the resolution scale plus the pixel offset (the mapping its draws use, widening and origin
// included), picks the target pixel; it is visible when its depth is at or in
// front of the stored depth (at or in front of any sample's, multisampled). Visible copies the
// draws' indices from srcFaceIndices to dstFaceIndices; hidden writes index 0 throughout, so every
// triangle collapses to a point and draws nothing.
// A vertex past the screen positions, behind the eye (w 0 or less), or outside the target counts
// as hidden. Indices are read and written only inside their buffers.
// RSPVertexTestZCS, and RSPVertexTestZCSMS (MULTISAMPLED defined). One thread does the whole test.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPVertexTestZCB {
    layout(offset = 0) vec2 resolutionScale;
    layout(offset = 8) uint vertexIndex;
    layout(offset = 12) uint srcIndexStart;
    layout(offset = 16) uint dstIndexStart;
    layout(offset = 20) uint indexCount;
    layout(offset = 24) vec2 pixelOffset;
} gConstants;

layout(set = 0, binding = 1) readonly buffer ScreenPos {
    vec4 screenPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcFaceIndices {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 3) buffer DstFaceIndices {
    uint dstFaceIndices[];
};
#ifdef MULTISAMPLED
layout(set = 1, binding = 2) uniform texture2DMS gBackgroundDepth;
#else
layout(set = 1, binding = 2) uniform texture2D gBackgroundDepth;
#endif

bool vertexVisible() {
    if (gConstants.vertexIndex >= uint(screenPos.length())) {
        return false;
    }
    const vec4 position = screenPos[gConstants.vertexIndex];
    if (!(position.w > 0.0)) {
        return false;
    }
    const vec3 screen = position.xyz / position.w;
    const vec2 target = floor(screen.xy * gConstants.resolutionScale + gConstants.pixelOffset);
#ifdef MULTISAMPLED
    const ivec2 size = textureSize(gBackgroundDepth);
#else
    const ivec2 size = textureSize(gBackgroundDepth, 0);
#endif
    // Also refuses NaN, which fails both comparisons.
    if (!(target.x >= 0.0 && target.y >= 0.0 && target.x < float(size.x) && target.y < float(size.y))) {
        return false;
    }
    const ivec2 pixel = ivec2(target);
#ifdef MULTISAMPLED
    const int samples = textureSamples(gBackgroundDepth);
    for (int s = 0; s < samples; s++) {
        if (screen.z <= texelFetch(gBackgroundDepth, pixel, s).r) {
            return true;
        }
    }
    return false;
#else
    return screen.z <= texelFetch(gBackgroundDepth, pixel, 0).r;
#endif
}

void main() {
    const bool visible = vertexVisible();
    const uint sources = uint(srcFaceIndices.length());
    const uint destinations = uint(dstFaceIndices.length());
    for (uint i = 0u; i < gConstants.indexCount; i++) {
        const uint dst = gConstants.dstIndexStart + i;
        if (dst < gConstants.dstIndexStart || dst >= destinations) {
            break;
        }
        const uint src = gConstants.srcIndexStart + i;
        const bool readable = src >= gConstants.srcIndexStart && src < sources;
        dstFaceIndices[dst] = visible && readable ? srcFaceIndices[src] : 0u;
    }
}
