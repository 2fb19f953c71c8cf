#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// The console's vertex transform for one workload's vertices at a frame between the previous game
// frame (weight 0) and the current one (weight 1): screen position, texture coordinate and shade
// colour per vertex. RSP_MODEL.md states each rule and the console behaviour it follows.
// One thread per vertex; indices that name no record leave the vertex degenerate (w 0) or drop
// the effect, so a stale index never reads outside a bound buffer.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPProcessCB {
    layout(offset = 0) uint vertexStart;
    layout(offset = 4) uint vertexCount;
    layout(offset = 8) float prevFrameWeight;
    layout(offset = 12) float curFrameWeight;
} gConstants;

struct RSPViewport {
    float scale[3];
    float translate[3];
};
struct RSPFog {
    float mul;
    float offset;
};
struct RSPLight {
    float posDir[3];
    float col[3];
    float colc[3];
    uint kc;
    uint kl;
    uint kq;
};
struct RSPLookAt {
    float x[3];
    float y[3];
};

layout(set = 0, binding = 1) uniform samplerBuffer srcPos;
layout(set = 0, binding = 2) uniform samplerBuffer srcVel;
layout(set = 0, binding = 3) uniform samplerBuffer srcTc;
layout(set = 0, binding = 4) uniform samplerBuffer srcTcVel;
layout(set = 0, binding = 5) uniform usamplerBuffer srcCol;
layout(set = 0, binding = 6) uniform isamplerBuffer srcNorm;
layout(set = 0, binding = 7) uniform usamplerBuffer srcViewProjIndices;
layout(set = 0, binding = 8) uniform usamplerBuffer srcWorldIndices;
layout(set = 0, binding = 9) uniform usamplerBuffer srcFogIndices;
layout(set = 0, binding = 10) uniform usamplerBuffer srcLightIndices;
layout(set = 0, binding = 11) uniform usamplerBuffer srcLightCounts;
layout(set = 0, binding = 12) uniform usamplerBuffer srcLookAtIndices;
layout(set = 0, binding = 13) readonly buffer RSPViewportVector {
    RSPViewport rspViewportVector[];
};
layout(set = 0, binding = 14) readonly buffer RSPFogVector {
    RSPFog rspFogVector[];
};
layout(set = 0, binding = 15) readonly buffer RSPLightVector {
    RSPLight rspLightVector[];
};
layout(set = 0, binding = 16) readonly buffer RSPLookAtVector {
    RSPLookAt rspLookAtVector[];
};
layout(set = 0, binding = 17) readonly buffer ViewProjTransforms {
    mat4 viewProjTransforms[];
};
layout(set = 0, binding = 18) readonly buffer WorldTransforms {
    mat4 worldTransforms[];
};
layout(set = 0, binding = 19) buffer DstPos {
    vec4 dstPos[];
};
layout(set = 0, binding = 20) buffer DstTc {
    vec2 dstTc[];
};
layout(set = 0, binding = 21) buffer DstCol {
    vec4 dstCol[];
};

#include "rsp_vertex.glsl"

const float PI = 3.14159265358979;

vec3 float3Of(float v[3]) {
    return vec3(v[0], v[1], v[2]);
}

uint fetchIndex(usamplerBuffer source, uint vertex) {
    return int(vertex) < textureSize(source) ? texelFetch(source, int(vertex)).r : 0xFFFFFFFFu;
}

// Point lights fade as 8 / (kc + kl d + kq d²), never above full strength.
float attenuation(RSPLight light, float distance) {
    const float falloff = float(light.kc) + float(light.kl) * distance + float(light.kq) * distance * distance;
    return falloff > 8.0 ? 8.0 / falloff : 1.0;
}

// Ambient plus each light's colour times the cosine between the normal and the direction towards
// the light; the last record of the run is the ambient light. The sum saturates at 1 per channel.
vec3 lightVertex(uint first, uint count, vec3 normal, vec3 worldPosition) {
    const uint records = uint(rspLightVector.length());
    if (count == 0u || first >= records || count > records - first) {
        return vec3(0.0);
    }
    vec3 sum = float3Of(rspLightVector[first + count - 1u].col);
    for (uint i = 0u; i + 1u < count; i++) {
        const RSPLight light = rspLightVector[first + i];
        vec3 towards = float3Of(light.posDir);
        float strength = 1.0;
        if (light.kc != 0u) {
            towards -= worldPosition;
            strength = attenuation(light, length(towards));
            towards = safeNormalize(towards);
        }
        sum += float3Of(light.col) * (max(dot(normal, towards), 0.0) * strength);
    }
    return min(sum, vec3(1.0));
}

// Spherical generation maps the cosine d linearly to 0..1; linear generation maps the angle
// linearly, 1 - acos(d) / pi, so equal steps of angle make equal steps of texture.
float generated(float d, bool linear) {
    d = clamp(d, -1.0, 1.0);
    return linear ? 0.5 + asin(d) / PI : d * 0.5 + 0.5;
}

