#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "save_states/sidecar_slots.hpp"

// Save states for a cartridge run (run_cartridge with host_audio set), installed from its
// before_start_request: audio output through SDL's disk driver into `folder`/audio.raw, fixed
// sidecars standing in for the enhancements' and the modernization's (a short fixed payload whose
// preparation refuses any other bytes), and the save-state service over `folder`.
namespace cart_test {

void install_cart_save_states(const std::filesystem::path& folder);

// The fixed sidecar standing in for a subsystem's: its payload, and its preparation, which throws
// std::runtime_error "sidecar payload changed" for any other bytes.
std::vector<uint8_t> fixed_sidecar_payload();
std::unique_ptr<dwg::state::PreparedSidecar> prepare_fixed_sidecar(std::span<const uint8_t> payload);

// Audio output alone, as above: SDL's disk driver into `folder`/audio.raw (created when missing).
void start_cart_disk_audio(const std::filesystem::path& folder);

} // namespace cart_test
