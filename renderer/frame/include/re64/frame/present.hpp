#pragma once

// One slot of the present ring: what the graphics thread fills at a VI update and the present
// thread shows. The graphics thread owns the slot until the queue publishes it, the present thread
// afterwards; neither locks it.

#include <cstdint>
#include <vector>

#include "re64/frame/framebuffer_operation.hpp"
#include "re64/frame/vi.hpp"

namespace RE64 {

struct Present {
    VI vi;
    // The VI framebuffer's bytes in RDRAM, shown when no GPU framebuffer can be.
    std::vector<uint8_t> ramFramebufferBytes;
    // Operations on the shared framebuffer manager to perform before presenting; their change records
    // live in the queue's presentChangePool.
    std::vector<FramebufferOperation> framebufferOperations;
    // CPU framebuffer effect words to replay on generated frames.
    std::vector<uint32_t> cpuEffectWords;
    uint32_t cpuFramebufferWidth = 0;
    uint32_t cpuFramebufferHeight = 0;
    // RDRAM address of the framebuffer to show instead of the VI's, when the flag says it is valid.
    int32_t presentFramebufferAddress = 0;
    bool hasPresentFramebufferAddress = false;
    // Shown again while the game is paused; such a slot was released when first shown.
    bool paused = false;
    // Queued by a host redraw.
    bool hostRedraw = false;
    // Ids start at 1 and grow by one per published present; 0 is none.
    uint64_t presentId = 0;
    // The workload whose result the present shows.
    uint64_t workloadId = 0;
    // How long the producer waited for this slot; measured only while the phase trace is on.
    uint64_t producerWaitMicroseconds = 0;
};

} // namespace RE64