void main() {
    const uint index = gl_GlobalInvocationID.x;
    if (index >= gConstants.vertexCount) {
        return;
    }
    const uint v = gConstants.vertexStart + index;
    if (v >= uint(dstPos.length()) || v >= uint(dstTc.length()) || v >= uint(dstCol.length())) {
        return;
    }

    const float back = 1.0 - gConstants.curFrameWeight;
    vec3 position = vec3(0.0);
    if (int(v * 3u + 2u) < textureSize(srcPos)) {
        position = fetchFloat3(srcPos, v);
    }
    if (int(v * 3u + 2u) < textureSize(srcVel)) {
        position -= fetchFloat3(srcVel, v) * back;
    }

    // Position: world, then view-projection, then the viewport, kept homogeneous so that x, y, z
    // over w give the screen position in native pixels and depth.
    const uint worldIndex = fetchIndex(srcWorldIndices, v);
    const uint viewProjIndex = fetchIndex(srcViewProjIndices, v);
    vec4 world = vec4(0.0);
    vec4 screen = vec4(0.0);
    float clipDepth = 0.0;
    const bool placed = worldIndex < uint(worldTransforms.length()) &&
                        viewProjIndex < uint(viewProjTransforms.length()) &&
                        viewProjIndex < uint(rspViewportVector.length());
    if (placed) {
        world = transformPoint(worldTransforms[worldIndex], position);
        const vec4 clip = viewProjTransforms[viewProjIndex] * world;
        const RSPViewport viewport = rspViewportVector[viewProjIndex];
        const vec3 scale = float3Of(viewport.scale);
        const vec3 translate = float3Of(viewport.translate);
        clipDepth = clip.z / clip.w;
        screen = vec4(clip.x * scale.x + translate.x * clip.w, -clip.y * scale.y + translate.y * clip.w,
                      clip.z * scale.z + translate.z * clip.w, clip.w);
    }
    dstPos[v] = screen;

    // Colour: the vertex colour, or for a lit vertex its bytes as a normal lit by its lights.
    vec4 color = vec4(0.0);
    if (int(v * 4u + 3u) < textureSize(srcCol)) {
        const int base = int(v * 4u);
        color = vec4(texelFetch(srcCol, base).r, texelFetch(srcCol, base + 1).r, texelFetch(srcCol, base + 2).r,
                     texelFetch(srcCol, base + 3).r) / 255.0;
    }
    const uint lightCount = fetchIndex(srcLightCounts, v);
    const uint lookAt = fetchIndex(srcLookAtIndices, v);
    const bool lit = lightCount != 0u && lightCount != 0xFFFFFFFFu;
    vec3 normal = vec3(0.0);
    const bool generating = (lookAt & 1u) != 0u && lookAt != 0xFFFFFFFFu;
    if ((lit || generating) && int(v * 4u + 2u) < textureSize(srcNorm) &&
        worldIndex < uint(worldTransforms.length())) {
        normal = safeNormalize(transformDirection(worldTransforms[worldIndex], fetchNormal(srcNorm, v)));
    }
    if (lit) {
        color.rgb = lightVertex(fetchIndex(srcLightIndices, v), lightCount, normal, world.xyz);
    }

    // Fog: the depth over w through the fog record's multiplier and offset gives the fog amount
    // 0..255, which replaces the shade alpha.
    const uint fogIndex = fetchIndex(srcFogIndices, v);
    if (fogIndex != 0u && fogIndex - 1u < uint(rspFogVector.length()) && placed) {
        const RSPFog fog = rspFogVector[fogIndex - 1u];
        color.a = clamp(clipDepth * fog.mul + fog.offset, 0.0, 255.0) / 255.0;
    }
    dstCol[v] = color;

    // Texture coordinates: as loaded, moved back by their velocity; or generated from the normal
    // against the look-at directions, with the texture scale the loader left in place of s and t.
    vec2 tc = vec2(0.0);
    if (int(v * 2u + 1u) < textureSize(srcTc)) {
        tc = vec2(texelFetch(srcTc, int(v * 2u)).r, texelFetch(srcTc, int(v * 2u + 1u)).r);
    }
    const uint lookAtRecord = lookAt >> 2u;
    if (generating && lookAtRecord < uint(rspLookAtVector.length())) {
        const RSPLookAt directions = rspLookAtVector[lookAtRecord];
        const bool linear = (lookAt & 2u) != 0u;
        tc = vec2(generated(dot(normal, float3Of(directions.x)), linear),
                  generated(dot(normal, float3Of(directions.y)), linear)) * tc / 64.0;
    } else if (int(v * 2u + 1u) < textureSize(srcTcVel)) {
        tc -= vec2(texelFetch(srcTcVel, int(v * 2u)).r, texelFetch(srcTcVel, int(v * 2u + 1u)).r) * back;
    }
    dstTc[v] = tc;
}
