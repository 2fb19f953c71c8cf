#include "host_report.hpp"

#include <cstdio>

extern "C" {
#include "compute.h"
#include "fixture.h"
}

namespace {

std::string* table = nullptr;

} // namespace

extern "C" void fixture_report(const char* label, uint32_t value) {
    char line[96];
    std::snprintf(line, sizeof line, "%s=%08X\n", label, value);
    *table += line;
}

namespace cart_test {

std::string host_compute_table() {
    std::string text;
    table = &text;
    compute_run_table();
    table = nullptr;
    return text;
}

} // namespace cart_test
