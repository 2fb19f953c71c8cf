// The frame state: construction and set-up over recording GPU objects, the workload bracket, the
// RDRAM check, the extended command set's nesting, interrupts, presents and redraws, multisampling,
// the bounded call stack and the RDRAM dump.

#include "state_doubles.hpp"

#include "guest_image.hpp"
#include "recorder_double.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/host/task_metadata.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/state/workload_queue.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace RE64;
using re64_test::RecordingGPUMaker;
using re64_test::ScriptedWorkloadQueue;
using re64_test::StateLog;
using Events = std::vector<std::string>;

re64_test::GuestImage& image() {
    static re64_test::GuestImage shared;
    return shared;
}

int interruptChecks = 0;
void countInterruptCheck() { ++interruptChecks; }

template <typename Call>
void expectRuntimeError(Call call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected \"" << message << "\"";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

// A recording interface whose device has programmable sample positions, and that device, made once.
rhi::RecordingInterface& recordingInterface() {
    static rhi::RecordingInterface interface([] {
        rhi::RecordingInterfaceReport report;
        report.devices[0].capabilities.sampleLocations = true;
        return report;
    }());
    return interface;
}

rhi::RenderDevice& device() {
    static std::unique_ptr<rhi::RenderDevice> made = recordingInterface().createDevice("");
    return *made;
}

class StateTest : public ::testing::Test {
protected:
    StateTest() {
        interruptChecks = 0;
        interpreter.setup(&state);
        state.external.interpreter = &interpreter;
        state.external.workloadQueue = &queue;
        state.external.presentQueue = &presents;
        log.events.clear();
    }

    // The External block a set-up gets: the test's own services and the recording device.
    State::External wiring() {
        State::External ext = state.external;
        ext.device = &device();
        ext.userConfig = &userConfig;
        ext.framebufferGraphicsWorker = reinterpret_cast<RenderWorker*>(&workerStandIn);
        ext.shaderLibrary = &shaderLibrary;
        ext.graphicsAPI = 1;
        return ext;
    }

    void setUp(UserConfiguration::Antialiasing antialiasing) {
        userConfig.antialiasing = antialiasing;
        state.setup(wiring());
        log.events.clear();
    }

    StateLog log;
    RecordingGPUMaker maker{log};
    ScriptedWorkloadQueue queue{log};
    PresentQueue presents;
    Interpreter interpreter;
    UserConfiguration userConfig;
    int workerStandIn = 0;
    ShaderLibrary shaderLibrary{false, false};
    uint32_t miRegister = 0;
    State state{image().data(), &miRegister, &countInterruptCheck, &maker};
};

// --- construction, reset and set-up ---------------------------------------------------------------

TEST_F(StateTest, ConstructionLeavesEveryDefault) {
    EXPECT_EQ(state.rdram, image().data());
    EXPECT_EQ(state.miInterruptRegister, &miRegister);
    ASSERT_NE(state.rsp, nullptr);
    ASSERT_NE(state.rdp, nullptr);
    EXPECT_EQ(state.rsp->state, &state);
    EXPECT_EQ(state.rdp->state, &state);
    EXPECT_NE(state.renderTargetManager, nullptr);
    EXPECT_EQ(state.renderTargetManager->multisampling.sampleCount, 1u);
    EXPECT_EQ(state.framebufferRenderer, nullptr) << "made by setup";
    EXPECT_EQ(state.renderFramebufferManager, nullptr);
    EXPECT_EQ(state.rspProcessor, nullptr);
    EXPECT_EQ(state.drawStatus.changed, 0x0FFFFFFFu) << "every attribute changed";
    EXPECT_TRUE(state.rdramCheckRequested);
    EXPECT_FALSE(state.nextWorkloadNeeded);
    EXPECT_FALSE(state.cpuFramebufferPending);
    EXPECT_EQ(state.workloadCounter, 0u);
    EXPECT_EQ(state.texcoordWrapPoint[0], 8092.0f);
    EXPECT_EQ(state.texcoordWrapPoint[1], 8092.0f);
    EXPECT_EQ(state.extendedRefreshRate, 0xFFFF);
    EXPECT_EQ(state.refreshRate, 0xFFFF);
    EXPECT_EQ(state.renderToRAM, 255);
    EXPECT_EQ(state.ditherNoiseStrength, 1.0f);
    EXPECT_FALSE(state.extendedRDRAM);
    EXPECT_TRUE(state.taskIsFrame);
    EXPECT_EQ(state.taskFramebufferAddress, 0xFFFFFFFFu);
    EXPECT_EQ(state.sunLightEstimate.first, 1.5f);
    EXPECT_EQ(state.sunLightEstimate.second, 25000.0f);
    EXPECT_FALSE(state.sunLightEstimate.enabled);
    EXPECT_FALSE(state.extraParamsOverride.enabled);
    EXPECT_EQ(state.extraParamsOverride.value, 1.0f);
    EXPECT_EQ(state.displayListTimer.size(), 120u);
    EXPECT_EQ(state.updateScreenTimer.size(), 120u);
    EXPECT_EQ(state.viChangedTimer.size(), 120u);
    EXPECT_EQ(state.lastWorkloadId, 0u);
    EXPECT_EQ(state.lastPresentId, 0u);
    EXPECT_EQ(state.returnAddressStack.depth(), 0u);
}

TEST_F(StateTest, ResetRestoresTheFlagsCountersAndDrawCall) {
    state.cpuFramebufferPending = true;
    state.nextWorkloadNeeded = true;
    state.displayListAddress = 0x1234;
    state.displayListCounter = 7;
    state.rdramCheckRequested = false;
    state.workloadCounter = 9;
    state.viCountSinceFactor = 3;
    state.lastScreenHash = 5;
    state.lastWorkloadSlot = 2;
    state.drawCallLights = true;
    state.spriteCommand.address = 0x40;
    state.drawStatus.clearChanges();
    state.rdp->rectAspect = 3;

    state.reset();
    EXPECT_FALSE(state.cpuFramebufferPending);
    EXPECT_FALSE(state.nextWorkloadNeeded);
    EXPECT_EQ(state.displayListAddress, 0u);
    EXPECT_EQ(state.displayListCounter, 0u);
    EXPECT_TRUE(state.rdramCheckRequested);
    EXPECT_EQ(state.workloadCounter, 0u);
    EXPECT_EQ(state.viCountSinceFactor, 0u);
    EXPECT_EQ(state.lastScreenHash, 0u);
    EXPECT_EQ(state.lastWorkloadSlot, 0u);
    EXPECT_FALSE(state.drawCallLights);
    EXPECT_EQ(state.spriteCommand, SpriteCommand{});
    EXPECT_EQ(state.drawStatus.changed, 0x0FFFFFFFu);
    EXPECT_EQ(state.rdp->rectAspect, 0) << "the RDP was reset";
}

TEST_F(StateTest, SetupCopiesTheServicesAndMakesItsGPUObjects) {
    shaderLibrary.usesHDR = true;
    userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA4X;
    const State::External ext = wiring();
    state.setup(ext);
    EXPECT_EQ(log.events, (Events{"make renderer worker=set flag=0 api=1 library=set", "make framebuffers device=set",
                                  "pattern 4 programmable"}));
    EXPECT_NE(state.rspProcessor, nullptr);
    EXPECT_EQ(std::memcmp(&state.external, &ext, sizeof(ext)), 0);
    EXPECT_EQ(state.renderTargetManager->multisampling.sampleCount, 4u);
    EXPECT_TRUE(state.renderTargetManager->multisampling.sampleLocationsEnabled);
    EXPECT_TRUE(state.renderTargetManager->usesHDR);
    EXPECT_EQ(state.renderFlagSampleCount, 2);
    EXPECT_EQ(log.liveObjects, 3);
}

TEST_F(StateTest, SetupRunsAgainReplacingItsObjects) {
    setUp(UserConfiguration::Antialiasing::MSAA2X);
    EXPECT_EQ(state.renderFlagSampleCount, 1);
    userConfig.antialiasing = UserConfiguration::Antialiasing::None;
    state.setup(wiring());
    EXPECT_EQ(log.events, (Events{"make renderer worker=set flag=0 api=1 library=set", "make framebuffers device=set",
                                  "pattern 1 programmable", "renderer destroyed", "framebuffers destroyed"}));
    EXPECT_NE(state.rspProcessor, nullptr);
    EXPECT_EQ(log.liveObjects, 3) << "the earlier objects are gone";
    EXPECT_EQ(state.renderFlagSampleCount, 0);
}

TEST_F(StateTest, AFailedSetupKeepsTheEarlierObjectsAndServices) {
    setUp(UserConfiguration::Antialiasing::MSAA2X);
    const State::External before = state.external;
    State::External other = wiring();
    other.graphicsAPI = 0;
    other.swapChain = reinterpret_cast<rhi::RenderSwapChain*>(&workerStandIn);
    maker.failure = RecordingGPUMaker::Failure::RenderFramebufferManager;
    expectRuntimeError([&] { state.setup(other); }, "injected failure");
    EXPECT_EQ(std::memcmp(&state.external, &before, sizeof(before)), 0);
    EXPECT_EQ(log.liveObjects, 3);
    EXPECT_EQ(state.renderFlagSampleCount, 1);
}

TEST_F(StateTest, SetupWithoutItsServicesMakesNothing) {
    const std::pair<const char*, State::External> cases[] = {
        {"device", [&] { State::External ext = wiring(); ext.device = nullptr; return ext; }()},
        {"shader library", [&] { State::External ext = wiring(); ext.shaderLibrary = nullptr; return ext; }()},
        {"user configuration", [&] { State::External ext = wiring(); ext.userConfig = nullptr; return ext; }()},
    };
    for (const auto& [missing, ext] : cases) {
        SCOPED_TRACE(missing);
        EXPECT_THROW(state.setup(ext), std::invalid_argument);
        EXPECT_TRUE(log.events.empty());
        EXPECT_EQ(state.framebufferRenderer, nullptr);
        EXPECT_EQ(state.external.device, nullptr);
    }
}

TEST_F(StateTest, SetupAndMultisamplingNeedTheGPUPasses) {
    State bare(image().data(), &miRegister, nullptr);
    EXPECT_EQ(bare.renderTargetManager, nullptr);
    expectRuntimeError([&] { bare.setup(wiring()); }, "The renderer's GPU passes are not part of this build yet");
    expectRuntimeError([&] { bare.updateMultisampling(); },
                       "The renderer's GPU passes are not part of this build yet");
}

TEST(StateConstruction, AFailureReleasesWhatWasBuilt) {
    StateLog log;
    {
        RecordingGPUMaker maker(log);
        maker.failure = RecordingGPUMaker::Failure::RenderTargetManager;
        expectRuntimeError([&] { State state(image().data(), nullptr, nullptr, &maker); }, "injected failure");
        EXPECT_EQ(log.liveObjects, 0);
    }
    // The objects of a finished state go with it, the External ones stay untouched.
    {
        RecordingGPUMaker maker(log);
        ScriptedWorkloadQueue queue(log);
        {
            State state(image().data(), nullptr, nullptr, &maker);
            state.external.workloadQueue = &queue;
            EXPECT_EQ(log.liveObjects, 1);
        }
        EXPECT_EQ(log.liveObjects, 0);
        EXPECT_EQ(log.events.back(), "targets destroyed");
        EXPECT_TRUE(queue.slotAvailable);
    }
}

// --- multisampling ---------------------------------------------------------------------------------

TEST_F(StateTest, MultisamplingEmptiesBothManagersInstallsThePatternAndDropsTheDepthTarget) {
    setUp(UserConfiguration::Antialiasing::MSAA4X);
    state.sharedDepthTarget =
        std::make_unique<RenderTarget>(0, Framebuffer::Type::Depth, state.renderTargetManager->multisampling, false);
    userConfig.antialiasing = UserConfiguration::Antialiasing::MSAA8X;
    state.updateMultisampling();
    EXPECT_EQ(log.events, (Events{"pattern 8 programmable", "framebuffers destroyAll", "targets destroyAll",
                                  "renderer updateMultisampling"}));
    EXPECT_EQ(state.renderTargetManager->multisampling.sampleCount, 8u);
    EXPECT_EQ(state.sharedDepthTarget, nullptr);
    EXPECT_EQ(state.renderFlagSampleCount, 3);
}

TEST_F(StateTest, SampleCountCodes) {
    struct Case {
        uint32_t samples;
        int32_t code;
    };
    const Case cases[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 2}, {0, 2}, {3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        state.renderFlagSampleCount = 2;
        state.renderTargetManager->multisampling.sampleCount = c.samples;
        state.updateRenderFlagSampleCount();
        EXPECT_EQ(state.renderFlagSampleCount, c.code);
    }
}

// --- the extended command set -----------------------------------------------------------------------

TEST_F(StateTest, ExtendedSetNestingRules) {
    enum Op { Enable, Disable, Push, Pop };
    struct Step {
        Op op;
        uint8_t opcode;
        bool result;
        uint8_t prefix;
        uint32_t depth;
        bool enabled;
    };
    const Step steps[] = {
        {Push, 0xE4, true, 0xE4, 1, false},
        {Enable, 0xE5, false, 0xE4, 1, false}, // another prefix while 0xE4 is pushed
        {Enable, 0xE4, true, 0xE4, 1, true},
        {Disable, 0, true, 0xE4, 1, false}, // a push is still active: the prefix stays
        {Disable, 0, false, 0xE4, 1, false}, // a second disable
        {Push, 0xE5, false, 0xE4, 1, false},
        {Push, 0xE4, true, 0xE4, 2, false},
        {Pop, 0, true, 0xE4, 1, false},
        {Pop, 0, true, 0x00, 0, false}, // the last pop clears the prefix
        {Pop, 0, false, 0x00, 0, false}, // at depth 0
        {Enable, 0x00, false, 0x00, 0, false},
        {Push, 0x00, false, 0x00, 0, false},
        {Enable, 0xE6, true, 0xE6, 0, true},
        {Pop, 0, false, 0xE6, 0, true},
        {Push, 0xE6, true, 0xE6, 1, true},
        {Pop, 0, true, 0xE6, 0, true}, // still enabled: the prefix stays
        {Disable, 0, true, 0x00, 0, false},
    };
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        bool result = false;
        switch (step.op) {
        case Enable:
            result = state.enableExtendedGBI(step.opcode);
            break;
        case Disable:
            result = state.disableExtendedGBI();
            break;
        case Push:
            result = state.pushExtendedGBI(step.opcode);
            break;
        case Pop:
            result = state.popExtendedGBI();
            break;
        }
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(interpreter.extendedOpcode, step.prefix);
        EXPECT_EQ(interpreter.extendedDepth, step.depth);
        EXPECT_EQ(interpreter.extendedEnabled, step.enabled);
    }
}

