#version 450

// Dispatched while the renderer waits, so the GPU is never left idle long enough to drop its
// clocks. The dispatch is the work: the shader has nothing to read or write.

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

void main() {
}
