// The present composition on the recording driver: which image a present shows, its outputs and
// the frames they hand back to the render thread, pacing on a fake clock, failures of the swap
// chain, and the profiler events on the way.

#include "present_compose_support.hpp"
#include "re64/common/render_hooks.hpp"
#include "recorder_double.hpp"
#include "recording/recording_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace present_compose_recorded_test {

using present_compose_test::Composer;
using present_compose_test::InspectorDouble;
using re64_test::pictureVI;

uint32_t hookDraws = 0;
bool drawHook(rhi::RenderCommandList*, rhi::RenderFramebuffer*) {
    hookDraws++;
    return true;
}

// The profiler's lines that name `event`.
std::vector<std::string> linesNaming(const RecorderDouble& recorder, const std::string& event) {
    std::vector<std::string> found;
    for (const std::string& line : recorder.lines()) {
        if (line.find(" " + event + " ") != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

class PresentCompose : public testing::Test {
protected:
    void SetUp() override {
        RE64::PerformanceProfiler::installRecorder(&recorder);
        hookDraws = 0;
    }
    void TearDown() override {
        RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
        RE64::PerformanceProfiler::installRecorder(nullptr);
    }

    RecorderDouble recorder{1, true};
};

TEST_F(PresentCompose, ChoosesTheImageItShows) {
    enum class Shown { Nothing, Ram, A, B };
    struct Case {
        const char* name;
        bool visible;
        bool fromRAM;
        bool explicitMissing;
        RE64::PresentationMode mode;
        std::vector<uint32_t> colorImages;
        Shown shown;
        bool markedB;
        uint64_t interpolationDisabled;
    };
    const Case cases[] = {
        {"invisible VI", false, false, false, RE64::PresentationMode::SkipBuffering, {}, Shown::Nothing, false, 0},
        {"from RAM", true, true, false, RE64::PresentationMode::SkipBuffering, {Composer::AddressA}, Shown::Ram, false,
         0},
        {"explicit address finds nothing", true, false, true, RE64::PresentationMode::SkipBuffering,
         {Composer::AddressA}, Shown::A, false, 0},
        // B matches the history's VI and comes first in the walk.
        {"skip buffering through the history", true, false, false, RE64::PresentationMode::SkipBuffering,
         {Composer::AddressB, Composer::AddressA}, Shown::B, true, 0},
        {"console order shows the VI framebuffer", true, false, false, RE64::PresentationMode::Console,
         {Composer::AddressB, Composer::AddressA}, Shown::A, false, 0},
        // Not among the newest workload's images: no mark, one real output.
        {"unmarked framebuffer", true, false, false, RE64::PresentationMode::SkipBuffering, {}, Shown::A, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composer composer;
        RE64::SetRenderHooks(nullptr, &drawHook, nullptr, nullptr);
        hookDraws = 0;
        auto inspector = std::make_unique<InspectorDouble>();
        InspectorDouble* inspectorSeen = inspector.get();
        composer.queue.inspector = std::move(inspector);
        composer.shared.enhancementConfig.presentationMode = c.mode;
        RE64::RenderTarget* targetA = composer.addFramebuffer(Composer::AddressA);
        RE64::RenderTarget* targetB = composer.addFramebuffer(Composer::AddressB);
        composer.framebuffer(Composer::AddressB).displayed = false;
        composer.setColorImages(c.colorImages);
        composer.queue.viHistory.pushVI(pictureVI(Composer::AddressB), 320);
        composer.queue.presentFromRAM = c.fromRAM;
        // Three real frames announced for the present: only a marked framebuffer shows them all.
        composer.produce(0, 1, 3, 3, true, false);

        RE64::VI vi = pictureVI(Composer::AddressA);
        if (!c.visible) {
            vi.h_start = 0;
        }
        RE64::Present& present = composer.present(1, vi);
        present.ramFramebufferBytes.assign(320 * 240 * 2, 0x5A);
        present.hasPresentFramebufferAddress = c.explicitMissing;
        present.presentFramebufferAddress = 0x300000;
        composer.compose(present);

        const std::vector<const rhi::RenderTexture*> shown = composer.shownTextures();
        const rhi::RenderTexture* expected = nullptr;
        switch (c.shown) {
        case Shown::Nothing: break;
        case Shown::Ram: expected = composer.queue.ramTarget->getResolvedTexture(); break;
        case Shown::A: expected = targetA->getResolvedTexture(); break;
        case Shown::B: expected = targetB->getResolvedTexture(); break;
        }
        if (expected == nullptr) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_FALSE(shown.empty());
            EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [&](auto* t) { return t == expected; }));
        }
        const bool marked = c.shown == Shown::B || (c.shown == Shown::A && c.interpolationDisabled == 0);
        const size_t outputs = marked ? 3 : 1;
        EXPECT_EQ(composer.chain().presents.size(), outputs);
        EXPECT_EQ(composer.compositor.sums.interpolationDisabled, c.interpolationDisabled);
        EXPECT_EQ(composer.framebuffer(Composer::AddressB).displayed, c.markedB);
        EXPECT_EQ(composer.queue.presentedId, 1u);
        // Every output is cleared to opaque black and drawn over by the hook and the inspector.
        EXPECT_EQ(hookDraws, outputs);
        EXPECT_EQ(inspectorSeen->draws, outputs);
        uint32_t blackClears = 0;
        for (const auto& submission : composer.presentSubmissions()) {
            for (const auto& list : submission.commandLists) {
                for (const auto& clear : rhi::recordedOfType<rhi::RecordedClearColor>(list)) {
                    blackClears += clear.color.r == 0 && clear.color.g == 0 && clear.color.b == 0 && clear.color.a == 1;
                }
            }
        }
        EXPECT_GE(blackClears, outputs);
        // A single output hands the whole slot back; several real outputs release nothing. Either
        // way the slot is retired.
        EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, outputs == 1 ? 3u : 0u);
        EXPECT_FALSE(composer.shared.outputSlots[0].active);
    }
}

