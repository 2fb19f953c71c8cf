// The runtime's graphics-task, host-action and VI notifications on the profiler's own recorder (passive
// mode keeps every event they make): the events each sequence of notifications records, the slot
// contention and the one-time metadata; and the guest VI observer installed in the console OS layer.
#include "profiler_world.hpp"

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace runtime_records_test {

using profiler_test::recorded;
using profiler_test::Recording;
using RE64::Event;
using RE64::PerformanceProfiler;
using Lines = std::vector<std::string>;

constexpr uint32_t kVram = 77;

// "<name> <correlation> <argument0> <argument1>"; a completion instant's argument1 (a time) is
// written as "t" and checked against its work duration instead.
std::string line(const Event& event) {
    const std::string name(RE64::eventName(event));
    const std::string last = name == "FrameProduction.GraphicsTaskCompleted" ? "t" : std::to_string(event.argument1);
    return name + " " + std::to_string(event.correlationId) + " " + std::to_string(event.argument0) + " " + last;
}

Lines lines(const std::vector<Event>& events) {
    Lines out;
    for (const Event& event : events) {
        out.push_back(line(event));
    }
    return out;
}

// Spins until profiler time has moved past its reading now, so the next notification is strictly later.
void letTimePass() {
    const uint64_t now = PerformanceProfiler::nowNanoseconds();
    while (PerformanceProfiler::nowNanoseconds() == now) {
    }
}

class RuntimeRecords : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-runtime"};
};

struct Step {
    char call; // 'S' submitted, 'B' started, 'C' completed, 'P' capture starts now, 'W' time passes
    uint64_t generation = 0;
};

struct SequenceCase {
    const char* what;
    std::vector<Step> steps;
    Lines events;
    bool repeatedStart = false;
};

