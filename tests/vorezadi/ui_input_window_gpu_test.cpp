// Input routing end to end on a window of the shared virtual X server: xdotool moves the pointer and
// presses keys, SDL takes them in, the input layer's event filter hands them to UI hooks that are
// input routing's own, and the per-frame driver's hooks route them and draw the UI on the machine's
// software rasteriser with validation on. The picture read back shows the focus colour where focus
// is. The window sits apart from the other components' test windows.

#include "ui_assets_tree.hpp"
#include "launcher_game.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_input.hpp>
#include <vorezadi/ui_state.hpp>

#include <gameinput/events.hpp>
#include <gameinput/ui_hooks.hpp>

#include "test_support/bounded_wait.hpp"
#include "test_support/images.hpp"
#include "test_support/run_program.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Last: the X11 headers behind it define macros that other headers use as names.
#include <SDL_syswm.h>

namespace ui_input_window_gpu_test {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Unit;

constexpr int window_x = 10;
constexpr int window_y = 340;
constexpr int window_width = 220;
constexpr int window_height = 130;

const vorezadi::Color resting{90, 90, 90, 255};
const vorezadi::Color focus_colour{230, 160, 20, 255};

// Input routing's hooks, counting the events the input layer hands on.
class CountingHooks : public vorezadi::RoutingInputHooks {
public:
    void queue_event(const SDL_Event& event) override {
        RoutingInputHooks::queue_event(event);
        if (event.type == SDL_KEYDOWN) {
            ++key_presses;
        } else if (event.type == SDL_MOUSEMOTION) {
            last_motion = {event.motion.x, event.motion.y};
            ++motions;
        }
    }
    int key_presses = 0;
    int motions = 0;
    uikit::Vector2i last_motion{-1, -1};
};

// A box that shows the focus colour while it has focus, as menu entries do.
class FocusBox : public Element {
public:
    FocusBox(vorezadi::ResourceId id, Element* parent)
        : Element(id, parent, vorezadi::event_mask(vorezadi::EventType::Focus) |
                                  vorezadi::event_mask(vorezadi::EventType::Hover),
                  "div", false) {}
    void process_event(const vorezadi::Event& event) override {
        if (event.type == vorezadi::EventType::Focus) {
            set_style_enabled(vorezadi::focus_state, std::get<vorezadi::EventFocus>(event.variant).active);
        }
    }
};

class UiInputWindow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui input", window_x, window_y, window_width, window_height, SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(window, &info)) << SDL_GetError();
        xid = std::to_string(info.info.x11.window);
        SDL_GetWindowSizeInPixels(window, &pixel_width, &pixel_height);

        messenger = dwg::test::validation_messenger_info();
        render_interface = rhi::CreateVulkanInterface(nullptr, &messenger);
        ASSERT_NE(render_interface, nullptr);
        device = render_interface->createDevice("");
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = static_cast<uint32_t>(pixel_width);
        desc.height = static_cast<uint32_t>(pixel_height);
        desc.depth = 1;
        desc.mipLevels = 1;
        desc.arraySize = 1;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.flags = rhi::RenderTextureFlag::RENDER_TARGET;
        target = device->createTexture(desc);
        const rhi::RenderTexture* attachments[] = {target.get()};
        rhi::RenderFramebufferDesc framebuffer_desc;
        framebuffer_desc.colorAttachments = attachments;
        framebuffer_desc.colorAttachmentsCount = 1;
        framebuffer = device->createFramebuffer(framebuffer_desc);

