#include "re64/frame/workload_traces.hpp"

#include "re64/common/timer.hpp"

#include <cinttypes>
#include <cstdlib>

namespace RE64 {

void WorkloadTraces::setupFromEnvironment() {
    setup(std::getenv("DWG_PRESENT_PHASE_TRACE") != nullptr, std::getenv("DWG_WORKLOAD_SOURCE_PHASE_TRACE") != nullptr);
}

void WorkloadTraces::setup(bool phaseEnabled, bool sourceEnabled) {
    phaseOn = phaseEnabled;
    phaseRecordCount = 0;
    sourceOn = sourceEnabled;
    sourceRecordTotal = 0;
    sourceRecordRetained = 0;
}

uint64_t WorkloadTraces::now() {
    const int64_t nanoseconds = Timer::current().time_since_epoch().count();
    return nanoseconds > 0 ? uint64_t(nanoseconds) : 0;
}

uint64_t WorkloadTraces::diagnosticSourceTimestampNanoseconds() const { return sourceOn ? now() : 0; }

void WorkloadTraces::recordPhase(const PhaseRecord& record) {
    if (!phaseOn || phaseRecordCount >= RecordCapacity) {
        return;
    }
    PhaseRecord& held = phaseRecords[phaseRecordCount++];
    held = record;
    held.ordinal = phaseRecordCount;
}

void WorkloadTraces::recordSource(const SourceRecord& record) {
    if (!sourceOn) {
        return;
    }
    sourceRecordTotal++;
    if (sourceRecordRetained >= RecordCapacity) {
        return;
    }
    SourceRecord& held = sourceRecords[sourceRecordRetained++];
    held = record;
    held.ordinal = sourceRecordTotal;
}

void WorkloadTraces::dump(FILE* out) {
    if (dumped) {
        return;
    }
    dumped = true;
    if (phaseOn) {
        for (uint32_t i = 0; i < phaseRecordCount; i++) {
            const PhaseRecord& r = phaseRecords[i];
            std::fprintf(out,
                         "DWG_PHASE_WORKLOAD ordinal=%" PRIu64 " timestamp_ns=%" PRIu64 " workload=%" PRIu64
                         " present=%" PRIu64 " frame=%u frame_count=%u target=%u worker=%u submission=%" PRIu64
                         " present_submission_wait_us=%" PRIu64 " render_us=%" PRIu64 " producer_wait_us=%" PRIu64 "\n",
                         r.ordinal, r.timestampNs, r.workload, r.present, r.frame, r.frameCount, r.target, r.worker,
                         r.submission, r.presentSubmissionWaitUs, r.renderUs, r.producerWaitUs);
        }
    }
    if (sourceOn) {
        std::fprintf(out, "DWG_WORKLOAD_SOURCE_PHASE_BEGIN total=%" PRIu64 " retained=%u overflow=%u\n",
                     sourceRecordTotal, sourceRecordRetained, sourceRecordTotal > RecordCapacity ? 1u : 0u);
        for (uint32_t i = 0; i < sourceRecordRetained; i++) {
            const SourceRecord& r = sourceRecords[i];
            std::fprintf(
                out,
                "DWG_WORKLOAD_SOURCE_PHASE_RECORD ordinal=%" PRIu64 " workload=%" PRIu64 " present=%" PRIu64
                " trigger_message_enqueue_ns=%" PRIu64 " trigger_message_dequeue_ns=%" PRIu64
                " receiver_scheduled_ns=%" PRIu64 " game_thread_resume_signal_ns=%" PRIu64
                " game_thread_resume_wake_ns=%" PRIu64 " graphics_task_submit_ns=%" PRIu64
                " display_list_start_ns=%" PRIu64 " full_sync_start_ns=%" PRIu64 " producer_commit_ns=%" PRIu64
                " consumer_dequeue_ns=%" PRIu64 " thread_mutex_ns=%" PRIu64 " present_ready_ns=%" PRIu64
                " configuration_ns=%" PRIu64 " matching_ns=%" PRIu64 " slot_ns=%" PRIu64
                " first_submission_ns=%" PRIu64 " first_submission=%" PRIu64
                " trigger_message_queue=%u trigger_message_value=%u display_frames=%u generated=%u\n",
                r.ordinal, r.workload, r.present, r.triggerMessageEnqueue, r.triggerMessageDequeue,
                r.receiverScheduled, r.gameThreadResumeSignal, r.gameThreadResumeWake, r.graphicsTaskSubmit,
                r.displayListStart, r.fullSyncStart, r.producerCommit, r.consumerDequeue, r.threadMutex,
                r.presentReady, r.configuration, r.matching, r.slot, r.firstSubmission, r.firstSubmissionId,
                r.triggerMessageQueue, r.triggerMessageValue, r.displayFrames, r.generated);
        }
        std::fprintf(out, "DWG_WORKLOAD_SOURCE_PHASE_END\n");
    }
    std::fflush(out);
}

InterpolationTrace& InterpolationTrace::process() {
    // Read once, on first use: the render thread's first workload.
    static InterpolationTrace trace(std::getenv("DWG_INTERPOLATION_TRACE") != nullptr);
    return trace;
}

bool InterpolationTrace::record(const InterpolationTraceLine& l, FILE* out) {
    workloads++;
    if (!on || lines >= LineLimit || (l.displayFrames <= 1 && workloads % WorkloadInterval != 0)) {
        return false;
    }
    std::fprintf(out,
                 "DWG_INTERPOLATION target=%u generated=%u display_frames=%u target_hz=%u vi_hz=%u "
                 "interpolation_hz=%u pairs=%u candidates=%u framebuffers=%u enabled=%u paused=%u\n",
                 l.target, l.generated, l.displayFrames, l.targetHz, l.viHz, l.interpolationHz, l.pairs, l.candidates,
                 l.framebuffers, l.enabled, l.paused);
    lines++;
    return true;
}

} // namespace RE64
