// The renderer context's per-frame operations over the renderer application's recording doubles:
// display lists walked by the real interpreter over a frame state of the test's own (with a command
// table whose functions record what the frame state holds while they run), screen updates and the
// refresh rate the settings UI is told, render admission, the presentation switch and the
// CPU-framebuffer hooks. Also the scrolling-texture rules on their own.
#include "application_fixture.hpp"
#include "launcher_game.hpp"
#include "recording_links.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"
#include "test_support/files.hpp"

#include <re64/host/re64_context.hpp>
#include <re64/host/texture_scroll_rules.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/renderer/texture_packs.hpp>

#include <dazaredovir/renderer.hpp>
#include <dazaredovir/rsp.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

using RE64::ComponentsFactory;
using RE64::RE64Context;
using RE64::texture_scroll_ranges_valid;
using RE64::TextureScrollRange;
using vorezadi::renderer::set_base_texture_pack_paths;
namespace dr = dazaredovir::renderer;
using re64_test::CallLog;
using re64_test::RecordingComponents;
using Range = dr::GraphicsTaskMetadata::TextureScrollRange;

Range range(uint32_t begin, uint32_t end, uint64_t serial = 1, uint32_t wrap_s = 16, uint32_t wrap_t = 16) {
    return Range{begin, end, serial, wrap_s, wrap_t, 0, 0};
}

