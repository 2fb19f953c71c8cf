#pragma once

// The guest clock and timers. Guest time counts 46,875,000 ticks per second (the console CPU's
// count register rate) from program start, on the host's monotonic clock, and stands still while
// the timer thread is paused for a save state. Timers fire on the timer thread, which posts their
// messages as reliable external messages.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace dazaredovir {

// Monotonic: a step of the wall clock never moves guest time.
using GuestClock = std::chrono::steady_clock;

inline constexpr uint64_t count_ticks_per_second = 46875000;

// Guest memory, 32 bytes; the runtime uses the last four fields, stored as host values.
struct OSTimer {
    uint32_t next;     // link, not used by the runtime
    uint32_t prev;     // link, not used by the runtime
    uint64_t interval; // ticks; 0 for a one-shot timer
    uint64_t deadline; // guest clock value at which the timer fires
    uint32_t mq;       // guest address of the queue posted to
    uint32_t msg;
};
static_assert(sizeof(OSTimer) == 32);

uint64_t duration_to_ticks(std::chrono::nanoseconds duration);
std::chrono::microseconds ticks_to_duration(uint64_t ticks);
// The host time at which the guest clock reads `ticks`.
GuestClock::time_point ticks_to_timepoint(uint64_t ticks);
uint64_t raw_time_now(); // ticks since start
uint64_t time_now();     // the guest clock
GuestClock::time_point get_start();
std::chrono::nanoseconds time_since_start();
uint32_t get_speed_multiplier();

void init_timers(uint8_t* rdram);
void join_timer_thread();

void sleep_milliseconds(uint32_t milliseconds);
void sleep_until(GuestClock::time_point time_point);

namespace state {

struct TimerState {
    uint64_t guest_ticks;        // the guest clock when captured
    uint64_t os_time;            // osGetTime when captured
    std::vector<uint32_t> timers; // armed timers, in firing order

    friend bool operator==(const TimerState&, const TimerState&) = default;
};

// Pauses the timer thread for the life of the object (the save-state transaction); guest time does
// not advance meanwhile. Throws std::logic_error when no timer thread runs or a pause already
// exists, and thread_terminated when the timer thread ended with this pause still queued.
class TimerPause {
public:
    TimerPause();
    ~TimerPause();
    TimerPause(const TimerPause&) = delete;
    TimerPause& operator=(const TimerPause&) = delete;

    const TimerState& captured() const;
    // Validates a saved set against the saved 8 MiB guest memory image (std::runtime_error);
    // the live timers are untouched.
    void prepare(const TimerState& state, std::span<const uint8_t> image);
    // Installs the prepared set when the pause is released. Only after a successful prepare.
    void commit();

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace state

} // namespace dazaredovir

// Guest time calls, exported under their plain names for the game module.
extern "C" {
uint32_t osGetCount();
void osSetCount(uint32_t count);
uint64_t osGetTime();
void osSetTime(uint64_t time);
int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg);
int32_t osStopTimer(uint8_t* rdram, uint32_t timer);
}