TEST_F(PresentCompose, ARamPictureWithoutAreaReleasesItsSlotAndShowsNothing) {
    Composer composer;
    composer.queue.presentFromRAM = true;
    composer.produce(1, 7, 2, 0, false);
    RE64::VI vi = pictureVI(Composer::AddressA);
    vi.y_scale = 0; // no lines: a picture of zero height
    ASSERT_EQ(vi.fbSize().height, 0u);
    RE64::Present& present = composer.present(7, vi);
    composer.compose(present);
    EXPECT_TRUE(composer.chain().acquires.empty());
    EXPECT_EQ(composer.queue.presentedId, 7u);
    EXPECT_FALSE(composer.shared.outputSlots[1].active);
    EXPECT_EQ(composer.shared.outputSlots[1].consumedCount, 2u);
}

// Each generated frame goes out waiting on its ready semaphore. Only on independent queues does the
// render thread's next frame wait on the frame's successor semaphore, so only there does the present
// side wait for that frame and signal the successor; on one shared queue the render thread renders
// the next frame only once this one is taken, and waiting for it would stall both.
TEST_F(PresentCompose, GeneratedFramesShowInOrderOnTheirSemaphores) {
    for (const auto order : {RE64::SharedQueueResources::SharedNativeCpuSubmissionOrder,
                             RE64::SharedQueueResources::IndependentNativeGpuSemaphore}) {
        SCOPED_TRACE(order);
        const bool independent = order == RE64::SharedQueueResources::IndependentNativeGpuSemaphore;
        RecorderDouble local{1, true};
        RE64::PerformanceProfiler::installRecorder(&local);
        Composer composer;
        composer.shared.submissionOrder = order;
        composer.addShownFramebuffer(Composer::AddressA);
        auto& producer = composer.produce(1, 4, 3, 3, true);
        composer.compose(composer.present(4, pictureVI(Composer::AddressA)));
        RE64::PerformanceProfiler::installRecorder(&recorder);

        std::vector<const rhi::RenderTexture*> expected;
        for (auto& target : producer.targets) {
            expected.push_back(target->getResolvedTexture());
        }
        EXPECT_EQ(composer.shownTextures(), expected);
        std::vector<rhi::RecordedSubmission> presenting;
        for (auto& submission : composer.presentSubmissions()) {
            if (!submission.signalSemaphores.empty()) {
                presenting.push_back(submission);
            }
        }
        ASSERT_EQ(presenting.size(), 3u);
        for (uint32_t i = 0; i < 3; i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(presenting[i].waitSemaphores.size(), 2u);
            EXPECT_EQ(presenting[i].waitSemaphores[1], producer.ready[i].get());
            EXPECT_EQ(presenting[i].waitStages[1], rhi::RenderBarrierStages(7));
            const bool successor = independent && i < 2;
            ASSERT_EQ(presenting[i].signalSemaphores.size(), successor ? 2u : 1u);
            if (successor) {
                EXPECT_EQ(presenting[i].signalSemaphores[1], producer.successors[i].get());
            }
        }
        EXPECT_EQ(composer.shared.outputSlots[1].consumedCount, 3u);
        EXPECT_FALSE(composer.shared.outputSlots[1].active);
        EXPECT_EQ(composer.compositor.sums.framesRequested, 3u);
        EXPECT_EQ(composer.compositor.sums.framesSubmitted, 3u);
        EXPECT_EQ(linesNaming(local, "Present.OutputSelected").size(), 3u);
        EXPECT_EQ(linesNaming(local, "Present.OutputCompleted").size(), 3u);
        EXPECT_EQ(linesNaming(local, "Present.InterpolationTargetWait").size(), 3u);
        EXPECT_EQ(linesNaming(local, "Present.InterpolationSuccessorWait").size(), independent ? 2u : 0u);
        EXPECT_EQ(linesNaming(local, "Present.RecordingOrderWait").size(), 3u);
    }
}

