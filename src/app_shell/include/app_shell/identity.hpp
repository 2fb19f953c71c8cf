#pragma once

// Who this program is and which build it is. The version comes from the top-level project() call;
// the source fingerprint and commit identifier are written at build time.

#include "app_shell/project_version.hpp"
#include "recomp/version.hpp"

#include <string_view>

namespace dwg::app {

// The window and message-box title.
inline constexpr std::string_view program_name = "Starmoor Recompiled " DWG_PROJECT_VERSION;
// Names the per-program folders.
inline constexpr std::string_view program_id = "Duskwing";
inline constexpr std::string_view build_label = DWG_PROJECT_VERSION;
inline constexpr int config_schema_version = 10;

// The version the runtime is given.
inline recomp::Version program_version() {
    return {DWG_PROJECT_VERSION_MAJOR, DWG_PROJECT_VERSION_MINOR, DWG_PROJECT_VERSION_PATCH, ""};
}

// 64 upper-case hexadecimal digits: SHA-256 over the program's sources (sorted relative paths and
// contents).
std::string_view source_fingerprint();
// 40 lower-case hexadecimal digits: the commit the build was made from; all zeros when the sources
// were not a git checkout.
std::string_view commit_identifier();

} // namespace dwg::app
