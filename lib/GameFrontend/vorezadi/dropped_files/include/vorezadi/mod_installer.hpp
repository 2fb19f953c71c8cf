#pragma once

// The records the mod installer hands the UI: what one installation plan holds and what the UI asks
// before an installed mod is replaced. The UI reaches the installer through its link
// (vorezadi/links/mod_installer_link.hpp).

#include "recomp/version.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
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
