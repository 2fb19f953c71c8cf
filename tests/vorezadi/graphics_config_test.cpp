// The graphics configuration as the renderer's settings, the renderer's answers in the console OS
// layer's values, the fatal values, and the built-in texture mode switch on the recording texture
// cache.
#include "application_doubles.hpp"
#include "test_support/files.hpp"

#include <re64/host/graphics_config.hpp>
#include <vorezadi/renderer/queued_texture_packs.hpp>
#include <vorezadi/renderer/texture_packs.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

namespace {

using RE64::apply_builtin_texture_mode;
using RE64::compute_max_supported_aa;
using RE64::map_graphics_api;
using RE64::map_setup_result;
using RE64::requested_graphics_api;
using RE64::resolution_scale;
using RE64::set_application_user_config;
using RE64::to_re64;
using vorezadi::renderer::check_texture_pack_actions;
using vorezadi::renderer::TexturePackState;
namespace dr = dazaredovir::renderer;
using Config = RE64::UserConfiguration;

struct MappingCase {
    std::string name;
    std::function<void(dr::GraphicsConfig&)> edit;
    std::function<void(const Config&)> expect;
};

TEST(GraphicsConfigMapping, EachSettingReachesTheRenderersRecord) {
    const std::vector<MappingCase> cases = {
        {"original without downsampling", [](dr::GraphicsConfig& c) { c.ds_option = 0; },
         [](const Config& u) {
             EXPECT_EQ(u.resolution, Config::Resolution::Manual);
             EXPECT_EQ(u.resolutionMultiplier, 1.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"original with a negative factor", [](dr::GraphicsConfig& c) { c.ds_option = -3; },
         [](const Config& u) {
             EXPECT_EQ(u.resolutionMultiplier, 1.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"original downsampled four times", [](dr::GraphicsConfig& c) { c.ds_option = 4; },
         [](const Config& u) {
             EXPECT_EQ(u.resolution, Config::Resolution::Manual);
             EXPECT_EQ(u.resolutionMultiplier, 4.0);
             EXPECT_EQ(u.downsampleMultiplier, 4);
         }},
        {"twice the original", [](dr::GraphicsConfig& c) { c.res_option = dr::Resolution::Original2x; },
         [](const Config& u) {
             EXPECT_EQ(u.resolution, Config::Resolution::Manual);
             EXPECT_EQ(u.resolutionMultiplier, 2.0);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"twice the original downsampled four times",
         [](dr::GraphicsConfig& c) {
             c.res_option = dr::Resolution::Original2x;
             c.ds_option = 4;
         },
         [](const Config& u) {
             EXPECT_EQ(u.resolutionMultiplier, 8.0);
             EXPECT_EQ(u.downsampleMultiplier, 4);
         }},
        {"auto keeps the multiplier",
         [](dr::GraphicsConfig& c) {
             c.res_option = dr::Resolution::Auto;
             c.ds_option = 4;
         },
         [](const Config& u) {
             EXPECT_EQ(u.resolution, Config::Resolution::WindowIntegerScale);
             EXPECT_EQ(u.resolutionMultiplier, 3.5);
             EXPECT_EQ(u.downsampleMultiplier, 1);
         }},
        {"HUD clamped to 16:9", [](dr::GraphicsConfig& c) { c.hr_option = dr::HUDRatioMode::Clamp16x9; },
         [](const Config& u) {
             EXPECT_EQ(u.extAspectRatio, Config::AspectRatio::Manual);
             EXPECT_EQ(u.extAspectTarget, 1.7777777777777777);
         }},
        {"HUD expanded keeps its target", [](dr::GraphicsConfig& c) { c.hr_option = dr::HUDRatioMode::Expand; },
         [](const Config& u) {
             EXPECT_EQ(u.extAspectRatio, Config::AspectRatio::Expand);
             EXPECT_EQ(u.extAspectTarget, 1.25);
         }},
        {"HUD original", [](dr::GraphicsConfig& c) { c.hr_option = dr::HUDRatioMode::Original; },
         [](const Config& u) { EXPECT_EQ(u.extAspectRatio, Config::AspectRatio::Original); }},
        {"aspect, antialiasing, refresh rate and lighting at their highest",
         [](dr::GraphicsConfig& c) {
             c.ar_option = static_cast<dr::AspectRatio>(3);
             c.msaa_option = static_cast<dr::Antialiasing>(4);
             c.rr_option = static_cast<dr::RefreshRate>(3);
             c.rr_manual_value = 144;
             c.lighting_option = 2;
         },
         [](const Config& u) {
             EXPECT_EQ(static_cast<int32_t>(u.aspectRatio), 3);
             EXPECT_EQ(static_cast<int32_t>(u.antialiasing), 4);
             EXPECT_EQ(static_cast<int32_t>(u.refreshRate), 3);
             EXPECT_EQ(u.refreshRateTarget, 144);
             EXPECT_EQ(static_cast<int32_t>(u.lightingMode), 2);
         }},
        {"manual refresh rate", [](dr::GraphicsConfig& c) {
             c.rr_option = dr::RefreshRate::Manual;
             c.rr_manual_value = 90;
         },
         [](const Config& u) {
             EXPECT_EQ(u.refreshRate, Config::RefreshRate::Manual);
             EXPECT_EQ(u.refreshRateTarget, 90);
         }},
        {"high precision auto", [](dr::GraphicsConfig& c) { c.hpfb_option = dr::HighPrecisionFramebuffer::Auto; },
         [](const Config& u) { EXPECT_EQ(u.internalColorFormat, Config::InternalColorFormat::Automatic); }},
        {"high precision on", [](dr::GraphicsConfig& c) { c.hpfb_option = dr::HighPrecisionFramebuffer::On; },
         [](const Config& u) { EXPECT_EQ(u.internalColorFormat, Config::InternalColorFormat::High); }},
        {"high precision off", [](dr::GraphicsConfig& c) { c.hpfb_option = dr::HighPrecisionFramebuffer::Off; },
         [](const Config& u) { EXPECT_EQ(u.internalColorFormat, Config::InternalColorFormat::Standard); }},
        {"high precision count value", [](dr::GraphicsConfig& c) {
             c.hpfb_option = static_cast<dr::HighPrecisionFramebuffer>(3);
         },
         [](const Config& u) { EXPECT_EQ(static_cast<int32_t>(u.internalColorFormat), 3); }},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config user;
        user.resolutionMultiplier = 3.5;
        user.extAspectTarget = 1.25;
        user.displayBuffering = Config::DisplayBuffering::Double;
        user.graphicsAPI = Config::GraphicsAPI::Metal;
        user.developerMode = true;
        dr::GraphicsConfig config;
        config.api_option = dr::GraphicsApi::D3D12;
        config.developer_mode = false;
        c.edit(config);
        set_application_user_config(user, config);
        c.expect(user);
        EXPECT_EQ(user.displayBuffering, Config::DisplayBuffering::Triple);
        // Set once at creation, never here.
        EXPECT_EQ(user.graphicsAPI, Config::GraphicsAPI::Metal);
        EXPECT_TRUE(user.developerMode);
    }
}

TEST(GraphicsConfigMapping, ResolutionScaleFollowsTheResolutionMode) {
    const std::vector<std::pair<uint32_t, float>> heights = {{0, 1.0f},   {1, 1.0f},   {240, 1.0f},
                                                             {241, 2.0f}, {480, 2.0f}, {1080, 5.0f}};
    Config user;
    user.resolution = Config::Resolution::WindowIntegerScale;
    for (const auto& [height, scale] : heights) {
        SCOPED_TRACE(height);
        EXPECT_EQ(resolution_scale(user, height), scale);
    }
    user.resolution = Config::Resolution::Manual;
    user.resolutionMultiplier = 2.5;
    EXPECT_EQ(resolution_scale(user, 1080), 2.5f);
    user.resolution = Config::Resolution::Original;
    EXPECT_EQ(resolution_scale(user, 1080), 1.0f);
}

TEST(GraphicsConfigMapping, MultisamplingLevelFromTheSampleCountMask) {
    const std::vector<std::pair<uint32_t, int32_t>> masks = {
        {1 | 2 | 4 | 8, 3}, {8, 3}, {1 | 2 | 4, 2}, {4, 2}, {1 | 2, 1}, {2, 1}, {1, 0}, {0, 0}, {16 | 1, 0}};
    for (const auto& [mask, level] : masks) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(compute_max_supported_aa(mask), level);
    }
}

TEST(GraphicsConfigMapping, GraphicsApisBothWays) {
    const std::vector<std::pair<int32_t, Config::GraphicsAPI>> requested = {
        {0, Config::GraphicsAPI::Automatic}, {1, Config::GraphicsAPI::D3D12},    {2, Config::GraphicsAPI::Vulkan},
        {3, Config::GraphicsAPI::Metal},     {7, Config::GraphicsAPI::Automatic}, {-1, Config::GraphicsAPI::Automatic}};
    for (const auto& [option, api] : requested) {
        SCOPED_TRACE(option);
        EXPECT_EQ(requested_graphics_api(static_cast<dr::GraphicsApi>(option)), api);
    }
    const std::vector<std::pair<Config::GraphicsAPI, dr::GraphicsApi>> chosen = {
        {Config::GraphicsAPI::D3D12, dr::GraphicsApi::D3D12},
        {Config::GraphicsAPI::Vulkan, dr::GraphicsApi::Vulkan},
        {Config::GraphicsAPI::Metal, dr::GraphicsApi::Metal},
        {Config::GraphicsAPI::Automatic, dr::GraphicsApi::Auto}};
    for (const auto& [api, mapped] : chosen) {
        SCOPED_TRACE(static_cast<int32_t>(api));
        EXPECT_EQ(map_graphics_api(api), mapped);
    }
    for (int32_t code = 0; code <= 5; ++code) {
        EXPECT_EQ(map_setup_result(static_cast<RE64::SetupResult>(code)), static_cast<dr::RendererSetupResult>(code));
    }
    EXPECT_EQ(to_re64(dr::PresentationMode::PresentEarly), RE64::PresentationMode::PresentEarly);
    EXPECT_EQ(to_re64(dr::PresentationMode::Console), RE64::PresentationMode::Console);
}

// A death test's pattern matching exactly this text.
std::string exactly(const std::string& text) {
    return "^" + std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + "$";
}

TEST(GraphicsConfigMappingDeathTest, OutOfRangeValuesEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        std::string name;
        std::function<void(dr::GraphicsConfig&)> edit;
    };
    const std::vector<Case> cases = {
        {"aspect ratio", [](dr::GraphicsConfig& c) { c.ar_option = static_cast<dr::AspectRatio>(4); }},
        {"antialiasing", [](dr::GraphicsConfig& c) { c.msaa_option = static_cast<dr::Antialiasing>(5); }},
        {"refresh rate", [](dr::GraphicsConfig& c) { c.rr_option = static_cast<dr::RefreshRate>(4); }},
        {"high-precision framebuffer",
         [](dr::GraphicsConfig& c) { c.hpfb_option = static_cast<dr::HighPrecisionFramebuffer>(4); }},
        {"lighting mode", [](dr::GraphicsConfig& c) { c.lighting_option = 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dr::GraphicsConfig config;
        c.edit(config);
        Config user;
        EXPECT_EXIT(set_application_user_config(user, config), testing::ExitedWithCode(1),
                    exactly("Invalid renderer configuration value for " + c.name + ".\n"));
    }
    EXPECT_EXIT(to_re64(static_cast<dr::PresentationMode>(3)), testing::ExitedWithCode(1),
                exactly("Invalid renderer configuration value for presentation mode.\n"));
    EXPECT_EXIT(map_graphics_api(static_cast<Config::GraphicsAPI>(4)), testing::ExitedWithCode(1),
                exactly("Unhandled `RE64::UserConfiguration::GraphicsAPI` ?\n"));
    EXPECT_EXIT(map_setup_result(static_cast<RE64::SetupResult>(6)), testing::ExitedWithCode(1),
                exactly("Unhandled `RE64::Application::SetupResult` ?\n"));
}

class BuiltinTextureMode : public testing::Test {
protected:
    void SetUp() override {
        // Nothing queued by another test may ride along.
        auto scratch_log = std::make_shared<re64_test::CallLog>();
        re64_test::RecordingTextureCache scratch(scratch_log);
        TexturePackState scratch_state;
        testing::internal::CaptureStderr();
        size_t before = 0;
        do {
            before = scratch_log->size();
            check_texture_pack_actions(scratch_state, scratch, false, applied);
        } while (scratch_log->size() != before);
        testing::internal::GetCapturedStderr();
        // A pack to load, and one whose database cannot be read.
        std::filesystem::create_directories(builtin);
        std::ofstream(builtin / "re64.json") << "{}";
        std::filesystem::create_directories(broken);
        std::ofstream(broken / "re64.json") << "{";
    }

    // The switch's result and the line it printed, with the time taken out.
    std::pair<bool, std::string> apply(dr::TextureMode mode) {
        testing::internal::CaptureStderr();
        const bool result = apply_builtin_texture_mode(packs_queue, state, cache, false, applied, mode);
        const std::string printed = testing::internal::GetCapturedStderr();
        return {result, std::regex_replace(printed, std::regex("load_ms=[0-9]+"), "load_ms=N")};
    }

    dwg::test::TempFolder packs{"builtin-texture-mode"};
    const std::filesystem::path builtin = packs.path() / "builtin";
    const std::filesystem::path broken = packs.path() / "broken";
    std::shared_ptr<re64_test::CallLog> log = std::make_shared<re64_test::CallLog>();
    re64_test::RecordingTextureCache cache{log};
    // The UI library's queue, as the program gives it to the renderer context.
    vorezadi::renderer::QueuedTexturePacks packs_queue;
    TexturePackState state;
    dr::GraphicsConfig applied;
};

TEST_F(BuiltinTextureMode, WithoutABuiltInPackOnFails) {
    EXPECT_EQ(apply(dr::TextureMode::On),
              std::make_pair(false, std::string("DWG_GRAPHICS texture_pack requested=enhanced active=original load_ms=N\n")));
    EXPECT_FALSE(state.builtin_texture_pack_enabled);
    // Switching off what was never loaded needs nothing.
    EXPECT_EQ(apply(dr::TextureMode::Off),
              std::make_pair(true, std::string("DWG_GRAPHICS texture_pack requested=original active=original load_ms=N\n")));
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"textureCache.queueReplacementDirectoryEnabled  on"}));
}

TEST_F(BuiltinTextureMode, ALoadedPackIsSwitchedAndAnUnloadedOneLoaded) {
    state.builtin_texture_pack_path = builtin;
    EXPECT_EQ(apply(dr::TextureMode::On).first, true);
    EXPECT_TRUE(state.builtin_texture_pack_loaded);
    EXPECT_EQ(apply(dr::TextureMode::Off),
              std::make_pair(true, std::string("DWG_GRAPHICS texture_pack requested=original active=original load_ms=N\n")));
    EXPECT_EQ(log->lines(), (std::vector<std::string>{
                                "textureCache.queueReplacementDirectoryEnabled " + builtin.string() + " on",
                                "textureCache.loadReplacementDirectories " + builtin.string() + ":on",
                                "textureCache.queueReplacementDirectoryEnabled " + builtin.string() + " off",
                            }));

    // A load that fails keeps the previous textures.
    state.builtin_texture_pack_path = broken;
    state.builtin_texture_pack_loaded = false;
    state.texture_packs_applied = true;
    EXPECT_EQ(apply(dr::TextureMode::On),
              std::make_pair(false, std::string("Failed to load configured texture packs.\n"
                                                "DWG_GRAPHICS texture_pack requested=enhanced active=original "
                                                "load_ms=N\n")));
    EXPECT_FALSE(state.builtin_texture_pack_enabled);
    ASSERT_EQ(cache.loadedReplacementDirectories().size(), 1u);
    EXPECT_EQ(cache.loadedReplacementDirectories()[0].path, builtin);
}

} // namespace
