#include "application_fixture.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"
#include "test_support/files.hpp"

#include <SDL2/SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>

// Screen updates and display-list entry of the renderer application, on the recording driver with
// recording doubles for the frame state component and the queues; the display lists are walked by
// the real interpreter over a real frame state of the test's own.
namespace {

using namespace re64_test;
using RE64::Application;
using RE64::DisplayList;

// What the walks reached: the second word of every command a table or decoder function ran.
std::vector<uint32_t>& walked() {
    static std::vector<uint32_t> words;
    return words;
}

// Microcode opcodes of the test's command table.
constexpr uint8_t OpRecord = 0x01; // records
constexpr uint8_t OpEnd = 0x02;    // records and ends the list
constexpr uint8_t OpFail = 0x05;   // records and throws
// An RDP command id the test's decoder knows, one 8-byte word long.
constexpr uint8_t RDPRecord = 0x27;

void record(RE64::DisplayListSink*, DisplayList** cursor) { walked().push_back((*cursor)->w1); }
void recordAndEnd(RE64::DisplayListSink*, DisplayList** cursor) {
    walked().push_back((*cursor)->w1);
    *cursor = nullptr;
}
void recordAndFail(RE64::DisplayListSink*, DisplayList** cursor) {
    walked().push_back((*cursor)->w1);
    throw std::runtime_error("recorded function failed");
}

DisplayList command(uint8_t opcode, uint32_t w1) {
    DisplayList made;
    made.w0 = uint32_t(opcode) << 24;
    made.w1 = w1;
    return made;
}

// The VI register words of a snapshot, in register order.
std::array<uint32_t, RE64::VI::RegisterCount> words(const RE64::VI& vi) {
    std::array<uint32_t, RE64::VI::RegisterCount> out{};
    std::memcpy(out.data(), &vi, sizeof(vi));
    return out;
}

TEST(ApplicationCoreVI, EachRegisterIsReadThroughItsPointerWithItsMask) {
    const uint32_t masks[RE64::VI::RegisterCount] = {0xFFFFFFFF, 0xFFFFFF,   0xFFF,      0x3FF,      0x3FF,
                                                     0xFFFFFFFF, 0x3FF,      0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                                                     0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    const char* names[RE64::VI::RegisterCount] = {"status", "origin", "width",   "intr",    "current",
                                                  "burst",  "v_sync", "h_sync",  "leap",    "h_start",
                                                  "v_start", "v_burst", "x_scale", "y_scale"};
    ConsoleImage console;
    const Application::Core core = console.core(nullptr);
    for (size_t i = 0; i < RE64::VI::RegisterCount; ++i) {
        SCOPED_TRACE(names[i]);
        console.vi = {};
        console.vi[i] = 0xFFFFFFFF;
        std::array<uint32_t, RE64::VI::RegisterCount> expected{};
        expected[i] = masks[i];
        EXPECT_EQ(words(core.decodeVI()), expected);
    }
}

TEST(ApplicationCoreVI, AMissingRegisterIsRefused) {
    ConsoleImage console;
    Application::Core core = console.core(nullptr);
    core.VI_LEAP_REG = nullptr;
    EXPECT_THROW(core.decodeVI(), std::logic_error);
}

// The walks' current workload; a slot is always free.
class FreeWorkloadQueue : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

class ScreenEntryTest : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        installLoggingHooks(log);
        walked().clear();

        walkState = std::make_unique<RE64::State>(console.rdram.data(), nullptr, nullptr);
        walkState->rdramSize = console.rdram.size();
        walkState->external.workloadQueue = &walkQueue;
        decoder.map[RDPRecord] = &record;
        walkState->rdp->gbi = &decoder;
        walkState->rdp->commandWordCounts[RDPRecord] = 1;
        table.map[OpRecord] = &record;
        table.map[OpEnd] = &recordAndEnd;
        table.map[OpFail] = &recordAndFail;
    }

