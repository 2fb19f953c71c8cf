#version 450
// One colour whose red channel is fixed when the pipeline is made.
layout(constant_id = 1) const float RED = 1.0;
layout(location = 0) out vec4 color;

void main() {
    color = vec4(RED, 0.2, 0.6, 1.0);
}
