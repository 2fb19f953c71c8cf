#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder rules of paths.hpp with their inputs passed in: the environment values (null when
// unset) and the executable's folder (nullopt when it cannot be found). paths.hpp reads the real
// ones; tests pass their own.
namespace vorezadi::file::rules {

std::filesystem::path program_path(const char* appdir, const std::optional<std::string>& executable_folder);

std::filesystem::path app_folder_path(const char* app_folder, const std::filesystem::path& program);

// The executable's folder with a trailing separator, read from /proc/self/exe.
std::optional<std::string> executable_folder();

} // namespace vorezadi::file::rules
