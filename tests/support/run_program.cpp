#include "test_support/run_program.hpp"

#include "child_io.hpp"

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg::test {

ProgramResult run_program(const std::vector<std::string>& argv, const ProgramOptions& options) {
    if (argv.empty()) {
        throw std::invalid_argument("run_program needs a program");
    }
    // Files rather than pipes, so a large input or output cannot block either side.
    detail::CapturedFile in = detail::captured_file(argv[0]);
    detail::CapturedFile out = detail::captured_file(argv[0]);
    detail::CapturedFile err = detail::captured_file(argv[0]);
    if (std::fwrite(options.input.data(), 1, options.input.size(), in.get()) != options.input.size() ||
        std::fflush(in.get()) != 0) {
        throw std::runtime_error("cannot write the input of " + argv[0]);
    }
    std::rewind(in.get());

    // Built before the fork: the child only calls async-signal-safe functions.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (options.environment) {
        for (const auto& e : *options.environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
    }
    const int error_fd = fileno(options.error_into_output ? out.get() : err.get());

    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed for " + argv[0]);
    }
    if (pid == 0) {
        detail::die_with_parent(parent);
        if (dup2(fileno(in.get()), STDIN_FILENO) < 0 || dup2(fileno(out.get()), STDOUT_FILENO) < 0 ||
            dup2(error_fd, STDERR_FILENO) < 0) {
            _exit(127);
        }
        if (options.environment) {
            execvpe(args[0], args.data(), envp.data());
        } else {
            execvp(args[0], args.data());
        }
        static const char message[] = "cannot run the program\n";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, message, sizeof(message) - 1);
        _exit(127);
    }
    if (options.started) {
        options.started(pid);
    }
    const int wait_status = detail::wait_for_child(pid, argv[0]);
    ProgramResult result;
    result.exited = WIFEXITED(wait_status);
    result.status = result.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
    result.out = detail::read_back(out.get());
    result.err = detail::read_back(err.get());
    return result;
}

ProgramResult run_program(const std::vector<std::string>& argv, const std::string& input) {
    ProgramOptions options;
    options.input = input;
    return run_program(argv, options);
}

} // namespace dwg::test
