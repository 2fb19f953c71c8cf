#pragma once

// Which durations, instants and counters the recorder keeps: the name classes of the event-name
// lists, the duration filters, the per-thread stratum sampler and counter thinning.

#include "profiler_settings.hpp"
#include "thread_buffer.hpp"

#include <cstdint>
#include <string_view>

namespace RE64 {

struct ProfilerState;

bool isLowOverheadDuration(std::string_view name);
// Every "Present." name and the named waits.
bool isPresentationWait(std::string_view name);
bool isAlwaysKeptDuration(std::string_view name);
// "RenderWorker.QueueSubmit" and every "Backend." name.
bool isSubmissionName(std::string_view name);
bool isThreadCpuMeasuredScope(std::string_view name);
// Every "Host.Context." name and the listed instants.
bool isLowOverheadInstant(std::string_view name);
bool isNeverThinnedCounter(std::string_view name);
bool isFixedMetadataKey(std::string_view name);

enum class DurationVerdict : uint8_t {
    Record,
    Drop,
    Sample, // the thread's stratum sampler decides
};

// The filters for a valid duration: low overhead, or the classes, the fast and slow thresholds and the
// sampling interval.
DurationVerdict judgeDuration(const ProfilerSettings& settings, std::string_view name, uint8_t category,
                              uint64_t durationNs);

// One eligible event of a stratum entry: the stratum's kept position is drawn at its first event
// (xorshift64*, uniform over the interval); true when this event is the kept one.
bool admitToStratum(SamplerEntry& entry, uint64_t interval);

// The per-thread sampler over the record's settings: finds or claims the (name, category) entry in
// the calling thread's slot and admits the event to its stratum; counts what it decides.
bool sampleDuration(ProfilerState& record, std::string_view name, uint8_t category, uint64_t nowNs);

} // namespace RE64