TEST_F(PresentCompose, ABatchThatEndsEarlyShowsWhatWasProduced) {
    struct Case {
        uint32_t available;
    };
    for (const Case c : {Case{2}, Case{0}}) {
        SCOPED_TRACE(c.available);
        RecorderDouble local{1, true};
        RE64::PerformanceProfiler::installRecorder(&local);
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 5, 4, c.available, true);
        composer.compose(composer.present(5, pictureVI(Composer::AddressA)));
        EXPECT_EQ(composer.chain().presents.size(), c.available);
        EXPECT_EQ(composer.compositor.sums.interpolationShortfall, 4u - c.available);
        EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, 4u);
        // Even a batch that produced nothing counts as presented, so nobody waits for it.
        EXPECT_EQ(composer.queue.presentedId, 5u);
        const auto exhausted = linesNaming(local, "Present.InterpolationBatchExhausted");
        RE64::PerformanceProfiler::installRecorder(&recorder);
        ASSERT_EQ(exhausted.size(), 1u);
        EXPECT_NE(exhausted[0].find(" " + std::to_string(4 - c.available) + " "), std::string::npos) << exhausted[0];
    }
}

TEST_F(PresentCompose, IndependentQueuesAlternateSlotsWithTwoOutputsInFlight) {
    Composer composer;
    composer.shared.submissionOrder = RE64::SharedQueueResources::IndependentNativeGpuSemaphore;
    composer.addShownFramebuffer(Composer::AddressA);
    composer.produce(0, 6, 4, 4, true);
    composer.compose(composer.present(6, pictureVI(Composer::AddressA)));

    ASSERT_EQ(composer.chain().acquires.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(composer.chain().acquires[i].signalSemaphore,
                  composer.queue.transactionSlots[i & 1].acquireSemaphore.get());
    }
    EXPECT_EQ(composer.shared.outputSlots[0].queuedCount, 4u);
    EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, 4u);
    // Submitted outputs not completed yet, read from the profiler's order of events.
    int outstanding = 0;
    int most = 0;
    for (const std::string& line : recorder.lines()) {
        if (line.find(" Present.Submitted ") != std::string::npos) {
            most = std::max(most, ++outstanding);
        } else if (line.find(" Present.GPUCompletionWait ") != std::string::npos) {
            outstanding--;
        }
    }
    EXPECT_EQ(most, 2);
    EXPECT_EQ(outstanding, 0);
    EXPECT_EQ(linesNaming(recorder, "Present.OutputQueued").size(), 4u);
    // Each frame but the last waits for its successor, whose render waits on the semaphore it signals.
    EXPECT_EQ(linesNaming(recorder, "Present.InterpolationSuccessorWait").size(), 3u);
}