TEST_F(StateTest, APushAtTheDeepestDepthChangesNothingAndResetClearsTheSet) {
    interpreter.extendedOpcode = 0xE4;
    interpreter.extendedDepth = 0xFFFFFFFFu;
    EXPECT_FALSE(state.pushExtendedGBI(0xE4));
    EXPECT_EQ(interpreter.extendedDepth, 0xFFFFFFFFu);
    EXPECT_EQ(interpreter.extendedOpcode, 0xE4);
    EXPECT_TRUE(state.enableExtendedGBI(0xE4));
    state.resetExtendedGBI();
    EXPECT_EQ(interpreter.extendedOpcode, 0);
    EXPECT_EQ(interpreter.extendedDepth, 0u);
    EXPECT_FALSE(interpreter.extendedEnabled);
}

TEST_F(StateTest, PerWorkloadSetters) {
    state.setTexcoordWrapPoint(32367, -4);
    EXPECT_EQ(state.texcoordWrapPoint[0], 8091.75f);
    EXPECT_EQ(state.texcoordWrapPoint[1], -1.0f);
    state.setRenderToRAM(7);
    EXPECT_EQ(state.renderToRAM, 7);
    state.setRefreshRate(30);
    EXPECT_EQ(state.extendedRefreshRate, 30);
    EXPECT_EQ(state.refreshRate, 0xFFFF) << "kept across workloads, set by the full sync";
    state.setDitherNoiseStrength(0.25f);
    EXPECT_EQ(state.ditherNoiseStrength, 0.25f);
    state.setExtendedRDRAM(true);
    EXPECT_TRUE(state.extendedRDRAM);
}

