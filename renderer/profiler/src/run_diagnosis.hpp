#pragma once

// The run's one verdict: an ordered chain of rules over the figures the other analyses computed, each
// rule that fires overwriting the one before. Also the verdict's keys as written, with their partial
// forms when the analysis did not see the whole run, the world-submission status and the census of
// retained event names.

#include "event_name_census.hpp"
#include "host_correlation.hpp"
#include "interpolation_coverage.hpp"
#include "interpolation_deadlines.hpp"
#include "presentation_analysis.hpp"
#include "slow_frames.hpp"
#include "stage_statistics.hpp"
#include "submission_integrity.hpp"
#include "vi_pacing.hpp"

#include <map>
#include <string>
#include <vector>

namespace RE64 {

struct RunVerdict {
    std::string diagnosis = "INSUFFICIENT_DATA";
    std::string confidence = "low";
    std::string primaryStage;
    double primaryStageP95Ms = 0.0;
};

struct DiagnosisInputs {
    const std::vector<Statistics>& stages; // ranked
    const PresentationAnalysis& presentation;
    const SlowFrames& slowFrames;
    const InterpolationDeadlines& interpolation;
    const InterpolationCoverage& coverage;
    const ViPacing& viPacing;
    const HostCorrelation& host;
    const std::map<std::string, std::string>& metadata;
    bool gpuInstrumentation = false;
    bool collapseDetected = false;
};

RunVerdict diagnoseRun(const DiagnosisInputs& inputs);

// The metadata counter as a base-10 unsigned from its leading digits; 0 when absent. `valid` turns
// false when a present value has no leading digit or does not fit.
uint64_t metadataCounter(const std::map<std::string, std::string>& metadata, const std::string& key, bool& valid);

// Keys 16..20: "retained_prefix_diagnosis" to "primary_stage_p95_ms". An incomplete analysis prints
// the partial forms of "diagnosis" and "confidence"; `rolling` tells a passive ring's window.
void appendVerdictKeys(std::string& out, const RunVerdict& verdict, bool complete, bool rolling);

// The "submission_integrity" line.
void appendSubmissionIntegrity(std::string& out, const SubmissionIntegrityReport& report, bool complete);

// The "producer_evidence" line.
void appendProducerEvidence(std::string& out, const EventNameCensus& census);

} // namespace RE64
