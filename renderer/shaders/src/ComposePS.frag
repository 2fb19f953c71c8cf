#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Composes the shading layers of one frame into one colour, blended over the target by the
// pipeline (colour by source alpha; alpha = source + destination x (1 - source alpha)). Each
// layer is read at TEXCOORD0 through gSampler (clampClamp of linear), all channels RGBA:
//
//   lit     = direct.rgb + diffuse.rgb x indirect.rgb
//             (the direct pass already shades with the surface's BRDF, so it is radiance; the
//             indirect pass stores irradiance, which the surface's albedo turns into radiance)
//   lit     = mix(lit, refraction.rgb, refraction.a)     what shows through, by transmittance
//   lit     = mix(lit, reflection.rgb, reflection.a)     the mirror term, by reflectance
//   colour  = mix(lit, transparent.rgb, transparent.a)   the transparent layer over everything
//   alpha   = diffuse.a + transparent.a x (1 - diffuse.a)
//
// Alpha is the coverage of the shaded surface with the transparent layer over it, so where
// neither exists (alpha 0) the target keeps what it held.

layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

vec4 layerAt(texture2D layer) {
    return textureLod(sampler2D(layer, gSampler), TEXCOORD0, 0.0);
}

void main() {
    const vec4 diffuse = layerAt(gDiffuse);
    const vec4 direct = layerAt(gDirectLight);
    const vec4 indirect = layerAt(gIndirectLight);
    const vec4 reflection = layerAt(gReflection);
    const vec4 refraction = layerAt(gRefraction);
    const vec4 transparent = layerAt(gTransparent);

    vec3 lit = direct.rgb + diffuse.rgb * indirect.rgb;
    lit = mix(lit, refraction.rgb, refraction.a);
    lit = mix(lit, reflection.rgb, reflection.a);
    const vec3 color = mix(lit, transparent.rgb, transparent.a);
    const float alpha = diffuse.a + transparent.a * (1.0 - diffuse.a);
    SV_TARGET = vec4(color, alpha);
}
