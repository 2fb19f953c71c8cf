#pragma once

// How smoothly frames reached the screen: the presentation events the summary's pass lists by name,
// the analysis window, the source and target rates and the budget, the presentation regimes, the
// observed output cadence, and the display side (scanout, desktop output, the display queue, FIFO
// calibration and health, submission intervals, blocked interpolation waits). Computed once before
// the summary is opened; later analyses read the record, not the text.

#include "event.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace RE64 {

struct ProfilerSettings;

// Counts of "presentation_event_ownership", in its member order.
inline constexpr size_t kOwnershipMembers = 27;
extern const std::array<std::string_view, kOwnershipMembers> kOwnershipMemberNames;

struct FifoCalibration {
    uint64_t observationCount = 0;
    bool applied = false;
    uint64_t completionId = 0;
    uint32_t advertisedHz = 0;
    double observedHz = 0.0;
    uint32_t effectiveHz = 0;
};

// The presentation events of the pass, by list, in pass order until `analysePresentation` sorts them;
// the counts the pass takes over every analysed instant.
struct PresentationEvents {
    std::vector<const Event*> submitted, scanout, desktop, vblank, displayed, presentWait, imageRelease, batches,
        decisions, reuseBlocked, presentBlocked, depth, vi, viWake, pacing, context;
    std::array<uint64_t, kOwnershipMembers> ownership{};
    FifoCalibration calibration;
    uint64_t rawUnderruns = 0; // argument0 of every "Present.DisplayQueueUnderrun", saturating

    void observe(const Event& event);
};

struct SeriesFigures {
    uint64_t count = 0;
    double p50 = 0.0, p95 = 0.0, p99 = 0.0, max = 0.0;
};
SeriesFigures figuresOf(std::vector<double> values);

struct PresentationRegimeStatistics {
    uint32_t sourceHz = 0;
    uint32_t targetHz = 0;
    uint64_t frames = 0;
    uint64_t firstTimestampNs = 0;
    uint64_t lastTimestampNs = 0;
    std::vector<double> intervals;
    std::unordered_set<uint64_t> targetSets;
};

struct CadenceFigures {
    uint64_t early = 0, late = 0, deviations = 0, microStutters = 0, severeStutters = 0, alternatingPairs = 0;
    double microStutterRatio = 0.0, alternatingRatio = 0.0, rmsErrorMs = 0.0, maxErrorMs = 0.0;
    bool withinTolerance = false;
};

struct QueueHealth {
    uint32_t requiredDepth = 1;
    bool fifoMode = false;
    uint64_t observationCount = 0;
    uint32_t minimumDepth = 0;
    uint32_t maximumDepth = 0;
    uint64_t underflowCount = 0;
    bool continuouslySaturated = false;
};

struct BlockedWaits {
    uint64_t closestSeparationNs = ~uint64_t(0); // all bits: no pair
    const Event* workload = nullptr;
    const Event* present = nullptr;
    const Event* impossiblePresent = nullptr;
    bool simultaneousCycle = false;
};

struct PresentationAnalysis {
    // The analysis window over the sorted submitted frames.
    uint64_t warmup = 0, end = 0, cooldown = 0;
    bool hasWindow = false;
    uint64_t startNs = 0, endNs = 0;
    uint64_t warmupSetting = 0, cooldownSetting = 0;

    uint32_t sourceHz = 0, targetHz = 0;
    double budgetMs = 0.0;
    // The window's interpolation batches of more than one frame with a source rate, by timestamp: the
    // batches the rates are counted over and the interpolation deadlines are measured on.
    std::vector<const Event*> acceptedBatches;
    std::vector<PresentationRegimeStatistics> regimes; // by first timestamp
    std::unordered_set<uint64_t> dominantWorkloads, dominantTargetSets;
    bool targetSetFilter = false;
    std::vector<double> dominantSubmissionIntervals;
    std::vector<const Event*> context;

    // The observed output series and its figures.
    std::string_view observedSource;
    std::vector<double> observed;
    SeriesFigures observedFigures;
    double effectiveHz = 0.0, rateErrorPercent = 0.0;
    double toleranceMs = 0.0, microStutterThresholdMs = 0.0, severeStutterThresholdMs = 0.0, lateThresholdMs = 0.0;
    CadenceFigures cadence;

    std::vector<double> pacingOvershoot;
    uint64_t pacingOverTolerance = 0;
    SeriesFigures pacingFigures;
    std::array<uint64_t, kOwnershipMembers> ownership{};

    // The display side.
    std::vector<double> scanoutAll, scanoutHeadline, desktop, vblank, displayed, presentWait, imageRelease, submission;
    std::vector<const Event*> slowScanout, slowDesktop, slowDisplayed, slowPresentWait, slowImageRelease;
    std::string_view completionSource;
    std::vector<double> completionSeries;
    std::vector<const Event*> slowCompletion;
    FifoCalibration calibration;
    QueueHealth health;
    uint64_t analysisUnderruns = 0, rawUnderruns = 0;
    uint64_t submissionStutters = 0, lateSubmissions = 0;
    uint64_t reuseBlockedCount = 0, presentBlockedCount = 0;
    BlockedWaits blocked;

    // Enough of a display series to describe: 30 values.
    bool scanoutAvailable() const { return scanoutHeadline.size() >= 30; }
    bool desktopAvailable() const { return desktop.size() >= 30; }
    bool displayQueueAvailable() const { return vblank.size() >= 30 && displayed.size() >= 30; }
};

// Sorts the lists in place (by timestamp) and computes every figure.
PresentationAnalysis analysePresentation(PresentationEvents& events, const ProfilerSettings& settings,
                                         const std::map<std::string, std::string>& metadata);

// The required depth from "minimum_presentation_backlog": an unsigned decimal read as std::stoul
// reads it; 1 when absent, without a number or out of the 32-bit range.
uint32_t requiredPresentationDepth(const std::map<std::string, std::string>& metadata);

// Writes the line of `key` when it is one of this analysis' keys; false otherwise.
bool appendPresentationKey(std::string& out, std::string_view key, const PresentationAnalysis& analysis);

} // namespace RE64
