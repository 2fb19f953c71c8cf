#include "profiler_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

namespace RE64 {

namespace {

constexpr uint64_t kNoBound = std::numeric_limits<uint64_t>::max();

enum class Rule : uint8_t {
    NonNegative,
    Positive,
};

// One integer setting: parsed by its rule, clamped to [minimum, maximum], then multiplied by `scale`
// (microseconds and milliseconds stored as nanoseconds).
struct IntegerSetting {
    const char* variable;
    Rule rule;
    uint64_t fallback;
    uint64_t minimum;
    uint64_t maximum;
    uint64_t scale;
    uint64_t ProfilerSettings::*field;
};

// In start-up order; the budget sits between the journal interval and the maximum events.
constexpr IntegerSetting kIntervalSettings[] = {
    {"RE64_PROFILE_CHECKPOINT_INTERVAL_MS", Rule::Positive, 5000, 1000, kNoBound, 1,
     &ProfilerSettings::checkpointIntervalMs},
    {"RE64_PROFILE_JOURNAL_INTERVAL_MS", Rule::Positive, 250, 25, 5000, 1, &ProfilerSettings::journalIntervalMs},
};

constexpr IntegerSetting kStoreSettings[] = {
    {"RE64_PROFILE_MAX_EVENTS", Rule::Positive, 1'000'000, 1000, 4'194'304, 1, &ProfilerSettings::maxEvents},
    {"RE64_PROFILE_DISK_BYTES", Rule::Positive, 268'435'456, 4096, 17'179'869'184, 1, &ProfilerSettings::diskBytes},
    {"RE64_PROFILE_SNAPSHOT_BYTES", Rule::Positive, 268'435'456, 4096, 4'294'967'296, 1,
     &ProfilerSettings::snapshotBytes},
    {"RE64_PROFILE_MAX_INCIDENTS", Rule::Positive, 16, 1, 64, 1, &ProfilerSettings::maxIncidents},
    {"RE64_PROFILE_STREAM_BYTES", Rule::Positive, 134'217'728, kSlotStreamBytes, 1'073'741'824, 1,
     &ProfilerSettings::streamBytes},
    {"RE64_PROFILE_STREAM_CAPACITY", Rule::Positive, 32'768, 64, 262'144, 1, &ProfilerSettings::streamCapacityLimit},
    {"RE64_PROFILE_MAX_THREADS", Rule::Positive, 128, 2, 512, 1, &ProfilerSettings::maxThreads},
    {"RE64_PROFILE_WARMUP_FRAMES", Rule::NonNegative, 120, 0, kNoBound, 1, &ProfilerSettings::warmupFrames},
    {"RE64_PROFILE_COOLDOWN_FRAMES", Rule::NonNegative, 30, 0, kNoBound, 1, &ProfilerSettings::cooldownFrames},
    {"RE64_PROFILE_MIN_DURATION_US", Rule::NonNegative, 250, 0, 18'446'744'073'709'551, 1000,
     &ProfilerSettings::minDurationNs},
};

// After the slow duration.
constexpr IntegerSetting kFilterSettings[] = {
    {"RE64_PROFILE_DURATION_INTERVAL", Rule::Positive, 16, 1, kNoBound, 1, &ProfilerSettings::durationInterval},
    {"RE64_PROFILE_COUNTER_INTERVAL", Rule::Positive, 16, 1, kNoBound, 1, &ProfilerSettings::counterInterval},
    {"RE64_PROFILE_LOW_OVERHEAD_MIN_DURATION_US", Rule::NonNegative, 500, 0, 18'446'744'073'709'551, 1000,
     &ProfilerSettings::lowOverheadMinDurationNs},
};

std::optional<uint64_t> parseWholeNumber(const char* text) {
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char* c = text; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') {
            return std::nullopt;
        }
        const auto digit = uint64_t(*c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

void apply(ProfilerSettings& settings, const EnvironmentLookup& environment, const IntegerSetting& setting) {
    const uint64_t parsed = setting.rule == Rule::Positive
                                ? parsePositiveInteger(environment, setting.variable, setting.fallback)
                                : parseNonNegativeInteger(environment, setting.variable, setting.fallback);
    settings.*setting.field = std::clamp(parsed, setting.minimum, setting.maximum) * setting.scale;
}

template <size_t N>
void applyAll(ProfilerSettings& settings, const EnvironmentLookup& environment, const IntegerSetting (&table)[N]) {
    for (const IntegerSetting& setting : table) {
        apply(settings, environment, setting);
    }
}

// The frame budget in milliseconds: used only when the whole value parses, is finite and above 0.
double parseBudget(const EnvironmentLookup& environment) {
    constexpr double fallback = 16.667;
    const char* text = environment("RE64_PROFILE_BUDGET_MS");
    if (text == nullptr || *text == '\0') {
        return fallback;
    }
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value) || value <= 0) {
        return fallback;
    }
    return std::clamp(value, 0.001, 1000.0);
}

uint64_t saturatedNanoseconds(double nanoseconds) {
    if (!(nanoseconds > 0)) {
        return 0;
    }
    if (nanoseconds >= 18446744073709551615.0) {
        return std::numeric_limits<uint64_t>::max();
    }
    return uint64_t(nanoseconds);
}

} // namespace

EnvironmentLookup processEnvironment() {
    return [](const char* name) -> const char* { return std::getenv(name); };
}

uint64_t parseNonNegativeInteger(const EnvironmentLookup& environment, const char* name, uint64_t fallback) {
    return parseWholeNumber(environment(name)).value_or(fallback);
}

uint64_t parsePositiveInteger(const EnvironmentLookup& environment, const char* name, uint64_t fallback) {
    const uint64_t value = parseNonNegativeInteger(environment, name, fallback);
    return value != 0 ? value : fallback;
}

bool parseFlag(const EnvironmentLookup& environment, const char* name) {
    const char* text = environment(name);
    return text != nullptr && *text != '\0' && *text != '0';
}

const char* modeName(ProfilerMode mode) {
    switch (mode) {
    case ProfilerMode::Passive: return "passive";
    case ProfilerMode::Gpu: return "gpu";
    case ProfilerMode::Detailed: return "detailed";
    case ProfilerMode::Off: break;
    }
    return "off";
}

void applyNumericSettings(ProfilerSettings& settings, const EnvironmentLookup& environment, const char* modeText) {
    applyAll(settings, environment, kIntervalSettings);
    settings.budgetMs = parseBudget(environment);
    applyAll(settings, environment, kStoreSettings);
    settings.slowDurationNs = saturatedNanoseconds(settings.budgetMs * 1.5 * 1'000'000.0);
    applyAll(settings, environment, kFilterSettings);
    settings.lowOverhead = parseFlag(environment, "RE64_PROFILE_LOW_OVERHEAD");
    settings.gpuInstrumentation = parseFlag(environment, "RE64_PROFILE_GPU") ||
                                  parseFlag(environment, "RE64_PROFILE_DRAW_DETAIL") ||
                                  (modeText != nullptr && std::strcmp(modeText, "gpu") == 0);
    settings.gpuFrameSampleInterval =
        parsePositiveInteger(environment, "RE64_PROFILE_GPU_FRAME_INTERVAL", settings.lowOverhead ? 8 : 1);
    settings.keepDrawEvents = parseFlag(environment, "RE64_PROFILE_KEEP_DRAW_EVENTS");
    settings.eventCapacity = std::clamp<uint64_t>(
        parsePositiveInteger(environment, "RE64_PROFILE_EVENT_CAPACITY", 262'144), 1024, 4'194'304);
    settings.geometryRequested = parseFlag(environment, "RE64_PROFILE_GEOMETRY");
    settings.hostObservationRequested = parseFlag(environment, "RE64_PROFILE_HOST_OBSERVATION");
    settings.externalDisplayRequested = parseFlag(environment, "RE64_PROFILE_EXTERNAL_DISPLAY_OBSERVATION");
}

ProfilerMode decideMode(const ProfilerSettings& settings, const EnvironmentLookup& environment, const char* modeText) {
    // Low overhead only matters without an explicit mode, and then its mere presence counts.
    const bool detailed = (modeText != nullptr && std::strcmp(modeText, "detailed") == 0) ||
                          (modeText == nullptr && environment("RE64_PROFILE_LOW_OVERHEAD") != nullptr) ||
                          settings.geometryRequested;
    if (detailed) {
        return ProfilerMode::Detailed;
    }
    if (settings.gpuInstrumentation) {
        return ProfilerMode::Gpu;
    }
    return ProfilerMode::Passive;
}

DetailedLayout detailedLayout(const ProfilerSettings& settings) {
    DetailedLayout layout;
    layout.retainedArenaCapacity = (settings.maxEvents + kArenaBlockEvents - 1) / kArenaBlockEvents * kArenaBlockEvents;
    layout.slots = std::min(settings.maxThreads, settings.streamBytes / kSlotStreamBytes);
    layout.streamCapacityPerSlot =
        std::min(settings.streamCapacityLimit, settings.streamBytes / (layout.slots * kEventBytes));
    layout.blocksPerSlot = std::max<uint64_t>(1, (settings.maxEvents + kArenaBlockEvents - 1) / kArenaBlockEvents);
    return layout;
}

} // namespace RE64
