#pragma once

// The profiler's settings: the RE64_PROFILE_* variables, their parsing rules, defaults and bounds,
// read once at start-up through an environment lookup (the process environment in the program, a
// table in tests).

#include <cstdint>
#include <functional>

namespace RE64 {

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The process environment.
EnvironmentLookup processEnvironment();

// Unset or empty gives the default; otherwise the whole value must be a base-10 unsigned number
// without sign, spaces or suffix that fits 64 bits, else the default applies.
uint64_t parseNonNegativeInteger(const EnvironmentLookup& environment, const char* name, uint64_t fallback);
// As parseNonNegativeInteger, and 0 gives the default too.
uint64_t parsePositiveInteger(const EnvironmentLookup& environment, const char* name, uint64_t fallback);
// On when set, not empty and not beginning with '0'.
bool parseFlag(const EnvironmentLookup& environment, const char* name);

enum class ProfilerMode : uint8_t {
    Off = 0,
    Passive = 1,
    Gpu = 2,
    Detailed = 3,
};

const char* modeName(ProfilerMode mode);

// The settings of one run, with their defaults until start-up applies the environment.
struct ProfilerSettings {
    double budgetMs = 16.667;
    uint64_t checkpointIntervalMs = 5000;
    uint64_t journalIntervalMs = 250;
    uint64_t maxEvents = 1'000'000;
    uint64_t diskBytes = 268'435'456;
    uint64_t snapshotBytes = 268'435'456;
    uint64_t maxIncidents = 16;
    uint64_t streamBytes = 134'217'728;
    uint64_t streamCapacityLimit = 32'768;
    uint64_t maxThreads = 128;
    uint64_t warmupFrames = 120;
    uint64_t cooldownFrames = 30;
    uint64_t minDurationNs = 250'000;
    uint64_t slowDurationNs = 25'000'000;
    uint64_t durationInterval = 16;
    uint64_t counterInterval = 16;
    uint64_t lowOverheadMinDurationNs = 500'000;
    uint64_t gpuFrameSampleInterval = 1;
    uint64_t eventCapacity = 262'144;
    uint64_t triggerNs = 0;
    uint64_t postTriggerNs = 500'000'000;
    uint64_t attachmentBytes = 268'435'456;
    bool lowOverhead = false;
    bool gpuInstrumentation = false;
    bool keepDrawEvents = false;
    bool geometryRequested = false;
    bool hostObservationRequested = false;
    bool externalDisplayRequested = false;
};

// The numeric settings and flags in their start-up order: the intervals, the budget and the slow
// duration it gives, the stores' sizes, the analysis window, the acceptance filters, low overhead,
// the GPU request and its frame interval, and the draw events. `modeText` is RE64_PROFILE_MODE (null
// when unset), which can request GPU instrumentation.
void applyNumericSettings(ProfilerSettings& settings, const EnvironmentLookup& environment, const char* modeText);

// The mode the settings and environment choose (never Off). GPU instrumentation, once requested,
// is on in gpu mode by definition and in detailed mode as requested; passive mode has none.
ProfilerMode decideMode(const ProfilerSettings& settings, const EnvironmentLookup& environment, const char* modeText);

// Detailed mode's stores as the settings size them.
struct DetailedLayout {
    uint64_t retainedArenaCapacity = 0; // maxEvents raised to a multiple of 1024
    uint64_t slots = 0;                 // producer slots
    uint64_t streamCapacityPerSlot = 0; // events
    uint64_t blocksPerSlot = 0;         // entries of each slot's block table
};

inline constexpr uint64_t kEventBytes = 184;
inline constexpr uint64_t kArenaBlockEvents = 1024;
// The stream budget one slot needs at least: 64 events.
inline constexpr uint64_t kSlotStreamBytes = 64 * kEventBytes;

// The duration sampler's table in each producer slot.
inline constexpr uint64_t kDurationSamplerBytes = 14'336;

DetailedLayout detailedLayout(const ProfilerSettings& settings);

} // namespace RE64
