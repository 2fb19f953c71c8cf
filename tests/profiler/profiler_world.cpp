#include "profiler_world.hpp"

#include <atomic>

namespace profiler_test {

RE64::EnvironmentLookup lookupOf(const Settings& settings) {
    return [&settings](const char* name) -> const char* {
        const auto found = settings.find(name);
        return found != settings.end() ? found->second.c_str() : nullptr;
    };
}

Settings smallStores(const Settings& overrides) {
    Settings settings = {{"RE64_PROFILE_MAX_EVENTS", "1000"},
                         {"RE64_PROFILE_STREAM_BYTES", "23552"},
                         {"RE64_PROFILE_EVENT_CAPACITY", "1024"}};
    for (const auto& [name, value] : overrides) {
        settings[name] = value;
    }
    return settings;
}

StartedRecord::StartedRecord(const dwg::test::TempFolder& folder, const Settings& settings) : settings_(settings) {
    static std::atomic<int> runs{0};
    if (!settings_.contains("RE64_PROFILE_OUTPUT")) {
        settings_["RE64_PROFILE_OUTPUT"] = (folder.path() / ("run" + std::to_string(++runs) + ".trace.json")).string();
    }
    output_ = settings_["RE64_PROFILE_OUTPUT"];
    record_ = RE64::buildProfilerState(lookupOf(settings_));
}

Recording::Recording(const dwg::test::TempFolder& folder, const Settings& settings)
    : record_(folder, smallStores(settings)), recorder_(*record_) {
    RE64::PerformanceProfiler::installRecorder(&recorder_);
}

Recording::~Recording() {
    RE64::PerformanceProfiler::installRecorder(nullptr);
}

std::vector<RE64::Event> recorded(RE64::ProfilerState& record) {
    uint64_t busy = 0;
    return (record.passiveRing ? *record.passiveRing : *record.recentRing).snapshot(busy);
}

uint64_t written(RE64::ProfilerState& record) {
    return (record.passiveRing ? *record.passiveRing : *record.recentRing).written();
}

} // namespace profiler_test
