// The audio stream profile: the audio output's streams in a 64-slot table keyed by the caller's id,
// their start, stop, phase and production records, and the device callback's records, which take no
// lock and allocate nothing: they go to the passive ring, or in detailed mode to the recent-events
// ring and the stream ring of a producer slot the stream claimed when it started. Misuse is counted
// and, off the callback path, recorded as "Audio.InstrumentationError" with its code.

#include "state_recorder.hpp"

#include "producer_threads.hpp"

namespace RE64 {

namespace {

constexpr uint64_t kActive = uint64_t(1) << 63;
constexpr uint64_t kPhaseShift = 40;
constexpr uint64_t kPhaseMask = uint64_t(0xFF) << kPhaseShift;
constexpr uint64_t kBelow56Bits = (uint64_t(1) << 56) - 1;

enum AudioErrorCode : uint64_t {
    kZeroId = 1,
    kAlreadyStarted = 2,
    kTableFull = 3,
    kUnknownId = 4,
    kInactive = 5,
    kBadFormat = 6,
    kBadPhase = 7,
    kPhaseRace = 8,
    kNoCallbackBuffer = 10,
};

uint64_t rateOf(uint64_t state) {
    return state & 0xFFFFFFFFu;
}
uint64_t channelsOf(uint64_t state) {
    return (state >> 32) & 0xFF;
}
uint64_t phaseOf(uint64_t state) {
    return (state >> kPhaseShift) & 0xFF;
}

void countDropped(ProfilerState& record) {
    record.invalidEvents.fetch_add(1, std::memory_order_relaxed);
    record.droppedEvents.fetch_add(1, std::memory_order_relaxed);
}

// The two callback operations of one stream: owns the stream's slot while it writes and counts
// itself among the producers, both undone on every way out.
class AudioCallbackWriter {
public:
    AudioCallbackWriter(ProfilerState& record, uint64_t id) : record_(record), id_(id) {
        record_.inFlightProducers.fetch_add(1, std::memory_order_acq_rel);
    }
    ~AudioCallbackWriter() {
        if (slot_ != nullptr) {
            slot_->callbackBusy.store(0, std::memory_order_release);
        }
        record_.inFlightProducers.fetch_sub(1, std::memory_order_acq_rel);
    }
    AudioCallbackWriter(const AudioCallbackWriter&) = delete;
    AudioCallbackWriter& operator=(const AudioCallbackWriter&) = delete;

    // Takes the stream for this operation when it is active and no other operation writes for it.
    bool own(AudioStreamSlot* slot) {
        if (slot == nullptr) {
            return false;
        }
        if ((slot->streamState.load(std::memory_order_acquire) & kActive) == 0 ||
            slot->callbackBusy.exchange(1, std::memory_order_acquire) != 0) {
            countDropped(record_);
            return false;
        }
        slot_ = slot;
        return true;
    }
    uint64_t state() const { return slot_->streamState.load(std::memory_order_acquire); }

    void emit(const char* name, uint64_t argument0, uint64_t argument1) {
        Event event = eventNow(record_, PerformanceCategory::Cpu, EventKind::Instant, name, id_, argument0, argument1);
        stampProducer(record_, event);
        if (record_.passiveRing != nullptr) {
            record_.passiveRing->write(event);
        } else if (slot_->callbackBuffer != nullptr) {
            record_.recentRing->write(event);
            appendStreamedJournalEvent(record_, *slot_->callbackBuffer, event);
        } else {
            countDropped(record_);
        }
    }

private:
    ProfilerState& record_;
    const uint64_t id_;
    AudioStreamSlot* slot_ = nullptr; // owned while set
};

} // namespace

void StateRecorder::audioError(uint64_t id, uint64_t code) {
    record_.invalidEvents.fetch_add(1, std::memory_order_relaxed);
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.InstrumentationError", id, code, 0);
}

AudioStreamSlot* StateRecorder::audioStream(uint64_t id, bool create, bool quiet) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return nullptr;
    }
    uint64_t code = create ? kTableFull : kUnknownId;
    if (id == 0) {
        code = kZeroId;
    } else {
        const uint64_t hash = (id >> 32) ^ id;
        for (uint64_t probe = 0; probe < kAudioStreamSlots; probe++) {
            AudioStreamSlot& slot = record_.audioStreams[(hash + probe) & (kAudioStreamSlots - 1)];
            uint64_t found = slot.streamId.load(std::memory_order_acquire);
            if (found == 0) {
                if (!create) {
                    break;
                }
                if (slot.streamId.compare_exchange_strong(found, id, std::memory_order_acq_rel)) {
                    return &slot;
                }
                // Taken meanwhile: `found` now holds the id that took it.
            }
            if (found == id) {
                if (!create) {
                    return &slot;
                }
                code = kAlreadyStarted;
                break;
            }
        }
    }
    if (quiet) {
        countDropped(record_);
    } else {
        audioError(id, code);
    }
    return nullptr;
}

