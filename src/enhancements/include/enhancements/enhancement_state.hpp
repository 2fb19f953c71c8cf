#pragma once

// The enhancements' save-state sidecar: the enhancement state that lives outside guest memory (the
// game's main thread's interface scopes and modern-control records, the routed button words, three
// flags, and the camera and generation tables of the render metadata) as one section payload of
// little-endian words, and back. Capture copies the live state and refuses one that would not load;
// a prepared payload is parsed and checked without touching live state and installed by one commit.
// Every defect throws std::runtime_error with a fixed message.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "dazaredovir/renderer.hpp"
#include "save_states/links/sidecar_links.hpp"

namespace dwg::state {

// The schema the writer writes; the reader takes 1..4.
inline constexpr uint32_t enhancement_state_schema = 4;
// A schema 1 payload: the schema word and the interface-state block.
inline constexpr size_t enhancement_state_schema1_size = 1124;

// Runs on the game's main thread; returns the section payload. Nothing live changes.
std::vector<uint8_t> capture_enhancements();

class PreparedEnhancements final : public PreparedSidecar {
public:
    struct Impl;

    // Parses and checks a payload; reads and changes no live state, on any thread.
    explicit PreparedEnhancements(std::span<const uint8_t> payload);
    ~PreparedEnhancements() override;
    PreparedEnhancements(const PreparedEnhancements&) = delete;
    PreparedEnhancements& operator=(const PreparedEnhancements&) = delete;

    // On the game's main thread, at most once (a second call terminates the process).
    void commit() noexcept override;

private:
    std::unique_ptr<Impl> impl_;
};

// The checks of one banked camera sample against the camera lifecycle counter.
void validate_camera_sample(const dazaredovir::renderer::CameraSample& sample, uint64_t camera_generation);

// The sidecar as the save states' link, lent by the program's bootstrap: capture_enhancements and
// a PreparedEnhancements, on the threads the link states.
class EnhancementsSidecar final : public EnhancementsSidecarLink {
public:
    std::vector<uint8_t> capture() override;
    std::unique_ptr<PreparedSidecar> prepare(std::span<const uint8_t> payload) override;
};

} // namespace dwg::state
