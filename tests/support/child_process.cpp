#include "test_support/child_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg::test {

namespace {

constexpr int exception_status = 125;

std::string read_all(FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, n);
    }
    return text;
}

} // namespace

ChildResult run_in_child(const std::function<void()>& body) {
    // Files rather than pipes: the child may write more than a pipe holds before we read.
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) {
        throw std::runtime_error("cannot create temporary files for a child process");
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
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
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
    }
    ChildResult result;
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
    result.out = read_all(out);
    result.err = read_all(err);
    std::fclose(out);
    std::fclose(err);
    return result;
}

} // namespace dwg::test
