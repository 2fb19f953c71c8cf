#version 450
// Places 2D positions at a depth fixed when the pipeline is made.
layout(constant_id = 5) const float DEPTH = 0.5;
layout(location = 0) in vec2 position;

void main() {
    gl_Position = vec4(position, DEPTH, 1.0);
}
