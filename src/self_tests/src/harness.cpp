#include "self_tests/harness.hpp"

#include <cstdio>
#include <exception>
#include <mutex>

namespace dwg::self_tests {

namespace {

std::mutex forced_failure_mutex;
std::string forced_failure; // guarded by forced_failure_mutex; empty: every check is real

} // namespace

int run_scenario(const char* failure_format, const std::function<int()>& scenario) {
    try {
        return scenario();
    } catch (const std::exception& e) {
        std::fprintf(stderr, failure_format, e.what());
        std::fflush(stderr);
        return failed;
    }
}

void print_pass_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void fail_check_for_testing(std::string message) {
    std::lock_guard hold(forced_failure_mutex);
    forced_failure = std::move(message);
}

bool check_forced_to_fail(std::string_view message) {
    std::lock_guard hold(forced_failure_mutex);
    return !forced_failure.empty() && forced_failure == message;
}

} // namespace dwg::self_tests
