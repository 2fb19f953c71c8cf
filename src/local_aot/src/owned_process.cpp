#include "local_aot/runner.hpp"

#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dwg::local_aot {

namespace {

void reap(pid_t pid, int* status) {
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

// Runs in the forked supervisor: only async-signal-safe calls until _exit.
[[noreturn]] void supervise(pid_t program, char* const* arguments, char* const* environment,
                            const char* working_directory, int log) {
    if (setpgid(0, 0) != 0) {
        _exit(126);
    }
    struct sigaction action = {};
    action.sa_handler = parent_died;
    sigemptyset(&action.sa_mask);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // The supervisor collects the tool's status itself: no SIGCHLD handling of the program
    // (a handler or an ignore, both inherited by fork) may run or reap here.
    struct sigaction child_default = {};
    child_default.sa_handler = SIG_DFL;
    sigemptyset(&child_default.sa_mask);
    if (sigaction(SIGTERM, &action, nullptr) != 0 || sigprocmask(SIG_UNBLOCK, &term, nullptr) != 0 ||
        sigaction(SIGCHLD, &child_default, nullptr) != 0) {
        _exit(126);
    }
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        _exit(126);
    }
    if (getppid() != program) {
        parent_died(SIGTERM); // the program died before the request took effect
    }
    pid_t tool = fork();
    if (tool < 0) {
        _exit(126);
    }
    if (tool == 0) {
        struct sigaction fallback = {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigset_t none;
        sigemptyset(&none);
        // The tool starts with default signal handling, whatever thread of the program forked.
        if (sigaction(SIGTERM, &fallback, nullptr) != 0 || sigprocmask(SIG_SETMASK, &none, nullptr) != 0 ||
            chdir(working_directory) != 0 || dup2(log, STDOUT_FILENO) < 0 || dup2(log, STDERR_FILENO) < 0) {
            _exit(126);
        }
        if (log > STDERR_FILENO) {
            close(log);
        }
        execve(arguments[0], arguments, environment);
        _exit(127);
    }
    int status = 0;
    reap(tool, &status);
    if (WIFEXITED(status)) {
        _exit(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        _exit(128 + WTERMSIG(status));
    }
    _exit(126);
}

} // namespace

void parent_died(int) {
    kill(0, SIGKILL); // the supervisor's own group: the tool and all it started
    _exit(126);
}

int spawn_owned_process(char* const* arguments, char* const* environment, const char* working_directory, int log) {
    const pid_t program = getpid();
    const pid_t child = fork();
    if (child < 0) {
        return -1;
    }
    if (child == 0) {
        supervise(program, arguments, environment, working_directory, log);
    }
    // Both sides set the group, so it is in place whichever runs first.
    if (setpgid(child, child) != 0 && errno != ESRCH) {
        const int saved = errno;
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        int status = 0;
        reap(child, &status);
        errno = saved;
        return -1;
    }
    return child;
}

} // namespace dwg::local_aot
