#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

// A wait for a condition another thread brings about, with a bound: a fault that never brings it
// about ends the run with a message instead of hanging it. Meant for the driver threads of scenarios
// that run in a child process, where a failed assertion could not stop the wait; the child ends with
// status 124 and the parent's test fails showing what was awaited.
namespace dwg::test {

inline constexpr std::chrono::seconds wait_limit{60};

template <typename Done>
void wait_until(Done&& done, const std::string& what, std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "gave up after %lld s waiting for %s\n", static_cast<long long>(wait_limit.count()),
                         what.c_str());
            std::fflush(nullptr);
            _exit(124);
        }
        std::this_thread::sleep_for(poll);
    }
}

} // namespace dwg::test