TEST(TextureScrollRules, EachRuleAcceptsItsEdgeAndRefusesPastIt) {
    const struct {
        const char* name;
        std::vector<Range> ranges;
        bool valid;
    } rows[] = {
        {"none", {}, true},
        {"[0, 16) then [16, 48)", {range(0, 16), range(16, 48)}, true},
        {"[0, 16) then the overlapping [8, 24)", {range(0, 16), range(8, 24)}, false},
        {"[16, 48) then [0, 16): not sorted", {range(16, 48), range(0, 16)}, false},
        {"an end at 8 MiB", {range(0x7FFFF0, 0x800000)}, true},
        {"an end past 8 MiB", {range(0x7FFFF4, 0x800004)}, false},
        {"empty", {range(16, 16)}, false},
        {"a length of 20", {range(0, 20)}, false},
        {"a start of 2", {range(2, 18)}, false},
        {"serial 0", {range(0, 16, 0)}, false},
        {"periods 1 and 65,536", {range(0, 16, 1, 1, 65536)}, true},
        {"s period 0", {range(0, 16, 1, 0, 16)}, false},
        {"t period 3", {range(0, 16, 1, 16, 3)}, false},
        {"s period 131,072", {range(0, 16, 1, 131072, 16)}, false},
        {"t period 131,072", {range(0, 16, 1, 16, 131072)}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(texture_scroll_ranges_valid(row.ranges), row.valid);
    }
}

// Microcode opcodes of the test's command table.
constexpr uint8_t OpRecord = 0x01; // records
constexpr uint8_t OpEnd = 0x02;    // records and ends the list
constexpr uint8_t OpFail = 0x05;   // records and throws

// What the frame state held while a command ran.
struct Seen {
    uint32_t word = 0;
    void (*completion)(void*) = nullptr;
    void* user = nullptr;
    uint32_t framebuffer = 0;
    uint64_t generation = 0;
    size_t scrolls = 0;
    size_t matrices = 0;
    size_t cameras = 0;
    bool camerasComplete = false;
    bool matricesComplete = false;
};

std::vector<Seen>& walked() {
    static std::vector<Seen> seen;
    return seen;
}

// The walk hands its commands the frame state behind the decoders' sink.
void record(RE64::DisplayListSink* sink, RE64::DisplayList** cursor) {
    const RE64::State* state = static_cast<const RE64::State*>(sink);
    walked().push_back({(*cursor)->w1, state->taskCompletionCallback, state->taskCompletionArgument,
                        state->taskFramebufferAddress, state->graphicsTaskId, state->textureScrollRanges.size(),
                        state->matrixGenerations.size(), state->nativeCameraSamples.size(),
                        state->nativeCameraSamplesDeclared, state->matrixGenerationsDeclared});
}
void recordAndEnd(RE64::DisplayListSink* state, RE64::DisplayList** cursor) {
    record(state, cursor);
    *cursor = nullptr;
}
void recordAndFail(RE64::DisplayListSink* state, RE64::DisplayList** cursor) {
    record(state, cursor);
    throw std::runtime_error("recorded function failed");
}

RE64::DisplayList command(uint8_t opcode, uint32_t w1) {
    RE64::DisplayList made;
    made.w0 = uint32_t(opcode) << 24;
    made.w1 = w1;
    return made;
}

int completions = 0;
void complete(void* user) { ++*static_cast<int*>(user); }

// Every workload slot is free at once.
class FreeWorkloadQueue : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

class RE64ContextFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        // The renderer's set-up builds the UI on the game window.
        vorezadi::window = window;
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        recomp::register_config_path(config_folder.path());
        dr::set_graphics_config(dr::GraphicsConfig{});
        walked().clear();
        completions = 0;

        walkState = std::make_unique<RE64::State>(memory.data(), nullptr, nullptr);
        walkState->rdramSize = memory.size();
        walkState->external.workloadQueue = &walkQueue;
        table.map[OpRecord] = &record;
        table.map[OpEnd] = &recordAndEnd;
        table.map[OpFail] = &recordAndFail;

        const ComponentsFactory factory = [this] {
            auto components = re64_test::recordingComponents(log, report);
            seen = components->seen;
            seen->walkState = walkState.get();
            return components;
        };
        const re64_test::Captured captured = re64_test::captureOutput([&] {
            context = std::make_unique<RE64Context>(memory.data(), window, dr::PresentationMode::Console, false, factory,
                                                    vorezadi_test::ui_host_links());
        });
        ASSERT_TRUE(context->valid()) << captured.err;
        // The test's table stands for the microcode at these addresses, so the task's microcode
        // words find it without a lookup.
        RE64::Interpreter& interpreter = *context->application()->interpreter;
        interpreter.currentGBI = &table;
        interpreter.uCodeTextAddress = UcodeText;
        interpreter.uCodeDataAddress = UcodeData;
        mark = log->size();
    }

    void TearDown() override {
        context.reset();
        vorezadi::window = nullptr;
        recomp::register_config_path({});
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    std::vector<std::string> newLines() {
        std::vector<std::string> lines = log->linesFrom(mark);
        mark = log->size();
        return lines;
    }

    // A frame task at data_ptr 0x80001000 (segment bits set) over `list`, one command a list entry.
    dazaredovir::OSTask taskOf(const std::vector<RE64::DisplayList>& list) {
        dazaredovir::OSTask task{};
        task.type = dazaredovir::M_GFXTASK;
        task.ucode = 0x80000000u | UcodeText;
        task.ucode_data = 0x80000000u | UcodeData;
        task.data_ptr = 0x80001000u;
        task.data_size = uint32_t(list.size());
        return task;
    }

    // The task with `list` as the host's copy; with a null copy the list is read in guest memory.
    void send(const dazaredovir::OSTask& task, const std::vector<RE64::DisplayList>* list,
              const dr::GraphicsTaskMetadata& metadata = {}, bool is_frame = true) {
        const auto* copy = list != nullptr ? reinterpret_cast<const uint8_t*>(list->data()) : nullptr;
        context->send_dl(&task, copy, 1, 2, 3, 4, 5, 6, 7, 8, 42, is_frame, 0x00100000, metadata, &complete,
                         &completions);
    }

    // Nothing of a task is left in the frame state.
    void expectNoTaskState() {
        EXPECT_EQ(walkState->taskCompletionCallback, nullptr);
        EXPECT_EQ(walkState->taskCompletionArgument, nullptr);
        EXPECT_FALSE(walkState->taskFinal);
        EXPECT_EQ(walkState->taskFramebufferAddress, 0xFFFFFFFFu);
        EXPECT_TRUE(walkState->textureScrollRanges.empty());
        EXPECT_TRUE(walkState->matrixGenerations.empty());
        EXPECT_TRUE(walkState->nativeCameraSamples.empty());
        EXPECT_FALSE(walkState->nativeCameraSamplesDeclared);
        EXPECT_FALSE(walkState->matrixGenerationsDeclared);
        EXPECT_EQ(walkState->graphicsTaskId, 0u);
    }

    static constexpr uint32_t UcodeText = 0x2000;
    static constexpr uint32_t UcodeData = 0x3000;

    dwg::test::TempFolder config_folder{"re64-context-frame"};
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x800000);
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<RecordingComponents::Seen> seen;
    rhi::RecordingInterfaceReport report;
    SDL_Window* window = nullptr;
    vorezadi_test::RecordingLinks links;
    vorezadi_test::AssetsTree assets;
    FreeWorkloadQueue walkQueue;
    std::unique_ptr<RE64::State> walkState;
    RE64::GBI table;
    std::unique_ptr<RE64Context> context;
    size_t mark = 0;
};

