#version 450

// The UI's vertex stage. Positions are pixels from the frame's top left; `transform` (the frame's
// projection times the UI's own transform, column by column as the host stores it) takes them to
// clip space after the batch's translation, and the y negation turns the projection's upward y
// into Vulkan's downward one. Colours arrive as four normalised bytes, straight alpha.

layout(push_constant) uniform Input {
    layout(offset = 0) mat4 transform;
    layout(offset = 64) vec2 translation;
} gInput;

layout(location = 0) in vec2 POSITION;
layout(location = 1) in vec4 COLOR;
layout(location = 2) in vec2 TEXCOORD;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outTexCoord;

void main() {
    vec4 position = gInput.transform * vec4(POSITION + gInput.translation, 0.0, 1.0);
    position.y = -position.y;
    gl_Position = position;
    outColor = COLOR;
    outTexCoord = TEXCOORD;
}
