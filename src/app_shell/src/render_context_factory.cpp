#include "app_shell/callback_tables.hpp"

#include "re64/host/re64_context.hpp"
#include "vorezadi/renderer/queued_texture_packs.hpp"
#include "vorezadi/renderer_context_links.hpp"

#include <atomic>

namespace dwg::app {

namespace {

// What the renderer context reaches above the renderer, the UI library's: its render hooks, the
// graphics settings for the context's reports, and its queued texture packs. Stateless, for every
// context of the process.
vorezadi::UiRenderHooks ui_render_hooks;
vorezadi::LentGraphicsReports graphics_reports;
vorezadi::renderer::QueuedTexturePacks texture_packs;

std::unique_ptr<dazaredovir::renderer::RendererContext> host_context(std::uint8_t* rdram, SDL_Window* window,
                                                                     dazaredovir::renderer::PresentationMode mode,
                                                                     bool developer_mode) {
    const RE64::HostLinks links{
        .renderHooks = &ui_render_hooks, .graphicsReports = &graphics_reports, .texturePacks = &texture_packs};
    return RE64::create_render_context(rdram, window, mode, developer_mode, {}, links);
}

// Installed before the Gfx thread starts, read there.
std::atomic<RenderContextMaker> maker{host_context};

} // namespace

void install_render_context_maker(RenderContextMaker replacement) {
    maker.store(replacement != nullptr ? replacement : host_context);
}

std::unique_ptr<dazaredovir::renderer::RendererContext> create_render_context(std::uint8_t* rdram,
                                                                              SDL_Window* window,
                                                                              bool developer_mode) {
    auto context = maker.load()(rdram, window, dazaredovir::renderer::PresentationMode::PresentEarly, developer_mode);
    if (context && context->valid()) {
        context->enable_cpu_framebuffer_completion();
    }
    return context;
}

} // namespace dwg::app
