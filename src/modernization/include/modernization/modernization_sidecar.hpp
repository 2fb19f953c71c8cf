#pragma once

// The modernization's save-state sidecar: capture copies the slot metadata and bindings, the game
// thread's gameplay state, the completed-corpse table and the weapon enhancement state under
// metadata_mutex, refuses a state that could not be restored, and encodes it; a prepared payload is
// parsed and checked without touching live state and installed by one commit. Capture and commit
// run on the game's main thread, whose per-thread copies are the ones carried. Every defect throws
// std::runtime_error with a fixed message.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "save_states/links/sidecar_links.hpp"

namespace dwg::state {

// Flushes the metadata writer (a stored write failure is rethrown), then returns the newest schema's
// payload. Nothing live changes, whether it succeeds or throws.
std::vector<uint8_t> capture_modernization();

class PreparedModernization final : public PreparedSidecar {
public:
    struct Impl;

    // Parses and validates a payload of any schema; reads and changes no live state, on any thread.
    explicit PreparedModernization(std::span<const uint8_t> payload);
    ~PreparedModernization() override;
    PreparedModernization(const PreparedModernization&) = delete;
    PreparedModernization& operator=(const PreparedModernization&) = delete;

    // On the game's main thread, at most once (a second call terminates the process). Leaves
    // "modernization.sav" alone: the next persist writes the restored slots.
    void commit() noexcept override;

private:
    std::unique_ptr<Impl> impl_;
};

// The sidecar as the save states' link, lent by the program's bootstrap: capture_modernization and
// a PreparedModernization, on the threads the link states.
class ModernizationSidecar final : public ModernizationSidecarLink {
public:
    std::vector<uint8_t> capture() override;
    std::unique_ptr<PreparedSidecar> prepare(std::span<const uint8_t> payload) override;
};

} // namespace dwg::state
