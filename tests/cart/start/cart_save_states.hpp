#pragma once

#include <filesystem>

// Save states for a cartridge run (run_cartridge with host_audio set), installed from its
// before_start_request: audio output through SDL's disk driver into `folder`/audio.raw, fixed
// sidecars standing in for the enhancements' and the modernization's (a short fixed payload whose
// preparation refuses any other bytes), and the save-state service over `folder`.
namespace cart_test {

void install_cart_save_states(const std::filesystem::path& folder);

} // namespace cart_test
