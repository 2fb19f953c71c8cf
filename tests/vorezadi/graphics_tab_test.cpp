// The graphics tab on a registry of its own over a temporary folder: its defaults, the file it
// writes and reads, the record it hands the console OS layer, and the texts that follow the edits
// and the renderer's reports.

#include "config_values.hpp"

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"

#include "dazaredovir/renderer.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
using vorezadi_test::enum_details;
using vorezadi_test::option_index;
using vorezadi_test::values_of;

class GraphicsTabTest : public testing::Test {
protected:
    dwg::test::TempFolder folder{"dwg-graphics-tab"};
    ConfigRegistry registry;
    GraphicsTab& tab = registry.graphics_tab();
    int32_t max_msaa = 3;
    bool steam_deck = false;

    void SetUp() override {
        recomp::register_config_path(folder.path());
        dr::set_graphics_config(dr::GraphicsConfig{});
    }
    void TearDown() override { recomp::register_config_path({}); }

    Config& make(bool pack = false) {
        vorezadi::config::GraphicsRenderer renderer;
        renderer.max_msaa = [this] { return max_msaa; };
        renderer.is_steam_deck = [this] { return steam_deck; };
        tab.set_renderer(std::move(renderer));
        tab.set_enhanced_textures_available(pack);
        return tab.create(vorezadi::config::graphics::tab_name, {}, {});
    }

    // Made and loaded from the folder, as start-up does.
    Config& start(bool pack = false) {
        Config& config = make(pack);
        config.load_config();
        return config;
    }

    void write(const std::string& text) { std::ofstream(folder.path() / "graphics.json") << text; }
    nlohmann::json file() { return nlohmann::json::parse(std::ifstream(folder.path() / "graphics.json")); }
};

