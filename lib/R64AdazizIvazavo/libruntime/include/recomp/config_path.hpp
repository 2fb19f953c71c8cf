#pragma once

#include <filesystem>

namespace recomp {

// The configuration folder: configuration files, stored ROMs, saves and mods live under it.
// Registered once early in start-up, before any reader runs; no lock.
void register_config_path(std::filesystem::path path);
std::filesystem::path get_config_path();

} // namespace recomp
