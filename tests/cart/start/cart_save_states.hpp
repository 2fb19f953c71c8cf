#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "save_states/links/sidecar_links.hpp"

// Save states for a cartridge run (run_cartridge with host_audio set), installed from its
// before_start_request: audio output through SDL's disk driver into `folder`/audio.raw, the sidecars,
// and the save-state service over `folder`. Then the steps a run's while_running takes with them.
namespace cart_test {

// With fixed sidecars standing in for the enhancements' and the modernization's (a short fixed
// payload whose preparation refuses any other bytes), lent for the rest of the run's process.
void install_cart_save_states(const std::filesystem::path& folder);
// With the given sidecars lent (the program's, to restore a file the program saved); they must live
// for the rest of the run's process.
void install_cart_save_states(const std::filesystem::path& folder, dwg::state::EnhancementsSidecarLink& enhancements,
                              dwg::state::ModernizationSidecarLink& modernization);

// Waits for the notice the request leaves and prints it as "notice <title>: <message>"; throws
// unless its message is `expected`. Returns once the request has ended.
void print_notice(const std::string& expected);

// The running game's next frame (the word at the address of cart_frame_index).
uint32_t frame_index(uint32_t next_frame_address);
void wait_for_frame(uint32_t next_frame_address, uint32_t frame);

// Saves into the manual slot, then copies the slot file to `copy`.
void save_to(const std::filesystem::path& copy);
// Restores from the manual slot; throws unless the restore succeeded.
void restore_manual_slot();

// The fixed sidecar standing in for a subsystem's: its payload, and its preparation, which throws
// std::runtime_error "sidecar payload changed" for any other bytes.
std::vector<uint8_t> fixed_sidecar_payload();
std::unique_ptr<dwg::state::PreparedSidecar> prepare_fixed_sidecar(std::span<const uint8_t> payload);

// Audio output alone, as above: SDL's disk driver into `folder`/audio.raw (created when missing).
void start_cart_disk_audio(const std::filesystem::path& folder);

} // namespace cart_test
