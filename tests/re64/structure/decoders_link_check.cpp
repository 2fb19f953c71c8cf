// Linked with every member of the decoders' library and nothing above it; see CMakeLists.txt.

int main() { return 0; }
