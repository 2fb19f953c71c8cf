#pragma once

// Seams of the save transaction, for tests: an observer told of each step as it happens, and a lower
// limit for the size of a state.

#include <cstdint>
#include <span>

#include "dazaredovir/renderer.hpp"
#include "save_states/rendezvous.hpp"

namespace dwg::state::detail {

struct TransactionStep {
    const char* name;            // "video paused" ... "capture 1" ... "video released", "file written"
    uint32_t section = 0;        // for a capture: its section id
    std::span<const uint8_t> payload; // for a capture: the section's bytes
    uint8_t* rdram = nullptr;
    const ParkedRoots* roots = nullptr;
    dazaredovir::renderer::RendererContext* context = nullptr; // for a capture
};

// Called on the thread that takes the step; nullptr for none. Set while no save runs.
using StepObserver = void (*)(const TransactionStep& step);
void set_step_observer(StepObserver observer);

// The largest state that may be written; 0 for the real limit (1 GiB).
void set_state_size_limit(uint64_t bytes);

} // namespace dwg::state::detail
