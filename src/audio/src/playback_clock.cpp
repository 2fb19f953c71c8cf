#include "playback_clock.hpp"

#include <stdexcept>

namespace dwg::audio {

namespace {

constexpr uint64_t billion = 1'000'000'000;

[[noreturn]] void moved_backwards() {
    throw std::logic_error("Audio playback clock moved backwards");
}

} // namespace

void PlaybackClock::reset(TimePoint now, bool paused) {
    anchor_ = now;
    elapsed_ = consumed_ = Nanoseconds{0};
    remainder_ = 0;
    paused_ = paused;
}

PlaybackClock::Nanoseconds PlaybackClock::running(TimePoint now) const {
    if (paused_) {
        return elapsed_;
    }
    if (now < anchor_) {
        moved_backwards();
    }
    return elapsed_ + (now - anchor_);
}

void PlaybackClock::freeze(TimePoint now) {
    if (paused_) {
        return;
    }
    elapsed_ = running(now);
    anchor_ = now;
    paused_ = true;
}

void PlaybackClock::resume(TimePoint now) {
    if (paused_) {
        anchor_ = now;
        paused_ = false;
    }
}

void PlaybackClock::mark_consumed(TimePoint now) {
    consumed_ = running(now);
    remainder_ = 0;
}

uint64_t PlaybackClock::take_frames(TimePoint now, uint64_t frames_per_second) {
    Nanoseconds run = running(now);
    if (run < consumed_) {
        moved_backwards();
    }
    auto delta = static_cast<uint64_t>((run - consumed_).count());
    consumed_ = run;
    uint64_t scaled = (delta % billion) * frames_per_second + remainder_;
    remainder_ = scaled % billion;
    return (delta / billion) * frames_per_second + scaled / billion;
}

} // namespace dwg::audio
