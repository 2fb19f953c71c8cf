#pragma once

// A profiler record for a benchmark, started from a table of settings with its output in a folder of
// the benchmark's own; the program ends with status 1 when it does not start, since no figure would
// mean anything.

#include "profiler_state.hpp"

#include "test_support/files.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace profiler_bench {

using Settings = std::map<std::string, std::string>;

inline std::unique_ptr<RE64::ProfilerState> started(const dwg::test::TempFolder& folder, Settings settings) {
    static int runs = 0;
    settings["RE64_PROFILE_OUTPUT"] = (folder.path() / ("bench" + std::to_string(++runs) + ".json")).string();
    auto record = RE64::buildProfilerState([&settings](const char* name) -> const char* {
        const auto found = settings.find(name);
        return found != settings.end() ? found->second.c_str() : nullptr;
    });
    if (!record->enabled) {
        std::fprintf(stderr, "the profiler did not start\n");
        std::exit(1);
    }
    return record;
}

} // namespace profiler_bench