TEST_F(RuntimeRecords, EachSequenceOfTaskNotificationsRecordsItsEvents) {
    const std::string submitted = "FrameProduction.GraphicsTaskSubmitted ", delay = "FrameProduction.GraphicsActionQueueDelay ",
                      completed = "FrameProduction.GraphicsTaskCompleted ", work = "FrameProduction.GraphicsTaskActionWork ",
                      interval = "FrameProduction.GuestGraphicsTaskInterval ",
                      afterCompletion = "FrameProduction.GuestGraphicsWaitAfterCompletion ",
                      unobserved = "Recorder.GraphicsTaskBoundaryUnobserved ";
    const std::string v = " 77 ";
    const std::vector<SequenceCase> cases = {
        {"one task's three boundaries",
         {{'S', 5}, {'B', 5}, {'C', 5}},
         {submitted + "5" + v + "0", delay + "5" + v + "0", completed + "5" + v + "t", work + "5" + v + "0"}},
        {"a second completion",
         {{'S', 5}, {'B', 5}, {'C', 5}, {'C', 5}},
         {submitted + "5" + v + "0", delay + "5" + v + "0", completed + "5" + v + "t", work + "5" + v + "0",
          unobserved + "5" + v + "2"}},
        {"a repeated start, whose later time stands",
         {{'S', 5}, {'B', 5}, {'W'}, {'B', 5}, {'C', 5}},
         {submitted + "5" + v + "0", delay + "5" + v + "0", unobserved + "5" + v + "1", completed + "5" + v + "t",
          work + "5" + v + "0"},
         true},
        {"generation 0",
         {{'S', 0}, {'B', 0}, {'C', 0}},
         {unobserved + "0" + v + "0", unobserved + "0" + v + "1", unobserved + "0" + v + "2"}},
        {"261 evicts a pending 5 from their slot",
         {{'S', 5}, {'S', 261}, {'B', 5}, {'C', 5}},
         {submitted + "5" + v + "0", unobserved + "261" + v + "0", unobserved + "5" + v + "1",
          unobserved + "5" + v + "2"}},
        {"an unknown generation leaves a pending task alone",
         {{'S', 6}, {'B', 6}, {'C', 7}, {'B', 7}, {'C', 6}},
         {submitted + "6" + v + "0", delay + "6" + v + "0", unobserved + "7" + v + "2", unobserved + "7" + v + "1",
          completed + "6" + v + "t", work + "6" + v + "0"}},
        {"the interval and the wait after a completion from the second submission",
         {{'S', 1}, {'B', 1}, {'C', 1}, {'S', 2}, {'S', 3}},
         {submitted + "1" + v + "0", delay + "1" + v + "0", completed + "1" + v + "t", work + "1" + v + "0",
          interval + "2" + v + "0", afterCompletion + "2" + v + "0", submitted + "2" + v + "0",
          interval + "3" + v + "0", submitted + "3" + v + "0"}},
        {"no interval across the capture start",
         {{'S', 1}, {'B', 1}, {'C', 1}, {'S', 2}, {'W'}, {'P'}, {'B', 2}, {'S', 3}, {'S', 4}},
         {submitted + "1" + v + "0", delay + "1" + v + "0", completed + "1" + v + "t", work + "1" + v + "0",
          interval + "2" + v + "0", afterCompletion + "2" + v + "0", submitted + "2" + v + "0",
          unobserved + "2" + v + "1", submitted + "3" + v + "0", interval + "4" + v + "0", submitted + "4" + v + "0"}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
        for (const Step& step : c.steps) {
            switch (step.call) {
            case 'S': PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(step.generation, kVram); break;
            case 'B': PerformanceProfiler::recordRuntimeGraphicsTaskStarted(step.generation, kVram); break;
            case 'C': PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(step.generation, kVram); break;
            case 'P': record->captureStartNs = PerformanceProfiler::nowNanoseconds(); break;
            case 'W': letTimePass(); break;
            }
        }
        const std::vector<Event> events = recorded(*record);
        EXPECT_EQ(lines(events), c.events);
        // A task's queue delay runs from its submission to its (last) start, its work from there to its
        // completion, whose instant carries the work's length.
        for (size_t i = 0; i < events.size(); i++) {
            const std::string name(RE64::eventName(events[i]));
            if (name == "FrameProduction.GraphicsTaskCompleted") {
                ASSERT_LT(i + 1, events.size());
                EXPECT_EQ(events[i].argument1, events[i + 1].durationNs);
            } else if (name == "FrameProduction.GraphicsActionQueueDelay") {
                const uint64_t delayEnd = events[i].timestampNs + events[i].durationNs;
                for (size_t j = i + 1; j < events.size(); j++) {
                    if (RE64::eventName(events[j]) == "FrameProduction.GraphicsTaskActionWork" &&
                        events[j].correlationId == events[i].correlationId) {
                        if (c.repeatedStart) {
                            EXPECT_GT(events[j].timestampNs, delayEnd) << "the work runs from the later start";
                        } else {
                            EXPECT_EQ(events[j].timestampNs, delayEnd);
                        }
                        break;
                    }
                }
            }
        }
    }
}

TEST_F(RuntimeRecords, ABusySlotReportsEachNotificationAsAnOverloadAndKeepsItsTask) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(5, kVram);
    RE64::GraphicsTaskSlot& slot = record->runtime.taskSlots[5];
    slot.busy = 1; // another notification of the same low byte is inside
    PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(261, kVram);
    PerformanceProfiler::recordRuntimeGraphicsTaskStarted(5, kVram);
    PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(5, kVram);
    EXPECT_EQ(slot.generation, 5u);
    EXPECT_EQ(slot.startedNs, 0u);
    slot.busy = 0;
    PerformanceProfiler::recordRuntimeGraphicsTaskStarted(5, kVram);
    const std::string overload = "Recorder.GraphicsTaskTrackingOverload ";
    EXPECT_EQ(lines(recorded(*record)),
              (Lines{"FrameProduction.GraphicsTaskSubmitted 5 77 0", overload + "261 77 0", overload + "5 77 1",
                     overload + "5 77 2", "FrameProduction.GraphicsActionQueueDelay 5 77 0"}));
}