TEST_F(GraphicsTabTest, AFreshStartHasTheDefaultsAndSendsThem) {
    struct Case {
        bool steam_deck;
        bool pack;
        const char* window_and_textures; // wm_option and texture_option
    };
    const Case cases[] = {{false, false, "0 0"}, {true, false, "1 0"}, {false, true, "0 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window_and_textures);
        std::filesystem::remove(folder.path() / "graphics.json");
        ConfigRegistry fresh;
        vorezadi::config::GraphicsRenderer renderer;
        const bool deck = c.steam_deck;
        renderer.is_steam_deck = [deck] { return deck; };
        fresh.graphics_tab().set_renderer(std::move(renderer));
        fresh.graphics_tab().set_enhanced_textures_available(c.pack);
        Config& config = fresh.create_graphics_tab("Graphics", {}, {});
        config.load_config();
        const std::string wm = std::string(c.window_and_textures).substr(0, 1);
        const std::string textures = std::string(c.window_and_textures).substr(2, 1);
        EXPECT_EQ(values_of(config), "developer_mode=false res_option=2 ds_option=0 ar_option=1 wm_option=" + wm +
                                         " rr_option=1 rr_manual_value=60 lighting_option=0 texture_option=" +
                                         textures + " msaa_option=1 hr_option=2 api_option=0 hpfb_option=2");
        EXPECT_EQ(config.is_config_option_disabled(option_index(config, ids::texture_option)), !c.pack);
        EXPECT_EQ(enum_details(config, ids::texture_option),
                  c.pack ? "Installed" : "Not installed: choose Install enhanced textures below");
        // Auto resolution: downsampling is off the table, the manual rate hidden.
        EXPECT_TRUE(config.is_config_option_disabled(option_index(config, ids::ds_option)));
        EXPECT_TRUE(config.is_config_option_hidden(option_index(config, ids::rr_manual_value)));

        dr::GraphicsConfig expected;
        expected.res_option = dr::Resolution::Auto;
        expected.wm_option = c.steam_deck ? dr::WindowMode::Fullscreen : dr::WindowMode::Windowed;
        expected.hr_option = dr::HUDRatioMode::Expand;
        expected.ar_option = dr::AspectRatio::Expand;
        expected.msaa_option = dr::Antialiasing::MSAA2X;
        expected.rr_option = dr::RefreshRate::Display;
        expected.hpfb_option = dr::HighPrecisionFramebuffer::Off;
        expected.texture_option = c.pack ? dr::TextureMode::On : dr::TextureMode::Off;
        expected.rr_manual_value = 60;
        dr::GraphicsConfig requested = dr::get_graphics_config();
        requested.texture_option_changes = 0; // the console OS layer's own count
        EXPECT_EQ(requested, expected);
    }
}

TEST_F(GraphicsTabTest, TheFileHoldsDownsamplingAsANumberAndTheOtherChoicesByKey) {
    Config& config = start();
    const std::vector<std::pair<std::string, uint32_t>> edits = {
        {ids::res_option, 1}, {ids::ds_option, 2}, {ids::hr_option, 1}, {ids::rr_option, 0}, {ids::msaa_option, 1}};
    for (const auto& [id, value] : edits) {
        config.set_option_value(id, value);
    }
    ASSERT_TRUE(config.save_config());
    const nlohmann::json stored = file();
    EXPECT_EQ(stored.at("ds_option"), nlohmann::json(2));
    EXPECT_TRUE(stored.at("ds_option").is_number_unsigned());
    EXPECT_EQ(stored.at("res_option"), "Original2x");
    EXPECT_EQ(stored.at("hr_option"), "Clamp16x9");
    EXPECT_EQ(stored.at("rr_option"), "Off (Original)");
    EXPECT_EQ(stored.at("msaa_option"), "MSAA2X");
    config.set_option_value(ids::rr_option, uint32_t{1});
    ASSERT_TRUE(config.save_config());
    EXPECT_EQ(file().at("rr_option"), "Display Refresh");
}

TEST_F(GraphicsTabTest, StoredValuesReachTheRendererHiddenOnesIncluded) {
    write(R"({"developer_mode": true, "res_option": "Original", "ds_option": 4, "ar_option": "Original",
              "wm_option": "Fullscreen", "rr_option": "Manual", "rr_manual_value": 59.9, "msaa_option": "None",
              "hr_option": "Original", "api_option": "Vulkan", "hpfb_option": "On", "texture_option": "On"})");
    const uint64_t changes_before = dr::get_graphics_config().texture_option_changes;
    Config& config = start(true);
    EXPECT_EQ(enum_details(config, ids::ds_option), "Rendered in 960p and scaled to 240p");
    dr::GraphicsConfig expected;
    expected.developer_mode = true;
    expected.res_option = dr::Resolution::Original;
    expected.wm_option = dr::WindowMode::Fullscreen;
    expected.hr_option = dr::HUDRatioMode::Original;
    expected.api_option = dr::GraphicsApi::Vulkan;
    expected.ar_option = dr::AspectRatio::Original;
    expected.msaa_option = dr::Antialiasing::None;
    expected.rr_option = dr::RefreshRate::Manual;
    expected.hpfb_option = dr::HighPrecisionFramebuffer::On;
    expected.texture_option = dr::TextureMode::On;
    expected.rr_manual_value = 59;
    expected.ds_option = 4;
    dr::GraphicsConfig requested = dr::get_graphics_config();
    EXPECT_EQ(requested.texture_option_changes, changes_before + 1) << "Off to On, counted by the console OS layer";
    requested.texture_option_changes = 0;
    EXPECT_EQ(requested, expected);
}

TEST_F(GraphicsTabTest, AFileOfTheEarlierTabLoadsWithItsValues) {
    write(R"({"lighting_option": "Original", "texture_option": "Off", "hr_option": "Clamp16x9"})");
    Config& config = start();
    EXPECT_EQ(values_of(config), "developer_mode=false res_option=2 ds_option=0 ar_option=1 wm_option=0 rr_option=1 "
                                 "rr_manual_value=60 lighting_option=0 texture_option=0 msaa_option=1 hr_option=1 "
                                 "api_option=0 hpfb_option=2");
    EXPECT_EQ(dr::get_graphics_config().hr_option, dr::HUDRatioMode::Clamp16x9);
}