TEST_F(RE64ContextFrameTest, ADisplayListRunsWithTheTasksStateAndLeavesNoneBehind) {
    std::vector<RE64::DisplayList> list = {command(OpRecord, 7), command(OpEnd, 8)};
    dr::GraphicsTaskMetadata metadata;
    metadata.texture_scrolls = {range(0x100, 0x110), range(0x200, 0x240)};
    metadata.matrix_generations = {{0x400, 9}};
    metadata.camera_samples.resize(3);
    metadata.camera_samples_complete = false;
    metadata.matrix_generations_complete = true;
    send(taskOf(list), &list, metadata);

    ASSERT_EQ(walked().size(), 2u);
    for (const Seen& during : walked()) {
        SCOPED_TRACE(during.word);
        EXPECT_EQ(during.completion, &complete);
        EXPECT_EQ(during.user, &completions);
        EXPECT_EQ(during.framebuffer, 0x00100000u);
        EXPECT_EQ(during.generation, 42u);
        EXPECT_EQ(during.scrolls, 2u);
        EXPECT_EQ(during.matrices, 1u);
        EXPECT_EQ(during.cameras, 3u);
        EXPECT_FALSE(during.camerasComplete);
        EXPECT_TRUE(during.matricesComplete);
    }
    EXPECT_EQ(walked()[0].word, 7u);
    // The segment bits of the data pointer are not part of the address.
    EXPECT_EQ(walkState->displayListAddress, 0x1000u);
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=0",
                                                    "state.prepareNextWorkload allow=0", "state.beginTask strict=1",
                                                    "state.spInterrupt"}));
    // The list closed no workload, so the renderer never completed the task.
    EXPECT_EQ(completions, 0);
    expectNoTaskState();
}

TEST_F(RE64ContextFrameTest, ANonFrameTaskMayStartWhileACpuPictureIsPending) {
    std::vector<RE64::DisplayList> list = {command(OpEnd, 1)};
    send(taskOf(list), &list, {}, false);
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=1",
                                                    "state.prepareNextWorkload allow=1", "state.beginTask strict=0",
                                                    "state.spInterrupt"}));
    expectNoTaskState();
}

TEST_F(RE64ContextFrameTest, TheEndIsTheMaskedStartPlusTheSizeIn32Bits) {
    std::vector<RE64::DisplayList> list = {command(OpRecord, 1), command(OpRecord, 2), command(OpEnd, 3)};
    dazaredovir::OSTask task = taskOf(list);
    // 0x20000002 commands are 0x1_0000_0010 bytes: 16 in 32 bits, so the root is two commands.
    task.data_ptr = 0xA0001000u;
    task.data_size = 0x20000002u;
    send(task, &list);
    ASSERT_EQ(walked().size(), 2u);
    EXPECT_EQ(walked()[1].word, 2u);
    EXPECT_EQ(walkState->displayListAddress, 0x1000u);

    // Size 0: start and end meet, and the walk, in guest memory, is left to the list's own end.
    walked().clear();
    const RE64::DisplayList ending[] = {command(OpEnd, 9), command(OpRecord, 10)};
    std::memcpy(memory.data() + 0x2000, ending, sizeof(ending));
    task.data_ptr = 0xFC002000u;
    task.data_size = 0;
    send(task, nullptr);
    ASSERT_EQ(walked().size(), 1u);
    EXPECT_EQ(walked()[0].word, 9u);
    EXPECT_EQ(walkState->displayListAddress, 0x2000u);
    expectNoTaskState();
}