TEST_F(RuntimeRecords, VITicksAreNumberedAndMeasuredFromTheSecondWithinTheCapture) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    for (int tick = 0; tick < 3; tick++) {
        PerformanceProfiler::recordRuntimeVI(0, 0, false);
    }
    record->capturing = false;
    PerformanceProfiler::recordRuntimeVI(0, 0, false); // not recorded, and no interval across it
    record->capturing = true;
    PerformanceProfiler::recordRuntimeVI(0, 0, false);
    letTimePass();
    const uint64_t captureStart = PerformanceProfiler::nowNanoseconds();
    record->captureStartNs = captureStart;
    PerformanceProfiler::recordRuntimeVI(0, 0, false); // the previous tick came before the capture
    // The missed deadline lies within the capture.
    while (PerformanceProfiler::nowNanoseconds() <= captureStart + 400) {
    }
    PerformanceProfiler::recordRuntimeVI(400, 9, true);
    const std::vector<Event> events = recorded(*record);
    const std::string vi = "FrameProduction.RuntimeVI ", interval = "FrameProduction.RuntimeVIInterval ";
    EXPECT_EQ(lines(events), (Lines{vi + "1 0 0", vi + "2 0 0", interval + "2 0 0", vi + "3 0 0", interval + "3 0 0",
                                    vi + "4 0 0", vi + "5 0 0", vi + "6 9 400", interval + "6 0 0",
                                    "FrameProduction.RuntimeVIWakeDeadlineMiss 6 9 0"}));
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[2].timestampNs + events[2].durationNs, events[4].timestampNs) << "each interval ends a tick";
    EXPECT_EQ(events[9].durationNs, 400u);
    EXPECT_EQ(events[9].timestampNs + 400, events[8].timestampNs + events[8].durationNs);
    EXPECT_EQ(record->metadata.at("runtime_vi_wake_lateness_measured"), "0") << "the first call's";
}

TEST_F(RuntimeRecords, HostActionsAreDurationsOfTheirLengthEndingNow) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(true, 100, 350, 11);
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(false, 100, 350, 12);
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(true, 1000, 1600, 13);
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 1000, 1600, 14);
    // Nothing to measure: no start, an empty or backwards action, longer than the run so far.
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 0, 1600, 15);
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 1600, 1600, 16);
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(false, 1600, 1000, 17);
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(false, 1, ~0ull, 18);
    const std::vector<Event> events = recorded(*record);
    EXPECT_EQ(lines(events), (Lines{"FrameProduction.ScreenUpdateActionQueueDelay 11 0 0",
                                    "FrameProduction.GraphicsTaskActionQueueDelay 12 0 0",
                                    "FrameProduction.ScreenUpdateActionWork 13 0 0",
                                    "FrameProduction.GraphicsTaskActionWork 14 0 0",
                                    "FrameProduction.GraphicsTaskCompleted 14 0 t"}));
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].durationNs, 250u);
    EXPECT_EQ(events[3].durationNs, 600u);
    EXPECT_EQ(events[4].argument1, 600u);
    EXPECT_EQ(events[4].category, uint8_t(RE64::PerformanceCategory::Frame));
    EXPECT_EQ(events[1].category, uint8_t(RE64::PerformanceCategory::Wait));
    EXPECT_EQ(events[3].category, uint8_t(RE64::PerformanceCategory::Cpu));
}

TEST_F(RuntimeRecords, GuestVIEventsOneToNineAreRecordedAndOthersIgnored) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    for (uint32_t kind = 0; kind <= 10; kind++) {
        RE64::ProfilerGuestVI::observe(static_cast<dazaredovir::diagnostic_vi::Event>(kind), 100 + kind, 0x80200000,
                                       3, 0x80300000 + kind);
    }
    const uint64_t queueAndThread = (uint64_t(0x80200000) << 32) | 3;
    Lines expected;
    for (const char* name : {"Generated", "Delivered", "Consumed", "DeliveryBlocked", "TrackingLost", "QueueReset",
                             "StateReset", "SlotChanged", "SlotReplaced"}) {
        const uint32_t kind = uint32_t(expected.size()) + 1;
        expected.push_back(std::string("GuestVI.") + name + " " + std::to_string(100 + kind) + " " +
                           std::to_string(queueAndThread) + " " + std::to_string(0x80300000 + kind));
    }
    EXPECT_EQ(lines(recorded(*record)), expected);
}

