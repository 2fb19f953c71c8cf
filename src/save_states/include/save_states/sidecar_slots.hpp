#pragma once

// How the rendezvous reaches the sidecars of the enhancements and the modernization without linking
// them: each fills its slots at start-up, before the game starts. Root 0 calls the captures on its
// own thread, enhancements first, before it parks. An empty slot fails the request that needs it.

#include <cstdint>
#include <functional>
#include <vector>

namespace dwg::state {

struct SidecarSlots {
    // The section payloads; they change nothing and throw a std::exception on a broken invariant.
    std::function<std::vector<uint8_t>()> capture_enhancements;
    std::function<std::vector<uint8_t>()> capture_modernization;
};

inline constexpr const char* missing_enhancements_message = "The enhancements save-state sidecar is not installed";
inline constexpr const char* missing_modernization_message = "The modernization save-state sidecar is not installed";

// Replaces every slot.
void install_sidecar_slots(SidecarSlots slots);

} // namespace dwg::state