    void TearDown() override {
        app.reset();
        removeHooks();
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void start(const RE64::ApplicationConfiguration& configuration = quietConfiguration()) {
        auto components = recordingComponents(log, report);
        seen = components->seen;
        seen->walkState = walkState.get();
        app = std::make_unique<Application>(console.core(window), configuration, std::move(components));
        Application::SetupResult result = Application::SetupResult::RendererInitFailure;
        Captured captured = captureOutput([&] { result = app->setup(0); });
        ASSERT_EQ(result, Application::SetupResult::Success) << captured.err;
        app->interpreter->currentGBI = &table;
        mark = log->size();
    }

    // The log since set-up (or the last call of this), without the lines of the render hooks.
    std::vector<std::string> newLines() {
        std::vector<std::string> lines = log->linesFrom(mark);
        mark = log->size();
        return lines;
    }

    // Plants commands in guest memory at an RDRAM address.
    void plant(uint32_t address, const std::vector<DisplayList>& commands) {
        std::memcpy(console.rdram.data() + address, commands.data(), commands.size() * sizeof(DisplayList));
    }

    struct Task {
        uint32_t start = 0x1000;
        uint32_t end = 0x1000;
        bool isHLE = true;
        DisplayList* host = nullptr;
        bool strict = false;
    };
    void send(const Task& task) {
        app->processDisplayLists(console.rdram.data(), task.start, task.end, task.isHLE, task.host, 11, 12, 13, 14, 15,
                                 16, 17, 18, task.strict);
    }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingComponents::Seen> seen;
    rhi::RecordingInterfaceReport report;
    ConsoleImage console;
    SDL_Window* window = nullptr;
    FreeWorkloadQueue walkQueue;
    std::unique_ptr<RE64::State> walkState;
    RE64::GBI table;
    RE64::GBI decoder;
    std::unique_ptr<Application> app;
    size_t mark = 0;
};

TEST_F(ScreenEntryTest, AVIUpdatePresentsTheMaskedSnapshotAndRestartsItsTimer) {
    start();
    console.vi = {0x0000324E, 0xA0123456, 0x12345140, 0xFFFFF20D, 0x12345678, 0x03E52239, 0xFFFFF20D,
                         0x00000C15, 0x0C150C15, 0x006C02EC, 0x002501FF, 0x000E0204, 0x00000200, 0x00000400};
    const uint32_t timerIndex = app->updateScreenApiTimer.index();
    app->updateScreen();
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.updateScreen cpu=0 effects=0 none"});
    ASSERT_EQ(seen->screenUpdates.size(), 1u);
    EXPECT_EQ(seen->screenUpdates[0], app->core.decodeVI());
    EXPECT_EQ(seen->screenUpdates[0].origin, 0x123456u);
    EXPECT_EQ(seen->screenUpdates[0].width, 0x140u);
    EXPECT_EQ(seen->screenUpdates[0].v_sync, 0x20Du);
    EXPECT_EQ(app->updateScreenApiTimer.index(), timerIndex + 1);

    // Read at the time of the call.
    console.vi[1] = 0x00200000;
    app->updateScreen();
    ASSERT_EQ(seen->screenUpdates.size(), 2u);
    EXPECT_EQ(seen->screenUpdates[1].origin, 0x200000u);
    // Developer mode is off: no filter for the window.
    EXPECT_FALSE(app->appWindow->filterInstalled);
}

TEST_F(ScreenEntryTest, ARedrawGoesToTheFrameStateOnlyWhileTheRendererRuns) {
    start();
    app->redrawScreen();
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.redrawScreen"});
    app->end();
    EXPECT_THROW(app->redrawScreen(), std::logic_error);
}

TEST_F(ScreenEntryTest, ACPUFramebufferCompletionGoesToTheFrameStateWithItsOperands) {
    Application early(console.core(window), quietConfiguration(), std::make_unique<RecordingComponents>(log, nullptr));
    EXPECT_FALSE(early.cpuFramebufferPending()) << "a plain read, also before set-up";
    const uint32_t operands[3] = {1, 2, 3};
    EXPECT_THROW(early.completeCpuFramebuffer(0x100, operands), std::logic_error);

    start();
    app->completeCpuFramebuffer(0x1234, operands);
    app->completeCpuFramebuffer(0x80, {});
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.completeCpuFramebuffer 4660 effects=3",
                                                    "state.completeCpuFramebuffer 128 effects=0"}));
    EXPECT_FALSE(app->cpuFramebufferPending());
    seen->cpuFramebufferPending = true;
    EXPECT_TRUE(app->cpuFramebufferPending());
    app->end();
    EXPECT_FALSE(app->cpuFramebufferPending());
    EXPECT_THROW(app->completeCpuFramebuffer(0x1234, operands), std::logic_error);
}

