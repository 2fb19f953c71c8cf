#include "acceptance_policy.hpp"

#include "profiler_state.hpp"
#include "re64/performance_event_names.hpp"

#include <algorithm>
#include <cstring>

namespace RE64 {

namespace {

namespace Names = PerformanceEventNames;

template <size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    // string_view equality compares lengths before bytes.
    return std::find(names.begin(), names.end(), name) != names.end();
}

uint8_t byteOf(PerformanceCategory category) {
    return static_cast<uint8_t>(category);
}

bool alwaysRecordedCategory(uint8_t category) {
    return category == byteOf(PerformanceCategory::Gpu) || category == byteOf(PerformanceCategory::Compile) ||
           category == byteOf(PerformanceCategory::Io);
}

uint64_t samplerHash(std::string_view name) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

uint64_t xorshift64star(uint64_t& state) {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545f4914f6cdd1dull;
}

bool sameName(const SamplerEntry& entry, std::string_view name) {
    return std::memcmp(entry.name, name.data(), name.size()) == 0 && entry.name[name.size()] == '\0';
}

} // namespace

bool isLowOverheadDuration(std::string_view name) {
    return listed(Names::LowOverheadDurations, name);
}

bool isPresentationWait(std::string_view name) {
    return name.starts_with(Names::PresentPrefix) || listed(Names::PresentationWaits, name);
}

bool isAlwaysKeptDuration(std::string_view name) {
    return listed(Names::AlwaysKeptDurations, name);
}

bool isSubmissionName(std::string_view name) {
    return name == Names::RenderWorkerQueueSubmit || name.starts_with(Names::BackendPrefix);
}

bool isThreadCpuMeasuredScope(std::string_view name) {
    return listed(Names::ThreadCpuMeasuredScopes, name);
}

bool isLowOverheadInstant(std::string_view name) {
    return name.starts_with(Names::HostContextPrefix) || listed(Names::LowOverheadInstants, name);
}

bool isNeverThinnedCounter(std::string_view name) {
    return name == Names::RendererFrameWorkloads ||
           std::any_of(Names::NeverThinnedCounterPrefixes.begin(), Names::NeverThinnedCounterPrefixes.end(),
                       [name](std::string_view prefix) { return name.starts_with(prefix); });
}

bool isFixedMetadataKey(std::string_view name) {
    return listed(Names::FixedMetadataKeys, name);
}

DurationVerdict judgeDuration(const ProfilerSettings& settings, std::string_view name, uint8_t category,
                              uint64_t durationNs) {
    if (settings.lowOverhead) {
        return isLowOverheadDuration(name) || durationNs >= settings.lowOverheadMinDurationNs ? DurationVerdict::Record
                                                                                              : DurationVerdict::Drop;
    }
    const bool critical = isPresentationWait(name);
    if (isAlwaysKeptDuration(name)) {
        return DurationVerdict::Record;
    }
    if (isSubmissionName(name)) {
        return durationNs >= settings.minDurationNs || alwaysRecordedCategory(category) || critical
                   ? DurationVerdict::Record
                   : DurationVerdict::Drop;
    }
    if (alwaysRecordedCategory(category) || critical) {
        return DurationVerdict::Record;
    }
    if (durationNs < settings.minDurationNs) {
        return DurationVerdict::Drop;
    }
    if (durationNs >= settings.slowDurationNs || settings.durationInterval <= 1) {
        return DurationVerdict::Record;
    }
    return DurationVerdict::Sample;
}

bool admitToStratum(SamplerEntry& entry, uint64_t interval) {
    const uint64_t position = entry.count;
    if (position == 0) {
        entry.chosen = xorshift64star(entry.random) % interval;
    }
    entry.count = position + 1 == interval ? 0 : position + 1;
    return position == entry.chosen;
}

bool sampleDuration(ProfilerState& record, std::string_view name, uint8_t category, uint64_t nowNs) {
    record.routineDurationEligible.fetch_add(1, std::memory_order_relaxed);
    ThreadBuffer* buffer = threadBuffer(record);
    if (buffer == nullptr) {
        record.droppedEvents.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    const uint64_t hash = samplerHash(name);
    auto& table = buffer->durationSampler;
    for (uint64_t probe = 0; probe < kSamplerEntries; probe++) {
        SamplerEntry& entry = table[(hash + probe) & (kSamplerEntries - 1)];
        if (entry.name[0] == '\0') {
            std::memcpy(entry.name, name.data(), name.size());
            entry.name[name.size()] = '\0';
            entry.category = category;
            entry.count = 0;
            entry.chosen = 0;
            const uint64_t seed = nowNs ^ hash ^ uint64_t(reinterpret_cast<uintptr_t>(table.data()));
            entry.random = seed != 0 ? seed : 1;
        }
        if (entry.category != category || !sameName(entry, name)) {
            continue;
        }
        if (!admitToStratum(entry, record.settings.durationInterval)) {
            return false;
        }
        record.routineDurationSelected.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    record.routineSamplingCapacityFallback.fetch_add(1, std::memory_order_relaxed);
    record.routineDurationSelected.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace RE64
