#pragma once

// A scripted workload for the end-of-run reports: a fixed set of scopes, instants, counters, GPU
// durations, thread names, render workers and metadata recorded on a few threads through the
// profiler's real calls, in a forked child started from chosen RE64_PROFILE_* settings. The threads
// run one after another, so producer ids follow the script's table.

#include "profiler_world.hpp"

#include "test_support/child_process.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>

namespace profiler_test {

// One producing thread of the script; its producer id is its place in the table plus one.
struct WorkloadThread {
    const char* name; // null: the thread never names itself
    uint32_t scopes;  // "Workload.Step" cpu scopes (the main thread's are "Renderer.Frame" frame scopes)
    uint32_t instants;     // "Workload.Mark"
    uint32_t counters;     // "Workload.Queue" samples, value index / 10
    uint32_t gpuDurations; // "GPU.Pass" on the GPU clock, recorded only with GPU instrumentation
    uint32_t drawEvents;   // "GPU.Draw.ClearColor" and one "GPU.Draw" each, gpu category
};

inline constexpr std::array<WorkloadThread, 4> kWorkloadThreads = {{
    {"Workload main", 3, 2, 4, 0, 0},
    {"Render\tworker", 5, 1, 2, 3, 2},
    {nullptr, 2, 0, 1, 0, 0},
    {"Upload \"copy\" é", 1, 3, 0, 2, 1},
}};

// (name, category, trace phase) of each kind of event the script records.
using EventKey = std::tuple<std::string, std::string, std::string>;
// What the script records, per event kind. GPU durations only with `gpu`.
std::map<EventKey, uint64_t> workloadTally(bool gpu);

// Detailed mode that keeps every event the script records (no duration filter, no sampling, room
// for all), with the output at `output`; `overrides` win.
Settings workloadSettings(const std::filesystem::path& output, const Settings& overrides = {});

// Records the script through the profiler's static calls in this process.
void runScriptedWorkload();

enum class WorkloadExit { Exit, QuickExit };

// In a forked child with exactly `settings`: runs the script, then `afterScript` (may be empty), and
// leaves by std::exit or std::quick_exit, whose handler ends the run and writes its reports.
dwg::test::ChildResult runWorkloadInChild(const Settings& settings, WorkloadExit exit,
                                          const std::function<void()>& afterScript = {});

} // namespace profiler_test