// --- the workload bracket ---------------------------------------------------------------------------

// Extended parameters away from their defaults, on the state and the RDP.
void dirtyExtended(State& state, Interpreter& interpreter) {
    state.setTexcoordWrapPoint(4, 8);
    state.setRenderToRAM(1);
    state.setRefreshRate(20);
    state.setDitherNoiseStrength(0.5f);
    state.setExtendedRDRAM(true);
    state.vertexTestZActive = true;
    state.rdp->rectAspect = 3;
    interpreter.extendedOpcode = 0xE4;
    interpreter.extendedDepth = 2;
    interpreter.extendedEnabled = true;
}

TEST_F(StateTest, AFrameTaskWaitsForAPendingCpuFramebufferAndOthersGoOn) {
    state.cpuFramebufferPending = true;
    state.nextWorkloadNeeded = true;
    dirtyExtended(state, interpreter);
    expectRuntimeError([&] { state.prepareNextWorkload(false); },
                       "Display list started before native CPU framebuffer completion");
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(state.nextWorkloadNeeded);
    EXPECT_EQ(state.workloadCounter, 0u);
    EXPECT_EQ(interpreter.extendedOpcode, 0xE4);
    EXPECT_EQ(state.renderToRAM, 1);

    EXPECT_TRUE(state.prepareNextWorkload(true)) << "a task that is not a frame";
    EXPECT_FALSE(state.nextWorkloadNeeded);
    EXPECT_TRUE(state.cpuFramebufferPending);
}

