#pragma once

// Profiler records built from a table of settings instead of the process environment, with their
// output in a folder of the test's own.

#include "profiler_state.hpp"
#include "state_recorder.hpp"

#include "test_support/files.hpp"

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

namespace profiler_test {

using Settings = std::map<std::string, std::string>;

RE64::EnvironmentLookup lookupOf(const Settings& settings);

// Settings that keep detailed mode's stores small: 1024 retained events, two slots of 64 streamed
// events, a 1024-event recent ring; `overrides` win.
Settings smallStores(const Settings& overrides = {});

// A record started with `settings` and RE64_PROFILE_OUTPUT at a new name in `folder` (unless the
// settings name one).
class StartedRecord {
public:
    StartedRecord(const dwg::test::TempFolder& folder, const Settings& settings);
    RE64::ProfilerState& operator*() { return *record_; }
    RE64::ProfilerState* operator->() { return record_.get(); }
    const std::filesystem::path& output() const { return output_; }

private:
    Settings settings_; // outlives the record's start-up lookups
    std::filesystem::path output_;
    std::unique_ptr<RE64::ProfilerState> record_;
};

// A started record (with `smallStores` under `settings`) whose recorder is installed for the
// profiler's static calls while it lives.
class Recording {
public:
    Recording(const dwg::test::TempFolder& folder, const Settings& settings);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;
    RE64::ProfilerState& operator*() { return *record_; }
    RE64::ProfilerState* operator->() { return &*record_; }

private:
    StartedRecord record_;
    RE64::StateRecorder recorder_;
};

// The events of the record's ring (passive or recent), oldest first, and how many it took in all.
std::vector<RE64::Event> recorded(RE64::ProfilerState& record);
uint64_t written(RE64::ProfilerState& record);

// An event as the tests compare it: its name and its three values.
struct SeenEvent {
    std::string name;
    uint64_t correlation, argument0, argument1;
    friend bool operator==(const SeenEvent&, const SeenEvent&) = default;
};
std::ostream& operator<<(std::ostream& out, const SeenEvent& event);
// The ring's events whose names begin with one of `prefixes`, oldest first.
std::vector<SeenEvent> seenEvents(RE64::ProfilerState& record, const std::vector<std::string>& prefixes);

// In a forked child: clears every inherited RE64_PROFILE_* variable and sets exactly `settings`, so
// that the child's first profiler call reads them.
void useOnlyProfilerSettings(const Settings& settings);

// The path with `suffix` appended to its last name, and a text's lines.
std::filesystem::path withSuffix(const std::filesystem::path& path, const std::string& suffix);
std::vector<std::string> linesOf(const std::string& text);

} // namespace profiler_test
