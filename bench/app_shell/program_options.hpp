#pragma once

// How the executable's benchmarks start it: this process's environment with the Vulkan driver kept
// mapped in a sanitized build (so that leak reports name it) and `extra` entries ("NAME=value")
// after it.
#include "test_support/run_program.hpp"
#include "test_support/sanitized_program.hpp"

#include <unistd.h>

#include <string>
#include <vector>

namespace bench_program {

inline dwg::test::ProgramOptions program_options(const std::vector<std::string>& extra) {
    dwg::test::ProgramOptions options;
    options.environment.emplace();
    const std::string preload = dwg::test::vulkan_driver_preload();
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (preload.empty() || std::string(*entry).rfind("LD_PRELOAD=", 0) != 0) options.environment->push_back(*entry);
    }
    if (!preload.empty()) options.environment->push_back("LD_PRELOAD=" + preload);
    options.environment->insert(options.environment->end(), extra.begin(), extra.end());
    return options;
}

} // namespace bench_program
