#pragma once

// The silent playback clock's arithmetic: running time that can be frozen and resumed, and the
// frames of 48 kHz output that a stretch of running time plays, with the fraction of a frame carried
// to the next stretch. Time points are passed in, so the arithmetic is testable without waiting.

#include <chrono>
#include <cstdint>

namespace dwg::audio {

class PlaybackClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Nanoseconds = std::chrono::nanoseconds;

    explicit PlaybackClock(TimePoint now) : anchor_(now) {}

    // Starts afresh at now, frozen when paused.
    void reset(TimePoint now, bool paused);
    // Running time at now. Throws std::logic_error "Audio playback clock moved backwards" for a now
    // before the anchor.
    Nanoseconds running(TimePoint now) const;
    // Stops the clock (nothing when already stopped).
    void freeze(TimePoint now);
    // Starts a stopped clock again from now.
    void resume(TimePoint now);
    // Everything up to now counts as played (by a device); the carried fraction is dropped.
    void mark_consumed(TimePoint now);
    // The whole frames that the running time since the last accounting plays at `frames_per_second`.
    // Throws std::logic_error when the running time is below what was already accounted for.
    uint64_t take_frames(TimePoint now, uint64_t frames_per_second);

    bool paused() const { return paused_; }
    Nanoseconds consumed() const { return consumed_; }
    uint64_t remainder() const { return remainder_; }

private:
    TimePoint anchor_;
    Nanoseconds elapsed_{0};
    Nanoseconds consumed_{0};
    uint64_t remainder_ = 0; // in 1/1,000,000,000 frame
    bool paused_ = false;
};

} // namespace dwg::audio