TEST_F(StateTest, TheCurrentWorkloadGoesOnUntilOneWasClosed) {
    dirtyExtended(state, interpreter);
    EXPECT_TRUE(state.prepareNextWorkload(false));
    EXPECT_TRUE(log.events.empty()) << "no slot waited for";
    EXPECT_EQ(state.workloadCounter, 0u);
    EXPECT_EQ(interpreter.extendedDepth, 2u);
    EXPECT_EQ(state.renderToRAM, 1);
}

TEST_F(StateTest, AStoppedQueueChangesNothing) {
    state.nextWorkloadNeeded = true;
    state.lastWorkloadId = 5;
    state.workloadCounter = 5;
    dirtyExtended(state, interpreter);
    queue.slotAvailable = false;
    queue.workloads[0].drawCallCount = 3;
    EXPECT_FALSE(state.prepareNextWorkload(false));
    EXPECT_EQ(log.events, (Events{"waitForWorkloadSlot 5"}));
    EXPECT_TRUE(state.nextWorkloadNeeded);
    EXPECT_EQ(state.workloadCounter, 5u);
    EXPECT_EQ(queue.workloads[0].drawCallCount, 3u);
    EXPECT_EQ(interpreter.extendedOpcode, 0xE4);
    EXPECT_EQ(state.renderToRAM, 1);
    EXPECT_EQ(state.rdp->rectAspect, 3);
}

TEST_F(StateTest, BeginningAWorkloadWithoutAnInterpreterIsRefusedBeforeWaiting) {
    state.nextWorkloadNeeded = true;
    state.external.interpreter = nullptr;
    EXPECT_THROW(state.prepareNextWorkload(false), std::logic_error);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(state.nextWorkloadNeeded);
    EXPECT_EQ(state.workloadCounter, 0u);
}

