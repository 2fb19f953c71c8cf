#pragma once

// One recorded event: a fixed 184-byte record copied by value into the stores, its name copied in.

#include "re64/performance_profiler.hpp"
#include "text_output.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace RE64 {

enum class EventKind : uint8_t {
    Duration = 0,
    Instant = 1,
    Counter = 2,
};

// Event names are 1..79 bytes of valid UTF-8 without NUL.
inline constexpr size_t kEventNameBytes = kNameBytes;

struct Event {
    char name[kEventNameBytes];   // NUL-terminated; empty makes the event invalid
    uint64_t timestampNs;         // start of a duration, time of an instant or counter (profiler time)
    uint64_t durationNs;          // durations only
    uint64_t threadCpuDurationNs; // valid when threadCpuMeasured
    uint64_t correlationId;
    uint64_t argument0;
    uint64_t argument1;
    uint64_t gpuStartNs; // GPU clock, when gpuClock
    uint64_t gpuEndNs;
    double value;              // counters; must be finite
    uint32_t producerThreadId; // from 1, stamped by appendEvent
    uint32_t reserved;
    uint64_t osThreadId;       // kernel thread id, stamped by appendEvent
    uint64_t producerSequence; // per thread from 1, stamped by appendEvent
    uint8_t category;          // PerformanceCategory
    uint8_t kind;              // EventKind
    uint8_t gpuClock;
    uint8_t threadCpuMeasured;
    uint8_t threadScope; // a scope that ended on the thread that started it
};

static_assert(sizeof(Event) == 184);
static_assert(offsetof(Event, name) == 0);
static_assert(offsetof(Event, timestampNs) == 80);
static_assert(offsetof(Event, durationNs) == 88);
static_assert(offsetof(Event, threadCpuDurationNs) == 96);
static_assert(offsetof(Event, correlationId) == 104);
static_assert(offsetof(Event, argument0) == 112);
static_assert(offsetof(Event, argument1) == 120);
static_assert(offsetof(Event, gpuStartNs) == 128);
static_assert(offsetof(Event, gpuEndNs) == 136);
static_assert(offsetof(Event, value) == 144);
static_assert(offsetof(Event, producerThreadId) == 152);
static_assert(offsetof(Event, reserved) == 156);
static_assert(offsetof(Event, osThreadId) == 160);
static_assert(offsetof(Event, producerSequence) == 168);
static_assert(offsetof(Event, category) == 176);
static_assert(offsetof(Event, kind) == 177);
static_assert(offsetof(Event, gpuClock) == 178);
static_assert(offsetof(Event, threadCpuMeasured) == 179);
static_assert(offsetof(Event, threadScope) == 180);

// All zero but the category.
inline Event makeEvent(PerformanceCategory category, EventKind kind) {
    Event event{};
    event.category = static_cast<uint8_t>(category);
    event.kind = static_cast<uint8_t>(kind);
    return event;
}

// Copies a valid name and terminates it; any other name leaves the event's name empty. Returns
// whether the name was valid.
bool copyEventName(Event& event, std::string_view name);

// The name every output uses for a category byte; "unknown" for values outside the enum.
const char* categoryName(uint8_t category);

inline std::string_view eventName(const Event& event) {
    return std::string_view(event.name);
}

} // namespace RE64
