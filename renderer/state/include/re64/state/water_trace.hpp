#pragma once

// An opt-in diagnostic for one combiner of the game (its water surfaces): DWG_WATER_TRACE turns it
// on ("all" also traces every two-cycle draw), DWG_WATER_TRACE_START_WORKLOAD skips the workloads
// before a given id. Each traced draw call is one line on standard error.

#include "re64/hle/draw_call.hpp"

#include <cstdint>
#include <string>

namespace RE64 {

struct FramebufferPair;
struct State;
struct Workload;

struct WaterTraceSettings {
    static constexpr uint32_t WatchedLines = 256;
    static constexpr uint32_t AllLines = 2048;

    bool enabled = false;
    bool all = false;
    uint64_t startWorkload = 0;

    // From the two variables' values (null when unset): off when unset, empty or "0"; a start that
    // is not entirely an unsigned decimal number is 0.
    static WaterTraceSettings parse(const char* trace, const char* startWorkload);
    // Read once per process, on first use.
    static const WaterTraceSettings& fromEnvironment();
    uint32_t lineLimit() const { return all ? AllLines : WatchedLines; }
};

// Counts the lines written so far; one per process in use, a fresh one in tests.
class WaterTrace {
public:
    explicit WaterTrace(const WaterTraceSettings& settings) : settings_(settings) {}

    // Whether this call gets a line; when it does, the line is counted.
    bool admit(const DrawCall& call, uint64_t workloadId);
    uint32_t lines() const { return lines_; }

    static bool watchedCombiner(const DrawCall::Combine& combine);

private:
    WaterTraceSettings settings_;
    uint32_t lines_ = 0;
};

// The line for a call about to be closed into the pair (with its newline).
std::string waterTraceLine(const State& state, const Workload& workload, const DrawCall& call, const FramebufferPair& pair, uint32_t sample);
// Writes the line when the process-wide trace admits the call.
void traceWaterDraw(const State& state, const Workload& workload, const DrawCall& call, const FramebufferPair& pair);

} // namespace RE64
