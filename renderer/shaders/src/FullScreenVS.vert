#version 450

// One triangle that covers the whole target, from the vertex index alone (no vertex input):
// vertices 0, 1, 2 sit at clip (-1, -1), (3, -1), (-1, 3). TEXCOORD0 runs 0..1 across the target
// with (0, 0) at the top left, as every full-screen pixel shader of the renderer reads it.

layout(location = 0) out vec2 TEXCOORD0;

void main() {
    vec2 uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    TEXCOORD0 = uv;
    gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