TEST_F(RuntimeRecords, EachFamilySetsItsMetadataOnceWhileTheActionsOwnTheCompletionLast) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    record->capturing = false; // set whether or not recording
    PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(1, kVram);
    PerformanceProfiler::recordRuntimeVI(0, 0, false);
    const std::map<std::string, std::string> first = {
        {"producer.graphics_tasks.supported", "1"},
        {"producer.graphics_tasks.enabled", "1"},
        {"graphics_task_completion_owner", "R64AdazizIvazavo send_dl callback completed; not GPU retirement"},
        {"producer.runtime_vi.supported", "1"},
        {"producer.runtime_vi.enabled", "1"},
        {"runtime_vi_owner", "R64AdazizIvazavo host timer callback; guest consumption unobserved"},
        {"runtime_vi_wake_lateness_measured", "0"}};
    for (const auto& [key, value] : first) {
        EXPECT_EQ(record->metadata.at(key), value) << key;
    }
    // Set once: a value changed since stays, whichever call of the family comes next.
    for (const auto& [key, value] : first) {
        PerformanceProfiler::setMetadata(key.c_str(), "changed");
    }
    PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(1, kVram);
    PerformanceProfiler::recordRuntimeGraphicsTaskStarted(1, kVram);
    PerformanceProfiler::recordRuntimeVI(5, 0, true);
    for (const auto& [key, value] : first) {
        EXPECT_EQ(record->metadata.at(key), "changed") << key;
    }
    PerformanceProfiler::recordRuntimeGraphicsActionDequeued(false, 1, 2, 0);
    EXPECT_FALSE(record->metadata.contains("runtime_action_alignment")) << "the dequeue sets none";
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 1, 2, 0);
    PerformanceProfiler::recordRuntimeGraphicsActionCompleted(false, 1, 2, 0);
    EXPECT_EQ(record->metadata.at("runtime_action_alignment"),
              "Native-clock duration ending at observer callback; not a calibrated native timestamp");
    EXPECT_EQ(record->metadata.at("graphics_task_completion_owner"),
              "Host send_dl action returned; not GPU completion or guest simulation correctness");
    EXPECT_EQ(record->metadata.at("producer.graphics_tasks.enabled"), "1");
    EXPECT_TRUE(recorded(*record).empty());
}

// The console OS layer calls the observer installed with its setCallback as a VI message is posted,
// written into a guest queue and received there.
TEST_F(RuntimeRecords, AGuestVIMessageIsGeneratedDeliveredAndConsumedUnderOneSequence) {
    Recording record(folder_, {{"RE64_PROFILE_MODE", "passive"}});
    constexpr uint32_t kQueue = 0x80200000, kRing = 0x80300000, kOut = 0x80400000;
    auto memory = std::make_unique<uint8_t[]>(0x800000);
    uint8_t* rdram = memory.get();
    // The test's thread plays the game-start thread: message calls deliver external messages but
    // never block.
    dazaredovir::set_main_thread();
    dazaredovir::diagnostic_vi::setCallback(RE64::ProfilerGuestVI::observe);
    osCreateMesgQueue(rdram, kQueue, kRing, 2);
    dazaredovir::enqueue_external_vi_message(kQueue, 5, false, false);
    dazaredovir::dequeue_external_messages(rdram);
    EXPECT_EQ(osRecvMesg(rdram, kQueue, kOut, dazaredovir::OS_MESG_NOBLOCK), 0);
    dazaredovir::diagnostic_vi::setCallback(nullptr);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(dazaredovir::guest_ptr(rdram, kOut)), 5u);

    const std::vector<Event> events = recorded(*record);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(RE64::eventName(events[0]), "GuestVI.Generated");
    EXPECT_EQ(RE64::eventName(events[1]), "GuestVI.Delivered");
    EXPECT_EQ(RE64::eventName(events[2]), "GuestVI.Consumed");
    EXPECT_NE(events[0].correlationId, 0u);
    for (const Event& event : events) {
        EXPECT_EQ(event.correlationId, events[0].correlationId);
        EXPECT_EQ(event.argument0 >> 32, kQueue);
    }
    EXPECT_EQ(events[1].argument1, kRing) << "the ring entry it was written to";
    EXPECT_EQ(events[2].argument1, kRing);
}

} // namespace runtime_records_test
