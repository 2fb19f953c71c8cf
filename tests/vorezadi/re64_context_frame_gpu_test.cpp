// The renderer context's display lists on the machine's software rasteriser under the virtual X
// server, with the validation layer reporting into the running test: the test cartridge's first
// graphics task (saved by one seeded run of the game, before the renderer starts) goes through
// send_dl, and the picture comes back equal to the one the console's rules draw from the list's
// constants, its texture drawn through the renderer's own texture cache; an empty frame then fills a
// whole 320 × 240 image of its own. The whole renderer is set up once (the ubershader included), with
// the headless test factory standing in for the present thread, and the cartridge profile's
// microcode builds added to the renderer's database.
#include "game_profile/microcode.hpp"
#include "cart_files.hpp"
#include "launcher_game.hpp"
#include "cart_profile.hpp"
#include "first_picture_reference.hpp"
#include "headless_components.hpp"
#include "headless_renderer.hpp"
#include "saved_task.hpp"
#include "seeded_run.hpp"
#include "ui_assets_tree.hpp"
#include "ui_host_links.hpp"

#include "re64/app/application.hpp"
#include "re64/gbi/gbi_database.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"
#include "test_support/files.hpp"
#include "test_support/vulkan_validation.hpp"

#include <re64/host/re64_context.hpp>
#include <vorezadi/render_hooks.hpp>

#include <dazaredovir/renderer.hpp>
#include <recomp/config_path.hpp>

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {

using RE64::RE64Context;
namespace dr = dazaredovir::renderer;

class RE64ContextFrameLavapipe : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The game runs in a child process, forked before this process starts any renderer thread.
        cart_folder.emplace();
        const std::vector<std::filesystem::path> files = cart_test::run_cartridge_saving_tasks(cart_folder->path());
        ASSERT_FALSE(files.empty()) << "the game sent no graphics task";
        saved = renderer_double::load_saved_task(files[0]);

        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window = SDL_CreateWindow("host", 100, 80, 640, 480, SDL_WINDOW_VULKAN | SDL_WINDOW_SHOWN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        config_folder.emplace("re64-context-frame-gpu");
        recomp::register_config_path(config_folder->path());
        // Pictures at the console's own size in 8-bit colour, as the reference is worked out.
        dr::GraphicsConfig config;
        config.res_option = dr::Resolution::Original;
        config.hpfb_option = dr::HighPrecisionFramebuffer::Off;
        dr::set_graphics_config(config);
        // The renderer's set-up builds the UI on the game window with the build's assets.
        assets.emplace();
        vorezadi_test::register_fonts();
        vorezadi_test::offer_launcher_game();
        vorezadi::window = window;
        // The renderer's database learns the cartridge's microcode before its first lookup.
        dwg::profile::register_graphics_microcode(dwg::test_cartridge::cart_profile());
        context = std::make_unique<RE64Context>(rdram->data(), window, dr::PresentationMode::PresentEarly, false,
                                                [] { return re64_test::makeHeadlessComponents(); },
                                                vorezadi_test::ui_host_links());
    }

    static void TearDownTestSuite() {
        context.reset();
        vorezadi::window = nullptr;
        assets.reset();
        SDL_DestroyWindow(window);
        SDL_Quit();
        recomp::register_config_path({});
        config_folder.reset();
        cart_folder.reset();
    }

    // Returns once the render thread has drawn every workload the frame state closed.
    static void settle() {
        RE64::Application& app = *context->application();
        app.workloadQueue->waitForWorkloadId(app.state->lastWorkloadId());
    }

    static inline std::unique_ptr<std::vector<uint8_t>> rdram = std::make_unique<std::vector<uint8_t>>(0x800000);
    static inline SDL_Window* window = nullptr;
    static inline std::optional<dwg::test::TempFolder> config_folder;
    static inline std::unique_ptr<RE64Context> context;
    static inline std::optional<cart_test::TempFolder> cart_folder;
    static inline std::optional<vorezadi_test::AssetsTree> assets;
    static inline renderer_double::SavedTask saved; // the cartridge's first graphics task
};

