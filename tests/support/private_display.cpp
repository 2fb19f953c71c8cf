#include "test_support/private_display.hpp"

#include "test_support/bounded_wait.hpp"

#include "child_io.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg::test {

namespace {

// What the server writes to the pipe: its display number and a newline, once it accepts clients.
std::string read_display_number(int fd) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (text.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return {};
        char chunk[32];
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {}; // the server ended before it was ready
        text.append(chunk, static_cast<std::size_t>(got));
    }
    return text.substr(0, text.find('\n'));
}

} // namespace

PrivateDisplay::PrivateDisplay() {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe for the private X server");
    const std::string write_fd = std::to_string(pipe_fds[1]);
    // Built before the fork: the child only calls async-signal-safe functions.
    const char* const argv[] = {"Xvfb", "-displayfd", write_fd.c_str(), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp", "-noreset", nullptr};
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw std::runtime_error("fork failed for the private X server");
    }
    if (pid == 0) {
        detail::die_with_parent(parent);
        ::close(pipe_fds[0]);
        // Its messages would only clutter the test's output.
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
        ::execvp(argv[0], const_cast<char* const*>(argv));
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    server_pid_ = pid;
    const std::string number = read_display_number(pipe_fds[0]);
    ::close(pipe_fds[0]);
    if (number.empty()) {
        ::kill(server_pid_, SIGTERM);
        ::waitpid(server_pid_, nullptr, 0);
        throw std::runtime_error("the private X server (Xvfb) did not start");
    }
    name_ = ":" + number;
    if (const char* display = std::getenv("DISPLAY")) previous_ = display;
    ::setenv("DISPLAY", name_.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
    if (previous_) {
        ::setenv("DISPLAY", previous_->c_str(), 1);
    } else {
        ::unsetenv("DISPLAY");
    }
    ::kill(server_pid_, SIGTERM);
    while (::waitpid(server_pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace dwg::test
