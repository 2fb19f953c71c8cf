#version 450
// Fills a colour change through its read-write set: pixel (x, y) gets red x, green y, blue 128 and
// a mask of 1 where x + y is odd.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2D gOutputChangeColor;
layout(set = 0, binding = 2, r8ui) uniform writeonly uimage2D gOutputChangeBoolean;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    imageStore(gOutputChangeColor, pixel, vec4(float(pixel.x) / 255.0, float(pixel.y) / 255.0, 128.0 / 255.0, 1.0));
    imageStore(gOutputChangeBoolean, pixel, uvec4(uint(pixel.x + pixel.y) & 1u));
}
