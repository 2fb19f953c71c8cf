#include "app_shell/command_line_switches.hpp"

#include <cstdlib>
#include <system_error>

namespace dwg::app {

std::filesystem::path app_folder_path() {
    if (const char* configured = std::getenv("APP_FOLDER_PATH"); configured != nullptr && *configured != '\0') {
        return configured;
    }
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::current_path() : program.parent_path();
    if (std::filesystem::is_regular_file(folder / "portable.txt", error)) return folder;
    return folder / "data";
}

} // namespace dwg::app
