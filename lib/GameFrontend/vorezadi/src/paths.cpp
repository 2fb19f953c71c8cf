#include "vorezadi/folder_rules.hpp"
#include "vorezadi/paths.hpp"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace vorezadi::file {

namespace rules {

namespace fs = std::filesystem;

std::filesystem::path program_path(const char* appdir, const std::optional<std::string>& executable_folder) {
    if (appdir != nullptr && *appdir != '\0') {
        fs::path folder = fs::path(appdir) / "usr/bin";
        std::error_code error;
        if (!folder.is_absolute() || !fs::is_directory(folder, error)) {
            throw std::runtime_error("Invalid AppImage resource directory");
        }
        return folder;
    }
    if (!executable_folder) {
        throw std::runtime_error("Unable to locate application directory");
    }
    fs::path folder = *executable_folder;
    if (!folder.is_absolute()) {
        throw std::runtime_error("Application directory must be absolute");
    }
    return folder;
}

std::filesystem::path app_folder_path(const char* app_folder, const std::filesystem::path& program) {
    if (app_folder != nullptr && *app_folder != '\0') {
        return app_folder;
    }
    // Anything of that name counts, a folder too; a failing query other than absence throws.
    if (fs::exists(program / "portable.txt")) {
        return program;
    }
    return program / "data";
}

std::optional<std::string> executable_folder() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path()) {
        return std::nullopt;
    }
    std::string folder = executable.parent_path().string();
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

} // namespace rules

std::filesystem::path get_program_path() {
    return rules::program_path(std::getenv("APPDIR"), rules::executable_folder());
}

std::filesystem::path get_asset_path(const char* asset) { return get_program_path() / "assets" / asset; }

std::filesystem::path get_app_folder_path() {
    return rules::app_folder_path(std::getenv("APP_FOLDER_PATH"), get_program_path());
}

} // namespace vorezadi::file