TEST_F(StateTest, ANewWorkloadBeginsAtTheWriteSlotWithDefaultsBack) {
    state.nextWorkloadNeeded = true;
    state.lastWorkloadId = 6;
    state.workloadCounter = 9;
    queue.writeCursor = 2;
    queue.workloads[2].drawCallCount = 4;
    queue.workloads[2].submissionCounter = 1;
    Framebuffer& fb = state.framebufferManager.get(0x100000, 2, 320, 240);
    const uint64_t usedGeneration = state.framebufferManager.getUsedTimestamp();
    dirtyExtended(state, interpreter);

    ASSERT_TRUE(state.prepareNextWorkload(false));
    EXPECT_EQ(log.events, (Events{"waitForWorkloadSlot 6"}));
    EXPECT_EQ(&state.currentWorkload(), &queue.workloads[2]);
    EXPECT_EQ(queue.workloads[2].submissionCounter, 9u);
    EXPECT_EQ(queue.workloads[2].drawCallCount, 0u);
    EXPECT_EQ(state.workloadCounter, 10u);
    EXPECT_EQ(state.framebufferManager.getUsedTimestamp(), usedGeneration + 1) << "a new tile-copy generation";
    EXPECT_EQ(fb.maxHeight, 0u) << "tracking reset";
    EXPECT_EQ(interpreter.extendedOpcode, 0);
    EXPECT_EQ(interpreter.extendedDepth, 0u);
    EXPECT_FALSE(interpreter.extendedEnabled);
    EXPECT_EQ(state.extendedRefreshRate, 0xFFFF);
    EXPECT_EQ(state.renderToRAM, 255);
    EXPECT_FALSE(state.vertexTestZActive);
    EXPECT_EQ(state.ditherNoiseStrength, 1.0f);
    EXPECT_FALSE(state.extendedRDRAM);
    EXPECT_EQ(state.texcoordWrapPoint[0], 8092.0f);
    EXPECT_EQ(state.texcoordWrapPoint[1], 8092.0f);
    EXPECT_EQ(state.rdp->rectAspect, 0) << "the RDP's extended state too";
    EXPECT_FALSE(state.nextWorkloadNeeded);

    // Begun once: the next run goes on with it.
    log.events.clear();
    EXPECT_TRUE(state.prepareNextWorkload(false));
    EXPECT_TRUE(log.events.empty());
}

// --- the RDRAM check --------------------------------------------------------------------------------

TEST_F(StateTest, TheRDRAMCheckRunsOncePerRequest) {
    constexpr uint32_t Written = 0x100000;
    constexpr uint32_t Untouched = 0x200000;
    constexpr uint32_t Discarded = 0x300000;
    shaderLibrary.setupCommonShaders(recordingInterface(), device());
    shaderLibrary.setupMultisamplingShaders(recordingInterface(), device(), {});
    RenderWorker worker(&device(), "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT);
    state.external.framebufferGraphicsWorker = &worker;
    state.external.shaderLibrary = &shaderLibrary;
    auto& recording = static_cast<rhi::RecordingDevice&>(device());
    const size_t submissionsBefore = recording.submissions().size();

    re64_test::GuestImage& ram = image();
    for (uint32_t address : {Written, Untouched, Discarded}) {
        ram.fillPattern(address, 0x1000, address);
        Framebuffer& fb = state.framebufferManager.get(address, 2, 32, 32);
        fb.largestImageBytes = 32 * 32 * 2;
    }
    state.framebufferManager.hashTracking(ram.rdram());
    Workload& workload = queue.workloads[0];
    workload.addFramebufferPair(0x400000, 0, 2, 320, 0);
    workload.fbPairs[0].gameCallCount = 1; // drawn into, so the next image starts a pair
    workload.addFramebufferPair(0x400000, 0, 2, 320, 0x500000);
    ASSERT_EQ(workload.currentFramebufferPairIndex(), 1);
    ram.storeWord(Written + 8, 0xDEADBEEF); // the game's CPU draws into one framebuffer
    state.framebufferChangeAddresses = {Discarded};
    // A tile copy the open pair queued before the check: the upload must not lose it.
    FramebufferTile copied;
    copied.address = 0x400000;
    const FramebufferOperation pendingCopy = FramebufferManager::makeTileCopyTMEM(7, copied);
    state.framebufferOperations = {pendingCopy};

    state.checkRDRAM();
    ASSERT_EQ(state.changedFramebuffers.size(), 1u);
    // Its native target had no image yet, so every pixel counts as changed: a quarter and more of
    // the framebuffer, which is forgotten rather than patched.
    EXPECT_EQ(state.framebufferManager.find(Written), nullptr) << "uploaded whole, so discarded";
    EXPECT_EQ(state.framebufferChangeAddresses, (std::vector<uint32_t>{Discarded, Written}));
    ASSERT_EQ(state.framebufferOperations.size(), 1u) << "the pending tile copy is kept";
    EXPECT_EQ(state.framebufferOperations[0].type, FramebufferOperation::Type::CreateTileCopy);
    EXPECT_EQ(state.framebufferOperations[0].createTileCopy.id, 7u);
    EXPECT_EQ(workload.fbChangePool.changes.size(), 1u) << "the upload took a change of the workload's pool";
    EXPECT_GT(recording.submissions().size(), submissionsBefore) << "uploaded on the framebuffer worker";
    EXPECT_EQ(state.framebufferManager.find(Discarded), nullptr) << "discards performed";
    ASSERT_NE(workload.fbStorage.get(1, Written), nullptr) << "stored under the current pair";
    EXPECT_EQ(workload.fbStorage.get(0, Written), nullptr);
    std::vector<uint8_t> stored;
    workload.fbStorage.read(1, Written, 32 * 32 * 2, stored);
    EXPECT_EQ(std::memcmp(stored.data(), ram.data() + Written, stored.size()), 0);
    EXPECT_FALSE(state.rdramCheckRequested);

    // Not asked again: a later write goes unseen and nothing more is stored.
    const size_t handles = workload.fbStorage.handles.size();
    const size_t submissions = recording.submissions().size();
    ram.storeWord(Untouched, 0x12345678);
    state.checkRDRAM();
    EXPECT_EQ(workload.fbStorage.handles.size(), handles);
    EXPECT_EQ(recording.submissions().size(), submissions);

    state.rdramCheckRequested = true;
    state.checkRDRAM();
    ASSERT_EQ(state.changedFramebuffers.size(), 1u);
    EXPECT_EQ(state.framebufferManager.find(Untouched), nullptr);
    EXPECT_EQ(state.framebufferManager.framebuffers.size(), 0u);

    // The pair closes after the uploads: its copy runs once its draws are done.
    state.flushFramebufferOperations(workload.fbPairs[1]);
    ASSERT_EQ(workload.fbPairs[1].endOperations.size(), 1u);
    EXPECT_EQ(workload.fbPairs[1].endOperations[0].createTileCopy.id, 7u);
    EXPECT_TRUE(state.framebufferOperations.empty());
}

TEST_F(StateTest, TheRDRAMCheckNeedsItsWorkerFirst) {
    Framebuffer& fb = state.framebufferManager.get(0x100000, 2, 32, 32);
    fb.largestImageBytes = 32 * 32 * 2;
    fb.ramHash = 1; // differs from any hash of the bytes
    state.framebufferChangeAddresses = {0x100000};
    try {
        state.checkRDRAM();
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "The RDRAM check needs the framebuffer graphics worker and the shader library");
    }
    EXPECT_TRUE(state.rdramCheckRequested);
    EXPECT_EQ(fb.ramHash, 1u) << "nothing checked";
    EXPECT_NE(state.framebufferManager.find(0x100000), nullptr) << "nothing discarded";
    EXPECT_TRUE(queue.workloads[0].fbStorage.handles.empty());
}