TEST_F(RE64ContextFrameTest, ADeclinedWorkloadCallsNothingAndKeepsNoCompletion) {
    seen->workloadQueueRunning = false;
    std::vector<RE64::DisplayList> list = {command(OpEnd, 1)};
    send(taskOf(list), &list);
    EXPECT_TRUE(walked().empty());
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.prepareNextWorkload allow=0"});
    EXPECT_EQ(completions, 0);
    expectNoTaskState();
}

TEST_F(RE64ContextFrameTest, EveryFailureLeavesTheTaskStateClean) {
    const struct {
        const char* name;
        std::vector<Range> scrolls;
        std::vector<RE64::DisplayList> list;
        const char* refusedCall; // a call of the frame state double scripted to throw
        const char* message;
        size_t walkedCommands;
    } rows[] = {
        {"a broken scroll range", {range(0, 16), range(8, 24)}, {command(OpEnd, 1)}, nullptr,
         "Invalid native continuous texture-scroll metadata", 0},
        {"the front end", {range(0, 16)}, {command(OpRecord, 1), command(OpFail, 2)}, nullptr,
         "recorded function failed", 2},
        {"a pending CPU picture", {range(0, 16)}, {command(OpEnd, 1)}, "state.prepareNextWorkload allow=0",
         "Display list started before native CPU framebuffer completion", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        walked().clear();
        if (row.refusedCall != nullptr) {
            log->throwAt(row.refusedCall, row.message);
        }
        dr::GraphicsTaskMetadata metadata;
        metadata.texture_scrolls = row.scrolls;
        metadata.matrix_generations = {{0x400, 9}};
        std::vector<RE64::DisplayList> list = row.list;
        try {
            send(taskOf(list), &list, metadata);
            ADD_FAILURE() << "returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
        EXPECT_EQ(walked().size(), row.walkedCommands);
        expectNoTaskState();
    }
    // After a refused scroll range no list was walked and no interrupt raised.
    EXPECT_EQ(completions, 0);
}

TEST_F(RE64ContextFrameTest, QueuedTexturePackActionsApplyBeforeTheListAndTheScreenUpdate) {
    const std::filesystem::path pack = config_folder.path() / "base";
    std::filesystem::create_directories(pack);
    std::ofstream(pack / "re64.json") << "{}";
    set_base_texture_pack_paths({pack});
    std::vector<RE64::DisplayList> list = {command(OpEnd, 1)};
    send(taskOf(list), &list);
    std::vector<std::string> lines = newLines();
    const auto at = [&lines](const std::string& line) { return std::find(lines.begin(), lines.end(), line); };
    const std::string load = "textureCache.loadReplacementDirectories " + pack.string() + ":on";
    ASSERT_NE(at(load), lines.end()) << testing::PrintToString(lines);
    EXPECT_LT(at(load), at("state.spInterrupt"));

    set_base_texture_pack_paths({});
    context->update_screen(false);
    lines = newLines();
    EXPECT_EQ(lines, (std::vector<std::string>{"textureCache.clearReplacementDirectories",
                                               "state.updateScreen cpu=0 effects=0 none"}));
}

TEST_F(RE64ContextFrameTest, ScreenUpdatesReportEachKnownRefreshRateChange) {
    RE64::SharedQueueResources& shared = *context->application()->sharedQueueResources;
    const auto show = [&](uint32_t rate, bool redraw) {
        {
            std::lock_guard lock(shared.configurationMutex);
            shared.displayRate = rate;
        }
        context->update_screen(redraw);
    };
    const size_t before = links.calls.size();
    show(0, false);
    show(60, false);
    show(60, true);
    show(0, false);
    show(60, true);
    const std::vector<std::string> told(links.calls.begin() + long(before), links.calls.end());
    EXPECT_EQ(told, (std::vector<std::string>{"config::graphics::update_refresh_rate 60",
                                              "config::graphics::update_refresh_rate 60"}));
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.updateScreen cpu=0 effects=0 none",
                                                    "state.updateScreen cpu=0 effects=0 none", "state.redrawScreen",
                                                    "state.updateScreen cpu=0 effects=0 none",
                                                    "state.redrawScreen"}));

    // The check on its own tells the same.
    {
        std::lock_guard lock(shared.configurationMutex);
        shared.displayRate = 144;
    }
    context->check_refresh_rate_changes();
    context->check_refresh_rate_changes();
    EXPECT_EQ(links.calls.back(), "config::graphics::update_refresh_rate 144");
    EXPECT_EQ(links.calls.size(), before + 3);
}

