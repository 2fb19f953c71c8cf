#version 450
#extension GL_EXT_samplerless_texture_functions : require

// Face normals from world positions: one thread per triangle of srcFaceIndices[indexStart ..
// indexStart + indexCount) writes its unit face normal (counter-clockwise winding) to its three
// vertices; a vertex shared by several triangles keeps one of theirs. Nothing dispatches this
// module yet: it is the plain form its interface names, kept so the library's entry is a real
// shader. srcCol is part of that interface and not read. Reads and writes stay inside the buffers.

layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(push_constant) uniform RSPSmoothNormalCB {
    layout(offset = 0) uint indexStart;
    layout(offset = 4) uint indexCount;
} gConstants;

layout(set = 0, binding = 1) readonly buffer SrcWorldPos {
    vec4 srcWorldPos[];
};
layout(set = 0, binding = 2) readonly buffer SrcCol {
    uint srcCol[];
};
layout(set = 0, binding = 3) readonly buffer SrcFaceIndices {
    uint srcFaceIndices[];
};
layout(set = 0, binding = 4) buffer DstWorldNorm {
    vec4 dstWorldNorm[];
};

void main() {
    const uint first = gl_GlobalInvocationID.x * 3u;
    if (first + 2u >= gConstants.indexCount) {
        return;
    }
    const uint at = gConstants.indexStart + first;
    if (at + 2u >= uint(srcFaceIndices.length())) {
        return;
    }
    const uint corner[3] = uint[3](srcFaceIndices[at], srcFaceIndices[at + 1u], srcFaceIndices[at + 2u]);
    const uint positions = uint(srcWorldPos.length());
    if (corner[0] >= positions || corner[1] >= positions || corner[2] >= positions) {
        return;
    }
    const vec3 a = srcWorldPos[corner[0]].xyz;
    const vec3 n = cross(srcWorldPos[corner[1]].xyz - a, srcWorldPos[corner[2]].xyz - a);
    const float length2 = dot(n, n);
    const vec4 normal = vec4(length2 > 1e-12 ? n * inversesqrt(length2) : vec3(0.0), 0.0);
    const uint outputs = uint(dstWorldNorm.length());
    for (int i = 0; i < 3; i++) {
        if (corner[i] < outputs) {
            dstWorldNorm[corner[i]] = normal;
        }
    }
}
