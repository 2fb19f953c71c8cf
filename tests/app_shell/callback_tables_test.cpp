#include "app_shell/callback_tables.hpp"
#include "app_shell/game_input.hpp"
#include "app_shell/gfx_callbacks.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/vi_callback.hpp"
#include "audio/intake.hpp"
#include "audio/output.hpp"
#include "audio_world.hpp"
#include "gameinput/rumble.hpp"
#include "vorezadi/frame_requests.hpp"
#include "local_aot/forwarders.hpp"
#include "recording_links.hpp"
#include "re64/performance_profiler.hpp"
#include "recorder_double.hpp"
#include "recomp/runtime_support.h"
#include "renderer_double.hpp"
#include "test_support/child_process.hpp"
#include "vorezadi/message_box.hpp"
#include "vorezadi/links/sound_options_link.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/ui_actions.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using dazaredovir::events::GraphicsTaskEvent;
using dazaredovir::events::RspTaskEvent;

// A view whose graphics-task answers differ from the null's: no frame, a fixed framebuffer and one
// texture scroll in the metadata.
class AnsweringView final : public dwg::app::EnhancedViewLink {
public:
    void set_output_aspect_ratio(float) override {}
    void set_diagnostic_capture_request(void (*)()) override {}
    bool graphics_task_is_frame(std::uint8_t*, std::uint32_t) override { return false; }
    std::uint32_t graphics_task_framebuffer(std::uint8_t*, std::uint32_t task_address) override {
        return task_address + 0x100000;
    }
    dazaredovir::renderer::GraphicsTaskMetadata graphics_task_metadata(std::uint8_t*, std::uint32_t) override {
        dazaredovir::renderer::GraphicsTaskMetadata metadata;
        metadata.texture_scrolls.resize(1);
        return metadata;
    }
};

TEST(CallbackTables, EverySlotHoldsItsFunction) {
    const dwg::app::CallbackTables tables = dwg::app::callback_tables();

    EXPECT_EQ(tables.rsp.get_rsp_microcode, dwg::app::rsp_microcode);
    EXPECT_EQ(tables.renderer.create_render_context, dwg::app::create_render_context);
    EXPECT_EQ(tables.renderer.get_graphics_api_name, nullptr);
    EXPECT_EQ(tables.audio.queue_samples, dwg::app::queue_samples);
    EXPECT_EQ(tables.audio.queued_frames, dwg::app::queued_frames);
    EXPECT_EQ(tables.audio.set_frequency, dwg::audio::set_frequency);
    EXPECT_EQ(tables.audio.set_audio_activity, dwg::audio::set_audio_activity);
    EXPECT_EQ(tables.audio.shutdown_audio, dwg::audio::shutdown_audio);
    EXPECT_EQ(tables.input.poll_inputs, dwg::app::poll_inputs);
    EXPECT_EQ(tables.input.get_input, dwg::app::get_input);
    EXPECT_EQ(tables.input.set_rumble, gameinput::set_rumble);
    EXPECT_EQ(tables.input.connected_device, dwg::app::connected_device);
    EXPECT_EQ(tables.gfx.create_gfx, dwg::app::create_gfx);
    EXPECT_EQ(tables.gfx.create_window, dwg::app::create_window);
    EXPECT_EQ(tables.gfx.update_gfx, dwg::app::update_gfx);
    EXPECT_EQ(tables.events.on_vi, dwg::app::on_vi);
    EXPECT_EQ(tables.events.on_gfx_init, nullptr);
    EXPECT_EQ(tables.events.graphics_task_is_frame, dwg::app::graphics_task_is_frame);
    EXPECT_EQ(tables.events.graphics_task_framebuffer, dwg::app::graphics_task_framebuffer);
    EXPECT_EQ(tables.events.graphics_task_metadata, dwg::app::graphics_task_metadata);
    EXPECT_EQ(tables.events.on_rsp_task_event, dwg::app::on_rsp_task_event);
    EXPECT_EQ(tables.events.on_graphics_task_event, dwg::app::on_graphics_task_event);
    EXPECT_EQ(tables.events.idle_picture_wanted, vorezadi::frame_requested);
    EXPECT_EQ(tables.error_handling.message_box, vorezadi::message_box);
    EXPECT_EQ(tables.threads.game_thread_name, dwg::app::game_thread_name);
}

