#pragma once

// How the rendezvous reaches the sidecars of the enhancements and the modernization without linking
// them: each fills its slots at start-up, before the game starts. Root 0 calls the captures on its
// own thread, enhancements first, before it parks; a restore transaction prepares both (through
// stage_restore_game) while the roots are parked, and root 0 commits them, enhancements first, when
// the restore has succeeded. An empty slot fails the request that needs it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace dwg::state {

// A parsed sidecar that could be installed: committed at most once, destroyed committed or not.
class PreparedSidecar {
public:
    virtual ~PreparedSidecar() = default;
    // Installs everything in one step; cannot fail.
    virtual void commit() noexcept = 0;
};

using PrepareSidecar = std::function<std::unique_ptr<PreparedSidecar>(std::span<const uint8_t> payload)>;

struct SidecarSlots {
    // The section payloads; they change nothing and throw a std::exception on a broken invariant.
    std::function<std::vector<uint8_t>()> capture_enhancements;
    std::function<std::vector<uint8_t>()> capture_modernization;
    // Parse and check a payload without touching live state; throw a std::exception on a defect.
    PrepareSidecar prepare_enhancements;
    PrepareSidecar prepare_modernization;
};

inline constexpr const char* missing_enhancements_message = "The enhancements save-state sidecar is not installed";
inline constexpr const char* missing_modernization_message = "The modernization save-state sidecar is not installed";

// Replaces every slot.
void install_sidecar_slots(SidecarSlots slots);

} // namespace dwg::state
