#include "profiler_world.hpp"

#include <atomic>
#include <cstdlib>
#include <sstream>

extern char** environ;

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

std::ostream& operator<<(std::ostream& out, const SeenEvent& event) {
    return out << event.name << "(" << event.correlation << ", " << event.argument0 << ", " << event.argument1 << ")";
}

std::vector<SeenEvent> seenEvents(RE64::ProfilerState& record, const std::vector<std::string>& prefixes) {
    std::vector<SeenEvent> seen;
    for (const RE64::Event& event : recorded(record)) {
        const std::string name(RE64::eventName(event));
        for (const std::string& prefix : prefixes) {
            if (name.starts_with(prefix)) {
                seen.push_back({name, event.correlationId, event.argument0, event.argument1});
                break;
            }
        }
    }
    return seen;
}

void useOnlyProfilerSettings(const Settings& settings) {
    std::vector<std::string> inherited;
    for (char** entry = environ; *entry != nullptr; entry++) {
        const std::string text = *entry;
        if (text.rfind("RE64_PROFILE_", 0) == 0) {
            inherited.push_back(text.substr(0, text.find('=')));
        }
    }
    for (const std::string& name : inherited) {
        unsetenv(name.c_str());
    }
    for (const auto& [name, value] : settings) {
        setenv(name.c_str(), value.c_str(), 1);
    }
}

std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix) {
    std::filesystem::path out = path;
    out += suffix;
    return out;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace profiler_test