// The table's queries ask the view lent when they are called, so a view lent after the tables were
// made answers; the null answers the console OS layer's own defaults.
TEST(CallbackTables, TheGraphicsTaskQueriesAskTheLentView) {
    const dwg::app::CallbackTables tables = dwg::app::callback_tables();
    AnsweringView view;
    dwg::app::lend<dwg::app::EnhancedViewLink>(view);
    EXPECT_FALSE(tables.events.graphics_task_is_frame(nullptr, 0x80001000));
    EXPECT_EQ(tables.events.graphics_task_framebuffer(nullptr, 0x80001000), 0x80101000u);
    EXPECT_EQ(tables.events.graphics_task_metadata(nullptr, 0x80001000).texture_scrolls.size(), 1u);
    dwg::app::lend_null<dwg::app::EnhancedViewLink>();
    EXPECT_TRUE(tables.events.graphics_task_is_frame(nullptr, 0x80001000));
    EXPECT_EQ(tables.events.graphics_task_framebuffer(nullptr, 0x80001000), 0xFFFFFFFFu);
    EXPECT_TRUE(tables.events.graphics_task_metadata(nullptr, 0x80001000).texture_scrolls.empty());
}

TEST(CallbackTables, OneAudioTableWhetherOrNotHostAudioOpened) {
    const auto closed = dwg::app::callback_tables().audio;
    audio_world::SdlAudio sdl{"dummy"};
    ASSERT_TRUE(dwg::audio::initialize_audio());
    const auto open = dwg::app::callback_tables().audio;
    EXPECT_EQ(std::memcmp(&closed, &open, sizeof(closed)), 0);
}

dazaredovir::OSTask task_of_type(std::uint32_t type) {
    dazaredovir::OSTask task{};
    task.type = type;
    return task;
}