// A downsampling entry the tab never writes reads as none, and the other settings keep theirs.
TEST_F(GraphicsTabTest, AnUnusableDownsamplingEntryReadsAsNone) {
    const std::pair<const char*, uint32_t> cases[] = {
        {R"("2x")", 0}, {"null", 0},  {"[2]", 0},  {R"({"x": 2})", 0}, {"3", 0},   {"8", 0},   {"4294967298", 0},
        {"-2", 0},      {"1e30", 0},  {"true", 0}, {"false", 0},       {"2.9", 2}, {"4", 4},   {"2", 2},
    };
    for (const auto& [entry, expected] : cases) {
        SCOPED_TRACE(entry);
        ConfigRegistry fresh;
        Config& config = fresh.create_graphics_tab("Graphics", {}, {});
        write(std::string(R"({"res_option": "Original", "hr_option": "Clamp16x9", "ds_option": )") + entry + "}");
        ASSERT_NO_THROW(config.load_config());
        EXPECT_EQ(std::get<uint32_t>(config.get_option_value(ids::ds_option)), expected);
        EXPECT_EQ(std::get<uint32_t>(config.get_option_value(ids::hr_option)), 1u);
        EXPECT_EQ(std::get<uint32_t>(config.get_option_value(ids::res_option)), 0u);
        EXPECT_EQ(dr::get_graphics_config().ds_option, static_cast<int32_t>(expected));
    }
}

