#include "summary_writer.hpp"

#include "file_output.hpp"
#include "profiler_state.hpp"
#include "text_output.hpp"
#include "trace_writer.hpp"

#include <cmath>
#include <locale>
#include <ostream>
#include <string_view>

namespace RE64 {

namespace {

// Keys 22..53 in their order; each belongs to one analysis, which writes its line.
constexpr std::string_view kKeysBeforeTotals[] = {
    "budget_ms",
    "target_hz",
    "presentation_regimes",
    "context_timeline",
    "host_resources",
    "deadline_correlations",
    "analysis_warmup_frames",
    "analysis_cooldown_frames",
    "observed_output_intervals",
    "cadence_detection",
    "thread_execution",
    "presentation_event_ownership",
    "manual_pacing_deadline_overshoot",
    "fifo_rate_calibration",
    "fifo_queue_health",
    "scanout_intervals",
    "scanout_intervals_all_regimes",
    "desktop_output_intervals",
    "display_queue_model",
    "presentation_completion_observations",
    "presentation_submission_intervals",
    "blocked_wait_snapshots",
    "runtime_vi_intervals",
    "runtime_vi_wake_deadline_misses",
    "interpolation_deadlines",
    "interpolation_coverage",
    "gpu_interpolation_transactions",
    "interpolation_batch_sizes",
    "slow_gpu_interpolation_transactions",
    "interpolation_decisions",
};

// Keys 58..61, likewise.
constexpr std::string_view kKeysAfterTotals[] = {
    "stutter_analysis",
    "slow_frames",
    "slow_completion_observations",
    "slow_scanouts",
};

constexpr std::string_view kInterpretation =
    "Slow-frame diagnoses use only stages measured on the RE64 "
    "critical presentation path. Concurrent shader, streaming, and "
    "upload work is reported as correlation, not called causal unless "
    "the renderer blocks on it. GPU spans use exact timestamp "
    "durations with approximate CPU placement. Cadence detection "
    "reports both severe gaps and smaller long/short micro-stutter "
    "pairs. Thread execution reports wall time, on-CPU time, and "
    "their off-CPU remainder for core renderer scopes; that "
    "remainder can include explicit or uninstrumented blocking. "
    "Physical scanout is identified separately when the "
    "backend exposes it. A controlled "
    "before/after capture is still required to prove that a code "
    "change removes the cause.";

using ProfilerDetail::appendSummaryText;
using ProfilerDetail::CompactMembers;
using ProfilerDetail::openSummaryKey;

std::string_view summaryCaptureMode(const ProfilerState& record) {
    if (record.passiveRing != nullptr) {
        return record.settings.gpuInstrumentation ? "sparse_gpu" : "passive";
    }
    return record.settings.lowOverhead ? "low_overhead" : "detailed";
}

void appendAttachments(std::string& out, const ProfilerState& record) {
    const AttachmentWriter& writer = record.attachments;
    CompactMembers members(out);
    members.integer("maximum_bytes", record.settings.attachmentBytes);
    members.integer("maximum_pending_bytes", AttachmentWriter::kMaxPendingBytes);
    members.integer("reserved_bytes", writer.reservedBytes.load(std::memory_order_acquire));
    members.integer("written_bytes", writer.writtenBytes.load(std::memory_order_acquire));
    members.integer("pending_high_water_bytes", writer.pendingHighWater.load(std::memory_order_acquire));
    members.integer("completed", writer.completed.load(std::memory_order_acquire));
    members.integer("rejected", writer.rejected.load(std::memory_order_acquire));
    members.integer("admission_deferred", writer.admissionDeferred.load(std::memory_order_acquire));
    members.integer("failed", writer.failed.load(std::memory_order_acquire));
    members.integer("groups_completed", writer.groupsCompleted.load(std::memory_order_acquire));
    members.integer("groups_failed", writer.groupsFailed.load(std::memory_order_acquire));
    members.close();
}

void appendDurability(std::string& out, const ProfilerState& record, ThreadBufferList buffers) {
    const ProfilerSettings& settings = record.settings;
    CompactMembers members(out);
    members.text("journal_schema", "re64-performance-journal-v1");
    members.integer("journal_interval_ms", settings.journalIntervalMs);
    members.integer("live_checkpoint_interval_ms", settings.checkpointIntervalMs);
    members.flag("journal_healthy", record.journalHealthy.load(std::memory_order_acquire));
    members.integer("journal_events_written", record.journalEventsWritten.load(std::memory_order_acquire));
    members.integer("journal_flush_count", record.journalFlushCount.load(std::memory_order_acquire));
    members.integer("checkpoint_generation", record.checkpointGeneration.load(std::memory_order_acquire));
    members.integer("events_recorded", recordedEventCount(buffers));
    members.integer("events_retained_for_summary", retainedEventCount(buffers));
    members.integer("events_streamed_only", streamedOnlyEventCount(buffers));
    members.integer("events_dropped", droppedEventCount(record, buffers));
    members.integer("invalid_events", record.invalidEvents.load(std::memory_order_acquire));
    members.integer("trace_events_omitted", omittedTraceEvents(record, buffers));
    members.integer("maximum_stream_bytes", settings.streamBytes);
    members.integer("allocated_stream_bytes", record.streamReservedBytes.load(std::memory_order_acquire));
    members.integer("stream_capacity_per_thread", settings.streamCapacityLimit);
    members.integer("stream_high_water_per_thread", record.streamHighWater.load(std::memory_order_acquire));
    members.integer("maximum_threads", settings.maxThreads);
    members.close();
}

void appendMetadataObject(std::string& out, const ProfilerState& record) {
    out += '{';
    bool first = true;
    for (const auto& [key, value] : record.metadata) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendSummaryText(out, key);
        out += ':';
        appendSummaryText(out, value);
    }
    out += '}';
}

// A key no analysis claimed: null keeps the document whole and fails every schema of the key.
void appendUnclaimedKey(std::string& out, std::string_view key) {
    openSummaryKey(out, key);
    out += "null,\n";
}

void writeSummaryText(std::ostream& out, const std::string& text) {
    out.write(text.data(), std::streamsize(text.size()));
}

// Keys 11..70 after the shared context, each key's text handed to the stream as it is made.
void writeSummaryBody(std::ostream& out, const ProfilerState& record, ThreadBufferList buffers,
                      const SummaryAnalysis& analysis, const SummaryFigures& figures) {
    std::string text;
    const auto emit = [&out, &text] {
        writeSummaryText(out, text);
        text.clear();
    };
    openSummaryKey(text, "capture_mode");
    appendSummaryText(text, summaryCaptureMode(record));
    text += ",\n";
    openSummaryKey(text, "attachments");
    appendAttachments(text, record);
    text += ",\n";
    openSummaryKey(text, "durability");
    appendDurability(text, record, buffers);
    text += ",\n";
    emit();
    openSummaryKey(text, "metadata");
    appendMetadataObject(text, record);
    text += ",\n";
    emit();
    const std::string_view scope = analysisScope(record, buffers);
    const bool complete = scope == "ALL_RECORDED_EVENTS";
    openSummaryKey(text, "analysis_scope");
    appendSummaryText(text, scope);
    text += ",\n";
    appendVerdictKeys(text, figures.verdict, complete, record.passiveRing != nullptr);
    appendSubmissionIntegrity(text, figures.integrity, complete);
    for (const std::string_view key : kKeysBeforeTotals) {
        if (!appendPresentationKey(text, key, figures.presentation) && !appendViPacingKey(text, key, figures.viPacing) &&
            !appendInterpolationCoverageKey(text, key, analysis.interpolationCoverage) &&
            !appendInterpolationDeadlineKey(text, key, figures.interpolation) &&
            !appendHostCorrelationKey(text, key, figures.host, analysis.threadExecution)) {
            appendUnclaimedKey(text, key);
        }
    }
    appendGpuHeadlines(text, analysis.stages);
    emit();
    const auto total = [&text](std::string_view key, uint64_t value) {
        openSummaryKey(text, key);
        ProfilerDetail::appendTraceInteger(text, value);
        text += ",\n";
    };
    total("events_recorded", recordedEventCount(buffers));
    total("events_retained_for_summary", retainedEventCount(buffers));
    total("events_streamed_only", streamedOnlyEventCount(buffers));
    total("events_dropped", droppedEventCount(record, buffers));
    for (const std::string_view key : kKeysAfterTotals) {
        if (!appendViPacingKey(text, key, figures.viPacing) && !appendSlowFramesKey(text, key, figures.slowFrames)) {
            appendUnclaimedKey(text, key);
        }
    }
    emit();
    appendGpuTables(text, analysis.stages, analysis.drawHotspots);
    appendProducerEvidence(text, analysis.nameCensus);
    emit();
    RecorderStorage::appendWholeSessionScopes(text, record.aggregates);
    const RoutineSampling sampling{record.routineDurationEligible.load(std::memory_order_acquire),
                                   record.routineDurationSelected.load(std::memory_order_acquire),
                                   record.routineSamplingCapacityFallback.load(std::memory_order_acquire)};
    appendCoverageChecklist(text, {analysis.stages, analysis.nameCensus, figures.presentation, figures.interpolation,
                                   HostCoverage{.threadExecution = !analysis.threadExecution.stages.empty(),
                                                .hostCpu = figures.host.available,
                                                .hostGpu = figures.host.gpuAvailable},
                                   record.settings, sampling});
    emit();
    appendRankedStages(text, analysis.stages);
    appendCounters(text, analysis.counters);
    openSummaryKey(text, "interpretation");
    appendSummaryText(text, kInterpretation);
    text += "\n}\n";
    emit();
}

} // namespace

