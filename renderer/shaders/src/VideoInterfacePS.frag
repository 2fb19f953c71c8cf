#version 450
#extension GL_EXT_samplerless_texture_functions : require

// The VI's picture: the region of the texture the VI shows, stretched over the target through the
// bound sampler, black outside it, then the VI gamma (see VIDEO_INTERFACE_MODEL.md beside this
// file). VideoInterfacePSRegular samples at the pixel's centre; VideoInterfacePSPixel (PIXEL
// defined) keeps texels square and blends only where a pixel straddles a texel edge.
layout(push_constant) uniform VideoInterfaceCB {
    layout(offset = 0) vec2 videoResolution;
    layout(offset = 8) vec2 textureResolution;
    layout(offset = 16) float gamma;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    vec2 video = max(gConstants.videoResolution, vec2(1.0));
    vec2 textureExtent = max(gConstants.textureResolution, vec2(1.0));
    // Position in VI texels.
    vec2 t = TEXCOORD0 * video;
    // The image is the part of the VI region the texture holds; past it lies black.
    vec2 image = min(video, textureExtent);
    if (any(lessThan(t, vec2(0.0))) || any(greaterThanEqual(t, image))) {
        SV_TARGET = vec4(0.0, 0.0, 0.0, 1.0);
        return;
    }
#ifdef PIXEL
    // A pixel covers [t - w / 2, t + w / 2] with w texels per pixel; the share of the next texel
    // is what lies past the edge between them. The two texels on each axis are fetched and mixed
    // here rather than by the sampler, whose anisotropic footprint would reach past them.
    vec2 w = max(abs(dFdx(t)) + abs(dFdy(t)), vec2(1e-6));
    vec2 p = t - 0.5;
    vec2 f = clamp((fract(p) - 0.5) / w + 0.5, 0.0, 1.0);
    ivec2 last = ivec2(image) - 1;
    ivec2 i0 = clamp(ivec2(floor(p)), ivec2(0), last);
    ivec2 i1 = clamp(ivec2(floor(p)) + 1, ivec2(0), last);
    vec3 top = mix(texelFetch(gInput, ivec2(i0.x, i0.y), 0).rgb, texelFetch(gInput, ivec2(i1.x, i0.y), 0).rgb, f.x);
    vec3 bottom = mix(texelFetch(gInput, ivec2(i0.x, i1.y), 0).rgb, texelFetch(gInput, ivec2(i1.x, i1.y), 0).rgb, f.x);
    vec3 color = mix(top, bottom, f.y);
#else
    // Texels past the VI region (or the texture) are never mixed in.
    vec2 position = clamp(t, vec2(0.5), image - 0.5);
    vec3 color = texture(sampler2D(gInput, gSampler), position / textureExtent).rgb;
#endif
    color = pow(max(color, vec3(0.0)), vec3(gConstants.gamma));
    SV_TARGET = vec4(color, 1.0);
}
