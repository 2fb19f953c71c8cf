// zenity's file selection as a child process: it prints the chosen paths on standard output and
// ends with status 0, or ends with status 1 when the user cancels.

#include "file_uri.hpp"
#include "outcome.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <variant>
#include <vector>

extern char** environ;

namespace filedialog::detail {

namespace {

constexpr int status_cancelled = 1;

// Joins the paths of a multiple choice. A canonical absolute path never holds two slashes in a
// row, and every path starts with one, so each "//" in the output is exactly one separator.
constexpr std::string_view separator = "//";

// The zenity program on PATH. Relative entries are passed over: they would run whatever the
// current folder holds.
std::optional<std::string> find_zenity() {
    const char* search = std::getenv("PATH");
    std::string_view rest = search ? search : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t end = rest.find(':');
        const std::string_view folder = rest.substr(0, end);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate = std::string(folder) + "/zenity";
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(end + 1);
    }
}

struct Run {
    std::string output;
    int wait_status = 0;
};

// Runs the program with its output in a pipe, reads the output whole and always reaps the child.
std::variant<Run, std::string> run(const std::string& program, const std::vector<std::string>& arguments) {
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        return std::string("Cannot make a pipe for zenity: ") + std::strerror(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    if (spawned != 0) {
        close(pipe_ends[0]);
        return "Cannot start " + program + ": " + std::strerror(spawned);
    }
    Run result;
    std::string read_error;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipe_ends[0], buffer, sizeof(buffer));
        if (got > 0) {
            result.output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            read_error = std::string("Cannot read zenity's answer: ") + std::strerror(errno);
            break;
        }
    }
    close(pipe_ends[0]);
    while (waitpid(child, &result.wait_status, 0) < 0) {
        if (errno != EINTR) {
            return std::string("Cannot wait for zenity: ") + std::strerror(errno);
        }
    }
    if (!read_error.empty()) {
        return read_error;
    }
    return result;
}

Outcome read_paths(std::string output, bool multiple) {
    if (!output.empty() && output.back() == '\n') {
        output.pop_back();
    }
    if (output.empty()) {
        return failed("zenity answered without a file");
    }
    std::vector<std::string_view> pieces;
    std::string_view rest = output;
    if (multiple) {
        for (size_t at; (at = rest.find(separator)) != std::string_view::npos; rest.remove_prefix(at + separator.size())) {
            pieces.push_back(rest.substr(0, at));
        }
    }
    pieces.push_back(rest);
    Outcome outcome{Answer::chosen, {}, {}};
    for (std::string_view piece : pieces) {
        if (!is_usable_path(piece)) {
            return failed("zenity answered with a path that is not absolute: \"" + std::string(piece) + "\"");
        }
        outcome.paths.emplace_back(piece);
    }
    return outcome;
}

// One argument per option, each handed to zenity as it is (no shell between), so a name holding
// spaces or quotes arrives whole.
std::vector<std::string> zenity_arguments(const Request& request) {
    std::vector<std::string> arguments{"--file-selection"};
    switch (request.kind) {
    case Kind::open_one:
        break;
    case Kind::open_several:
        arguments.push_back("--multiple");
        arguments.push_back("--separator=" + std::string(separator));
        break;
    case Kind::save:
        arguments.push_back("--save");
        // Choosing an existing file asks before it is replaced.
        arguments.push_back("--confirm-overwrite");
        if (!request.suggested_name.empty()) {
            arguments.push_back("--filename=" + request.suggested_name);
        }
        break;
    case Kind::folder:
        arguments.push_back("--directory");
        break;
    }
    for (const Filter& filter : request.filters) {
        std::string patterns;
        for (const std::string& extension : filter_extensions(filter)) {
            patterns += (patterns.empty() ? "*." : " *.") + extension;
        }
        arguments.push_back("--file-filter=" + filter.description + " | " + patterns);
    }
    return arguments;
}

} // namespace

Outcome zenity_show(const Request& request) {
    const bool multiple = request.kind == Kind::open_several;
    const std::optional<std::string> zenity = find_zenity();
    if (!zenity) {
        return unavailable();
    }
    const std::vector<std::string> arguments = zenity_arguments(request);
    auto ran = run(*zenity, arguments);
    if (auto* error = std::get_if<std::string>(&ran)) {
        return failed(*error);
    }
    const Run& done = std::get<Run>(ran);
    if (WIFSIGNALED(done.wait_status)) {
        return failed("zenity was ended by signal " + std::to_string(WTERMSIG(done.wait_status)));
    }
    const int status = WEXITSTATUS(done.wait_status);
    if (status == status_cancelled) {
        return cancelled();
    }
    if (status != 0) {
        return failed("zenity ended with status " + std::to_string(status));
    }
    return read_paths(done.output, multiple);
}

} // namespace filedialog::detail
