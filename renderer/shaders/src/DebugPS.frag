#version 450
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_GOOGLE_include_directive : require

// Shows one of the frame's shading images over the target, chosen by RtParams.visualizationMode.
// Each mode reads its image at the pixel (no filtering) and writes it with alpha 1, so the
// pipeline's alpha blending replaces the target; mode 0 and unknown modes write alpha 0 and leave
// the target as it was.
//
//   1 gShadingPosition rgb            9 gRefraction rgb
//   2 gShadingNormal rgb x 0.5 + 0.5  10 gTransparent rgb
//   3 gShadingSpecular rgb            11 gFlow: rg x 0.5 + 0.5 (one pixel of motion fills the range)
//   4 gDiffuse rgb                    12 gReactiveMask, grey
//   5 gInstanceId: bytes 0, 1, 2 of   13 gLockMask, grey
//     the id as r, g, b; black when   14 gDepth, grey
//     negative (no instance)          15 gFilteredDirectLight rgb
//   6 gDirectLightAccum rgb           16 gFilteredIndirectLight rgb
//   7 gIndirectLightAccum rgb
//   8 gReflection rgb
//
// The target's format clamps what leaves 0 .. 1.

// Set 0 is the framebuffer renderer's common set; the debug views read its frame constants and
// shading textures.
#define RT_PARAMS_SET 0
#define RT_PARAMS_BINDING 25
#include "raytracing_params.glsl"

layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform readonly iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform readonly image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform readonly image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rg32f) uniform readonly image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform readonly image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform readonly image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform readonly image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform readonly image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform readonly image2D gFilteredIndirectLight;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

vec3 instanceColor(int id) {
    if (id < 0) {
        return vec3(0.0);
    }
    return vec3(uvec3(id, id >> 8, id >> 16) & 0xFFu) / 255.0;
}

void main() {
    const ivec2 pixel = ivec2(gl_FragCoord.xy);
    vec3 color;
    switch (RtParams.visualizationMode) {
    case 1: color = imageLoad(gShadingPosition, pixel).rgb; break;
    case 2: color = imageLoad(gShadingNormal, pixel).rgb * 0.5 + 0.5; break;
    case 3: color = imageLoad(gShadingSpecular, pixel).rgb; break;
    case 4: color = imageLoad(gDiffuse, pixel).rgb; break;
    case 5: color = instanceColor(imageLoad(gInstanceId, pixel).r); break;
    case 6: color = imageLoad(gDirectLightAccum, pixel).rgb; break;
    case 7: color = imageLoad(gIndirectLightAccum, pixel).rgb; break;
    case 8: color = imageLoad(gReflection, pixel).rgb; break;
    case 9: color = imageLoad(gRefraction, pixel).rgb; break;
    case 10: color = imageLoad(gTransparent, pixel).rgb; break;
    case 11: color = vec3(imageLoad(gFlow, pixel).rg * 0.5 + 0.5, 0.0); break;
    case 12: color = vec3(imageLoad(gReactiveMask, pixel).r); break;
    case 13: color = vec3(imageLoad(gLockMask, pixel).r); break;
    case 14: color = vec3(imageLoad(gDepth, pixel).r); break;
    case 15: color = imageLoad(gFilteredDirectLight, pixel).rgb; break;
    case 16: color = imageLoad(gFilteredIndirectLight, pixel).rgb; break;
    default:
        SV_TARGET = vec4(0.0);
        return;
    }
    SV_TARGET = vec4(color, 1.0);
}
