// The graphics tab's enhanced-texture status on a registry of its own over a temporary folder, with
// the test as the graphics thread (it applies the requested record or reports a failure), and the
// full-screen keys through the input layer's event filter into the UI's input hooks.

#include "config_values.hpp"

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/settings_links.hpp"

#include "dazaredovir/renderer.hpp"
#include "gameinput/events.hpp"
#include "gameinput/ui_hooks.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/files.hpp"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>

namespace {

namespace dr = dazaredovir::renderer;
namespace ids = vorezadi::config::graphics::options;
using recomp::config::Config;
using vorezadi::config::ConfigRegistry;
using vorezadi::config::GraphicsTab;

const char not_installed[] = "Not installed: choose Install enhanced textures below";
const char not_created[] = "Graphics config has not been created yet. Call create_graphics_tab() first.";

class TextureStatus : public testing::Test {
protected:
    dwg::test::TempFolder folder{"dwg-texture-status"};
    ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    GraphicsTab& tab = registry.graphics_tab();
    Config* config = nullptr;

    void SetUp() override {
        recomp::register_config_path(folder.path());
        dr::set_graphics_config(dr::GraphicsConfig{});
        dr::set_applied_graphics_config(dr::GraphicsConfig{});
    }
    void TearDown() override { recomp::register_config_path({}); }

    // Made, loaded and applied by the graphics thread, as at start-up.
    void start(bool pack) {
        tab.set_enhanced_textures_available(pack);
        config = &tab.create("Graphics", {}, {});
        config->load_config();
        apply();
    }

    // The graphics thread applies what was requested.
    static void apply() { dr::set_applied_graphics_config(dr::get_graphics_config()); }
    // The graphics thread could not switch the textures: it keeps the applied mode and says so.
    void fail(const std::string& message, uint64_t generation) {
        tab.report_texture_activation_failure(generation, dr::get_applied_graphics_config().texture_option, message);
    }
    static uint64_t generation() { return dr::get_graphics_config().texture_option_changes; }

    std::string texture_details() const { return details(ids::texture_option); }
    std::string details(const std::string& id) const { return vorezadi_test::enum_details(*config, id); }
    uint32_t stored(const std::string& id) const { return std::get<uint32_t>(config->get_option_value(id)); }
    std::string file_text() const { return dwg::test::read_file_text((folder.path() / "graphics.json").string()); }
    std::string stored_texture_key() const { return nlohmann::json::parse(file_text()).at("texture_option"); }

    // The quick toggle, returning what it printed.
    std::string toggle() {
        testing::internal::CaptureStderr();
        tab.toggle_visual_enhancements();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TextureStatus, WithoutAPackTheToggleDoesNothingAndIsAlwaysReady) {
    start(false);
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), not_installed);
    EXPECT_EQ(details(ids::lighting_option), "Active: Original");
    const std::string before = file_text();
    EXPECT_EQ(toggle(), "");
    EXPECT_EQ(file_text(), before);
    EXPECT_EQ(stored(ids::texture_option), 0u);
    EXPECT_TRUE(tab.visual_enhancements_ready());
}

TEST_F(TextureStatus, AReportedPackIsToggledAppliedAndShown) {
    start(false);
    tab.set_enhanced_textures_available(true);
    const size_t texture_index = 8;
    ASSERT_EQ(config->get_option(texture_index).id, ids::texture_option);
    EXPECT_FALSE(config->is_config_option_disabled(texture_index));
    EXPECT_EQ(config->get_option(ids::texture_option).description,
              "Enhanced textures are installed. Off uses original textures. Switch during play with View / Select "
              "or the grave key.");
    EXPECT_EQ(texture_details(), "Active: Off");
    EXPECT_TRUE(tab.visual_enhancements_ready());

    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=enhanced-textures saved=1\n");
    EXPECT_EQ(stored_texture_key(), "On");
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "Applying; active: Off");
    EXPECT_FALSE(tab.visual_enhancements_ready());
    apply();
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "Active: On");
    EXPECT_TRUE(tab.visual_enhancements_ready());

    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=original-textures saved=1\n");
    apply();
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "Active: Off");

    // The pack goes: Off everywhere, the not-installed texts.
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=enhanced-textures saved=1\n");
    apply();
    tab.set_enhanced_textures_available(false);
    EXPECT_TRUE(config->is_config_option_disabled(texture_index));
    EXPECT_EQ(stored(ids::texture_option), 0u);
    EXPECT_EQ(std::get<uint32_t>(config->get_temp_option_value(ids::texture_option)), 0u);
    EXPECT_EQ(dr::get_graphics_config().texture_option, dr::TextureMode::Off);
    EXPECT_EQ(texture_details(), not_installed);
    // Reported again unchanged: nothing at all, not even a refresh.
    config->update_option_enum_details(ids::texture_option, "marker");
    tab.set_enhanced_textures_available(false);
    EXPECT_EQ(texture_details(), "marker");
}

