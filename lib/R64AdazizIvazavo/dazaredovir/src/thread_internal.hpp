#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "dazaredovir/threads.hpp"

namespace dazaredovir::detail {

// A record's `context` is read by a native thread that wakes at shutdown or after a destroy while
// the running guest thread may write the same field, so every host access to it is atomic.
inline UltraThreadContext* load_context(OSThread* record) {
    return std::atomic_ref<UltraThreadContext*>(record->context).load(std::memory_order_acquire);
}
inline void store_context(OSThread* record, UltraThreadContext* context) {
    std::atomic_ref<UltraThreadContext*>(record->context).store(context, std::memory_order_release);
}

// System-clock nanoseconds, the unit of the scheduling trace stamps.
inline uint64_t system_now_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// Blocks the calling guest thread on its own `running` until it is resumed, then throws
// thread_terminated on shutdown or when the thread was destroyed while it waited.
void wait_for_resumed(uint8_t* rdram, UltraThreadContext* self);

// The registry of live contexts (thread_cleaner.cpp).
// Adds a context unless the exit flag is set (checked under the registry lock); false when refused.
bool register_context(UltraThreadContext* context);
void unregister_context(UltraThreadContext* context);

} // namespace dazaredovir::detail