        assets.emplace();
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::window = window;
        vorezadi::init_hook(render_interface.get(), device.get());
        hooks = std::make_shared<CountingHooks>();
        gameinput::set_ui_hooks(hooks);
    }

    static void TearDownTestSuite() {
        dwg::test::run_program({"xdotool", "keyup", "Down", "Escape"});
        gameinput::set_ui_hooks(nullptr);
        hooks.reset();
        vorezadi::deinit_hook();
        vorezadi::window = nullptr;
        assets.reset();
        framebuffer.reset();
        target.reset();
        queue.reset();
        device.reset();
        render_interface.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // SDL's queue through the input layer's filter, as the main loop's pass takes it.
    static void pump() {
        SDL_PumpEvents();
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            gameinput::sdl_event_filter(nullptr, &event, false);
        }
    }
    // Runs xdotool with the window focused and the pointer on it, then takes SDL's events in until
    // `seen` holds.
    template <typename Seen>
    static void drive(std::vector<std::string> actions, Seen&& seen, const std::string& what) {
        const auto sent = dwg::test::run_program(
            {"xdotool", "windowraise", xid, "windowfocus", "--sync", xid});
        ASSERT_TRUE(sent.exited && sent.status == 0) << sent.err;
        actions.insert(actions.begin(), "xdotool");
        const auto acted = dwg::test::run_program(actions);
        ASSERT_TRUE(acted.exited && acted.status == 0) << acted.err;
        dwg::test::wait_until(
            [&] {
                pump();
                return seen();
            },
            what);
    }
    static void move_pointer(int x, int y) {
        const int before = hooks->motions;
        drive({"mousemove", "--window", xid, std::to_string(x), std::to_string(y)},
              [&] { return hooks->motions > before && hooks->last_motion == uikit::Vector2i{x, y}; },
              "the pointer's motion to " + std::to_string(x) + ", " + std::to_string(y));
    }
    static void press(const std::string& key) {
        const int before = hooks->key_presses;
        drive({"key", key}, [&] { return hooks->key_presses > before; }, "the key press " + key);
    }

    // One present into the offscreen target; the picture read back.
    static dwg::test::Image present() {
        vorezadi::prepare_hook(static_cast<uint32_t>(pixel_width), static_cast<uint32_t>(pixel_height));
        auto list = queue->createCommandList();
        auto fence = device->createCommandFence();
        list->begin();
        const rhi::RenderTextureBarrier to_target{target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, {0.0f, 0.0f, 0.0f, 1.0f});
        vorezadi::draw_hook(list.get(), framebuffer.get());
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
            throw std::runtime_error("submission refused");
        }
        queue->waitForCommandFence(fence.get());
        return dwg::test::read_back_image(*device, *queue, *target, rhi::RenderFormat::B8G8R8A8_UNORM,
                                          static_cast<uint32_t>(pixel_width), static_cast<uint32_t>(pixel_height));
    }

    static inline SDL_Window* window = nullptr;
    static inline std::string xid;
    static inline int pixel_width = 0;
    static inline int pixel_height = 0;
    static inline std::shared_ptr<CountingHooks> hooks;
    static inline VkDebugUtilsMessengerCreateInfoEXT messenger{};
    static inline std::unique_ptr<rhi::RenderInterface> render_interface;
    static inline std::unique_ptr<rhi::RenderDevice> device;
    static inline std::unique_ptr<rhi::RenderCommandQueue> queue;
    static inline std::unique_ptr<rhi::RenderTexture> target;
    static inline std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    static inline std::optional<vorezadi_test::AssetsTree> assets;
};

// Whether the pixel is the colour, one step per channel allowed.
testing::AssertionResult shows(const dwg::test::Image& picture, int x, int y, vorezadi::Color colour) {
    const uint8_t* p = picture.pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    const int expected[] = {colour.r, colour.g, colour.b};
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[c] - expected[c]) > 1) {
            return testing::AssertionFailure() << "pixel " << x << ", " << y << " is " << int(p[0]) << " " << int(p[1])
                                               << " " << int(p[2]);
        }
    }
    return testing::AssertionSuccess();
}

