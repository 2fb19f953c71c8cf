// The audio stream profile on records of the test's own: the misuse codes, the callback records and
// what they refuse, the stream table's probing, no allocation on the callback path, and in detailed
// mode callback records that go to the journal and the recent ring only.
#include "checkpoint_thread.hpp"
#include "profiler_world.hpp"

#include "test_support/allocation_counter.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace audio_stream_test {

using profiler_test::Recording;
using RE64::AudioProfile;

using profiler_test::SeenEvent;

std::vector<SeenEvent> audioEvents(RE64::ProfilerState& record) {
    return profiler_test::seenEvents(record, {"Audio."});
}

class AudioStreams : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-audio"};
};

TEST_F(AudioStreams, MisuseIsCountedAndRecordedWithItsCode) {
    struct Case {
        const char* what;
        const char* mode;
        std::function<void(RE64::ProfilerState&)> misuse;
        uint64_t code; // 0: accepted, no error
    };
    const Case cases[] = {
        {"7999 Hz", "passive", [](auto&) { AudioProfile::start(1, 7999, 2); }, 6},
        {"768001 Hz", "passive", [](auto&) { AudioProfile::start(1, 768'001, 2); }, 6},
        {"no channels", "passive", [](auto&) { AudioProfile::start(1, 48'000, 0); }, 6},
        {"33 channels", "passive", [](auto&) { AudioProfile::start(1, 48'000, 33); }, 6},
        {"8000 Hz mono", "passive", [](auto&) { AudioProfile::start(1, 8000, 1); }, 0},
        {"768000 Hz, 32 channels", "passive", [](auto&) { AudioProfile::start(1, 768'000, 32); }, 0},
        {"id 0", "passive", [](auto&) { AudioProfile::start(0, 48'000, 2); }, 1},
        {"a second start",
         "passive",
         [](auto&) {
             AudioProfile::start(1, 48'000, 2);
             AudioProfile::start(1, 48'000, 2);
         },
         2},
        {"a full table",
         "passive",
         [](auto&) {
             for (uint64_t id = 1; id <= 65; id++) {
                 AudioProfile::start(id, 48'000, 2);
             }
         },
         3},
        {"an unknown id", "passive", [](auto&) { AudioProfile::produced(9, 10, 10); }, 4},
        {"a stopped stream",
         "passive",
         [](auto&) {
             AudioProfile::start(1, 48'000, 2);
             AudioProfile::stop(1);
             AudioProfile::phase(1, AudioProfile::Phase::Playing);
         },
         5},
        {"phase 7", "passive", [](auto&) { AudioProfile::phase(1, AudioProfile::Phase(7)); }, 7},
        {"every thread buffer owned",
         "detailed",
         [](RE64::ProfilerState& record) {
             // This thread holds a slot of its own for the error records; the other slots are taken.
             RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Frame, "Test.Claim", 0, 0, 0);
             for (const auto& buffer : record.threadBuffers) {
                 buffer->available.store(0);
             }
             AudioProfile::start(1, 48'000, 2);
         },
         10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording record(folder_, {{"RE64_PROFILE_MODE", c.mode}});
        const uint64_t invalidBefore = record->invalidEvents.load();
        c.misuse(*record);
        const std::vector<SeenEvent> seen = audioEvents(*record);
        std::vector<uint64_t> codes;
        for (const SeenEvent& e : seen) {
            if (e.name == "Audio.InstrumentationError") {
                codes.push_back(e.argument0);
            }
        }
        EXPECT_EQ(codes, c.code == 0 ? std::vector<uint64_t>{} : std::vector<uint64_t>{c.code});
        EXPECT_EQ(record->invalidEvents.load() - invalidBefore, c.code == 0 ? 0u : 1u);
        if (c.code == 6) {
            for (const RE64::AudioStreamSlot& slot : record->audioStreams) {
                EXPECT_EQ(slot.streamId.load(), 0u) << "no slot taken";
            }
        }
        if (c.code == 10) {
            // The id stays in the table, never active: later operations find it inactive.
            AudioProfile::stop(1);
            EXPECT_EQ(audioEvents(*record).back(), (SeenEvent{"Audio.InstrumentationError", 1, 5, 0}));
            for (const auto& buffer : record->threadBuffers) {
                buffer->available.store(1);
            }
        }
    }
}

TEST_F(AudioStreams, AStreamsLifeAndCallbacksAreRecordedWithItsContext) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    AudioProfile::start(7, 48'000, 2);
    AudioProfile::phase(7, AudioProfile::Phase::Stopped);
    AudioProfile::produced(7, 100, 200);
    AudioProfile::callbackBegin(7, 1, 512, 300);
    AudioProfile::callbackEnd(7, 1, 12);
    AudioProfile::stop(7);
    constexpr uint64_t phase3 = uint64_t(3) << 56;
    EXPECT_EQ(audioEvents(*record), (std::vector<SeenEvent>{
                                        {"Audio.StreamStart", 7, 48'000, 2},
                                        {"Audio.StreamContext", 7, 48'000, 2},
                                        {"Audio.StreamPhase", 7, 3, 0},
                                        {"Audio.StreamContext", 7, 48'000, 2},
                                        {"Audio.ProducerFrames", 7, 100, 200},
                                        {"Audio.StreamContext", 7, 48'000, 2},
                                        {"Audio.CallbackBeginV2", 7, 1, phase3 + 512},
                                        {"Audio.CallbackOccupancy", 7, 1, 300},
                                        {"Audio.CallbackEnd", 7, 1, 12},
                                        {"Audio.StreamContext", 7, 48'000, 2},
                                        {"Audio.StreamStop", 7, 0, 0},
                                    }));
    std::lock_guard lock(record->metadataMutex);
    EXPECT_EQ(record->metadata.at("producer.audio_stream.schema"), "re64-audio-v2");
    EXPECT_EQ(record->metadata.at("producer.audio_stream.enabled"), "1");
}

TEST_F(AudioStreams, CallbacksCountWhatTheyRefuseWriteNothingThenAndNeverAllocate) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    AudioProfile::start(7, 48'000, 2);
    const size_t before = audioEvents(*record).size();
    const uint64_t invalid = record->invalidEvents.load(), dropped = record->droppedEvents.load();
    AudioProfile::callbackBegin(7, 1, 0, 0); // no frames asked for
    AudioProfile::callbackEnd(7, 0, 0);      // callback number 0
    EXPECT_EQ(record->invalidEvents.load() - invalid, 2u);
    EXPECT_EQ(record->droppedEvents.load() - dropped, 2u);
    EXPECT_EQ(audioEvents(*record).size(), before);

    // Capture stopped: neither written nor counted.
    record->capturing.store(false);
    AudioProfile::callbackBegin(7, 2, 512, 0);
    AudioProfile::callbackEnd(7, 2, 0);
    record->capturing.store(true);
    EXPECT_EQ(record->invalidEvents.load() - invalid, 2u);
    EXPECT_EQ(audioEvents(*record).size(), before);

    AudioProfile::callbackBegin(7, 3, 512, 0); // the thread's first records are behind it
    AllocationCounter allocations;
    for (uint64_t n = 4; n < 100; n++) {
        AudioProfile::callbackBegin(7, n, 512, 64);
        AudioProfile::callbackEnd(7, n, 0);
    }
    EXPECT_EQ(allocations.count(), 0u);
    EXPECT_EQ(record->inFlightProducers.load(), 0u);
}

TEST_F(AudioStreams, IdsOfOneHashTakeNeighbouringSlotsAndALookupEndsAtAFreeOne) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    // (id >> 32) ^ id agrees in the low six bits: 5, 69 and 133 all start probing at slot 5.
    AudioProfile::start(5, 48'000, 2);
    AudioProfile::start(69, 48'000, 2);
    EXPECT_EQ(record->audioStreams[5].streamId.load(), 5u);
    EXPECT_EQ(record->audioStreams[6].streamId.load(), 69u);
    AudioProfile::produced(133, 1, 1);
    EXPECT_EQ(audioEvents(*record).back(), (SeenEvent{"Audio.InstrumentationError", 133, 4, 0}));
    // An id whose high half folds onto the same start: (1 << 32 | 4) gives 1 ^ 4 = 5.
    const uint64_t folded = uint64_t(1) << 32 | 4;
    AudioProfile::start(folded, 48'000, 2);
    EXPECT_EQ(record->audioStreams[7].streamId.load(), folded);
}

TEST_F(AudioStreams, InDetailedModeCallbacksGoToTheJournalAndTheRecentRingOnly) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "detailed"}, {"RE64_PROFILE_JOURNAL_INTERVAL_MS", "25"}});
    record->observationStarted = true;
    RE64::startCheckpointObservation(*record);
    AudioProfile::start(7, 48'000, 2);
    for (uint64_t n = 1; n <= 5; n++) {
        AudioProfile::callbackBegin(7, n, 512, 64);
        AudioProfile::callbackEnd(7, n, 0);
    }
    RE64::stopCheckpointObservation(*record);
    RE64::ThreadBuffer* buffer = nullptr;
    for (const RE64::AudioStreamSlot& slot : record->audioStreams) {
        if (slot.streamId.load() == 7) {
            buffer = slot.callbackBuffer;
        }
    }
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->retainedCount.load(), 0u) << "never the retained store";
    EXPECT_EQ(buffer->streamedCount.load(), 20u);
    size_t inRing = 0;
    for (const SeenEvent& e : audioEvents(*record)) {
        inRing += e.name.starts_with("Audio.Callback") ? 1 : 0;
    }
    EXPECT_EQ(inRing, 15u);
    const std::string journal = dwg::test::read_file_text(record->journalPath);
    size_t lines = 0;
    for (size_t at = journal.find("\"name\":\"Audio.Callback"); at != std::string::npos;
         at = journal.find("\"name\":\"Audio.Callback", at + 1)) {
        lines++;
    }
    EXPECT_EQ(lines, 15u);
}

} // namespace audio_stream_test
