#version 450
#extension GL_EXT_samplerless_texture_functions : require

// StateReadCS, and StateReadCSMS (MULTISAMPLED) which reads sample `sampleIndex`: copies one block
// of rows of the texture into `destination` as float4 per pixel, row-major, `width` pixels a row,
// row 0 being the block's first row. One invocation per pixel; the groups overhang the block.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform StateCB {
    layout(offset = 0) uint width;
    layout(offset = 4) uint rows;
    layout(offset = 8) uint firstRow;
    layout(offset = 12) uint sampleIndex;
} state;

#ifdef MULTISAMPLED
layout(set = 0, binding = 1) uniform texture2DMS source;
#else
layout(set = 0, binding = 1) uniform texture2D source;
#endif
layout(set = 0, binding = 2) buffer Destination {
    vec4 destination[];
};

void main() {
    uvec2 pixel = gl_GlobalInvocationID.xy;
    if (pixel.x >= state.width || pixel.y >= state.rows) {
        return;
    }
    ivec2 texel = ivec2(pixel.x, state.firstRow + pixel.y);
#ifdef MULTISAMPLED
    vec4 value = texelFetch(source, texel, int(state.sampleIndex));
#else
    vec4 value = texelFetch(source, texel, 0);
#endif
    destination[pixel.y * state.width + pixel.x] = value;
}