// A host redraw never looks a slot up: it shows the last picture again. It does retire the slot
// whose frames were made for its own id (a game frame handed over since the last present), as
// nobody else will ever show them; left active, the render thread would wait for that slot for
// good two frames on, while this thread waits for the render thread's workload.
TEST_F(PresentCompose, AHostRedrawRetiresOnlyTheSlotMadeForItsId) {
    struct Case {
        const char* name;
        bool hostRedraw;
        uint64_t presentId;
        bool slotStaysActive;
        size_t missingSlotInstants;
    };
    const Case cases[] = {
        {"a redraw under the slot's id", true, 9, false, 0},
        {"a redraw under another id", true, 10, true, 0},
        {"a game present under another id", false, 10, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderDouble local{1, true};
        RE64::PerformanceProfiler::installRecorder(&local);
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 9, 2, 2, true);
        RE64::Present& present = composer.present(c.presentId, pictureVI(Composer::AddressA));
        present.hostRedraw = c.hostRedraw;
        composer.compose(present);
        EXPECT_EQ(composer.shared.outputSlots[0].active, c.slotStaysActive);
        EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, c.slotStaysActive ? 0u : 2u)
            << "a retired slot's frames all count as taken";
        EXPECT_EQ(composer.chain().presents.size(), 1u) << "one picture, never the slot's frames";
        EXPECT_EQ(linesNaming(local, "Present.InterpolationSlotMissing").size(), c.missingSlotInstants);
        EXPECT_EQ(linesNaming(local, "Present.HostRedraw").size(), c.hostRedraw ? 1u : 0u);
        RE64::PerformanceProfiler::installRecorder(&recorder);
    }
}

TEST_F(PresentCompose, OutputsWithoutATextureStillBalanceTheRenderThreadsSemaphores) {
    Composer composer;
    // Independent queues: the render thread's second frame waits on the first one's successor.
    composer.shared.submissionOrder = RE64::SharedQueueResources::IndependentNativeGpuSemaphore;
    composer.swapChainValid = false;
    composer.addShownFramebuffer(Composer::AddressA);
    auto& producer = composer.produce(0, 3, 2, 2, true);
    composer.compose(composer.present(3, pictureVI(Composer::AddressA)));
    EXPECT_TRUE(composer.chain().acquires.empty());
    EXPECT_TRUE(composer.chain().presents.empty());
    const auto submissions = composer.presentSubmissions();
    ASSERT_EQ(submissions.size(), 2u);
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(submissions[i].waitSemaphores,
                  std::vector<const rhi::RenderCommandSemaphore*>{producer.ready[i].get()});
        const auto expectedSignals = i == 0
                                         ? std::vector<const rhi::RenderCommandSemaphore*>{producer.successors[0].get()}
                                         : std::vector<const rhi::RenderCommandSemaphore*>{};
        EXPECT_EQ(submissions[i].signalSemaphores, expectedSignals);
    }
    EXPECT_EQ(composer.queue.presentedId, 3u);
    EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, 2u);
}

TEST_F(PresentCompose, AFailedAcquireOrPresentStillReleasesTheFrames) {
    for (bool acquire : {true, false}) {
        SCOPED_TRACE(acquire ? "acquire" : "present");
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 2, 3, 3, true);
        if (acquire) {
            composer.recording().acquireOutOfDate(1);
        } else {
            composer.recording().presentOutOfDate(1);
        }
        composer.compose(composer.present(2, pictureVI(Composer::AddressA)));
        EXPECT_FALSE(composer.swapChainValid);
        EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, 3u);
        EXPECT_EQ(composer.queue.presentedId, 2u);
        EXPECT_EQ(linesNaming(recorder, "Present.SubmissionFailed").size(), acquire ? 0u : 1u);
    }
}

TEST_F(PresentCompose, LostCpuFramebufferChangesEndThePresent) {
    for (bool zeroSize : {false, true}) {
        SCOPED_TRACE(zeroSize ? "zero CPU framebuffer size" : "missing change");
        Composer composer;
        composer.addShownFramebuffer(Composer::AddressA);
        composer.produce(0, 8, 1, 1, true);
        RE64::Present& present = composer.present(8, pictureVI(Composer::AddressA));
        RE64::FramebufferChange* change = composer.queue.presentChangePool.use(
            composer.presentWorker.get(), RE64::FramebufferChange::Color, 320, 240, false);
        RE64::FramebufferOperation operation;
        operation.type = RE64::FramebufferOperation::Type::WriteChanges;
        operation.writeChanges.address = present.vi.fbAddress();
        operation.writeChanges.id = zeroSize ? change->id : change->id + 100;
        present.framebufferOperations = {operation};
        present.cpuFramebufferWidth = zeroSize ? 0 : 320;
        present.cpuFramebufferHeight = 240;
        try {
            composer.compose(present);
            ADD_FAILURE() << "the present went on";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Present lost its native CPU framebuffer changes");
        }
        composer.presentWorker->commandList->end();
    }
}

