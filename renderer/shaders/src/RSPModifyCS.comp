#version 450
#extension GL_EXT_samplerless_texture_functions : require

// The display list's direct screen-position changes, applied after the vertex transform. Each
// record is four words: vertex, mask (1 screen XY, 2 screen Z), XY word, Z word. XY holds x in
// its high and y in its low half as signed quarter pixels; Z is unsigned with 16 fraction bits.
// Positions stay homogeneous: the new value is multiplied by the vertex's w, so that over w it
// reads back exactly. One thread per record; a record past the bound words, or naming a vertex
// past the screen positions, is skipped.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPModifyCB {
    layout(offset = 0) uint modifyCount;
} gConstants;

layout(set = 0, binding = 1) uniform usamplerBuffer srcModifyPos;
layout(set = 0, binding = 2) buffer ScreenPos {
    vec4 screenPos[];
};

void main() {
    const uint record = gl_GlobalInvocationID.x;
    if (record >= gConstants.modifyCount || record >= uint(textureSize(srcModifyPos)) / 4u) {
        return;
    }
    const int base = int(record * 4u);
    const uint vertex = texelFetch(srcModifyPos, base).r;
    const uint mask = texelFetch(srcModifyPos, base + 1).r;
    if (vertex >= uint(screenPos.length())) {
        return;
    }
    vec4 position = screenPos[vertex];
    if ((mask & 1u) != 0u) {
        const int xy = int(texelFetch(srcModifyPos, base + 2).r);
        position.xy = vec2(float(xy >> 16), float((xy << 16) >> 16)) * 0.25 * position.w;
    }
    if ((mask & 2u) != 0u) {
        position.z = float(texelFetch(srcModifyPos, base + 3).r) * (1.0 / 65536.0) * position.w;
    }
    screenPos[vertex] = position;
}