TEST_F(GraphicsTabTest, TheDownsamplingDetailsFollowTheEditsThenTheStoredValues) {
    Config& config = start();
    struct Case {
        uint32_t resolution;
        uint32_t ds;
        const char* details;
    };
    const Case cases[] = {
        {0, 0, ""},
        {0, 2, "Rendered in 480p and scaled to 240p"},
        {0, 4, "Rendered in 960p and scaled to 240p"},
        {1, 0, ""},
        {1, 2, "Rendered in 960p and scaled to 480p"},
        {1, 4, "Rendered in 4K and scaled to 480p"},
        {2, 2, "Downsampling is not available at auto resolution"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        config.set_option_value(ids::res_option, c.resolution);
        config.set_option_value(ids::ds_option, c.ds);
        EXPECT_EQ(enum_details(config, ids::ds_option), c.details);
        EXPECT_EQ(config.is_config_option_disabled(option_index(config, ids::ds_option)), c.resolution == 2);
    }
    // Confirmed, the callbacks read the stored values: Original 2x at 4x.
    config.set_option_value(ids::res_option, uint32_t{1});
    config.set_option_value(ids::ds_option, uint32_t{4});
    config.save_config();
    EXPECT_EQ(enum_details(config, ids::ds_option), "Rendered in 4K and scaled to 480p");
    EXPECT_EQ(dr::get_graphics_config().ds_option, 4);
    // Editing the resolution alone shows the confirmed multiplier at the edited resolution.
    config.set_option_value(ids::res_option, uint32_t{0});
    EXPECT_EQ(enum_details(config, ids::ds_option), "Rendered in 960p and scaled to 240p");
}

TEST_F(GraphicsTabTest, TheManualRateShowsOnlyForManual) {
    Config& config = start();
    const size_t manual = option_index(config, ids::rr_manual_value);
    for (const auto& [mode, hidden] : {std::pair{2u, false}, std::pair{0u, true}, std::pair{1u, true}}) {
        config.set_option_value(ids::rr_option, mode);
        EXPECT_EQ(config.is_config_option_hidden(manual), hidden) << mode;
    }
    const auto range = std::get<recomp::config::ConfigOptionNumber>(config.get_option(manual).variant);
    EXPECT_EQ(range.min, 20);
    EXPECT_EQ(range.max, 360);
    EXPECT_EQ(range.step, 1);
}

TEST_F(GraphicsTabTest, TheFrameRateTextNamesTheDetectedRate) {
    const std::string opening =
        "Generates presentation frames between original game updates. This smooths motion without changing gameplay "
        "timing.<br /><br />Note: If you have issues with <recomp-color primary>Display Refresh</recomp-color> while "
        "using an external frame limiter, use <recomp-color primary>Manual</recomp-color> and configure it to that "
        "same frame limit.<br /><br /><recomp-color primary>Detected display refresh rate: ";
    ASSERT_EQ(opening.size(), 403u);
    EXPECT_EQ(vorezadi::config::get_framerate_text(60), opening + "60hz</recomp-color>");
    Config& config = make();
    EXPECT_EQ(config.get_option(ids::rr_option).description, opening + "60hz</recomp-color>");
    EXPECT_EQ(config.get_option(ids::rr_manual_value).description, opening + "60hz</recomp-color>");
    tab.update_refresh_rate(144);
    EXPECT_EQ(config.get_option(ids::rr_option).description, opening + "144hz</recomp-color>");
    EXPECT_EQ(config.get_option(ids::rr_manual_value).description, opening + "144hz</recomp-color>");
}

TEST_F(GraphicsTabTest, TheAntialiasingEntriesFollowTheDevice) {
    struct Case {
        bool sample_positions;
        int32_t level;
        bool x2_disabled;
        bool x4_disabled;
        bool option_disabled;
    };
    const Case cases[] = {{true, 0, true, true, false},
                          {true, 1, false, true, false},
                          {true, 2, false, false, false},
                          {true, 3, false, false, false},
                          {false, 3, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + (c.sample_positions ? "" : " without sample positions"));
        ConfigRegistry fresh;
        vorezadi::config::GraphicsRenderer renderer;
        const int32_t level = c.level;
        renderer.max_msaa = [level] { return level; };
        fresh.graphics_tab().set_renderer(std::move(renderer));
        Config& config = fresh.create_graphics_tab("Graphics", {}, {});
        fresh.graphics_tab().update_msaa_supported(c.sample_positions);
        const size_t msaa = option_index(config, ids::msaa_option);
        EXPECT_FALSE(config.get_enum_option_disabled(msaa, 0));
        EXPECT_EQ(config.get_enum_option_disabled(msaa, 1), c.x2_disabled);
        EXPECT_EQ(config.get_enum_option_disabled(msaa, 2), c.x4_disabled);
        EXPECT_EQ(config.is_config_option_disabled(msaa), c.option_disabled);
        EXPECT_EQ(enum_details(config, ids::msaa_option),
                  c.option_disabled ? "Not available (missing sample positions support)" : "");
        EXPECT_EQ(std::get<uint32_t>(config.get_option_value(ids::msaa_option)), 1u) << "the stored value stays";
    }
}

TEST_F(GraphicsTabTest, WithoutAPackTexturesStayOff) {
    Config& config = start();
    config.set_option_value(ids::texture_option, uint32_t{1}); // the change callback turns it back
    EXPECT_EQ(std::get<uint32_t>(config.get_temp_option_value(ids::texture_option)), 0u);
    EXPECT_EQ(std::get<uint32_t>(config.get_option_value(ids::texture_option)), 0u);
    config.save_config();
    EXPECT_EQ(file().at("texture_option"), "Off");
    EXPECT_EQ(dr::get_graphics_config().texture_option, dr::TextureMode::Off);
}

TEST_F(GraphicsTabTest, BeforeTheTabExistsItsOperationsRefuse) {
    const std::string message = "Graphics config has not been created yet. Call create_graphics_tab() first.";
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"config", [&] { tab.config(); }},
        {"refresh rate", [&] { tab.update_refresh_rate(144); }},
        {"msaa", [&] { tab.update_msaa_supported(true); }},
        {"apply", [&] { tab.apply_graphics_config(); }},
        {"validate", [&] { tab.validate_texture_selection(); }},
    };
    vorezadi_test::expect_each_refuses(calls, message);
    EXPECT_FALSE(tab.created());
}

} // namespace