TEST(RspMicrocode, AudioTasksRunTheModulesAudioMicrocode) {
    const dazaredovir::OSTask audio = task_of_type(2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dwg::app::rsp_microcode(&audio), smr_audio);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(RspMicrocode, AnyOtherTaskGetsNoneAndOneLine) {
    const dazaredovir::OSTask graphics = task_of_type(1);
    const dazaredovir::OSTask other = task_of_type(3);
    const std::pair<const dazaredovir::OSTask*, const char*> cases[] = {
        {&graphics, "Unknown non-graphics RSP task: 1\n"},
        {&other, "Unknown non-graphics RSP task: 3\n"},
        {nullptr, "Unknown non-graphics RSP task: 0\n"},
    };
    for (const auto& [task, line] : cases) {
        SCOPED_TRACE(line);
        testing::internal::CaptureStderr();
        EXPECT_EQ(dwg::app::rsp_microcode(task), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

TEST(RspMicrocode, TheRuntimesReportFollowsAndTheTaskFails) {
    auto result = dwg::test::run_in_child([] {
        recomp::rsp::set_callbacks(dwg::app::callback_tables().rsp);
        const dazaredovir::OSTask task = task_of_type(3);
        std::vector<std::uint8_t> rdram(0x800000);
        std::exit(recomp::rsp::run_task(rdram.data(), &task) ? 0 : 1);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Unknown non-graphics RSP task: 3\nNo registered RSP ucode for 3 (returned `nullptr`)\n");
}

TEST(QueueSamples, TheSamplesReachTheOutputAtTheMainVolume) {
    audio_world::SdlAudio sdl{nullptr};
    dwg::audio::set_frequency(48000); // equal rates: what is converted is what is queued
    ASSERT_TRUE(dwg::audio::initialize_audio());
    audio_world::pause_playback();
    struct Volume35 final : vorezadi::SoundOptionsLink {
        double main_volume() override { return 35.0; }
    } volume;
    vorezadi::lend<vorezadi::SoundOptionsLink>(volume);

    std::vector<std::int16_t> guest = {1000, -2000, 400, 0};
    dwg::app::queue_samples(guest.data(), guest.size());
    EXPECT_EQ(dwg::app::queued_frames(), dwg::audio::audio_queue_state().first);
    EXPECT_EQ(dwg::app::queued_frames(), 2u);
    const std::vector<std::int16_t> queued = audio_world::take_queue();
    // Left first, at 35 percent of the output's half-scale.
    EXPECT_EQ(queued, (std::vector<std::int16_t>{-350, 175, 0, 70}));
    EXPECT_EQ(guest, (std::vector<std::int16_t>{1000, -2000, 400, 0})) << "the samples are handed over as they are";
    // What the output makes of the same samples at volume 35 itself.
    dwg::audio::queue_audio_samples(guest.data(), guest.size(), 35);
    EXPECT_EQ(audio_world::take_queue(), queued);
    vorezadi::lend_null<vorezadi::SoundOptionsLink>();
}

TEST(QueueSamples, TheDefaultMainVolumeIsFull) {
    EXPECT_EQ(vorezadi::SoundOptionsLink::Null{}.main_volume(), 100.0);
}

// The factory's seam: the mode it was asked for, then the renderer double.
dazaredovir::renderer::PresentationMode requested_mode = dazaredovir::renderer::PresentationMode::Console;
bool requested_developer_mode = false;
std::unique_ptr<dazaredovir::renderer::RendererContext> make_double(std::uint8_t* rdram, SDL_Window* window,
                                                                    dazaredovir::renderer::PresentationMode mode,
                                                                    bool developer_mode) {
    requested_mode = mode;
    requested_developer_mode = developer_mode;
    return renderer_double::create(rdram, window, developer_mode);
}
std::unique_ptr<dazaredovir::renderer::RendererContext> make_none(std::uint8_t*, SDL_Window*,
                                                                  dazaredovir::renderer::PresentationMode, bool) {
    return nullptr;
}

class RendererFactory : public testing::Test {
protected:
    void SetUp() override { dwg::app::install_render_context_maker(make_double); }
    void TearDown() override {
        dwg::app::install_render_context_maker(nullptr);
        renderer_double::script().valid = true;
    }
    std::vector<std::uint8_t> rdram = std::vector<std::uint8_t>(0x800000);
};

TEST_F(RendererFactory, AValidContextGetsCpuFramebufferCompletionInPresentEarlyMode) {
    auto& script = renderer_double::script();
    script.cpu_completion_enables = 0;
    auto context = dwg::app::create_render_context(rdram.data(), nullptr, true);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->valid());
    EXPECT_EQ(script.cpu_completion_enables.load(), 1);
    EXPECT_EQ(requested_mode, dazaredovir::renderer::PresentationMode::PresentEarly);
    EXPECT_TRUE(requested_developer_mode);
}

TEST_F(RendererFactory, AnInvalidContextIsReturnedUnchanged) {
    auto& script = renderer_double::script();
    script.valid = false;
    script.cpu_completion_enables = 0;
    auto context = dwg::app::create_render_context(rdram.data(), nullptr, false);
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(context->valid());
    EXPECT_EQ(script.cpu_completion_enables.load(), 0);
    EXPECT_FALSE(requested_developer_mode);
}

TEST_F(RendererFactory, NoContextIsHandedOnAsNone) {
    dwg::app::install_render_context_maker(make_none);
    EXPECT_EQ(dwg::app::create_render_context(rdram.data(), nullptr, false), nullptr);
}

class TaskEvents : public testing::Test {
protected:
    void SetUp() override { RE64::PerformanceProfiler::installRecorder(&recorder); }
    void TearDown() override { RE64::PerformanceProfiler::installRecorder(nullptr); }
    RecorderDouble recorder{1, true};
};

TEST_F(TaskEvents, RspEventsAreCriticalInstantsOfTheCpuCategory) {
    const char* names[] = {"Runtime.RSP.GraphicsStart",    "Runtime.RSP.GraphicsResume", "Runtime.RSP.Yield",
                           "Runtime.RSP.GraphicsComplete", "Runtime.RSP.AudioStart",     "Runtime.RSP.AudioComplete"};
    for (std::uint32_t event = 0; event < 6; ++event) {
        dwg::app::on_rsp_task_event(static_cast<RspTaskEvent>(event), 40 + event, 0x80123450 + event);
    }
    RecorderDouble reference{1, true};
    RE64::PerformanceProfiler::installRecorder(&reference);
    for (std::uint32_t event = 0; event < 6; ++event) {
        RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Cpu, names[event], 40 + event,
                                                         0x80123450 + event, 0);
    }
    ASSERT_EQ(recorder.lines().size(), 6u);
    EXPECT_EQ(recorder.lines(), reference.lines());
}

TEST_F(TaskEvents, GraphicsEventsAreTheProfilersTaskRecordsAndOthersNothing) {
    dwg::app::on_graphics_task_event(GraphicsTaskEvent::Submitted, 7, 0x80200000);
    dwg::app::on_graphics_task_event(GraphicsTaskEvent::Started, 7, 0x80200000);
    dwg::app::on_graphics_task_event(GraphicsTaskEvent::Completed, 7, 0x80200000);
    dwg::app::on_graphics_task_event(static_cast<GraphicsTaskEvent>(3), 8, 0x80200040);
    RecorderDouble reference{1, true};
    RE64::PerformanceProfiler::installRecorder(&reference);
    RE64::PerformanceProfiler::recordRuntimeGraphicsTaskSubmitted(7, 0x80200000);
    RE64::PerformanceProfiler::recordRuntimeGraphicsTaskStarted(7, 0x80200000);
    RE64::PerformanceProfiler::recordRuntimeGraphicsTaskCompleted(7, 0x80200000);
    ASSERT_EQ(recorder.lines().size(), 3u);
    EXPECT_EQ(recorder.lines(), reference.lines());
}

TEST(GameThread, StartsWithTheFloatingPointRegisterModeBitSet) {
    for (std::uint32_t status : {0x00000000u, 0x20000001u, 0x04000000u}) {
        SCOPED_TRACE(status);
        recomp_context ctx{};
        ctx.status_reg = status;
        dwg::app::initialize_game_thread(nullptr, &ctx);
        EXPECT_EQ(ctx.status_reg, status | 0x04000000u);
        EXPECT_EQ(cop0_status_read(&ctx) & 0x04000000u, 0x04000000u);
    }
}

TEST(SettingsOpenRequest, NamesThePauseMenuAsItsSource) {
    testing::internal::CaptureStderr();
    dwg::app::request_settings_open();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("DWG_CONTROLLER settings request source=pause_options\n"),
              std::string::npos);
}

std::vector<std::string> shown_boxes;
void record_box(const char*, const char* text) { shown_boxes.emplace_back(text); }

TEST(MetadataErrorReporter, TheUiThreadShowsACopyLater) {
    shown_boxes.clear();
    vorezadi::set_message_box_sink(record_box);
    vorezadi::programconfig::set_program_name("Starmoor Recompiled");
    char text[] = "Could not write modernization.sav";
    dwg::app::report_save_metadata_error(text);
    std::memset(text, 'x', sizeof(text) - 1);
    EXPECT_TRUE(shown_boxes.empty()) << "the reporter does not wait for the box";

    testing::internal::CaptureStdout();
    EXPECT_EQ(vorezadi::run_ui_actions(), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shown_boxes, (std::vector<std::string>{"Could not write modernization.sav"}));
    vorezadi::set_message_box_sink(nullptr);
}

TEST(LauncherCallback, ReachesTheTextureLaunchersGraphicsSection) {
    dwg::test::RecordingLinks links;
    links.install();
    links.take();
    dwg::app::init_graphics_launcher(vorezadi::ContextId{}, nullptr);
    EXPECT_EQ(links.take(), (std::vector<std::string>{"textures.init_graphics"}));
    dwg::test::RecordingLinks::uninstall();
}

} // namespace
