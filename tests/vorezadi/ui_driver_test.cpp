// The per-frame UI driver's hooks, driven directly: the init and deinit hooks on the recording rhi
// driver, the frames on the UI state's recording seam (an engine recording render interface) and
// once through the render owner on the recording driver. SDL's dummy video driver, the build's
// assets.

#include "recording_links.hpp"
#include "launcher_game.hpp"
#include "ui_assets_tree.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/styling.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_events.hpp>
#include <vorezadi/ui_state.hpp>

#include <recomp/game.hpp>

#include <uikit/recording_render.hpp>
#include <uikit/uikit.hpp>

#include <SDL.h>
#include <gtest/gtest.h>

#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <future>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui_driver_test {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::UIState;
using vorezadi::Unit;
using vorezadi_test::add_element;
using Kind = uikit::testing::RecordedCall::Kind;

// The engine's recording interface, which can be told to fail the next frame's geometry.
class FailingRecording : public uikit::testing::RecordingRenderInterface {
public:
    void RenderGeometry(const uikit::Vertex* vertices, int num_vertices, const int* indices, int num_indices,
                        uikit::TextureHandle texture, const uikit::Vector2f& translation) override {
        if (fail_next_render) {
            fail_next_render = false;
            throw std::runtime_error("geometry refused");
        }
        RecordingRenderInterface::RenderGeometry(vertices, num_vertices, indices, num_indices, texture, translation);
    }
    bool fail_next_render = false;
};

// Counts its Update events and throws from them while `fail` is set.
class Updating : public Element {
public:
    Updating(vorezadi::ResourceId id, Element* parent) : Element(id, parent, 0, "div", false) {}
    void process_event(const vorezadi::Event& event) override {
        if (event.type != vorezadi::EventType::Update) {
            return;
        }
        ++updates;
        if (fail) {
            throw std::runtime_error("element update failed");
        }
    }
    int updates = 0;
    bool fail = false;
};

class UiDriverTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(window);
        SDL_Quit();
    }
    void SetUp() override {
        vorezadi::window = window;
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::deinit_hook();
        vorezadi::install_ui_state_calls({});
        vorezadi::register_ui_update_callback({});
        vorezadi::set_supported_games({});
        vorezadi::window = nullptr;
        // Nothing a test queued reaches the next one.
        vorezadi::run_ui_actions([](std::exception_ptr) {});
        SDL_Event event;
        while (vorezadi::try_deque_event(event)) {
        }
    }
    // A state on the recording seam, installed as the init hook installs its own.
    UIState& install() {
        testing::internal::CaptureStderr();
        auto made = std::make_unique<UIState>(window, &recording);
        testing::internal::GetCapturedStderr();
        UIState& state = *made;
        vorezadi::install_ui_state(std::move(made));
        return state;
    }
    // A shown context of one 100 x 20 px box, with an element that hears its updates.
    ContextId show_context(Updating** updating = nullptr) {
        const ContextId id = vorezadi::create_context();
        id.open();
        Element* box = add_element<Element>(id, id.get_root_element(), 0, "div", false);
        box->set_width(100, Unit::Px);
        box->set_height(20, Unit::Px);
        box->set_background_color(vorezadi::Color{200, 40, 40, 255});
        Updating* heard = add_element<Updating>(id, id.get_root_element());
        id.close();
        vorezadi::show_context(id, "");
        if (updating != nullptr) {
            *updating = heard;
        }
        return id;
    }
    // One frame, its stderr kept in `frame_errors`; the draw hook's answer.
    bool frame(uint32_t width = 1920, uint32_t height = 1080) {
        testing::internal::CaptureStderr();
        vorezadi::prepare_hook(width, height);
        frame_errors = testing::internal::GetCapturedStderr();
        return vorezadi::draw_hook(nullptr, nullptr);
    }
    // Whether another thread can take ui_state_mutex now (the frame released every level of it).
    static bool lock_free_for_others() {
        return std::async(std::launch::async, [] {
                   if (!vorezadi::ui_state_mutex.try_lock()) {
                       return false;
                   }
                   vorezadi::ui_state_mutex.unlock();
                   return true;
               }).get();
    }

    static inline SDL_Window* window = nullptr;
    // The renderer's interface and device for the init hook; they outlive the state TearDown ends.
    rhi::RecordingInterface render_interface;
    std::unique_ptr<rhi::RenderDevice> device = render_interface.createDevice("");
    vorezadi_test::AssetsTree tree;
    vorezadi_test::RecordingLinks links;
    FailingRecording recording;
    std::string frame_errors;
};

