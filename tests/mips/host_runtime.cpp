// The fixtures built into the host test: their reports become the expected output of the MIPS builds.
#include "host_fixture.hpp"

#include "fixture.h"

#include <cstdio>

namespace {
std::string* capture = nullptr;
}

extern "C" void fixture_report(const char* label, uint32_t value) {
    char line[160];
    std::snprintf(line, sizeof line, "%s=%08X\n", label, value);
    *capture += line;
}

namespace mips_test {

std::string host_fixture_output() {
    std::string out;
    capture = &out;
    fixture_main();
    capture = nullptr;
    return out;
}

} // namespace mips_test