namespace ProfilerDetail {

void appendSummaryFloat(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    appendFixed(out, value, 3);
}

} // namespace ProfilerDetail

void SummaryAnalysis::observe(const Event& event) {
    analysedEvents++;
    const auto kind = EventKind(event.kind);
    if (kind == EventKind::Duration && event.durationNs != 0) {
        spanIndex.addSpan(event.timestampNs, event.durationNs, spans.size());
        workloadSpans.observe(event, spans.size());
        producerSpans.observe(event, spans.size());
        spans.push_back(&event);
        stageBuilder.addSpan(event);
        addDrawHotspot(drawHotspots, event);
        threadExecution.observe(event);
    } else if (kind == EventKind::Counter) {
        addCounter(counters, event);
        hostObservations.observe(event);
    }
    presentationEvents.observe(event);
    interpolationCoverage.observe(event);
    interpolationWorkloads.observe(event);
    nameCensus.observe(event);
}

void SummaryAnalysis::finish() {
    spanIndex.finish();
    nameCensus.finish();
    stages = stageBuilder.ranked();
}

SummaryAnalysis analyseRetainedEvents(ThreadBufferList buffers) {
    SummaryAnalysis analysis;
    for (const ThreadBuffer* buffer : buffers) {
        forEachRetainedEvent(*buffer, [&analysis](const Event& event) { analysis.observe(event); });
    }
    analysis.finish();
    return analysis;
}

