#pragma once

// The renderer context on the machine's software rasteriser under the virtual X server, adopting
// the host's SDL window, with the validation layer reporting into the running test. The whole
// renderer is set up (the ubershader included), with the headless test factory standing in for
// the texture cache and the present thread. The window, the assets and the configuration folder
// serve the whole suite; each case sets a renderer up on them and ends it, so a case that ends the
// renderer itself leaves the next one a fresh one, whichever order the cases run in. The set-up
// builds the UI on the game window with the build's assets, as in the program.
#include "headless_components.hpp"
#include "launcher_game.hpp"
#include "settings_stand_ins.hpp"
#include "texture_cache_map_double.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "test_support/files.hpp"
#include "test_support/vulkan_validation.hpp"

#include <re64/host/re64_context.hpp>

#include <vorezadi/launcher_menu.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/render_hooks.hpp>
#include <recomp/game.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace vorezadi_test {

namespace dr = dazaredovir::renderer;
using RE64::RE64Context;

class RE64ContextLavapipe : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 100, 80, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        config_folder.emplace("re64-context-gpu");
        recomp::register_config_path(config_folder->path());
        assets.emplace();
        register_fonts();
        vorezadi::window = window;
        vorezadi_test::offer_launcher_game();
        // The settings modal tells on which thread the UI's init hook ran, and how often.
        vorezadi::lend<vorezadi::SettingsModalLink>(init_hook_modal);
    }

    void SetUp() override {
        dr::set_graphics_config(dr::GraphicsConfig{});
        init_hook_threads.clear();
        textures = std::make_shared<re64_test::TextureCacheMapDouble>();
        context = std::make_unique<RE64Context>(rdram->data(), window, dr::PresentationMode::PresentEarly, false,
                                                [] { return re64_test::makeHeadlessComponents(textures); },
                                                vorezadi_test::ui_host_links());
    }

    void TearDown() override {
        context.reset();
        textures.reset();
    }

    static void TearDownTestSuite() {
        vorezadi::lend_null<vorezadi::SettingsModalLink>();
        vorezadi::window = nullptr;
        assets.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
        recomp::register_config_path({});
        config_folder.reset();
    }

    static inline std::unique_ptr<std::vector<uint8_t>> rdram = std::make_unique<std::vector<uint8_t>>(0x800000);
    static inline SDL_Window* window = nullptr;
    static inline std::optional<dwg::test::TempFolder> config_folder;
    // The renderer's texture cache: the map-backed test cache, which counts open reads.
    static inline std::shared_ptr<re64_test::TextureCacheMapDouble> textures;
    static inline std::unique_ptr<RE64Context> context;
    static inline std::optional<AssetsTree> assets;
    static inline std::vector<std::thread::id> init_hook_threads;
    struct InitHookModal final : SettingsModalStandIn {
        void init_modal() override { init_hook_threads.push_back(std::this_thread::get_id()); }
    };
    static inline InitHookModal init_hook_modal;
};

} // namespace vorezadi_test
