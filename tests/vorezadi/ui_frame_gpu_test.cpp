// UI frames drawn by the per-frame driver's real hooks on the machine's software rasteriser with
// validation on: the init hook builds the UI on the device, the prepare hook lays out and renders
// the shown contexts, and the draw hook records them into a 1920 x 1080 B8G8R8A8 target (one dp a
// pixel) over a known background, as the present does. The picture is read back and compared with
// hand-worked references: boxes in theme colours composited with their alphas over what lies
// below them (one step per channel at interior pixels), and text as coverage inside its box. One
// device, UI state and target for the program.

#include "ui_assets_tree.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/element.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>

#include "test_support/images.hpp"
#include "test_support/vulkan_validation.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace ui_frame_gpu_test {

using vorezadi::ContextId;
using vorezadi::Element;
using vorezadi::Unit;
namespace theme = vorezadi::theme;

constexpr uint32_t frame_width = 1920;
constexpr uint32_t frame_height = 1080;
const vorezadi::Color background{40, 80, 120, 255};

struct Box {
    int left, top, width, height;
    theme::color colour;
    int alpha; // -1 keeps the theme's
};

// Three boxes, the second over the first, and a label's box.
const Box boxes[] = {
    {100, 100, 400, 300, theme::color::Primary, -1},
    {300, 250, 400, 300, theme::color::DangerA50, -1},
    {1400, 700, 300, 200, theme::color::Success, 191},
};
const Box label_box{800, 480, 400, 80, theme::color::Text, -1};

class UiFrameGpu : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        messenger = dwg::test::validation_messenger_info();
        render_interface = rhi::CreateVulkanInterface(nullptr, &messenger);
        ASSERT_NE(render_interface, nullptr);
        device = render_interface->createDevice("");
        ASSERT_NE(device, nullptr);
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        rhi::RenderTextureDesc desc;
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
        desc.width = frame_width;
        desc.height = frame_height;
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
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::window = window;
        vorezadi::init_hook(render_interface.get(), device.get());
    }

    static void TearDownTestSuite() {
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

    // One present: the prepare hook, then the target cleared to the background and the draw hook
    // recording over it; the target read back.
    static dwg::test::Image present() {
        vorezadi::prepare_hook(frame_width, frame_height);
        auto list = queue->createCommandList();
        auto fence = device->createCommandFence();
        list->begin();
        const rhi::RenderTextureBarrier to_target{target.get(), rhi::RenderTextureLayout::COLOR_WRITE};
        list->barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &to_target, 1);
        list->setFramebuffer(framebuffer.get());
        list->clearColor(0, {background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1.0f});
        drawn = vorezadi::draw_hook(list.get(), framebuffer.get());
        list->end();
        const rhi::RenderCommandList* lists[] = {list.get()};
        if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
            throw std::runtime_error("submission refused");
        }
        queue->waitForCommandFence(fence.get());
        return dwg::test::read_back_image(*device, *queue, *target, rhi::RenderFormat::B8G8R8A8_UNORM, frame_width,
                                          frame_height);
    }

    static inline SDL_Window* window = nullptr;
    static inline VkDebugUtilsMessengerCreateInfoEXT messenger{};
    static inline std::unique_ptr<rhi::RenderInterface> render_interface;
    static inline std::unique_ptr<rhi::RenderDevice> device;
    static inline std::unique_ptr<rhi::RenderCommandQueue> queue;
    static inline std::unique_ptr<rhi::RenderTexture> target;
    static inline std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
    static inline std::optional<vorezadi_test::AssetsTree> assets;
    static inline bool drawn = false;
};

void place(Element& element, const Box& box) {
    element.set_position(vorezadi::Position::Absolute);
    element.set_left(static_cast<float>(box.left), Unit::Dp);
    element.set_top(static_cast<float>(box.top), Unit::Dp);
    element.set_width(static_cast<float>(box.width), Unit::Dp);
    element.set_height(static_cast<float>(box.height), Unit::Dp);
}

vorezadi::Color colour_of(const Box& box) {
    vorezadi::Color colour = theme::get_theme_color(box.colour);
    if (box.alpha >= 0) {
        colour.a = static_cast<uint8_t>(box.alpha);
    }
    return colour;
}

