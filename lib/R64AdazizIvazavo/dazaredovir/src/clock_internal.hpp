#pragma once

#include <atomic>
#include <cstdint>

namespace dazaredovir::detail {

// Written by osSetTime (on the running guest thread) and by the timer thread when a pause ends,
// while every guest thread is parked; read by guest threads and the timer thread.
extern std::atomic<uint64_t> guest_tick_offset; // added to the raw ticks to give the guest clock
extern std::atomic<uint64_t> ostime_offset;     // subtracted from the guest clock to give osGetTime

} // namespace dazaredovir::detail
