// Shared by the RSP vertex passes: reading the draw data's typed buffers (one scalar per texel,
// so vertex v's values sit at v x count + component) and the row-vector matrix convention.

// The transforms are stored as four rows of four floats with points as row vectors on the left.
// Read as a GLSL mat4 those rows become columns, so M * p computes p x rows.
vec4 transformPoint(mat4 rows, vec3 p) {
    return rows * vec4(p, 1.0);
}

vec3 transformDirection(mat4 rows, vec3 d) {
    return mat3(rows) * d;
}

vec3 fetchFloat3(samplerBuffer source, uint vertex) {
    const int base = int(vertex * 3u);
    return vec3(texelFetch(source, base).r, texelFetch(source, base + 1).r, texelFetch(source, base + 2).r);
}

// The colour bytes read as signed: the normal of a lit vertex. Its length does not matter, every
// user normalises after the transform.
vec3 fetchNormal(isamplerBuffer source, uint vertex) {
    const int base = int(vertex * 4u);
    return vec3(texelFetch(source, base).r, texelFetch(source, base + 1).r, texelFetch(source, base + 2).r);
}

// A zero vector stays zero instead of becoming NaN.
vec3 safeNormalize(vec3 v) {
    const float length2 = dot(v, v);
    return length2 > 1e-12 ? v * inversesqrt(length2) : vec3(0.0);
}
