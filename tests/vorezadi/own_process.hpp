#pragma once

// Cases that need the process's one mod registry to themselves run in a child of the test program,
// chosen by an environment variable: in the parent they skip, and one case runs the child.

#include "test_support/run_program.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorezadi_test {

inline bool in_own_process(const char* variable) { return std::getenv(variable) != nullptr; }

// Runs this program again with `variable` set and only `filter`, which must pass `count` cases.
inline void expect_cases_pass_in_own_process(const char* variable, const std::string& filter, int count) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto result = dwg::test::run_program(
        {"env", std::string(variable) + "=1", self, "--gtest_filter=" + filter, "--gtest_brief=1"});
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // A filter that matched nothing would pass too.
    EXPECT_NE(result.out.find("[  PASSED  ] " + std::to_string(count) + " tests"), std::string::npos) << result.out;
}

// SDL's video on the dummy driver, for a suite of the child only.
inline void start_dummy_video(const char* variable) {
    if (in_own_process(variable)) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
}

inline void stop_video(const char* variable) {
    if (in_own_process(variable)) {
        SDL_Quit();
    }
}

} // namespace vorezadi_test
