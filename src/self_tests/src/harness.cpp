#include "self_tests/harness.hpp"

#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace dwg::self_tests {

namespace {

std::mutex forced_failure_mutex;
std::string forced_failure; // guarded by forced_failure_mutex; empty: every check is real
std::function<void(const std::filesystem::path&)> fixture_inspector; // guarded by forced_failure_mutex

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

void require(bool condition, const char* message) {
    if (!condition || check_forced_to_fail(message)) throw std::runtime_error(message);
}

void inspect_fixture_for_testing(std::function<void(const std::filesystem::path&)> inspect) {
    std::lock_guard hold(forced_failure_mutex);
    fixture_inspector = std::move(inspect);
}

void inspect_fixture_before_removal(const std::filesystem::path& fixture) {
    std::function<void(const std::filesystem::path&)> inspect;
    {
        std::lock_guard hold(forced_failure_mutex);
        inspect = fixture_inspector;
    }
    if (inspect) inspect(fixture);
}

} // namespace dwg::self_tests