TEST_F(UiDriverTest, InitBuildsTheStateStylingAndSettingsModalOnTheRenderersDevice) {
    std::locale::global(std::locale(std::locale::classic(), new std::numpunct<char>));
    testing::internal::CaptureStderr();
    vorezadi::init_hook(&render_interface, device.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::locale().name(), "C");
    UIState* state = vorezadi::get_ui_state();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->window(), window);
    EXPECT_TRUE(state->draws_through_owner());
    EXPECT_NE(vorezadi::get_base_style_sheet(), nullptr);
    // The launcher first (its menu and its default entries each record the game's mod id), then the
    // settings modal.
    EXPECT_EQ(links.calls,
              (std::vector<std::string>{"update_game_mod_id ", "update_game_mod_id ", "config::init_modal"}));
    EXPECT_NE(vorezadi::get_launcher_menu(), nullptr);

    // A shown context renders through the owner and the draw hook records it.
    show_context();
    testing::internal::CaptureStderr();
    vorezadi::prepare_hook(1920, 1080);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = 1920;
    desc.height = 1080;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
    desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
    auto target = device->createTexture(desc);
    const rhi::RenderTexture* attachments[] = {target.get()};
    rhi::RenderFramebufferDesc framebuffer_desc;
    framebuffer_desc.colorAttachments = attachments;
    framebuffer_desc.colorAttachmentsCount = 1;
    auto framebuffer = device->createFramebuffer(framebuffer_desc);
    list->begin();
    list->setFramebuffer(framebuffer.get());
    EXPECT_TRUE(vorezadi::draw_hook(list.get(), framebuffer.get()));
    const auto& commands = static_cast<rhi::RecordingCommandList&>(*list).commands;
    EXPECT_FALSE(rhi::recordedOfType<rhi::RecordedDrawIndexedInstanced>(commands).empty())
        << testing::PrintToString(rhi::recordedCommandNames(commands));
    list->end();

    vorezadi::deinit_hook();
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    EXPECT_FALSE(vorezadi::draw_hook(nullptr, nullptr));
    vorezadi::prepare_hook(1920, 1080);
    EXPECT_FALSE(vorezadi::draw_hook(nullptr, nullptr));
}

TEST_F(UiDriverTest, AFailedStylingOrMenuStepTearsTheUiDownAndRethrows) {
    {
        vorezadi_test::AssetsTree without_sheet({"recomp.rcss"});
        testing::internal::CaptureStderr();
        EXPECT_THROW(vorezadi::init_hook(&render_interface, device.get()), std::runtime_error);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
        EXPECT_TRUE(links.calls.empty());
    }
    // The settings modal fails half-way, with its context open: every context goes with the state.
    ContextId made;
    links.on_init_modal = [&made] {
        made = vorezadi::create_context();
        made.set_captures_input(true);
        made.open();
        throw std::runtime_error("modal refused");
    };
    testing::internal::CaptureStderr();
    EXPECT_THROW(vorezadi::init_hook(&render_interface, device.get()), std::runtime_error);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);
    EXPECT_FALSE(vorezadi::has_open_context());
    // A context that no longer exists reads its flags as false.
    EXPECT_FALSE(made.captures_input());
    // Deinit again after the half-built init: nothing left to destroy, the state stays null.
    vorezadi::deinit_hook();
    EXPECT_EQ(vorezadi::get_ui_state(), nullptr);

    // Without a window no state is built, and the one installed before stays.
    UIState& before = install();
    vorezadi::window = nullptr;
    EXPECT_THROW(vorezadi::init_hook(&render_interface, device.get()), std::invalid_argument);
    EXPECT_EQ(vorezadi::get_ui_state(), &before);
}

TEST_F(UiDriverTest, ActionsRunInOneFrameWithThoseTheyQueueAndFailuresAreReportedOnce) {
    install();
    std::vector<int> ran;
    const auto queue_frame_actions = [&] {
        vorezadi::queue_ui_action([&] {
            ran.push_back(1);
            vorezadi::queue_ui_action([&] { ran.push_back(3); });
        });
        vorezadi::queue_ui_action([] { throw std::runtime_error("action failed"); });
        vorezadi::queue_ui_action({});
        vorezadi::queue_ui_action([&] { ran.push_back(2); });
    };
    int callbacks = 0;
    vorezadi::register_ui_update_callback([&] { ++callbacks; });
    queue_frame_actions();
    // Nothing is shown: the queues drain and the callback runs, but no frame is prepared.
    EXPECT_FALSE(frame());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(frame_errors, "DWG_UI_FRAME step=action error=\"action failed\"\n"
                            "DWG_UI_FRAME step=action error=\"bad_function_call\"\n");
    EXPECT_TRUE(recording.calls.empty());
    EXPECT_TRUE(lock_free_for_others());

    // The same failures again are not reported again.
    queue_frame_actions();
    EXPECT_FALSE(frame());
    EXPECT_EQ(ran.size(), 6u);
    EXPECT_EQ(frame_errors, "");
    EXPECT_EQ(callbacks, 2);
}

