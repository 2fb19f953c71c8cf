#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What every self test shares: the run of its scenario with one catch around it, its pass and
// failure lines, its exit status and the fixture directory of the tests that write files. A test
// runs on the calling thread, in a process of its own.
namespace dwg::self_tests {

// Exit statuses of a self test.
constexpr int passed = 0;
constexpr int failed = 1;
constexpr int skipped = 77;

// Runs the scenario and returns its status (passed or skipped). An exception derived from
// std::exception escaping it gives `failed`, after its text is printed to standard error through
// `failure_format` (one "%s"); the scenario's resources are its locals, so they are all released
// before that line. Other exceptions pass through.
int run_scenario(const char* failure_format, const std::function<int()>& scenario);

// The pass line on standard output, with its newline, flushed.
void print_pass_line(std::string_view line);

// A test's fixture directory. The argument is made absolute; when anything at all exists there
// (a link is not followed, so a dangling one counts) the constructor throws std::runtime_error with
// `refusal` and leaves the path untouched. Otherwise the directory is created with its missing
// parents; a creation that fails throws the file system's error after removing what it made.
class FixtureDirectory {
public:
    FixtureDirectory(std::string_view argument, const char* refusal);
    // The failure path's clean-up: removes what remove() has not, ignoring errors.
    ~FixtureDirectory();
    FixtureDirectory(const FixtureDirectory&) = delete;
    FixtureDirectory& operator=(const FixtureDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes the directory with everything in it, then each parent it created if it is empty;
    // throws std::filesystem::filesystem_error when the directory itself cannot be removed.
    void remove();

private:
    void remove_created_parents() noexcept;

    std::filesystem::path path_;
    std::vector<std::filesystem::path> created_parents_; // outermost first
    bool removed_ = false;
};

// For tests only, process-wide: makes the check carrying exactly this message fail from now on, as
// if its condition were false, so that a test can walk the failure path of any step; an empty
// message makes every check real again. Each test unit's `require` asks check_forced_to_fail.
void fail_check_for_testing(std::string message);
bool check_forced_to_fail(std::string_view message);

// A scenario's check: throws std::runtime_error with `message` when the condition is false, or when
// a test forced this check to fail.
void require(bool condition, const char* message);

// For tests only, process-wide: `inspect` sees each fixture directory on a passing run, just before
// it is removed, so that a test can read what the run wrote; an empty function sees nothing.
void inspect_fixture_for_testing(std::function<void(const std::filesystem::path&)> inspect);
void inspect_fixture_before_removal(const std::filesystem::path& fixture);

} // namespace dwg::self_tests