TEST_F(ScreenEntryTest, NothingEntersBeforeSetUpOrAfterEnd) {
    Application early(console.core(window), quietConfiguration(), std::make_unique<RecordingComponents>(log, nullptr));
    EXPECT_THROW(early.updateScreen(), std::logic_error);
    EXPECT_THROW(early.processDisplayLists(console.rdram.data(), 0, 8, true, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, false),
                 std::logic_error);

    start();
    app->end();
    EXPECT_THROW(app->updateScreen(), std::logic_error);
    EXPECT_THROW(send({}), std::logic_error);
}

TEST_F(ScreenEntryTest, DisplayListEntryTable) {
    // In guest memory at 0x1000: three records and an end; at 0x2000 a failing command.
    plant(0x1000, {command(OpRecord, 1), command(OpRecord, 2), command(OpRecord, 3), command(OpEnd, 4)});
    plant(0x2000, {command(OpRecord, 5), command(OpFail, 6), command(OpRecord, 7)});
    plant(0x3000, {command(RDPRecord, 8), command(RDPRecord, 9), command(RDPRecord, 10)});
    std::vector<DisplayList> host = {command(OpRecord, 21), command(OpRecord, 22), command(OpEnd, 23)};

    struct Case {
        const char* name;
        Task task;
        bool queueRunning = true;
        bool paused = false;
        const char* throwAt = nullptr; // a double's log line that throws "scripted"
        std::vector<std::string> lines;
        std::vector<uint32_t> walked;
        const char* error = nullptr; // the message the caller receives
        bool apiTimerRestarted = false;
    };
    const std::string prepare = "state.prepareNextWorkload allow=1";
    const std::string begin = "state.beginTask strict=0";
    const Case cases[] = {
        {"a stopping workload queue", {.end = 0x1020}, false, false, nullptr, {prepare}, {}},
        {"paused RSP list: DP and SP, no walk",
         {.end = 0x1020},
         true,
         true,
         nullptr,
         {prepare, begin, "state.dpInterrupt", "state.spInterrupt"},
         {}},
        {"paused RDP list: DP only",
         {.start = 0x3000, .end = 0x3018, .isHLE = false},
         true,
         true,
         nullptr,
         {prepare, begin, "state.dpInterrupt"},
         {}},
        {"RSP list up to its end", {.end = 0x1010}, true, false, nullptr, {prepare, begin, "state.spInterrupt"},
         {1, 2}, nullptr, true},
        {"a length not a multiple of 8 is rounded down",
         {.end = 0x1014},
         true,
         false,
         nullptr,
         {prepare, begin, "state.spInterrupt"},
         {1, 2},
         nullptr,
         true},
        {"end equal to start: walked until a command ends it",
         {.end = 0x1000},
         true,
         false,
         nullptr,
         {prepare, begin, "state.spInterrupt"},
         {1, 2, 3, 4},
         nullptr,
         true},
        {"end below start: no root end either",
         {.start = 0x1000, .end = 0x0800},
         true,
         false,
         nullptr,
         {prepare, begin, "state.spInterrupt"},
         {1, 2, 3, 4},
         nullptr,
         true},
        {"a host copy is walked instead of guest memory",
         {.start = 0x1000, .end = 0x1018, .host = host.data()},
         true,
         false,
         nullptr,
         {prepare, begin, "state.spInterrupt"},
         {21, 22, 23},
         nullptr,
         true},
        {"a host copy without root end lies outside guest memory",
         {.start = 0x1000, .end = 0x1000, .host = host.data()},
         true,
         false,
         nullptr,
         {prepare, begin},
         {},
         "Truncated or invalid display-list command extent",
         true},
        {"the interpreter refuses a command: no interrupt",
         {.start = 0x2000, .end = 0x2018},
         true,
         false,
         nullptr,
         {prepare, begin},
         {5, 6},
         "recorded function failed",
         true},
        {"RDP-only list: no SP, timer kept",
         {.start = 0x3000, .end = 0x3018, .isHLE = false},
         true,
         false,
         nullptr,
         {prepare, begin},
         {8, 9, 10}},
        {"RDP list without root end is refused",
         {.start = 0x3000, .end = 0x3000, .isHLE = false},
         true,
         false,
         nullptr,
         {prepare, begin},
         {},
         "Invalid RDP input extent"},
        {"a strict task meeting a pending completion",
         {.end = 0x1020, .strict = true},
         true,
         false,
         "state.prepareNextWorkload allow=0",
         {"state.prepareNextWorkload allow=0"},
         {},
         "Display list started before native CPU framebuffer completion"},
        {"a strict task keeps its flag",
         {.end = 0x1010, .strict = true},
         true,
         false,
         nullptr,
         {"state.prepareNextWorkload allow=0", "state.beginTask strict=1", "state.spInterrupt"},
         {1, 2},
         nullptr,
         true},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walked().clear();
        seen->workloadQueueRunning = c.queueRunning;
        seen->paused = c.paused;
        if (c.throwAt != nullptr) {
            log->throwAt(c.throwAt, c.error);
        }
        const uint32_t timerIndex = app->displayListApiTimer.index();
        std::optional<std::string> error;
        try {
            send(c.task);
        } catch (const std::runtime_error& thrown) {
            error = thrown.what();
        }
        if (c.error != nullptr) {
            EXPECT_EQ(error, std::optional<std::string>(c.error));
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
        EXPECT_EQ(newLines(), c.lines);
        EXPECT_EQ(walked(), c.walked);
        EXPECT_EQ(app->displayListApiTimer.index(), timerIndex + (c.apiTimerRestarted ? 1 : 0));
    }
}

TEST_F(ScreenEntryTest, DiagnosticValuesLandOnlyWhileTheSourceTraceIsOn) {
    plant(0x1000, {command(OpRecord, 1)});
    start();
    send({.end = 0x1008});
    EXPECT_TRUE(seen->workloadSources.empty());
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=1", "state.beginTask strict=0",
                                                    "state.spInterrupt"}));

    seen->sourceTrace = true;
    seen->sourceClock = 987654321;
    send({.end = 0x1008});
    // Filed before the walk, with the trace clock as the walk's start.
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=1", "state.beginTask strict=0",
                                                    "workloadQueue.recordWorkloadSource", "state.spInterrupt"}));
    ASSERT_EQ(seen->workloadSources.size(), 1u);
    const RE64::WorkloadSourceRecord expected{11, 12, 13, 14, 15, 16, 17, 18, 987654321};
    EXPECT_EQ(seen->workloadSources[0], expected);

    // A stopping queue files nothing.
    seen->workloadQueueRunning = false;
    send({.end = 0x1008});
    EXPECT_EQ(seen->workloadSources.size(), 1u);
}