// A clock that moves 1 ms per reading and jumps to every deadline it sleeps to.
struct FakeClock {
    RE64::Timer::TimePoint time{std::chrono::seconds(100)};
    std::vector<RE64::Timer::TimePoint> sleeps;
    std::vector<RE64::Timer::TimePoint> readings;

    RE64::PresentCompositor::Clock clock() {
        RE64::PresentCompositor::Clock c;
        c.now = [this] {
            time += std::chrono::milliseconds(1);
            readings.push_back(time);
            return time;
        };
        c.sleepUntil = [this](RE64::Timer::TimePoint deadline) {
            sleeps.push_back(deadline);
            time = std::max(time, deadline);
        };
        return c;
    }
};

TEST_F(PresentCompose, ManualPacingSpacesPresentCallsAtTheTargetRate) {
    struct Case {
        const char* name;
        uint32_t displayRate;
        bool rateLimited;
        uint32_t viRate;
        uint32_t targetRate;
        bool paced;
    };
    const Case cases[] = {
        {"unknown display rate", 0, true, 30, 60, true},
        {"target below the display", 144, true, 30, 120, true},
        {"target at the display rate", 60, true, 30, 60, false},
        {"not rate limited", 60, false, 30, 60, true},
        {"VI not below the target", 0, true, 60, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderDouble local{1, true};
        RE64::PerformanceProfiler::installRecorder(&local);
        Composer composer;
        if (!c.rateLimited) {
            composer.swapChain->setVsyncEnabled(false);
            ASSERT_TRUE(composer.swapChain->resize());
        }
        ASSERT_EQ(composer.swapChain->isPresentationRateLimited(), c.rateLimited);
        FakeClock fake;
        composer.compositor.clock = fake.clock();
        composer.shared.displayRate = c.displayRate;
        composer.shared.viNominalRate = c.viRate;
        composer.shared.targetRate = c.targetRate;
        composer.addShownFramebuffer(Composer::AddressA);
        std::vector<RE64::Timer::TimePoint> presentTimes;
        for (uint64_t id = 1; id <= 3; id++) {
            composer.compose(composer.present(id, pictureVI(Composer::AddressA)));
            presentTimes.push_back(composer.queue.lastPresentTime);
        }
        const auto period = std::chrono::nanoseconds(1'000'000'000ull / c.targetRate);
        if (c.paced) {
            // The first call after start is not paced; each later one waits for its deadline.
            ASSERT_EQ(fake.sleeps.size(), 2u);
            EXPECT_EQ(fake.sleeps[0], presentTimes[0] + period);
            EXPECT_EQ(fake.sleeps[1], presentTimes[1] + period);
            EXPECT_GE(presentTimes[2] - presentTimes[1], period);
        } else {
            EXPECT_TRUE(fake.sleeps.empty());
        }
        EXPECT_EQ(linesNaming(local, "Present.ManualPacing").size(), c.paced ? 2u : 0u);
        RE64::PerformanceProfiler::installRecorder(&recorder);
    }
}

TEST_F(PresentCompose, AGeneratedFrameTakesTheShownImagesCpuChanges) {
    Composer composer;
    composer.addShownFramebuffer(Composer::AddressA);
    auto& producer = composer.produce(0, 2, 1, 1, true);
    RE64::Present& present = composer.present(2, pictureVI(Composer::AddressA));
    RE64::FramebufferChange* change = composer.queue.presentChangePool.use(
        composer.presentWorker.get(), RE64::FramebufferChange::Color, 320, 240, false);
    RE64::FramebufferOperation shownImage;
    shownImage.type = RE64::FramebufferOperation::Type::WriteChanges;
    shownImage.writeChanges.address = present.vi.fbAddress();
    shownImage.writeChanges.id = change->id;
    // Another image's changes are not the generated frame's business, even with no such change.
    RE64::FramebufferOperation otherImage = shownImage;
    otherImage.writeChanges.address = Composer::AddressB;
    otherImage.writeChanges.id = change->id + 100;
    present.framebufferOperations = {shownImage, otherImage};
    present.cpuFramebufferWidth = 320;
    present.cpuFramebufferHeight = 240;
    composer.compose(present);

    uint32_t drawsIntoFrame = 0;
    for (const auto& submission : composer.presentSubmissions()) {
        if (!composer.signalsPresent(submission)) {
            continue;
        }
        for (const auto& list : submission.commandLists) {
            for (const auto& set : rhi::recordedOfType<rhi::RecordedSetFramebuffer>(list)) {
                drawsIntoFrame += set.framebuffer != nullptr &&
                                  set.framebuffer == producer.targets[0]->textureFramebuffer.get();
            }
        }
    }
    EXPECT_EQ(drawsIntoFrame, 1u);
    EXPECT_EQ(linesNaming(recorder, "Present.CpuChanges.ReplayAndLock").size(), 1u);
    EXPECT_TRUE(linesNaming(recorder, "Present.CpuEffects.Draw").empty());
    EXPECT_EQ(composer.queue.presentedId, 2u);
    composer.queue.presentChangePool.release(change->id);
}

TEST_F(PresentCompose, RecordsTheEventsOfARealOutput) {
    Composer composer;
    composer.addShownFramebuffer(Composer::AddressA);
    composer.produce(0, 1, 1, 1, true, false);
    composer.queue.inspector = std::make_unique<InspectorDouble>();
    composer.compose(composer.present(1, pictureVI(Composer::AddressA)));
    struct Event {
        const char* kind;
        int category;
        const char* name;
    };
    const Event events[] = {
        {"duration", 0, "Present.Batch"},
        {"duration", 1, "Present.TargetResolve"},
        {"duration", 3, "Present.WorkloadManagerMutexWait"},
        {"duration", 0, "Present.OutputFrame"},
        {"duration", 4, "Present.SwapChainAcquire"},
        {"duration", 1, "Present.CommandBuildAndSubmit"},
        {"duration", 1, "Present.VI.Record"},
        {"duration", 3, "Present.Inspector.Lock"},
        {"duration", 1, "Present.Inspector.Record"},
        {"instant", 0, "Present.Submitted"},
        {"duration", 3, "Present.DriverPresentCall"},
        {"duration", 3, "Present.GPUCompletionWait"},
    };
    for (const Event& e : events) {
        SCOPED_TRACE(e.name);
        const auto lines = linesNaming(recorder, e.name);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind(std::string(e.kind) + " " + std::to_string(e.category) + " ", 0), 0u) << lines[0];
    }
    // A real output neither waits for generated frames nor takes the recording order again.
    EXPECT_TRUE(linesNaming(recorder, "Present.RecordingOrderWait").empty());
    EXPECT_TRUE(linesNaming(recorder, "Present.InterpolationTargetWait").empty());
    EXPECT_EQ(composer.shared.outputSlots[0].consumedCount, 1u);
}

} // namespace present_compose_recorded_test

namespace present_compose_recorded_test {

TEST_F(PresentCompose, ARamCopyShorterThanThePictureIsNotRead) {
    for (size_t bytes : {size_t(320 * 240 * 2), size_t(320 * 2)}) {
        SCOPED_TRACE(bytes);
        Composer composer;
        composer.queue.presentFromRAM = true;
        RE64::Present& present = composer.present(1, pictureVI(Composer::AddressA));
        present.ramFramebufferBytes.assign(bytes, 0x5A);
        composer.compose(present);
        ASSERT_NE(composer.queue.ramTarget, nullptr);
        EXPECT_EQ(composer.shownTextures(),
                  std::vector<const rhi::RenderTexture*>{composer.queue.ramTarget->getResolvedTexture()});
        // A whole copy becomes a change drawn into the target; a short one leaves it cleared.
        EXPECT_EQ(composer.queue.ramChangePool.changes.size(), bytes == 320 * 240 * 2 ? 1u : 0u);
        EXPECT_EQ(composer.queue.presentedId, 1u);
    }
}

} // namespace present_compose_recorded_test