int completions = 0;
void count_completion(void* user) { ++*static_cast<int*>(user); }

testing::AssertionResult is_first_picture(const dwg::test::Image& picture) {
    dwg::test::Image expected(cart_test::kPictureWidth, cart_test::kPictureHeight);
    const std::vector<cart_test::Rgba8> reference = cart_test::first_picture_reference();
    std::memcpy(expected.rgba.data(), reference.data(), expected.rgba.size());
    return dwg::test::images_match(picture, expected, 0, "context_first_picture");
}

// Each case of a GPU program runs in a process of its own: one case, so one renderer set-up.
TEST_F(RE64ContextFrameLavapipe, TheCartridgesTaskDrawsTheFirstPictureAndAnEmptyFrameFillsItsImage) {
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(context->valid());
    RE64::Application& app = *context->application();
    ASSERT_FALSE(app.shaderLibrary->usesHDR());

    ASSERT_EQ(saved.rdram.size(), rdram->size());
    std::memcpy(rdram->data(), saved.rdram.data(), rdram->size());
    const uint32_t color_image = cart_test::color_image_of(saved.display_list);

    context->send_dl(&saved.task, saved.display_list.data(), 0, 0, 0, 0, 0, 0, 0, 0, saved.generation,
                     saved.is_frame, saved.framebuffer, dr::GraphicsTaskMetadata{}, &count_completion, &completions);
    settle();
    // The list's full sync closed the task's workload. Only the native microcode's final full sync
    // completes the task inside the walk; this one the console OS layer retires after send_dl, so
    // the renderer never called the completion, and no longer holds it.
    EXPECT_EQ(app.state->lastWorkloadId(), 1u);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(is_first_picture(
        re64_test::readColorImage(app, color_image, cart_test::kPictureWidth, cart_test::kPictureHeight)));
    RE64::State& state = *app.state->state();
    EXPECT_EQ(state.taskCompletionCallback, nullptr);
    EXPECT_EQ(state.taskFramebufferAddress, RE64::State::NoTaskFramebuffer);
    EXPECT_EQ(state.graphicsTaskId, 0u);

    // An empty frame over another image: one fill in the fill colour the RDP holds, the panel's.
    constexpr uint32_t empty_frame = 0x00600000;
    context->send_dummy_workload(empty_frame);
    settle();
    EXPECT_EQ(app.state->lastWorkloadId(), 2u);
    EXPECT_EQ(completions, 0) << "an empty frame completes no task";
    // A 16-bit RGBA image 320 pixels wide, filled in fill mode without dithering.
    EXPECT_EQ(state.rdp->colorImage.address, empty_frame);
    EXPECT_EQ(state.rdp->colorImage.fmt, 0u);
    EXPECT_EQ(state.rdp->colorImage.siz, 2u);
    EXPECT_EQ(state.rdp->colorImage.width, 320u);
    EXPECT_EQ(state.rdp->otherMode.H, 0x00382C30u);
    EXPECT_EQ(state.rdp->otherMode.L, 0u);
    const dwg::test::Image filled =
        re64_test::readColorImage(app, empty_frame, cart_test::kPictureWidth, cart_test::kPictureHeight);
    dwg::test::Image expected(cart_test::kPictureWidth, cart_test::kPictureHeight);
    const cart_test::Rgba8 panel = cart_test::widen_5551(CART_PICTURE_PANEL);
    for (uint32_t y = 0; y < expected.height; ++y) {
        for (uint32_t x = 0; x < expected.width; ++x) {
            std::memcpy(expected.pixel(x, y), &panel, sizeof(panel));
        }
    }
    EXPECT_TRUE(dwg::test::images_match(filled, expected, 0, "context_empty_frame"));
    context->shutdown();
}

} // namespace