void StateRecorder::audioStart(uint64_t id, uint32_t sampleRate, uint32_t channels) {
    if (!record_.enabled.load(std::memory_order_acquire)) {
        return;
    }
    if (sampleRate < 8000 || sampleRate > 768'000 || channels < 1 || channels > 32) {
        audioError(id, kBadFormat);
        return;
    }
    AudioStreamSlot* slot = audioStream(id, true, false);
    if (slot == nullptr) {
        return;
    }
    if (record_.passiveRing == nullptr) {
        // Detailed mode: the callbacks write into a producer slot of their own, for the run.
        slot->callbackBuffer = nullptr;
        for (const std::unique_ptr<ThreadBuffer>& candidate : record_.threadBuffers) {
            uint8_t available = 1;
            if (candidate->available.load(std::memory_order_relaxed) == 1 &&
                candidate->available.compare_exchange_strong(available, 0, std::memory_order_acquire)) {
                candidate->durationSampler = {};
                candidate->streaming = 1;
                slot->callbackBuffer = candidate.get();
                break;
            }
        }
        if (slot->callbackBuffer == nullptr) {
            audioError(id, kNoCallbackBuffer);
            return;
        }
    }
    slot->streamState.store(kActive | uint64_t(channels) << 32 | sampleRate, std::memory_order_release);
    setMetadata("producer.audio_stream.schema", "re64-audio-v2");
    setMetadata("producer.audio_stream.supported", "1");
    setMetadata("producer.audio_stream.enabled", "1");
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamStart", id, sampleRate, channels);
}

void StateRecorder::audioStop(uint64_t id) {
    AudioStreamSlot* slot = audioStream(id, false, false);
    if (slot == nullptr) {
        return;
    }
    uint64_t state = slot->streamState.load(std::memory_order_acquire);
    while ((state & kActive) != 0 &&
           !slot->streamState.compare_exchange_weak(state, state & ~kActive, std::memory_order_acq_rel)) {
    }
    if ((state & kActive) == 0) {
        audioError(id, kInactive);
        return;
    }
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamContext", id, rateOf(state), channelsOf(state));
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamStop", id, 0, 0);
}

void StateRecorder::audioPhase(uint64_t id, uint32_t phase) {
    if (phase > 6) {
        if (record_.enabled.load(std::memory_order_acquire)) {
            audioError(id, kBadPhase);
        }
        return;
    }
    AudioStreamSlot* slot = audioStream(id, false, false);
    if (slot == nullptr) {
        return;
    }
    uint64_t state = slot->streamState.load(std::memory_order_acquire);
    if ((state & kActive) == 0) {
        audioError(id, kInactive);
        return;
    }
    const uint64_t changed = (state & ~kPhaseMask) | uint64_t(phase) << kPhaseShift;
    if (!slot->streamState.compare_exchange_strong(state, changed, std::memory_order_acq_rel)) {
        audioError(id, kPhaseRace);
        return;
    }
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamContext", id, rateOf(changed), channelsOf(changed));
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamPhase", id, phase, 0);
}

void StateRecorder::audioProduced(uint64_t id, uint64_t inputFrames, uint64_t outputFrames) {
    if (!recording()) {
        return;
    }
    AudioStreamSlot* slot = audioStream(id, false, false);
    if (slot == nullptr) {
        return;
    }
    const uint64_t state = slot->streamState.load(std::memory_order_acquire);
    if ((state & kActive) == 0) {
        audioError(id, kInactive);
        return;
    }
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.StreamContext", id, rateOf(state), channelsOf(state));
    recordCriticalInstant(PerformanceCategory::Cpu, "Audio.ProducerFrames", id, inputFrames, outputFrames);
}

void StateRecorder::audioCallbackBegin(uint64_t id, uint64_t callback, uint64_t requestedFrames,
                                       uint64_t queuedFrames) {
    AudioCallbackWriter writer(record_, id);
    if (!recording() || !writer.own(audioStream(id, false, true))) {
        return;
    }
    if (callback == 0 || requestedFrames == 0 || requestedFrames > kBelow56Bits) {
        countDropped(record_);
        return;
    }
    const uint64_t state = writer.state();
    writer.emit("Audio.StreamContext", rateOf(state), channelsOf(state));
    writer.emit("Audio.CallbackBeginV2", callback, requestedFrames | phaseOf(state) << 56);
    writer.emit("Audio.CallbackOccupancy", callback, queuedFrames);
}

void StateRecorder::audioCallbackEnd(uint64_t id, uint64_t callback, uint64_t underrunFrames) {
    AudioCallbackWriter writer(record_, id);
    if (!recording() || !writer.own(audioStream(id, false, true))) {
        return;
    }
    if (callback == 0 || underrunFrames > kBelow56Bits) {
        countDropped(record_);
        return;
    }
    writer.emit("Audio.CallbackEnd", callback, underrunFrames);
}

} // namespace RE64