// One test, so that two windows of this program never take the focus from each other.
TEST_F(UiInputWindow, PointerAndKeysSwitchModesAndMoveTheFocusThatTheFrameShows) {
    // Two boxes, 20 px apart, the first the document's autofocus element, in the frame "window".
    const ContextId id = vorezadi::create_context();
    id.set_captures_input(true);
    id.set_captures_mouse(true);
    id.open();
    Element* frame = vorezadi_test::add_element<Element>(id, id.get_root_element(), 0, "div", false);
    frame->set_id("window");
    frame->set_width(static_cast<float>(pixel_width), Unit::Px);
    frame->set_height(static_cast<float>(pixel_height), Unit::Px);
    FocusBox* boxes[2] = {};
    vorezadi::Style* focused_style = id.create_style();
    focused_style->set_background_color(focus_colour);
    for (int n = 0; n < 2; ++n) {
        FocusBox* box = vorezadi_test::add_element<FocusBox>(id, frame);
        box->set_id("b" + std::to_string(n + 1));
        box->set_width(100, Unit::Px);
        box->set_height(30, Unit::Px);
        box->set_margin_bottom(20, Unit::Px);
        box->set_background_color(resting);
        box->enable_focus();
        box->add_style(focused_style, vorezadi::focus_state);
        boxes[n] = box;
    }
    boxes[0]->set_attribute("autofocus", "");
    id.close();
    vorezadi::show_context(id, "");
    vorezadi::UIState& state = *vorezadi::get_ui_state();
    const int box_x = 50;
    const int first_y = 15;
    const int second_y = 65;

    // The pointer far from where the UI last saw it: mouse mode, no focus shown.
    move_pointer(window_width - 10, window_height - 10);
    dwg::test::Image picture = present();
    EXPECT_TRUE(state.mouse_active);
    EXPECT_TRUE(hooks->get_cursor_visible());
    EXPECT_TRUE(shows(picture, box_x, first_y, resting));
    EXPECT_TRUE(shows(picture, box_x, second_y, resting));

    // Down: keyboard mode, the cursor hidden, focus put on a box and moved down by the key.
    press("Down");
    picture = present();
    EXPECT_FALSE(state.mouse_active);
    EXPECT_FALSE(hooks->get_cursor_visible());
    const std::string after_down(state.context().focus_element()->id());
    EXPECT_TRUE(after_down == "b1" || after_down == "b2") << after_down;
    press("Down");
    picture = present();
    ASSERT_EQ(state.context().focus_element()->id(), "b2");
    EXPECT_TRUE(shows(picture, box_x, first_y, resting));
    EXPECT_TRUE(shows(picture, box_x, second_y, focus_colour));

    // The raw Escape changes nothing.
    press("Escape");
    picture = present();
    EXPECT_FALSE(state.mouse_active);
    EXPECT_EQ(state.context().focus_element()->id(), "b2");
    EXPECT_TRUE(shows(picture, box_x, second_y, focus_colour));

    // A small move stays in keyboard mode; a move of 100 pixels or more takes the mouse back, and
    // the focus goes.
    const uikit::Vector2i seen = state.last_mouse_position;
    const int near_x = std::clamp(seen.x - 30, 1, window_width - 2);
    move_pointer(near_x, seen.y);
    picture = present();
    EXPECT_FALSE(state.mouse_active);
    EXPECT_TRUE(shows(picture, box_x, second_y, focus_colour));
    const int far_x = seen.x > window_width / 2 ? 1 : window_width - 2;
    const int far_y = seen.y > window_height / 2 ? 1 : window_height - 2;
    ASSERT_GE(std::hypot(far_x - seen.x, far_y - seen.y), 100.0);
    move_pointer(far_x, far_y);
    picture = present();
    EXPECT_TRUE(state.mouse_active);
    EXPECT_TRUE(hooks->get_cursor_visible());
    EXPECT_TRUE(shows(picture, box_x, first_y, resting));
    EXPECT_TRUE(shows(picture, box_x, second_y, resting));
    EXPECT_EQ(state.context().focus_element()->id(), "");
}

} // namespace ui_input_window_gpu_test
