// A state operation on an idle renderer (the barrier raised, an empty function run, the barrier
// released) next to one frame that fills the shown framebuffer and is presented, on the first
// Vulkan device under the display the environment gives (the virtual X server in CI). The ratio
// says what bringing the renderer to rest costs against the frame it interrupts.

#include "headless_components.hpp"
#include "re64_context_frames.hpp"
#include "texture_cache_map_double.hpp"
#include "ui_bench_assets.hpp"

#include "bench_support/median.hpp"
#include "re64/app/application.hpp"

#include <re64/host/re64_context.hpp>
#include <vorezadi/renderer/queued_texture_packs.hpp>
#include <vorezadi/renderer_context_links.hpp>
#include <vorezadi/render_hooks.hpp>

#include <dazaredovir/renderer.hpp>

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <memory>
#include <vector>

int main() {
    namespace dr = dazaredovir::renderer;
    // Kept loaded after the last instance, so a leak checker can still name the rasteriser.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no display: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
    if (window == nullptr) {
        std::fprintf(stderr, "no window: %s\n", SDL_GetError());
        return 1;
    }
    // The renderer's set-up builds the UI on the window.
    const BenchUiAssets assets;
    vorezadi::window = window;
    std::vector<uint8_t> rdram(0x800000);
    dr::set_graphics_config(dr::GraphicsConfig{});
    auto textures = std::make_shared<re64_test::TextureCacheMapDouble>();
    // The UI library's links, as the program gives them to the context.
    vorezadi::UiRenderHooks ui_render_hooks;
    vorezadi::LentGraphicsReports graphics_reports;
    vorezadi::renderer::QueuedTexturePacks texture_packs;
    const RE64::HostLinks ui_links{
        .renderHooks = &ui_render_hooks, .graphicsReports = &graphics_reports, .texturePacks = &texture_packs};
    auto context = std::make_unique<RE64::RE64Context>(
        rdram.data(), window, dr::PresentationMode::PresentEarly, false,
        [textures] { return re64_test::makeHeadlessComponents(textures); }, ui_links);
    if (!context->valid()) {
        std::fprintf(stderr, "the renderer did not set up\n");
        return 1;
    }
    RE64::Application& app = *context->application();
    RE64::State& state = *app.state->state();
    vorezadi_test::show_framebuffer(app);

    constexpr int rounds = 20;
    const double frame_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            vorezadi_test::fill_frame(app);
            app.presentQueue->waitForPresentId(state.lastPresentId);
        }
        return true;
    });
    int operations = 0;
    const double operation_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            vorezadi_test::run_at_barrier(*context, [&] { ++operations; });
        }
        return true;
    });
    std::printf("%d rounds: state operation on an idle renderer %.4f ms, one presented fill frame %.3f ms, "
                "ratio %.5f\n",
                rounds, operation_ms / rounds, frame_ms / rounds, operation_ms / frame_ms);
    context->shutdown();
    context.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return operations >= 9 * rounds ? 0 : 1;
}