// --- interrupts -------------------------------------------------------------------------------------

TEST_F(StateTest, InterruptsRaiseTheirBitAndCheckOnce) {
    miRegister = 0x100;
    state.dpInterrupt();
    EXPECT_EQ(miRegister, 0x120u);
    EXPECT_EQ(interruptChecks, 1);
    state.spInterrupt();
    EXPECT_EQ(miRegister, 0x121u);
    EXPECT_EQ(interruptChecks, 2);

    // The host may pass no callback: the graphics thread posts SP and DP itself.
    uint32_t other = 0;
    State quiet(image().data(), &other, nullptr);
    quiet.spInterrupt();
    quiet.dpInterrupt();
    EXPECT_EQ(other, 0x21u);
    EXPECT_EQ(interruptChecks, 2);
}

// --- workloads, presents and redraws ----------------------------------------------------------------

TEST_F(StateTest, AdvancingAWorkloadStampsItAndRecordsItsGraphicsTask) {
    RecorderDouble recorder(1, true);
    PerformanceProfiler::installRecorder(&recorder);
    state.lastPresentId = 4;
    state.displayListAddress = 0x2000;
    state.debuggerInspector.renderer = {true, 2, 0x8000, 12};
    state.debuggerInspector.interpolationWeight = 0.5f;
    state.debuggerInspector.camera.enabled = true;
    state.debuggerInspector.camera.sceneIndex = 3;
    state.debuggerInspector.camera.viewMatrix[3].x = 7.0f;
    Workload& first = queue.workloads[0];
    state.advanceWorkload(first, true);
    state.graphicsTaskId = 0x77;
    Workload& second = queue.workloads[1];
    state.advanceWorkload(second, false);
    PerformanceProfiler::installRecorder(nullptr);

    EXPECT_EQ(first.workloadId, 1u);
    EXPECT_EQ(first.presentId, 4u);
    EXPECT_TRUE(first.paused);
    EXPECT_EQ(first.debuggerRenderer, state.debuggerInspector.renderer);
    EXPECT_EQ(first.debuggerInterpolationWeight, 0.5f);
    EXPECT_TRUE(first.debuggerCamera.enabled);
    EXPECT_EQ(first.debuggerCamera.sceneIndex, 3u);
    EXPECT_EQ(first.debuggerCamera.viewMatrix[3].x, 7.0f);
    EXPECT_EQ(second.workloadId, 2u);
    EXPECT_FALSE(second.paused);
    EXPECT_EQ(state.lastWorkloadId, 2u);
    EXPECT_EQ(recorder.lines(), (Events{"instant 1 Workload.GraphicsTask 2 77 2000"}))
        << "only the workload of a graphics task";
}

