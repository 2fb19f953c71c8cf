// Opening a folder in the desktop's file manager. The path is handed to xdg-open as one argument of
// its own, never through a shell, so no character of a folder name can run a command.

#include "vorezadi/mod_menu.hpp"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace vorezadi {

bool open_folder_in_file_manager(const std::filesystem::path& folder) {
    std::string program = "xdg-open";
    std::string argument = folder.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (spawned != 0) {
        std::fprintf(stderr, "Cannot open the folder \"%s\": xdg-open did not start (%s)\n", argument.c_str(),
                     std::strerror(spawned));
        return false;
    }
    // The file manager may run for long; the UI does not wait for it, a reaper does.
    std::thread([child] {
        pthread_setname_np(pthread_self(), "xdg-open-reaper");
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

} // namespace vorezadi
