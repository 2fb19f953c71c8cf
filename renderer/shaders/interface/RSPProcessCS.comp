#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Interface only: the bindings, push constants, group size and outputs its users rely on. It
// computes nothing until its body is written.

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
    float kc;
    float kl;
    float kq;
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

void main() {
}