SummaryFigures computeSummaryFigures(const ProfilerState& record, SummaryAnalysis& analysis) {
    // The detector's thread has stopped by now; its lock is taken all the same.
    return computeSummaryFigures({record.settings, record.metadata, record.integrity.report()}, analysis);
}

SummaryFigures computeSummaryFigures(const SummaryRunInputs& run, SummaryAnalysis& analysis) {
    SummaryFigures figures;
    figures.presentation = analysePresentation(analysis.presentationEvents, run.settings, run.metadata);
    figures.viPacing =
        analyseViPacing(analysis.presentationEvents, figures.presentation, analysis.spans, analysis.workloadSpans);
    figures.interpolation = analyseInterpolationDeadlines(figures.presentation, analysis.interpolationWorkloads,
                                                          run.settings.gpuFrameSampleInterval);
    figures.slowFrames = analyseSlowFrames(analysis.presentationEvents, figures.presentation,
                                           {analysis.spans, analysis.spanIndex, analysis.producerSpans});
    figures.host = analyseHostCorrelation({.counters = analysis.counters,
                                           .observations = analysis.hostObservations,
                                           .threads = analysis.threadExecution,
                                           .spans = analysis.spans,
                                           .spanIndex = analysis.spanIndex,
                                           .presentationEvents = analysis.presentationEvents,
                                           .presentation = figures.presentation,
                                           .viPacing = figures.viPacing,
                                           .gpuDeadlineMissesNs = figures.interpolation.gpuMissEndsNs,
                                           .metadata = run.metadata});
    figures.integrity = run.integrity;
    // Last: the verdict reads every figure above.
    figures.verdict = diagnoseRun({.stages = analysis.stages,
                                   .presentation = figures.presentation,
                                   .slowFrames = figures.slowFrames,
                                   .interpolation = figures.interpolation,
                                   .coverage = analysis.interpolationCoverage,
                                   .viPacing = figures.viPacing,
                                   .host = figures.host,
                                   .metadata = run.metadata,
                                   .gpuInstrumentation = run.settings.gpuInstrumentation,
                                   .collapseDetected = run.integrity.status.detected});
    return figures;
}

const char* analysisScope(const ProfilerState& record, ThreadBufferList buffers) {
    const uint64_t retained = retainedEventCount(buffers);
    const bool complete =
        recordedEventCount(buffers) == retained && droppedEventCount(record, buffers) == 0 &&
        record.invalidEvents.load(std::memory_order_acquire) == 0 &&
        record.attachments.rejected.load(std::memory_order_acquire) == 0 &&
        record.attachments.failed.load(std::memory_order_acquire) == 0 &&
        (record.passiveRing == nullptr || retained >= record.passiveRing->written());
    if (complete) {
        return "ALL_RECORDED_EVENTS";
    }
    return record.passiveRing != nullptr ? "ROLLING_EVENT_WINDOW" : "RETAINED_EVENT_PREFIX_ONLY";
}

bool writeSummary(const ProfilerState& record, ThreadBufferList buffers, const std::filesystem::path& path,
                  ProfilerDetail::ContentDigest& digest) {
    // The analyses need no file: they run before it is opened.
    SummaryAnalysis analysis = analyseRetainedEvents(buffers);
    const SummaryFigures figures = computeSummaryFigures(record, analysis);
    ProfilerDetail::ensureParentDirectory(path);
    ProfilerDetail::FileOutput file(path);
    if (!file.opened()) {
        return false;
    }
    ProfilerDetail::HashingOutput<ProfilerDetail::NativeSha256> hashing(&file);
    std::ostream out(&hashing);
    out.imbue(std::locale::classic());
    writeSummaryText(out, "{\n  \"schema\": \"z64ezoveriz-summary-v1\",\n");
    writeSharedContext(out, record);
    writeSummaryBody(out, record, buffers, analysis, figures);
    out.flush();
    const bool streamGood = out.good();
    const bool closed = file.close();
    digest = hashing.digest(streamGood && closed);
    return digest.written;
}

} // namespace RE64