TEST_F(StateTest, AdvancingAPresentStampsIt) {
    state.lastWorkloadId = 3;
    Present& present = presents.presents[0];
    present.hostRedraw = true;
    state.advancePresent(present, true);
    EXPECT_EQ(present.presentId, 1u);
    EXPECT_EQ(present.workloadId, 3u);
    EXPECT_TRUE(present.paused);
    EXPECT_FALSE(present.hostRedraw);
    EXPECT_FALSE(present.hasPresentFramebufferAddress);

    state.debuggerInspector.renderer.framebufferIndex = 0;
    state.debuggerInspector.renderer.framebufferAddress = 0x2000;
    state.advancePresent(presents.presents[1], false);
    EXPECT_EQ(presents.presents[1].presentId, 2u);
    EXPECT_TRUE(presents.presents[1].hasPresentFramebufferAddress);
    EXPECT_EQ(presents.presents[1].presentFramebufferAddress, 0x2000);
    EXPECT_EQ(state.lastPresentId, 2u);
}

TEST_F(StateTest, ARedrawBeforeAnyPresentDoesNothing) {
    presents.setupRing({});
    state.redrawScreen();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(presents.writeCursor, 0);
    EXPECT_EQ(state.lastPresentId, 0u);
}

TEST_F(StateTest, ARedrawQueuesThePreviousPictureAgain) {
    presents.setupRing({});
    state.lastWorkloadId = 3;
    Present& shown = presents.presents[0];
    shown.vi.origin = 0x1234;
    shown.ramFramebufferBytes = {1, 2, 3};
    shown.cpuEffectWords = {9, 9};
    shown.cpuFramebufferWidth = 320;
    shown.cpuFramebufferHeight = 240;
    state.advancePresent(shown, true);
    presents.advanceToNextPresent();
    // The present thread shows it.
    ASSERT_EQ(presents.threadTakePresent(), &shown);
    presents.notifyPresentId(shown);
    presents.threadAdvanceBarrier();

    state.lastWorkloadId = 4; // a workload closed since, not presented
    state.debuggerInspector.renderer.framebufferIndex = 1;
    state.debuggerInspector.renderer.framebufferAddress = 0x3000;
    Present& slot = presents.presents[1];
    slot.cpuEffectWords = {5};
    slot.framebufferOperations.resize(2);
    slot.cpuFramebufferWidth = 8;
    slot.paused = true;
    state.redrawScreen();

    EXPECT_EQ(log.events, (Events{"waitForWorkloadId 4"}));
    EXPECT_EQ(slot.vi, shown.vi);
    EXPECT_EQ(slot.ramFramebufferBytes, shown.ramFramebufferBytes);
    EXPECT_TRUE(slot.framebufferOperations.empty());
    EXPECT_TRUE(slot.cpuEffectWords.empty());
    EXPECT_EQ(slot.cpuFramebufferWidth, 0u);
    EXPECT_EQ(slot.cpuFramebufferHeight, 0u);
    EXPECT_TRUE(slot.hasPresentFramebufferAddress);
    EXPECT_EQ(slot.presentFramebufferAddress, 0x3000);
    EXPECT_FALSE(slot.paused);
    EXPECT_TRUE(slot.hostRedraw);
    EXPECT_EQ(slot.presentId, 2u);
    EXPECT_EQ(slot.workloadId, 3u) << "the previous present's workload";
    EXPECT_EQ(state.lastPresentId, 2u);
    EXPECT_EQ(presents.writeCursor, 2) << "published";
}

TEST_F(StateTest, TheListBracketTimesTheWalk) {
    state.listProcessBegin();
    EXPECT_TRUE(state.displayListTimer.running());
    state.listProcessEnd();
    EXPECT_FALSE(state.displayListTimer.running());
}

TEST_F(StateTest, TheFramebufferRendererAdvancesOneFrame) {
    setUp(UserConfiguration::Antialiasing::None);
    state.advanceFramebufferRenderer();
    EXPECT_EQ(log.events, (Events{"renderer advanceFrame 0"}));
}

// --- the call stack, RDRAM access and the dump ------------------------------------------------------

TEST_F(StateTest, TheReturnStackIsBoundedAndPopsNullWhenEmpty) {
    DisplayList records[2];
    EXPECT_EQ(state.popReturnAddress(), nullptr);
    state.pushReturnAddress(&records[0]);
    state.pushReturnAddress(&records[1]);
    EXPECT_EQ(state.popReturnAddress(), &records[1]);
    EXPECT_EQ(state.popReturnAddress(), &records[0]);
    EXPECT_EQ(state.popReturnAddress(), nullptr);
}

// A call command: pushes the record after it and jumps to the RDRAM address in w1.
void callList(DisplayListSink* state, DisplayList** cursor) {
    state->pushReturnAddress(*cursor + 1);
    *cursor = reinterpret_cast<DisplayList*>(state->fromRDRAM((*cursor)->w1)) - 1;
}

