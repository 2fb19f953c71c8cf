// An idle UI frame of an unchanged 500-element page through the per-frame driver's hooks (prepare
// and draw, recorded into a command list) on the first Vulkan device, next to the engine's own
// work on the same page: its context update and render inside the render interface's frame
// bracket. The ratio says what the driver adds around the engine (its lock, the queues, the shown
// contexts' updates) and what recording the prepared draws costs; the prepare hook alone is shown
// too.

#include "bench_support/median.hpp"
#include "ui_bench_assets.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/render_hooks.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <uikit/uikit.hpp>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr uint32_t frame_width = 1920;
constexpr uint32_t frame_height = 1080;

vorezadi::Element* add(vorezadi::ContextId context, vorezadi::Element* parent, bool text = false) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<vorezadi::Element*>(context.add_resource_impl(
        id, std::make_unique<vorezadi::Element>(id, parent, 0u, "div", text)));
}

// Ten sections of a title and ten rows, each row a label and three boxes: 1 + 10 * (2 + 10 * 5).
int build_page(vorezadi::ContextId context) {
    int elements = 1;
    vorezadi::Element* page = add(context, context.get_root_element());
    page->set_padding(16, vorezadi::Unit::Dp);
    for (int s = 0; s < 10; ++s) {
        vorezadi::Element* section = add(context, page);
        vorezadi::Element* title = add(context, section, true);
        title->set_text("Section " + std::to_string(s));
        elements += 2;
        for (int r = 0; r < 10; ++r) {
            vorezadi::Element* row = add(context, section);
            row->set_display(vorezadi::Display::Flex);
            vorezadi::Element* label = add(context, row, true);
            label->set_width(300, vorezadi::Unit::Dp);
            label->set_text("Option " + std::to_string(r));
            for (int b = 0; b < 3; ++b) {
                vorezadi::Element* box = add(context, row);
                box->set_width(80, vorezadi::Unit::Dp);
                box->set_height(8, vorezadi::Unit::Dp);
                box->set_background_color(vorezadi::Color{uint8_t(60 * b), 120, 200, 255});
            }
            elements += 5;
        }
    }
    return elements;
}

} // namespace

int main() {
    const BenchUiAssets assets;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    vorezadi::window = SDL_CreateWindow("bench", 0, 0, 1920, 1080, SDL_WINDOW_HIDDEN);

    auto render_interface = rhi::CreateVulkanInterface(nullptr);
    auto device = render_interface != nullptr ? render_interface->createDevice("") : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = queue->createCommandList();
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = frame_width;
    desc.height = frame_height;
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

    vorezadi::init_hook(render_interface.get(), device.get());
    const vorezadi::ContextId context = vorezadi::create_context();
    context.open();
    const int elements = build_page(context);
    context.close();
    vorezadi::show_context(context, "");

    bool drawn = true;
    const auto hooks_frame = [&] {
        vorezadi::prepare_hook(frame_width, frame_height);
        list->begin();
        list->setFramebuffer(framebuffer.get());
        drawn &= vorezadi::draw_hook(list.get(), framebuffer.get());
        list->end();
    };
    hooks_frame(); // warm: the layout, the glyphs and the grown buffers
    constexpr int rounds = 50;
    const double hooks_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            hooks_frame();
        }
        return true;
    });
    const double prepare_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            vorezadi::prepare_hook(frame_width, frame_height);
        }
        return true;
    });
    vorezadi::UIState& state = *vorezadi::get_ui_state();
    const double engine_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            state.render_owner().prepare(frame_width, frame_height);
            state.context().update();
            uikit::render(state.context());
            state.render_owner().finish_prepare();
        }
        return true;
    });
    vorezadi::deinit_hook();
    list.reset();
    queue.reset();
    framebuffer.reset();
    target.reset();
    device.reset();
    SDL_DestroyWindow(vorezadi::window);
    SDL_Quit();

    const double per_frame = hooks_ms / rounds;
    const double per_engine = engine_ms / rounds;
    const double per_prepare = prepare_ms / rounds;
    std::printf("%d-element page, unchanged: idle frame (prepare + draw hooks) %.4f ms, of it the prepare hook "
                "%.4f ms; engine update + render %.4f ms; ratios %.2f (frame) and %.2f (prepare)%s\n",
                elements, per_frame, per_prepare, per_engine, per_frame / per_engine, per_prepare / per_engine,
                drawn ? "" : " (a frame drew nothing)");
    return drawn ? 0 : 1;
}
