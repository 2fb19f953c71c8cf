#include "test_support/child_process.hpp"

#include "child_io.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg::test {

namespace {

constexpr int exception_status = 125;

} // namespace

ChildResult run_in_child(const std::function<void()>& body) {
    // Files rather than pipes: the child may write more than a pipe holds before we read.
    detail::CapturedFile out = detail::captured_file("a child process");
    detail::CapturedFile err = detail::captured_file("a child process");
    std::fflush(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        detail::die_with_parent(parent);
        if (dup2(fileno(out.get()), STDOUT_FILENO) < 0 || dup2(fileno(err.get()), STDERR_FILENO) < 0) {
            _exit(exception_status);
        }
        // Whatever happens in the body, the child must never return into the test runner.
        try {
            body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "uncaught exception in child: %s\n", e.what());
            std::fflush(nullptr);
            _exit(exception_status);
        } catch (...) {
            std::fprintf(stderr, "uncaught exception in child\n");
            std::fflush(nullptr);
            _exit(exception_status);
        }
        std::fflush(nullptr);
        _exit(0);
    }
    const int wait_status = detail::wait_for_child(pid, "a child process");
    ChildResult result;
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
    result.out = detail::read_back(out.get());
    result.err = detail::read_back(err.get());
    return result;
}

} // namespace dwg::test
