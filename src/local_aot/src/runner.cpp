#include "local_aot/files.hpp"
#include "local_aot/runner.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace dwg::local_aot {

namespace fs = std::filesystem;

namespace {

// Variables that would steer a tool's search path, temporary folder, compiler, loader or toolchain
// away from the kit; matched by exact name.
constexpr std::array<std::string_view, 15> kRemovedNames = {
    "PATH", "TMP", "TEMP", "TMPDIR",
    "CPATH", "C_INCLUDE_PATH", "CPLUS_INCLUDE_PATH", "LIBRARY_PATH", "COMPILER_PATH",
    "LD_LIBRARY_PATH", "LD_PRELOAD", "LD_AUDIT",
    "ZIG_LIB_DIR", "ZIG_GLOBAL_CACHE_DIR", "ZIG_LOCAL_CACHE_DIR",
};

bool removed(std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (std::string_view candidate : kRemovedNames) {
        if (name == candidate) {
            return true;
        }
    }
    return false;
}

bool under(const fs::path& path, const fs::path& folder) {
    auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

// The developer switch that starts the kit's recompilers and shader compiler through another
// dynamic loader. Both variables must be set; the loader must be an absolute path to an existing
// file and every library folder absolute and existing. Only tools inside the kit's own
// "generators" and "shader/bin" folders go through it, and each use is announced.
void apply_loader(std::vector<std::string>& arguments, const fs::path& kit) {
    const char* loader = std::getenv("DWG_AOT_LOADER");
    const char* library_path = std::getenv("DWG_AOT_LIBRARY_PATH");
    if (loader == nullptr || library_path == nullptr || kit.empty()) {
        return;
    }
    const fs::path tool(arguments.at(0));
    if (!under(tool, kit / "generators") && !under(tool, kit / "shader" / "bin")) {
        return;
    }
    std::error_code error;
    if (!fs::path(loader).is_absolute() || !fs::is_regular_file(fs::status(loader, error))) {
        throw std::runtime_error(std::string("DWG_AOT_LOADER must name an existing file by its absolute path: ") +
                                 loader);
    }
    // Every element, an empty one too (which the loader would take as the working directory).
    const std::string_view folders(library_path);
    for (size_t start = 0;;) {
        const size_t end = folders.find(':', start);
        const fs::path folder(folders.substr(start, end == std::string_view::npos ? end : end - start));
        if (!folder.is_absolute() || !fs::is_directory(fs::status(folder, error))) {
            throw std::runtime_error(
                std::string("DWG_AOT_LIBRARY_PATH must list existing folders by their absolute paths: ") +
                library_path);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    std::fprintf(stderr, "DWG_LOCAL_AOT loader=%s tool=%s\n", loader, tool.filename().c_str());
    std::fflush(stderr);
    arguments.insert(arguments.begin(), {loader, "--library-path", library_path});
}

std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

void sleep_poll_interval() {
    timespec remaining{0, 50'000'000};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace

std::vector<std::string> tool_environment(const char* const* environment, const fs::path& working_directory) {
    std::vector<std::string> result;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        if (!removed(*entry)) {
            result.emplace_back(*entry);
        }
    }
    result.push_back("ZIG_GLOBAL_CACHE_DIR=" + utf8(working_directory / "zig-global"));
    result.push_back("ZIG_LOCAL_CACHE_DIR=" + utf8(working_directory / "zig-local"));
    result.push_back("PATH=");
    result.push_back("TMPDIR=" + utf8(working_directory / "temporary"));
    return result;
}

void execute(std::vector<std::string> arguments, const fs::path& working_directory, Progress& progress,
             const fs::path& kit) {
    if (arguments.empty()) {
        throw std::invalid_argument("execute needs the tool's path");
    }
    progress.check();
    const fs::path temporary = working_directory / "temporary";
    regular(temporary);
    fs::create_directories(temporary);

    apply_loader(arguments, kit);
    std::vector<char*> argv = c_strings(arguments);
    std::vector<std::string> environment = tool_environment(environ, working_directory);
    std::vector<char*> envp = c_strings(environment);

    const fs::path log_path = working_directory / "compiler.log";
    const int log = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (log < 0) {
        throw std::runtime_error("Cannot open offline compiler output");
    }
    const std::string directory = utf8(working_directory);
    const int supervisor = spawn_owned_process(argv.data(), envp.data(), directory.c_str(), log);
    const int spawn_error = errno;
    ::close(log);
    if (supervisor < 0) {
        throw std::runtime_error("Cannot contain offline compiler (Linux error " + std::to_string(spawn_error) + ")");
    }

    int status = 0;
    try {
        for (;;) {
            pid_t done = waitpid(supervisor, &status, WNOHANG);
            if (done == supervisor) {
                break;
            }
            if (done < 0 && errno != EINTR) {
                throw std::runtime_error("Cannot wait for offline compiler");
            }
            progress.pulse(false, true);
            sleep_poll_interval();
        }
    } catch (...) {
        // The tool and everything it started share the supervisor's group.
        kill(-supervisor, SIGKILL);
        int ignored = 0;
        while (waitpid(supervisor, &ignored, 0) < 0 && errno == EINTR) {
        }
        throw;
    }
    // Whatever the tool left running in its group (background children) must not outlive it:
    // once the supervisor is gone nothing would kill them when the program dies. The group id
    // cannot have been reused while any member remains, so this reaches only the leftovers.
    kill(-supervisor, SIGKILL);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return;
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    throw std::runtime_error("Offline tool " + utf8(fs::path(arguments[0]).filename()) + " exited with status " +
                             std::to_string(code));
}

} // namespace dwg::local_aot