// Source over destination with the source's alpha, on an opaque destination.
uint8_t over(uint8_t source, uint8_t destination, uint8_t alpha) {
    return static_cast<uint8_t>(std::lround((source * alpha + destination * (255 - alpha)) / 255.0));
}

TEST_F(UiFrameGpu, ThreeThemeBoxesAndALabelMatchTheHandWorkedPicture) {
    const ContextId id = vorezadi::create_context();
    id.open();
    Element* root = id.get_root_element();
    for (const Box& box : boxes) {
        Element* element = vorezadi_test::add_element<Element>(id, root, 0, "div", false);
        place(*element, box);
        element->set_background_color(box.colour, box.alpha);
    }
    Element* label = vorezadi_test::add_element<Element>(id, root, 0, "div", true);
    place(*label, label_box);
    label->set_color(label_box.colour);
    label->set_font_size(48, Unit::Dp);
    // One line as tall as the box, so the glyphs' ink stays inside it.
    label->set_line_height(static_cast<float>(label_box.height), Unit::Dp);
    label->set_text("Starmoor");
    id.close();
    vorezadi::show_context(id, "");

    // Drawn twice: the second frame reuses the first one's target and draws the same picture.
    dwg::test::Image actual = present();
    ASSERT_TRUE(drawn);
    const dwg::test::Image again = present();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(again.rgba, actual.rgba);

    dwg::test::Image expected(frame_width, frame_height);
    for (uint32_t y = 0; y < frame_height; ++y) {
        for (uint32_t x = 0; x < frame_width; ++x) {
            expected.set(x, y, background.r, background.g, background.b, 255);
        }
    }
    for (const Box& box : boxes) {
        const vorezadi::Color colour = colour_of(box);
        for (int y = box.top; y < box.top + box.height; ++y) {
            for (int x = box.left; x < box.left + box.width; ++x) {
                uint8_t* pixel = expected.pixel(x, y);
                pixel[0] = over(colour.r, pixel[0], colour.a);
                pixel[1] = over(colour.g, pixel[1], colour.a);
                pixel[2] = over(colour.b, pixel[2], colour.a);
            }
        }
    }
    // Text: every pixel of the label's box lies between the background and the text colour, some
    // pixels are covered; outside its box the label draws nothing.
    const vorezadi::Color text = colour_of(label_box);
    uint64_t covered = 0;
    uint64_t outside_coverage = 0;
    for (int y = label_box.top; y < label_box.top + label_box.height; ++y) {
        for (int x = label_box.left; x < label_box.left + label_box.width; ++x) {
            const uint8_t* got = actual.pixel(x, y);
            const uint8_t* under = expected.pixel(x, y);
            bool inked = false;
            for (int c = 0; c < 3; ++c) {
                const uint8_t colour_c = c == 0 ? text.r : c == 1 ? text.g : text.b;
                const int low = std::min<int>(under[c], colour_c) - 1;
                const int high = std::max<int>(under[c], colour_c) + 1;
                if (got[c] < low || got[c] > high) {
                    ++outside_coverage;
                }
                inked = inked || std::abs(got[c] - under[c]) > 8;
            }
            covered += inked ? 1 : 0;
            // Compared through the coverage rule above, not pixel for pixel.
            std::copy(got, got + 4, expected.pixel(x, y));
        }
    }
    EXPECT_EQ(outside_coverage, 0u);
    EXPECT_GT(covered, 200u) << "the label's text left no ink";
    EXPECT_LT(covered, uint64_t(label_box.width) * label_box.height / 2) << "the label filled its box";
    // Box edges are compared too: every box lies on whole pixels.
    EXPECT_TRUE(dwg::test::images_match(actual, expected, 1, "ui_frame_boxes_and_label"));

    vorezadi::hide_context(id);
    vorezadi::destroy_context(id);
    // Nothing shown: the next present records no UI.
    const dwg::test::Image empty = present();
    EXPECT_FALSE(drawn);
    const uint8_t* corner = empty.pixel(150, 150);
    EXPECT_EQ((std::vector<uint8_t>(corner, corner + 4)), (std::vector<uint8_t>{40, 80, 120, 255}));
}

} // namespace ui_frame_gpu_test