TEST_F(ScreenEntryTest, APendingConfigurationSaveWaitsUntilTheRenderSideAppliedIt) {
    dwg::test::TempFolder temp("re64-screen");
    RE64::ApplicationConfiguration configuration = quietConfiguration();
    configuration.appPath = temp.path() / "re64";
    configuration.useConfigurationFile = true;
    plant(0x1000, {command(OpRecord, 1)});
    start(configuration);
    const std::filesystem::path file = temp.path() / "re64" / "re64.json";
    // Set-up wrote the defaults; the save under test must write again.
    ASSERT_TRUE(std::filesystem::remove(file));

    app->userConfig.resolutionMultiplier = 3.0;
    seen->pendingConfigurationSave = true;
    send({.end = 0x1008});
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(seen->pendingConfigurationSave);

    // Paused lists wait as well, and still reach the save step.
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        app->sharedQueueResources->configurationApplied = true;
    }
    seen->paused = true;
    newLines();
    send({.end = 0x1008});
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(seen->pendingConfigurationSave);
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=1", "state.beginTask strict=0",
                                                    "state.dpInterrupt", "state.spInterrupt",
                                                    "state.clearPendingConfigurationSave"}));
    app->userConfig.resolutionMultiplier = 1.0;
    ASSERT_TRUE(app->loadConfiguration());
    EXPECT_EQ(app->userConfig.resolutionMultiplier, 3.0);

    // Saved once: the next list writes nothing.
    ASSERT_TRUE(std::filesystem::remove(file));
    send({.end = 0x1008});
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
