#version 450
// Writes its two specialisation constants where the host can read them.
layout(local_size_x = 1) in;
layout(constant_id = 3) const uint FIRST = 1;
layout(constant_id = 7) const uint SECOND = 2;
layout(set = 0, binding = 0) buffer Written {
    uint words[];
} written;

void main() {
    written.words[0] = FIRST;
    written.words[1] = SECOND;
}
