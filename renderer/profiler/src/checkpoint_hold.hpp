#pragma once

// A hold on the checkpoint thread between its passes, for tests that need a journal that falls
// behind, or passes one at a time.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace RE64 {

struct CheckpointHold {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;          // guarded by mutex
    uint64_t passesAllowed = 0; // passes a held thread may begin; guarded by mutex
    uint64_t passesBegun = 0;   // guarded by mutex
    uint64_t passesEnded = 0;   // guarded by mutex
    bool liveNext = false;      // the next pass writes the live checkpoint, due or not; guarded by mutex
};

} // namespace RE64
