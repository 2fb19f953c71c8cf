#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/message_queues.hpp"
#include "events_internal.hpp"
#include "message_internal.hpp"

namespace {

using namespace dazaredovir;

std::vector<std::string> pending_messages() {
    std::vector<std::string> out;
    for (const auto& message : state::capture_external_messages()) {
        char text[64];
        std::snprintf(text, sizeof(text), "%08X %u%s", message.queue, message.message,
                      message.requeue_if_full ? " reliable" : "");
        out.push_back(text);
    }
    // Captured messages stay pending; drop them so the next test starts empty.
    std::vector<QueuedMessage> none;
    detail::replace_pending_messages(none);
    return out;
}

TEST(GraphicsApiNames, BuiltInNamesAndTheRendererTable) {
    renderer::set_callbacks({});
    const std::pair<int, std::string> cases[] = {
        {0, "Auto"}, {1, "D3D12"}, {2, "Vulkan"}, {3, "Metal"}, {4, "[Unknown graphics API]"},
        {7, "[Unknown graphics API]"}, {-1, "[Unknown graphics API]"}};
    for (const auto& [value, name] : cases) {
        EXPECT_EQ(renderer::get_graphics_api_name(static_cast<renderer::GraphicsApi>(value)), name) << value;
    }
    renderer::set_callbacks({nullptr, [](renderer::GraphicsApi api) { return "api" + std::to_string(static_cast<int>(api)); }});
    EXPECT_EQ(renderer::get_graphics_api_name(static_cast<renderer::GraphicsApi>(7)), "api7");
    renderer::set_callbacks({});
}

TEST(GraphicsConfiguration, TextureModeChangesAreCountedAndTheArgumentsCountIgnored) {
    renderer::GraphicsConfig config;
    config.rr_manual_value = 90;
    // Counted from here, whatever an earlier test of the process stored or queued.
    config.texture_option = renderer::TextureMode::Off;
    renderer::set_graphics_config(config);
    detail::GfxAction earlier;
    while (detail::events_context.action_queue.try_pop(earlier)) {
    }
    const auto before = renderer::get_graphics_config().texture_option_changes;
    config.texture_option_changes = 40; // ignored
    const renderer::TextureMode modes[] = {renderer::TextureMode::Off, renderer::TextureMode::On,
                                           renderer::TextureMode::Off, renderer::TextureMode::Off};
    for (auto mode : modes) {
        config.texture_option = mode;
        renderer::set_graphics_config(config);
    }
    renderer::GraphicsConfig stored = renderer::get_graphics_config();
    EXPECT_EQ(stored.texture_option_changes, before + 2u);
    EXPECT_EQ(stored.rr_manual_value, 90);
    EXPECT_EQ(stored.texture_option, renderer::TextureMode::Off);
    // Every set queued an update for the Gfx thread, in order.
    EXPECT_EQ(detail::events_context.action_queue.size(), 4u);
    detail::GfxAction action;
    while (detail::events_context.action_queue.try_pop(action)) {
        EXPECT_EQ(action.index(), 2u);
    }

    // The applied copy is separate and takes the count as given.
    renderer::set_applied_graphics_config(config);
    EXPECT_EQ(renderer::get_applied_graphics_config().texture_option_changes, 40u);
    EXPECT_EQ(renderer::get_graphics_config().texture_option_changes, 2u);

    renderer::GraphicsConfig a;
    renderer::GraphicsConfig b = a;
    EXPECT_TRUE(a == b);
    b.ds_option = 2;
    EXPECT_FALSE(a == b) << "every value member takes part in the comparison";
}

TEST(CallbackTables, SetCallbacksInstallsEveryTableAndNotTheGfxOne) {
    static std::vector<std::string> calls;
    rsp::callbacks_t rsp_table{[] { calls.push_back("rsp init"); },
                               [](uint8_t*, const OSTask* task) {
                                   calls.push_back("run " + std::to_string(task->type));
                                   return task->type == 2;
                               }};
    renderer::callbacks_t renderer_table{nullptr, [](renderer::GraphicsApi) { return std::string("mine"); }};
    audio_callbacks_t audio_table{nullptr, nullptr, [](uint32_t hz) { calls.push_back("hz " + std::to_string(hz)); },
                                  nullptr, nullptr};
    input::callbacks_t input_table{[] { calls.push_back("poll"); }, nullptr, nullptr, nullptr};
    gfx_callbacks_t gfx_table{};
    events::callbacks_t events_table{};
    error_handling::callbacks_t error_table{[](const char* text) { calls.push_back(std::string("box ") + text); }};
    threads::callbacks_t threads_table{[](const OSThread*) { return std::string("named"); }};

    set_callbacks(rsp_table, renderer_table, audio_table, input_table, gfx_table, events_table, error_table,
                  threads_table);
    rsp::init();
    OSTask task{};
    task.type = 2;
    EXPECT_TRUE(rsp::run_task(nullptr, &task));
    task.type = 3;
    EXPECT_FALSE(rsp::run_task(nullptr, &task));
    EXPECT_EQ(renderer::get_graphics_api_name(renderer::GraphicsApi::Vulkan), "mine");
    set_audio_frequency(32000);
    osContStartReadData(nullptr, 0);
    testing::internal::CaptureStderr();
    error_handling::message_box("hello");
    testing::internal::GetCapturedStderr();
    OSThread record{};
    EXPECT_EQ(threads::get_game_thread_name(&record), "named");
    EXPECT_EQ(calls, (std::vector<std::string>{"rsp init", "run 2", "run 3", "hz 32000", "poll", "box hello"}));
    pending_messages();

    set_callbacks({}, {}, {}, {}, {}, {}, {}, {});
    osInitialize();
    calls.clear();
    rsp::init();
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(renderer::get_graphics_api_name(renderer::GraphicsApi::Vulkan), "Vulkan");
}

TEST(EventSlots, EachEventPostsToItsRegisteredQueue) {
    pending_messages(); // whatever an earlier test of the process left queued
    osSetEventMesg(nullptr, 4, 0x80001000, 4);
    osSetEventMesg(nullptr, 5, 0x80001100, 5);
    osSetEventMesg(nullptr, 6, 0x80001200, 6);
    osSetEventMesg(nullptr, 9, 0x80001300, 9);
    osSetEventMesg(nullptr, 7, 0x80009999, 7); // not an event this layer posts: ignored
    sp_complete();
    dp_complete();
    send_si_message();
    osSetEventMesg(nullptr, 5, 0, 0);
    send_si_message(); // posted to queue 0, which delivery discards
    EXPECT_EQ(pending_messages(), (std::vector<std::string>{"80001000 4 reliable", "80001300 9 reliable",
                                                            "80001100 5 reliable", "00000000 0 reliable"}));
}

TEST(DisplaylistEvents, RecordsAreAnsweredOnceForTheirListAndEvent) {
    pending_messages(); // whatever an earlier test of the process left queued
    osExQueueDisplaylistEvent(0x80002000, 1, 0x80200000, 2);
    osExQueueDisplaylistEvent(0x80002000, 2, 0x80200000, 0);
    osExQueueDisplaylistEvent(0x80002000, 3, 0x80300000, 2);
    osExQueueDisplaylistEvent(0x80002000, 4, 0x80200000, 2);
    osExQueueDisplaylistEvent(0x80002000, 5, 0x80200000, 1);

    extensions::on_displaylist_submitted(0x80200000);
    EXPECT_EQ(pending_messages(), std::vector<std::string>{"80002000 2 reliable"});
    extensions::on_displaylist_parsed(0x80200000);
    EXPECT_EQ(pending_messages(), std::vector<std::string>{"80002000 5 reliable"});
    extensions::on_displaylist_completed(0x80200000);
    EXPECT_EQ(pending_messages(), (std::vector<std::string>{"80002000 1 reliable", "80002000 4 reliable"}));
    extensions::on_displaylist_completed(0x80200000);
    EXPECT_TRUE(pending_messages().empty()) << "answered at most once";
    extensions::on_displaylist_completed(0x80300000);
    EXPECT_EQ(pending_messages(), std::vector<std::string>{"80002000 3 reliable"});
}

TEST(VirtualToPhysical, DirectSegmentsMapAndOthersStay) {
    const std::pair<uint32_t, uint32_t> cases[] = {{0x80001000, 0x1000},     {0xA0001000, 0x1000},
                                                   {0xBFFFFFFF, 0x1FFFFFFF}, {0xC0001000, 0xC0001000},
                                                   {0x00001000, 0x00001000}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& [address, physical] : cases) {
        EXPECT_EQ(osVirtualToPhysical(address), physical) << std::hex << address;
    }
}

} // namespace