TEST_F(TextureStatus, ACurrentFailureIsCorrectedSavedAndShownOlderAndStaleOnesAreDropped) {
    start(true);
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=original-textures saved=1\n");
    apply();
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=enhanced-textures saved=1\n");
    const uint64_t current = generation();
    fail("The enhanced texture pack could not be opened.", current);
    fail("an older report", current - 1); // dropped on report
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "The enhanced texture pack could not be opened.");
    EXPECT_EQ(stored(ids::texture_option), 0u);
    EXPECT_EQ(stored_texture_key(), "Off");
    EXPECT_EQ(dr::get_graphics_config().texture_option, dr::TextureMode::Off);
    EXPECT_TRUE(tab.visual_enhancements_ready());

    // A later save of other options keeps the message.
    config->set_option_value(ids::hr_option, uint32_t{1});
    ASSERT_TRUE(config->save_config());
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "The enhanced texture pack could not be opened.");

    // The user asked again before the refresh saw the failure: the failure is stale.
    const uint64_t failed = generation();
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=enhanced-textures saved=1\n");
    fail("a stale report", failed);
    apply();
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(), "Active: On");
    EXPECT_EQ(stored(ids::texture_option), 1u);
    EXPECT_EQ(stored_texture_key(), "On");
}

TEST_F(TextureStatus, BeforeTheTabExistsTheOperationsRefuseOrAnswerFalse) {
    EXPECT_FALSE(tab.visual_enhancements_ready());
    EXPECT_EQ(toggle(), "") << "without a pack the toggle returns first";
    tab.set_enhanced_textures_available(true); // only stored
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"toggle", [&] { tab.toggle_visual_enhancements(); }},
        {"refresh", [&] { tab.refresh_visual_enhancement_status(); }},
        {"fullscreen", [&] { tab.toggle_fullscreen(); }},
    };
    vorezadi_test::expect_each_refuses(calls, not_created);
    config = &tab.create("Graphics", {}, {});
    EXPECT_EQ(stored(ids::texture_option), 1u) << "the stored availability made the default";
}

TEST_F(TextureStatus, AnUnwritableFileKeepsItsBytesAndTheDetailsSaySo) {
    start(true);
    const std::string before = file_text();
    std::filesystem::create_directory(folder.path() / "graphics.json.temp");
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=original-textures saved=0\n");
    EXPECT_EQ(stored(ids::texture_option), 0u) << "applied in memory";
    EXPECT_EQ(dr::get_graphics_config().texture_option, dr::TextureMode::Off);
    apply();
    EXPECT_EQ(toggle(), "DWG_GRAPHICS quick_toggle=enhanced-textures saved=0\n");
    fail("The enhanced texture pack could not be opened.", generation());
    tab.refresh_visual_enhancement_status();
    EXPECT_EQ(texture_details(),
              "The enhanced texture pack could not be opened. The corrected preference could not be saved.");
    EXPECT_EQ(file_text(), before);
}

TEST_F(TextureStatus, FullScreenKeysFlipTheWindowModeWithoutWriting) {
    start(false);
    settings_links.lend();
    gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());
    const std::string before = file_text();
    const auto press = [](SDL_Scancode scancode, uint16_t mod) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        gameinput::sdl_event_filter(nullptr, &event, false);
    };
    struct Step {
        const char* name;
        SDL_Scancode scancode;
        uint16_t mod;
        uint32_t mode;
    };
    const Step steps[] = {{"F11", SDL_SCANCODE_F11, KMOD_NONE, 1},
                          {"F11 again", SDL_SCANCODE_F11, KMOD_NONE, 0},
                          {"Enter with the left Alt", SDL_SCANCODE_RETURN, KMOD_LALT, 1},
                          {"Enter alone", SDL_SCANCODE_RETURN, KMOD_NONE, 1},
                          {"Enter with the right Alt", SDL_SCANCODE_RETURN, KMOD_RALT, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        press(step.scancode, step.mod);
        EXPECT_EQ(stored(ids::wm_option), step.mode);
        EXPECT_EQ(std::get<uint32_t>(config->get_temp_option_value(ids::wm_option)), step.mode);
        EXPECT_EQ(static_cast<uint32_t>(dr::get_graphics_config().wm_option), step.mode);
    }
    EXPECT_EQ(file_text(), before);
    gameinput::set_ui_hooks(nullptr);
    vorezadi::config::RegistryLinks::lend_nulls();
}

} // namespace
