// The runtime's graphics-task, host-action and VI notifications and the guest VI message observer,
// turned into the "FrameProduction.*", "GuestVI.*" and "Recorder.*" events the reports read. Every
// event goes through the recorder's own operations, so the acceptance policy applies as to any other.

#include "state_recorder.hpp"

namespace RE64 {

namespace {

using enum PerformanceCategory;

// Which notification a "Recorder.*" event speaks of (its argument1).
enum class TaskNotification : uint64_t { Submitted = 0, Started = 1, Completed = 2 };

constexpr const char* kGuestVINames[] = {nullptr,
                                         "GuestVI.Generated",
                                         "GuestVI.Delivered",
                                         "GuestVI.Consumed",
                                         "GuestVI.DeliveryBlocked",
                                         "GuestVI.TrackingLost",
                                         "GuestVI.QueueReset",
                                         "GuestVI.StateReset",
                                         "GuestVI.SlotChanged",
                                         "GuestVI.SlotReplaced"};

// True for the one caller that claims `flag`.
bool firstCall(std::atomic<bool>& flag) {
    return !flag.load(std::memory_order_relaxed) && !flag.exchange(true, std::memory_order_acq_rel);
}

const char* configuredFlag(const ProfilerState& record) {
    return record.mode != ProfilerMode::Off ? "1" : "0";
}

// The graphics-task producer and who owns its completions; the action family also says how its
// durations are aligned.
void setGraphicsTaskMetadata(StateRecorder& recorder, const ProfilerState& record, const char* alignment,
                             const char* completionOwner) {
    recorder.setMetadata("producer.graphics_tasks.supported", "1");
    recorder.setMetadata("producer.graphics_tasks.enabled", configuredFlag(record));
    if (alignment != nullptr) {
        recorder.setMetadata("runtime_action_alignment", alignment);
    }
    recorder.setMetadata("graphics_task_completion_owner", completionOwner);
}

void setTaskMetadata(StateRecorder& recorder, ProfilerState& record) {
    if (firstCall(record.runtime.taskMetadataSet)) {
        setGraphicsTaskMetadata(recorder, record, nullptr,
                                "R64AdazizIvazavo send_dl callback completed; not GPU retirement");
    }
}

void setActionMetadata(StateRecorder& recorder, ProfilerState& record) {
    if (firstCall(record.runtime.actionMetadataSet)) {
        setGraphicsTaskMetadata(recorder, record,
                                "Native-clock duration ending at observer callback; not a calibrated native timestamp",
                                "Host send_dl action returned; not GPU completion or guest simulation correctness");
    }
}

// A task notification that holds its slot, with the capture's start and the time it was taken at.
struct SlotTaken {
    GraphicsTaskSlot* slot = nullptr;
    uint64_t captureStart = 0;
    uint64_t now = 0;
};

// Sets the family's metadata; then, while recording, takes the task's slot for the notification. No
// slot when not recording, or when another notification holds it (the contention is recorded).
// The time is read once the slot is taken, so the times a slot holds never run ahead of the
// notification that reads them.
SlotTaken takeSlot(StateRecorder& recorder, ProfilerState& record, uint64_t generation, uint32_t vram,
                   TaskNotification notification) {
    setTaskMetadata(recorder, record);
    if (!recorder.enabled()) {
        return {};
    }
    GraphicsTaskSlot& slot = record.runtime.taskSlots[generation & (RuntimeRecords::kTaskSlots - 1)];
    if (slot.busy.exchange(1, std::memory_order_acquire) != 0) {
        recorder.recordCriticalInstant(Cpu, "Recorder.GraphicsTaskTrackingOverload", generation, vram,
                                       static_cast<uint64_t>(notification));
        return {};
    }
    return {&slot, record.captureStartNs.load(std::memory_order_acquire), recorder.nowNanoseconds()};
}

void releaseSlot(GraphicsTaskSlot& slot) {
    slot.busy.store(0, std::memory_order_release);
}

void recordUnobserved(StateRecorder& recorder, uint64_t generation, uint32_t vram, TaskNotification notification) {
    recorder.recordCriticalInstant(Cpu, "Recorder.GraphicsTaskBoundaryUnobserved", generation, vram,
                                   static_cast<uint64_t>(notification));
}

// The slot holds this task, submitted within the current capture.
bool holdsTask(const GraphicsTaskSlot& slot, uint64_t generation, uint32_t vram, uint64_t captureStart) {
    return generation != 0 && slot.generation == generation && slot.vram == vram && slot.submittedNs >= captureStart;
}

// A time from which an interval up to `now` may be measured: set, within the capture, and earlier.
bool intervalStart(uint64_t from, uint64_t now, uint64_t captureStart) {
    return from != 0 && from >= captureStart && from < now;
}

} // namespace

void StateRecorder::recordRuntimeGraphicsTaskSubmitted(uint64_t generation, uint32_t vram) {
    const auto [slot, captureStart, now] = takeSlot(*this, record_, generation, vram, TaskNotification::Submitted);
    if (slot == nullptr) {
        return;
    }
    // A task of this capture that never completed gives its slot up to the new one.
    const bool stale = slot->generation != 0 && slot->submittedNs >= captureStart;
    slot->generation = generation;
    slot->vram = vram;
    slot->submittedNs = now;
    slot->startedNs = 0;
    releaseSlot(*slot);
    if (generation == 0 || stale) {
        recordUnobserved(*this, generation, vram, TaskNotification::Submitted);
        return;
    }
    RuntimeRecords& runtime = record_.runtime;
    const uint64_t previous = runtime.previousSubmission.exchange(now, std::memory_order_acq_rel);
    if (intervalStart(previous, now, captureStart)) {
        recordDuration(Wait, "FrameProduction.GuestGraphicsTaskInterval", previous, now, vram, 0, generation);
    }
    const uint64_t completion = runtime.previousCompletion.exchange(0, std::memory_order_acq_rel);
    if (intervalStart(completion, now, captureStart)) {
        recordDuration(Wait, "FrameProduction.GuestGraphicsWaitAfterCompletion", completion, now, vram, 0, generation);
    }
    recordCriticalInstant(Frame, "FrameProduction.GraphicsTaskSubmitted", generation, vram, 0);
}

void StateRecorder::recordRuntimeGraphicsTaskStarted(uint64_t generation, uint32_t vram) {
    const auto [slot, captureStart, now] = takeSlot(*this, record_, generation, vram, TaskNotification::Started);
    if (slot == nullptr) {
        return;
    }
    if (holdsTask(*slot, generation, vram, captureStart)) {
        const uint64_t submitted = slot->submittedNs;
        const uint64_t previousStart = slot->startedNs;
        slot->startedNs = now;
        releaseSlot(*slot);
        if (previousStart == 0) {
            if (submitted <= now) {
                recordDuration(Wait, "FrameProduction.GraphicsActionQueueDelay", submitted, now, vram, 0, generation);
            }
            return;
        }
    } else {
        releaseSlot(*slot);
    }
    // Not this capture's pending task, or started twice (the later start stands).
    recordUnobserved(*this, generation, vram, TaskNotification::Started);
}

void StateRecorder::recordRuntimeGraphicsTaskCompleted(uint64_t generation, uint32_t vram) {
    const auto [slot, captureStart, now] = takeSlot(*this, record_, generation, vram, TaskNotification::Completed);
    if (slot == nullptr) {
        return;
    }
    if (!holdsTask(*slot, generation, vram, captureStart)) {
        releaseSlot(*slot);
        recordUnobserved(*this, generation, vram, TaskNotification::Completed);
        return;
    }
    slot->generation = 0;
    const uint64_t started = slot->startedNs;
    releaseSlot(*slot);
    if (started == 0) {
        recordUnobserved(*this, generation, vram, TaskNotification::Completed);
        return;
    }
    if (now < started) {
        return;
    }
    recordCriticalInstant(Frame, "FrameProduction.GraphicsTaskCompleted", generation, vram, now - started);
    recordDuration(Cpu, "FrameProduction.GraphicsTaskActionWork", started, now, vram, 0, generation);
    record_.runtime.previousCompletion.store(now, std::memory_order_release);
}

namespace {

// A host action measured on its own clock, placed to end now: its start and end on the profiler's
// clock. None when not recording, or when it cannot be placed within the capture.
struct PlacedAction {
    bool placed = false;
    uint64_t start = 0;
    uint64_t end = 0;
};

PlacedAction placeAction(StateRecorder& recorder, const ProfilerState& record, uint64_t actionStart,
                         uint64_t actionEnd) {
    if (!recorder.enabled() || actionStart == 0 || actionStart >= actionEnd) {
        return {};
    }
    const uint64_t length = actionEnd - actionStart;
    const uint64_t now = recorder.nowNanoseconds();
    if (now < length || now - length < record.captureStartNs.load(std::memory_order_acquire)) {
        return {};
    }
    return {true, now - length, now};
}

} // namespace

void StateRecorder::recordRuntimeGraphicsActionDequeued(bool screenUpdate, uint64_t actionStartNative,
                                                        uint64_t actionEndNative, uint64_t correlationId) {
    const auto [placed, start, end] = placeAction(*this, record_, actionStartNative, actionEndNative);
    if (!placed) {
        return;
    }
    recordDuration(Wait,
                   screenUpdate ? "FrameProduction.ScreenUpdateActionQueueDelay"
                                : "FrameProduction.GraphicsTaskActionQueueDelay",
                   start, end, 0, 0, correlationId);
}

void StateRecorder::recordRuntimeGraphicsActionCompleted(bool screenUpdate, uint64_t actionStartNative,
                                                         uint64_t actionEndNative, uint64_t correlationId) {
    setActionMetadata(*this, record_);
    const auto [placed, start, end] = placeAction(*this, record_, actionStartNative, actionEndNative);
    if (!placed) {
        return;
    }
    if (screenUpdate) {
        recordDuration(Cpu, "FrameProduction.ScreenUpdateActionWork", start, end, 0, 0, correlationId);
        return;
    }
    recordDuration(Cpu, "FrameProduction.GraphicsTaskActionWork", start, end, 0, 0, correlationId);
    recordCriticalInstant(Frame, "FrameProduction.GraphicsTaskCompleted", correlationId, 0, end - start);
}

void StateRecorder::recordRuntimeVI(uint64_t wakeLatenessNs, uint64_t value, bool latenessMeasured) {
    RuntimeRecords& runtime = record_.runtime;
    if (firstCall(runtime.viMetadataSet)) {
        setMetadata("producer.runtime_vi.supported", "1");
        setMetadata("producer.runtime_vi.enabled", configuredFlag(record_));
        setMetadata("runtime_vi_owner", "R64AdazizIvazavo host timer callback; guest consumption unobserved");
        setMetadata("runtime_vi_wake_lateness_measured", latenessMeasured ? "1" : "0");
    }
    if (!recording()) {
        // The next tick recorded measures no interval across the pause.
        runtime.viPrevious.store(0, std::memory_order_release);
        return;
    }
    const uint64_t now = nowNanoseconds();
    const uint64_t previous = runtime.viPrevious.exchange(now, std::memory_order_acq_rel);
    const uint64_t tick = runtime.viSequence.fetch_add(1, std::memory_order_acq_rel) + 1;
    recordCriticalInstant(Frame, "FrameProduction.RuntimeVI", tick, value, latenessMeasured ? wakeLatenessNs : 0);
    if (intervalStart(previous, now, record_.captureStartNs.load(std::memory_order_acquire))) {
        recordDuration(Wait, "FrameProduction.RuntimeVIInterval", previous, now, 0, 0, tick);
    }
    if (latenessMeasured && wakeLatenessNs != 0 && now >= wakeLatenessNs) {
        recordDuration(Wait, "FrameProduction.RuntimeVIWakeDeadlineMiss", now - wakeLatenessNs, now, value, 0, tick);
    }
}

void StateRecorder::observeGuestVI(dazaredovir::diagnostic_vi::Event event, uint64_t sequence, uint32_t first,
                                   uint32_t second, uint32_t third) {
    const auto kind = static_cast<uint32_t>(event);
    if (kind == 0 || kind >= std::size(kGuestVINames)) {
        return;
    }
    recordCriticalInstant(Cpu, kGuestVINames[kind], sequence, (uint64_t(first) << 32) | second, third);
}

} // namespace RE64
