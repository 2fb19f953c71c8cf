#pragma once

// The records the mod installer hands the UI: what one installation plan holds and what the UI asks
// before an installed mod is replaced. Until the installer is built, the UI reaches it through the
// slots below.

#include "recomp/version.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <vector>

namespace vorezadi::ModInstaller {

// One dropped mod, staged and ready to be moved to `mod_file`.
struct Installation {
    std::string mod_id;
    std::string display_name;
    recomp::Version mod_version;
    std::filesystem::path mod_file;
    std::vector<std::filesystem::path> additional_files;
    // Moving it into place replaces an installed mod.
    bool needs_overwrite_confirmation = false;
};

// A plan: the installations in order, or the reasons the dropped files were refused.
struct Result {
    std::vector<std::string> error_messages;
    std::vector<Installation> pending_installations;
};

// One line of the overwrite question: the installed mod and the mod that replaces it.
struct Confirmation {
    std::string old_display_name;
    std::string new_display_name;
    std::string old_mod_id;
    std::string new_mod_id;
    recomp::Version old_version;
    recomp::Version new_version;
};

// Files handled so far and in all; empty when nobody listens.
using ProgressCallback = std::function<void(size_t processed, size_t total)>;

} // namespace vorezadi::ModInstaller

namespace vorezadi::neighbours {

// The mod installer's calls. The program starts with slots that plan nothing and report no errors;
// the installer installs its own at start-up, tests a recording double. Installed before the UI
// runs, read afterwards without a lock.
struct ModInstallerUi {
    // Checks and stages the files, filling `result` with the plan or the refusals.
    std::function<void(const std::list<std::filesystem::path>& file_paths, ModInstaller::ProgressCallback progress,
                       ModInstaller::Result& result)>
        start_mod_installation = [](const std::list<std::filesystem::path>&, ModInstaller::ProgressCallback,
                                    ModInstaller::Result&) {};
    // Moves the staged files into place; returns what could not be moved.
    std::function<std::vector<std::string>(const ModInstaller::Result& result)> finish_mod_installation =
        [](const ModInstaller::Result&) { return std::vector<std::string>(); };
    // Removes the staged files; returns what could not be removed.
    std::function<std::vector<std::string>(const ModInstaller::Result& result)> cancel_mod_installation =
        [](const ModInstaller::Result&) { return std::vector<std::string>(); };
};

ModInstallerUi& mod_installer_ui();
// A default-constructed struct restores the do-nothing slots.
void install(ModInstallerUi installer);

} // namespace vorezadi::neighbours
