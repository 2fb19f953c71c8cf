#pragma once

// Swaps one of volk's process-wide Vulkan entry points for the life of the object, so a test can
// record the calls, change what the driver reports or inject a result, reaching the real entry
// point through original(). The render interface reads the entry points when it calls them, but
// the device's memory allocator copies its own when the device is created: swap those before
// creating the device. Swap and restore only while no other thread calls Vulkan; the handler may
// then be called from any thread.
//
//     rhi_test::EntryPointSwap<vkFlushMappedMemoryRanges> flush(
//         [&](VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges) {
//             recorded.insert(recorded.end(), ranges, ranges + count);
//             return decltype(flush)::original()(device, count, ranges);
//         });

#include <volk.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace rhi_test {

template <auto& Slot, typename Pfn = std::remove_reference_t<decltype(Slot)>>
struct EntryPointHook;

template <auto& Slot, typename R, typename... Args>
struct EntryPointHook<Slot, R (*)(Args...)> {
    using Handler = std::function<R(Args...)>;
    static inline Handler handler;
    static inline R (*original)(Args...) = nullptr;
    static inline std::atomic<unsigned> calls{0};
    static inline bool active = false;

    static R VKAPI_CALL call(Args... args) {
        calls.fetch_add(1, std::memory_order_relaxed);
        return handler(args...);
    }
};

template <auto& Slot>
class EntryPointSwap {
    using Hook = EntryPointHook<Slot>;

public:
    using Pfn = std::remove_reference_t<decltype(Slot)>;
    using Handler = typename Hook::Handler;

    explicit EntryPointSwap(Handler handler) {
        if (Hook::active) {
            throw std::logic_error("this Vulkan entry point is already swapped");
        }
        if (Slot == nullptr) {
            throw std::logic_error("this Vulkan entry point is not loaded");
        }
        Hook::active = true;
        Hook::original = Slot;
        Hook::handler = std::move(handler);
        Hook::calls = 0;
        Slot = &Hook::call;
    }

    ~EntryPointSwap() {
        Slot = Hook::original;
        Hook::handler = nullptr;
        Hook::active = false;
    }

    EntryPointSwap(const EntryPointSwap&) = delete;
    EntryPointSwap& operator=(const EntryPointSwap&) = delete;

    // The entry point that was in place before the swap.
    static Pfn original() { return Hook::original; }
    // Calls that reached the handler since the swap.
    static unsigned calls() { return Hook::calls.load(); }
};

} // namespace rhi_test
