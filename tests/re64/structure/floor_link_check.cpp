// Linked with every member of one renderer floor's library and nothing above it; see CMakeLists.txt.

int main() { return 0; }