TEST_F(UiDriverTest, AFailingUpdateCallbackOrElementUpdateLeavesTheFrameDrawn) {
    install();
    Updating* updating = nullptr;
    const ContextId id = show_context(&updating);
    const ContextId above = show_context();
    vorezadi::register_ui_update_callback([] { throw std::runtime_error("callback failed"); });
    updating->fail = true;
    id.open();
    id.queue_element_update(updating->get_resource_id());
    id.close();
    EXPECT_TRUE(frame());
    EXPECT_EQ(updating->updates, 1);
    EXPECT_EQ(frame_errors, "DWG_UI_FRAME step=update_callback error=\"callback failed\"\n"
                            "DWG_UI_FRAME step=context_updates error=\"element update failed\"\n");
    EXPECT_FALSE(recording.of_kind(Kind::geometry).empty());
    EXPECT_TRUE(lock_free_for_others());
    EXPECT_FALSE(vorezadi::has_open_context());
    // Both contexts can still be opened: the failure closed what it opened.
    std::async(std::launch::async, [&] {
        id.open();
        id.close();
        above.open();
        above.close();
    }).get();
}

TEST_F(UiDriverTest, ARenderFailureLosesOneFrameOnly) {
    install();
    show_context();
    recording.fail_next_render = true;
    EXPECT_FALSE(frame());
    EXPECT_EQ(frame_errors, "DWG_UI_FRAME step=engine_render error=\"geometry refused\"\n");
    EXPECT_TRUE(lock_free_for_others());
    recording.clear_calls();
    EXPECT_TRUE(frame());
    EXPECT_FALSE(recording.of_kind(Kind::geometry).empty());
}

TEST_F(UiDriverTest, ADrawFailureIsReportedAndRecordsNothing) {
    testing::internal::CaptureStderr();
    vorezadi::init_hook(&render_interface, device.get());
    testing::internal::GetCapturedStderr();
    show_context();
    testing::internal::CaptureStderr();
    vorezadi::prepare_hook(640, 480);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The owner loses its implementation between the frame's preparing and its recording.
    vorezadi::get_ui_state()->render_owner().reset();
    testing::internal::CaptureStderr();
    bool drawn = true;
    EXPECT_NO_THROW(drawn = vorezadi::draw_hook(nullptr, nullptr));
    EXPECT_FALSE(drawn);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DWG_UI_FRAME step=draw error=\"UI frame has no renderer implementation\"\n");
    EXPECT_TRUE(lock_free_for_others());
}

TEST_F(UiDriverTest, TheSizeIsSetWhenItChangesAndTheDpRatioFollowsTheHeight) {
    UIState& state = install();
    show_context();
    const struct {
        uint32_t width, height;
        uikit::Vector2i dimensions;
        float ratio;
    } frames[] = {
        {1920, 1080, {1920, 1080}, 1.0f},
        // The same size again leaves the dimensions alone (the test changed them in between).
        {1920, 1080, {7, 7}, 1.0f},
        {3840, 2160, {3840, 2160}, 2.0f},
        {1280, 720, {1280, 720}, 720.0f / 1080.0f},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.width << " x " << f.height);
        EXPECT_TRUE(frame(f.width, f.height)) << frame_errors;
        EXPECT_EQ(state.context().dimensions(), f.dimensions);
        EXPECT_FLOAT_EQ(state.context().density_independent_pixel_ratio(), f.ratio);
        state.context().set_dimensions({7, 7});
    }
}

TEST_F(UiDriverTest, AReleasedImageGoesAtTheNextFrame) {
    UIState& state = install();
    recording.images["?/game/cart/thumb"] = {{2, 2}, std::vector<uint8_t>(16, 255)};
    uikit::Document* document =
        state.context().load_document_from_memory("<rml><body><img src=\"?/game/cart/thumb\"/></body></rml>");
    document->show();
    state.context().update();
    uikit::render(state.context());
    ASSERT_EQ(recording.of_kind(Kind::load).size(), 1u);
    const uikit::TextureHandle handle = recording.textures.begin()->first;
    vorezadi::release_image("?/game/cart/thumb");
    EXPECT_TRUE(recording.released.empty());
    frame();
    EXPECT_EQ(recording.released, std::vector<uikit::TextureHandle>{handle});
}

TEST(UiEvents, ComeOutInQueueOrderAndAnEmptyQueueLeavesTheEventAlone) {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    for (int code : {1, 2, 3}) {
        event.user.code = code;
        vorezadi::queue_event(event);
    }
    SDL_Event taken{};
    for (int code : {1, 2, 3}) {
        ASSERT_TRUE(vorezadi::try_deque_event(taken));
        EXPECT_EQ(taken.type, SDL_USEREVENT);
        EXPECT_EQ(taken.user.code, code);
    }
    EXPECT_FALSE(vorezadi::try_deque_event(taken));
    EXPECT_EQ(taken.user.code, 3);

    // The input layer's hook reaches the same queue.
    vorezadi::InputHooks hooks;
    event.user.code = 4;
    static_cast<gameinput::UiHooks&>(hooks).queue_event(event);
    ASSERT_TRUE(vorezadi::try_deque_event(taken));
    EXPECT_EQ(taken.user.code, 4);
    EXPECT_FALSE(vorezadi::try_deque_event(taken));
}

} // namespace ui_driver_test
