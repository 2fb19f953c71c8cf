// Prints the median time of 200 sends of the test cartridge's first graphics task through the
// renderer context (send_dl) and of 200 walks of the same list through the renderer's own entry
// (a fresh RSP, the microcode's table and Application::processDisplayLists), in the same run on
// the machine's software rasteriser, with their ratio: what the bridge adds to each task (the
// per-task state, the metadata rules and the texture-pack poll). The task comes from one seeded
// run of the game. Needs an X display (xvfb-run -a). The seeded run comes with the test support,
// which brings its own main: the measurement is that program's one test case, registered with no
// test runner.

#include "game_profile/microcode.hpp"
#include "bench_support/median.hpp"
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "headless_components.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"
#include "texture_cache_map_double.hpp"
#include "ui_bench_assets.hpp"

#include "re64/app/application.hpp"
#include "re64/gbi/gbi_database.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"

#include <re64/host/re64_context.hpp>
#include <vorezadi/renderer/queued_texture_packs.hpp>
#include <vorezadi/renderer_context_links.hpp>
#include <vorezadi/render_hooks.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace dr = dazaredovir::renderer;

TEST(SendDlBench, CartridgeTaskThroughTheContextNextToTheRenderersOwnEntry) {
    constexpr int tasks = 200;
    cart_test::TempFolder folder;
    const std::vector<std::filesystem::path> files = cart_test::run_cartridge_saving_tasks(folder.path());
    ASSERT_FALSE(files.empty()) << "the game sent no graphics task";
    const renderer_double::SavedTask saved = renderer_double::load_saved_task(files[0]);

    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
    recomp::register_config_path(folder.path());
    // The renderer's set-up builds the UI on the window.
    const BenchUiAssets assets;
    vorezadi::window = window;
    dwg::profile::register_graphics_microcode(dwg::test_cartridge::cart_profile());
    std::vector<uint8_t> rdram = saved.rdram;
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
    ASSERT_TRUE(context->valid()) << "the renderer did not set up";
    RE64::Application& app = *context->application();
    const auto settle = [&app] { app.workloadQueue->waitForWorkloadId(app.state->lastWorkloadId()); };

    std::vector<RE64::DisplayList> list(saved.display_list.size() / sizeof(RE64::DisplayList));
    std::memcpy(list.data(), saved.display_list.data(), saved.display_list.size());
    const uint32_t start = saved.task.data_ptr & 0x3FFFFFF;
    const uint32_t end = start + uint32_t(saved.display_list.size());
    const auto send_all = [&] {
        for (int i = 0; i < tasks; ++i) {
            context->send_dl(&saved.task, saved.display_list.data(), 0, 0, 0, 0, 0, 0, 0, 0, saved.generation,
                             saved.is_frame, saved.framebuffer, dr::GraphicsTaskMetadata{}, nullptr, nullptr);
        }
        settle();
        return true;
    };
    // Both ways draw the same pictures: the specialised shaders they need are compiled before
    // either is timed.
    send_all();
    app.rasterShaderCache->waitForAll();

    const double bridge_ms = dwg::bench::median_ms(5, send_all);

    const double entry_ms = dwg::bench::median_ms(5, [&] {
        for (int i = 0; i < tasks; ++i) {
            app.state->state()->rsp->reset();
            app.interpreter->loadUCodeGBI(saved.task.ucode & 0x3FFFFFF, saved.task.ucode_data & 0x3FFFFFF, true);
            app.processDisplayLists(rdram.data(), start, end, true, list.data(), 0, 0, 0, 0, 0, 0, 0, 0,
                                    saved.is_frame);
        }
        settle();
        return true;
    });

    context->shutdown();
    context.reset();
    vorezadi::window = nullptr;
    SDL_DestroyWindow(window);
    SDL_Quit();
    std::printf("%d cartridge tasks: send_dl %.2f ms, the renderer's own entry %.2f ms, ratio %.3f\n", tasks, bridge_ms,
                entry_ms, bridge_ms / entry_ms);
}
