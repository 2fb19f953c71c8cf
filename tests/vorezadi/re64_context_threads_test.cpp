// The renderer context on its graphics thread, over the renderer application's recording doubles,
// while other threads ask for texture-pack changes: a new built-in pack path asked for on one
// thread is applied by the graphics thread's screen updates, and its future resolves on a third.
#include "application_doubles.hpp"
#include "launcher_game.hpp"
#include "recording/recording_interface.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"

#include <re64/host/re64_context.hpp>

#include <vorezadi/render_hooks.hpp>
#include <vorezadi/renderer/texture_packs.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

namespace {

using RE64::RE64Context;
using vorezadi::renderer::set_builtin_texture_pack_path;
namespace dr = dazaredovir::renderer;

TEST(RE64ContextThreads, ABuiltInPackPathResolvesOnAThirdThreadWhileTheGraphicsThreadUpdatesTheScreen) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("host", 0, 0, 64, 64, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    dwg::test::TempFolder folder{"re64-context-threads"};
    recomp::register_config_path(folder.path());
    // The renderer's set-up builds the UI on the game window with the build's assets.
    const vorezadi_test::AssetsTree assets;
    vorezadi_test::register_fonts();
    vorezadi_test::offer_launcher_game();
    vorezadi::window = window;
    dr::set_graphics_config(dr::GraphicsConfig{});
    std::vector<uint8_t> memory(0x800000);
    auto log = std::make_shared<re64_test::CallLog>();
    rhi::RecordingInterfaceReport report;

    std::promise<void> ready_promise;
    std::future<void> ready = ready_promise.get_future();
    std::atomic<bool> resolved{false};
    std::atomic<bool> valid{false};
    int updates = 0;                 // the graphics thread's, read after the join
    std::filesystem::path applied;   // the graphics thread's, read after the join
    std::thread graphics([&] {
        std::unique_ptr<RE64Context> context = std::make_unique<RE64Context>(
            memory.data(), window, dr::PresentationMode::PresentEarly, false, [&] {
                return std::make_unique<re64_test::RecordingComponents>(log, [&report](SDL_Window*) {
                    return std::unique_ptr<rhi::RenderInterface>(std::make_unique<rhi::RecordingInterface>(report));
                });
            }, vorezadi_test::ui_host_links());
        valid = context->valid();
        ready_promise.set_value();
        // Screen updates as the VI thread asks for them, until the pack's future has resolved.
        while (valid && !resolved.load()) {
            context->update_screen(false);
            ++updates;
            std::this_thread::yield();
        }
        if (valid) {
            applied = context->texture_packs().builtin_texture_pack_path;
            context->shutdown();
        }
        context.reset();
        // The UI's set-up left SDL's per-thread error text on this thread, which SDL did not start.
        SDL_TLSCleanup();
    });
    dwg::test::wait_for_future(ready, "the renderer context's set-up");
    if (!valid) {
        graphics.join();
        FAIL() << "the context on the recording doubles is not valid";
    }

    const std::filesystem::path pack = folder.path() / "builtin.zip";
    std::future<bool> result = set_builtin_texture_pack_path(pack);
    bool loaded = false;
    std::thread waiter([&] {
        dwg::test::wait_for_future(result, "the built-in pack path's reload");
        loaded = result.get();
        resolved = true;
    });
    waiter.join();
    graphics.join();

    EXPECT_TRUE(loaded) << "the disabled built-in pack leaves an empty set, which always loads";
    EXPECT_EQ(applied, pack);
    EXPECT_GE(updates, 1);
    const std::vector<std::string> lines = log->lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "textureCache.clearReplacementDirectories"), lines.end());

    vorezadi::window = nullptr;
    recomp::register_config_path({});
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