TEST_F(StateTest, ASelfCallingListOverflowsTheCallStack) {
    constexpr uint32_t List = 0x180000;
    constexpr uint8_t Call = 0x06;
    image().storeWord(List, uint32_t(Call) << 24);
    image().storeWord(List + 4, List);
    GBI table;
    table.map[Call] = &callList;
    interpreter.currentGBI = &table;
    DisplayList* start = reinterpret_cast<DisplayList*>(state.fromRDRAM(List));
    expectRuntimeError([&] { interpreter.processDisplayLists(List, start, nullptr); },
                       "Display-list call stack overflow");
    // A refused walk leaves no return address behind for the next task's end of list.
    EXPECT_EQ(state.returnAddressStack.depth(), 0u);
}

TEST_F(StateTest, RDRAMAddressesAreChecked) {
    EXPECT_EQ(state.fromRDRAM(0), image().data());
    EXPECT_EQ(state.fromRDRAM(0x7FFFFF), image().data() + 0x7FFFFF);
    expectRuntimeError([&] { state.fromRDRAM(0x800000); }, "Display-list data outside RDRAM");
    expectRuntimeError([&] { state.fromRDRAM(0xFFFFFFFF); }, "Display-list data outside RDRAM");
}

class DumpTest : public StateTest {
protected:
    ~DumpTest() override { std::filesystem::remove_all(directory); }
    std::filesystem::path directory = std::filesystem::temp_directory_path() /
                                      ("re64_state_dump_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
};

TEST_F(DumpTest, TheWholeImageIsWrittenOrTheFailureReported) {
    std::filesystem::create_directories(directory);
    image().fillPattern(0x7FF000, 0x1000, 7);
    const std::filesystem::path file = directory / "rdram.bin";
    state.dumpRDRAM(file);
    ASSERT_EQ(std::filesystem::file_size(file), 0x800000u);
    std::vector<char> bytes(0x800000);
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in.read(bytes.data(), std::streamsize(bytes.size())));
    EXPECT_EQ(std::memcmp(bytes.data(), image().data(), bytes.size()), 0);

    // A path that cannot be opened, and a device that takes no bytes.
    EXPECT_THROW(state.dumpRDRAM(directory / "missing" / "rdram.bin"), std::runtime_error);
    EXPECT_THROW(state.dumpRDRAM(directory), std::runtime_error);
    expectRuntimeError([&] { state.dumpRDRAM("/dev/full"); }, "Cannot write the RDRAM dump to /dev/full");
}

} // namespace

namespace {

TEST_F(StateTest, TaskMetadataIsTakenSortedByAddress) {
    dazaredovir::renderer::GraphicsTaskMetadata metadata;
    metadata.texture_scrolls = {{0x3000, 0x3100, 1, 32, 32, 0, 0}, {0x1000, 0x1100, 2, 64, 16, -3, 4},
                                {0x3000, 0x3040, 3, 8, 8, 1, 1}, {0x2000, 0x2200, 4, 16, 16, 0, 0}};
    metadata.camera_samples.push_back({0x5000, 7, 11, {}, {}, 0.5f});
    metadata.camera_samples.push_back({0x4000, 8, 12, {}, {}, 1.5f});
    metadata.camera_samples[1].view[4 * 3 + 1] = 2.0f; // row 3, column 1
    metadata.matrix_generations = {{0x9000, 5}, {0x8000, 6}};
    applyTaskMetadata(state, metadata);

    std::vector<std::pair<uint32_t, uint64_t>> scrolls;
    for (const State::TextureScrollRange& range : state.textureScrollRanges) {
        scrolls.emplace_back(range.begin, range.serial);
    }
    EXPECT_EQ(scrolls, (std::vector<std::pair<uint32_t, uint64_t>>{{0x1000, 2}, {0x2000, 4}, {0x3000, 1}, {0x3000, 3}}))
        << "equal starts keep the task's order";
    EXPECT_EQ(state.textureScrollRanges[0].phase_s, -3);
    ASSERT_EQ(state.nativeCameraSamples.size(), 2u);
    EXPECT_EQ(state.nativeCameraSamples[0].matrixAddress, 0x4000u);
    EXPECT_EQ(state.nativeCameraSamples[0].sampleTag, 8u);
    EXPECT_EQ(state.nativeCameraSamples[0].sampleIdentity, 12u);
    EXPECT_EQ(state.nativeCameraSamples[0].view[3].y, 2.0f);
    EXPECT_EQ(state.nativeCameraSamples[0].billboardLens, 1.5f);
    EXPECT_TRUE(state.nativeCameraSamplesDeclared);
    EXPECT_EQ(state.matrixGenerations,
              (std::vector<std::pair<uint32_t, uint64_t>>{{0x8000, 6}, {0x9000, 5}}));
    EXPECT_TRUE(state.matrixGenerationsDeclared);

    // The next task's metadata replaces it whole.
    applyTaskMetadata(state, {});
    EXPECT_TRUE(state.textureScrollRanges.empty());
    EXPECT_TRUE(state.nativeCameraSamples.empty());
    EXPECT_FALSE(state.nativeCameraSamplesDeclared);
    EXPECT_FALSE(state.matrixGenerationsDeclared);
}

} // namespace
