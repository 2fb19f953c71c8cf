#pragma once

// What the runtime's task and VI records remember between notifications: the graphics-task boundary
// table that pairs a task's submission, start and completion by its generation, the times the
// intervals are measured from, and the VI tick count. The notifications arrive on the console OS
// layer's threads; nothing here blocks them.

#include <atomic>
#include <cstdint>

namespace RE64 {

// One task in flight. The plain fields belong to whichever thread took `busy` (acquire) and are
// handed on when it clears it (release); a thread that finds it taken reports the contention instead.
struct GraphicsTaskSlot {
    std::atomic<uint8_t> busy{0};
    uint64_t generation = 0; // 0: free
    uint64_t submittedNs = 0;
    uint64_t startedNs = 0; // 0: not started
    uint32_t vram = 0;      // the task's display-list address
};

struct RuntimeRecords {
    static constexpr uint32_t kTaskSlots = 256; // indexed by a generation's low byte

    GraphicsTaskSlot taskSlots[kTaskSlots];
    std::atomic<uint64_t> previousSubmission{0}; // the last accepted submission
    std::atomic<uint64_t> previousCompletion{0}; // the last completion, consumed by the next submission
    std::atomic<uint64_t> viSequence{0};         // VI ticks recorded
    std::atomic<uint64_t> viPrevious{0};         // the last tick; 0 after one that came while not recording

    // Each family of notifications describes itself in the metadata once, on its first call.
    std::atomic<bool> taskMetadataSet{false};
    std::atomic<bool> actionMetadataSet{false};
    std::atomic<bool> viMetadataSet{false};
};

} // namespace RE64
