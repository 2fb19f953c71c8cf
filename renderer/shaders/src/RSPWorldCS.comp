#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// World-space vertices for the modern lighting path: the position at the drawn frame's weight
// through the world transform, the normal through the inverse-transpose (so that it stays
// perpendicular to the surface under a non-uniform scale) and normalised, and the velocity from
// the frame drawn before (its weight through the previous world transform) to this one. One
// thread per vertex; a world index past the transforms gives zeros.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPWorldCB {
    layout(offset = 0) uint vertexStart;
    layout(offset = 4) uint vertexCount;
    layout(offset = 8) float prevFrameWeight;
    layout(offset = 12) float curFrameWeight;
} gConstants;

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 4) uniform usamplerBuffer srcIndices;
layout(set = 0, binding = 5) readonly buffer WorldMats {
    mat4 worldMats[];
};
layout(set = 0, binding = 6) readonly buffer InvTWorldMats {
    mat4 invTWorldMats[];
};
layout(set = 0, binding = 7) readonly buffer PrevWorldMats {
    mat4 prevWorldMats[];
};
layout(set = 0, binding = 8) buffer DstPos {
    vec4 dstPos[];
};
layout(set = 0, binding = 9) buffer DstNorm {
    vec4 dstNorm[];
};
layout(set = 0, binding = 10) buffer DstVel {
    vec4 dstVel[];
};

#include "rsp_vertex.glsl"

void main() {
    const uint index = gl_GlobalInvocationID.x;
    if (index >= gConstants.vertexCount) {
        return;
    }
    const uint v = gConstants.vertexStart + index;
    if (v >= uint(dstPos.length()) || v >= uint(dstNorm.length()) || v >= uint(dstVel.length())) {
        return;
    }
    const uint w = int(v) < textureSize(srcIndices) ? texelFetch(srcIndices, int(v)).r : 0xFFFFFFFFu;
    if (w >= uint(worldMats.length()) || w >= uint(invTWorldMats.length()) || w >= uint(prevWorldMats.length()) ||
        int(v * 3u + 2u) >= textureSize(srcPos)) {
        dstPos[v] = vec4(0.0);
        dstNorm[v] = vec4(0.0);
        dstVel[v] = vec4(0.0);
        return;
    }
    const vec3 position = fetchFloat3(srcPos, v);
    const vec3 velocity = int(v * 3u + 2u) < textureSize(srcVel) ? fetchFloat3(srcVel, v) : vec3(0.0);
    const vec3 current = transformPoint(worldMats[w], position - velocity * (1.0 - gConstants.curFrameWeight)).xyz;
    const vec3 previous =
        transformPoint(prevWorldMats[w], position - velocity * (1.0 - gConstants.prevFrameWeight)).xyz;
    vec3 normal = vec3(0.0);
    if (int(v * 4u + 2u) < textureSize(srcNorm)) {
        normal = safeNormalize(transformDirection(invTWorldMats[w], fetchNormal(srcNorm, v)));
    }
    dstPos[v] = vec4(current, 1.0);
    dstNorm[v] = vec4(normal, 0.0);
    dstVel[v] = vec4(current - previous, 0.0);
}
