#pragma once

// The end-of-run summary: the run's verdict file. Its frame (the opening, the shared context, the
// header keys, the event totals and the closing interpretation) is written here around the keys the
// analyses fill; one pass over the retained events gathers what they need.

#include "coverage_checklist.hpp"
#include "event_counts.hpp"
#include "event_name_census.hpp"
#include "gpu_stage_report.hpp"
#include "hashing_output.hpp"
#include "host_correlation.hpp"
#include "interpolation_coverage.hpp"
#include "interpolation_deadlines.hpp"
#include "interval_index.hpp"
#include "presentation_analysis.hpp"
#include "run_diagnosis.hpp"
#include "slow_frames.hpp"
#include "stage_statistics.hpp"
#include "summary_text.hpp"
#include "vi_pacing.hpp"

#include <filesystem>
#include <string>

namespace RE64 {

struct ProfilerState;

// Writes the summary as a new file at `path` (nothing that exists there, a link included, is written
// through) and fills `digest`. True when the whole document was written and closed and its digest
// exists. The caller holds metadataMutex and recording has stopped.
bool writeSummary(const ProfilerState& record, ThreadBufferList buffers, const std::filesystem::path& path,
                  ProfilerDetail::ContentDigest& digest);

// What the single pass over the retained events gathers, in the order buffers and events are stored.
// The analyses add their lists, maps and counters here.
struct SummaryAnalysis {
    uint64_t analysedEvents = 0;
    // Every retained duration event with a non-zero duration; an entry's position is its id in spanIndex.
    std::vector<const Event*> spans;
    ProfilerDetail::IntervalIndex spanIndex;
    WorkloadEventIndex workloadSpans;
    ProducerBackpressureMaps producerSpans;
    // The stage statistics, ranked by p95 once the pass is over.
    StageStatisticsBuilder stageBuilder;
    std::vector<Statistics> stages;
    CounterMap counters;
    DrawHotspotMap drawHotspots;
    PresentationEvents presentationEvents;
    InterpolationCoverage interpolationCoverage;
    InterpolationWorkloads interpolationWorkloads;
    EventNameCensus nameCensus;
    HostObservations hostObservations;
    ThreadExecution threadExecution;

    void observe(const Event& event);
    // After the pass: sorts the span index and the name census and ranks the stages.
    void finish();
};

SummaryAnalysis analyseRetainedEvents(ThreadBufferList buffers);

// The figures of every analysis over the pass, computed before the summary is opened.
struct SummaryFigures {
    PresentationAnalysis presentation;
    ViPacing viPacing;
    InterpolationDeadlines interpolation;
    SlowFrames slowFrames;
    HostCorrelation host;
    SubmissionIntegrityReport integrity;
    RunVerdict verdict;
};

// What the figures read of the run besides its events.
struct SummaryRunInputs {
    const ProfilerSettings& settings;
    const std::map<std::string, std::string>& metadata;
    SubmissionIntegrityReport integrity;
};

// Reads record.metadata: the caller holds metadataMutex. Copies the collapse detector's report
// under its lock.
SummaryFigures computeSummaryFigures(const ProfilerState& record, SummaryAnalysis& analysis);
SummaryFigures computeSummaryFigures(const SummaryRunInputs& run, SummaryAnalysis& analysis);

// "ALL_RECORDED_EVENTS", "ROLLING_EVENT_WINDOW" or "RETAINED_EVENT_PREFIX_ONLY".
const char* analysisScope(const ProfilerState& record, ThreadBufferList buffers);

} // namespace RE64
