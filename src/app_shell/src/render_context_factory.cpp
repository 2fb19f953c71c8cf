#include "app_shell/callback_tables.hpp"

#include "re64/host/re64_context.hpp"

#include <atomic>

namespace dwg::app {

namespace {

std::unique_ptr<dazaredovir::renderer::RendererContext> host_context(std::uint8_t* rdram, SDL_Window* window,
                                                                     dazaredovir::renderer::PresentationMode mode,
                                                                     bool developer_mode) {
    return RE64::create_render_context(rdram, window, mode, developer_mode);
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