TEST_F(RE64ContextFrameTest, AdmissionAsksTheFrameStateWithTheCallersPermission) {
    EXPECT_TRUE(context->prepare_render_admission(true));
    EXPECT_TRUE(context->prepare_render_admission(false));
    seen->workloadQueueRunning = false;
    EXPECT_FALSE(context->prepare_render_admission(false));
    EXPECT_EQ(newLines(), (std::vector<std::string>{"state.prepareNextWorkload allow=1",
                                                    "state.prepareNextWorkload allow=0",
                                                    "state.prepareNextWorkload allow=0"}));
}

TEST_F(RE64ContextFrameTest, ADeclinedDummyWorkloadDrawsNothing) {
    seen->workloadQueueRunning = false;
    context->send_dummy_workload(0x00100000);
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.prepareNextWorkload allow=0"});
    EXPECT_EQ(walkState->rdp->colorImage.address, 0u);
}

TEST_F(RE64ContextFrameTest, AnEmptyFrameIsRefusedLikeAFrameTaskWhileACpuPictureIsPending) {
    log->throwAt("state.prepareNextWorkload allow=0", "Display list started before native CPU framebuffer completion");
    try {
        context->send_dummy_workload(0x00100000);
        ADD_FAILURE() << "returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Display list started before native CPU framebuffer completion");
    }
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.prepareNextWorkload allow=0"});
    EXPECT_EQ(walkState->rdp->colorImage.address, 0u) << "nothing was drawn";
}

TEST_F(RE64ContextFrameTest, InstantPresentIsPublishedPresentEarly) {
    RE64::Application& app = *context->application();
    ASSERT_EQ(app.enhancementConfig.presentationMode, RE64::PresentationMode::Console);
    context->enable_instant_present();
    EXPECT_EQ(app.enhancementConfig.presentationMode, RE64::PresentationMode::PresentEarly);
    std::lock_guard lock(app.sharedQueueResources->configurationMutex);
    EXPECT_EQ(app.sharedQueueResources->enhancementConfig.presentationMode, RE64::PresentationMode::PresentEarly);
}

TEST_F(RE64ContextFrameTest, CpuFramebufferHooksReachTheFrameState) {
    EXPECT_FALSE(walkState->cpuFramebufferCompletionEnabled);
    context->enable_cpu_framebuffer_completion();
    EXPECT_TRUE(walkState->cpuFramebufferCompletionEnabled);

    EXPECT_FALSE(context->cpu_framebuffer_pending());
    seen->cpuFramebufferPending = true;
    EXPECT_TRUE(context->cpu_framebuffer_pending());

    const uint32_t packet[] = {1, 2, 3};
    context->complete_cpu_framebuffer(0x00100000, packet);
    EXPECT_EQ(newLines(), std::vector<std::string>{"state.completeCpuFramebuffer 1048576 effects=3"});

    // The frame state's refusal of a wrong address reaches the caller unchanged.
    log->throwAt("state.completeCpuFramebuffer 2097152 effects=3", "CPU framebuffer address mismatch");
    try {
        context->complete_cpu_framebuffer(0x00200000, packet);
        ADD_FAILURE() << "returned";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "CPU framebuffer address mismatch");
    }
}

} // namespace
