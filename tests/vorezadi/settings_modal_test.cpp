// The settings modal and its tab registry in a UI state on the recording seam, with the prompt
// built: the refusals of the registry's states, the general and sound tabs with their getters, and
// the modal driven by real clicks on its tabs, header buttons and the prompt's buttons. Each test
// has a registry of its own over a temporary configuration folder.

#include "prompt_world.hpp"

#include <vorezadi/config_option_element.hpp>
#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/config_registry.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/settings_links.hpp>
#include <vorezadi/settings_tabs.hpp>

#include "gameinput/game_input.hpp"
#include "recomp/config.hpp"
#include "recomp/config_path.hpp"
#include "recomp/game_status.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace settings_modal_test {
namespace {

using prompt_test::PromptWorld;
using recomp::config::Config;
using vorezadi::TabbedModal;
using vorezadi::config::ConfigRegistry;
namespace fs = std::filesystem;

// The text of an exception, or "no exception".
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

class SettingsModal : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        // Other cases of this process may have left a build label or a quit behind.
        vorezadi::programconfig::set_build_label("");
        vorezadi::programconfig::set_build_details({});
        recomp::reset_game_status_for_tests();
        recomp::register_config_path(folder.path());
        settings_links.lend();
    }
    void TearDown() override {
        {
            vorezadi::UiStateLock lock;
            if (vorezadi::UIState* state = vorezadi::get_ui_state()) {
                state->mouse_active = false;
            }
        }
        vorezadi::programconfig::set_build_label("");
        vorezadi::programconfig::set_build_details({});
        recomp::game_status = int32_t(recomp::GameStatus::None);
    }
    ~SettingsModal() override {
        vorezadi::config::RegistryLinks::lend_nulls();
        recomp::register_config_path({});
    }

    // A plain tab "sound" and a confirming tab "graphics", loaded, the modal built and opened.
    void build_two_tabs() {
        Config& sound = registry.create_config_tab("Sound", "sound", false, {}, {});
        sound.add_percent_number_option("main_volume", "Main Volume", "How loud.", 100);
        Config& graphics = registry.create_config_tab("Graphics", "graphics", true, {}, {});
        graphics.add_percent_number_option("detail", "Detail", "How much.", 50);
        registry.finalize();
        registry.init_modal();
        registry.open();
        PromptWorld::frame();
    }
    TabbedModal* modal() const { return registry.get_config_modal(); }
    // The page the modal shows, after a frame built it.
    vorezadi::ConfigPageOptionsMenu* page() const {
        vorezadi::UiStateLock lock;
        for (vorezadi::Element* child : modal()->body->get_children()) {
            if (auto* shown = dynamic_cast<vorezadi::ConfigPageOptionsMenu*>(child)) {
                return shown;
            }
        }
        return nullptr;
    }
    // A synthetic edit of the shown page's first number row, as a step of its slider.
    void edit() {
        vorezadi::UiStateLock lock;
        const vorezadi::ContextId settings = registry.get_config_context_id();
        settings.open();
        static_cast<vorezadi::ConfigOptionNumber*>(page()->get_rows().at(0))->get_slider()->do_step(true);
        settings.close();
    }
    static void click(const vorezadi::Element* element) { PromptWorld::click(element); }
    void click_tab(int index) { click(modal()->get_tab_set()->get_tabs().at(index)); }
    // The header's right container: the build label's button (when any), quit, close.
    std::vector<vorezadi::Element*> header_buttons() const { return modal()->header->right->get_children(); }
    bool shown() const { return vorezadi::is_context_shown(registry.get_config_context_id()); }
    bool exists(const std::string& name) const { return fs::exists(folder.path() / name); }
    void remove(const std::string& name) const { fs::remove(folder.path() / name); }

    dwg::test::TempFolder folder{"dwg-settings-modal"};
    ConfigRegistry registry;
    vorezadi::config::RegistryLinks settings_links{registry};
    PromptWorld world; // destroyed first: the UI goes before the registry
};

TEST_F(SettingsModal, EachRefusalHasItsTextAndChangesNothing) {
    registry.create_config_tab("Sound", "sound", false, {}, {});
    registry.create_tab("Controls", "controls", [](vorezadi::ContextId, vorezadi::Element*) {}, {}, {});
    const std::string no_modal = "Config modal has not been initialized.";
    struct Refusal {
        const char* what;
        std::function<void()> call;
        std::string text;
    };
    const std::vector<Refusal> before = {
        {"init_modal", [&] { registry.init_modal(); },
         "Configurations have not been loaded. Call vorezadi::config::finalize() first."},
        {"set_tab of a registered id", [&] { registry.set_tab("sound"); },
         "No tab with ID 'sound' has been added to the config modal."},
        {"set_tab_visible of an unknown id", [&] { registry.set_tab_visible("mods", false); },
         "No tab with ID 'mods' has been added to the config modal."},
        {"open", [&] { registry.open(); }, no_modal},
        {"close", [&] { registry.close(); }, no_modal},
        {"get_config_modal", [&] { registry.get_config_modal(); }, no_modal},
        {"get_config_context_id", [&] { registry.get_config_context_id(); }, no_modal},
        {"get_config", [&] { registry.get_config("graphics"); }, "Could not find config with ID 'graphics'."},
        {"a second configuration under a taken id", [&] { registry.create_config_tab("Other", "sound", true, {}, {}); },
         "Config with ID 'sound' already exists."},
        {"general before its tab", [&] { registry.get_general_config(); },
         "General config has not been created yet. Call create_general_tab() first."},
        {"sound before its tab", [&] { registry.get_sound_config(); },
         "sound config has not been created yet. Call create_sound_tab() first."},
    };
    for (const Refusal& r : before) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(refusal(r.call), r.text);
    }
    EXPECT_EQ(registry.get_pending_tabs().size(), 2u);
    EXPECT_FALSE(registry.get_pending_tabs()[1].hidden);
    EXPECT_FALSE(registry.get_config("sound").get_requires_apply());
    EXPECT_FALSE(registry.is_loaded());
    EXPECT_FALSE(registry.has_modal());

    registry.set_tab_visible("controls", false);
    registry.finalize();
    EXPECT_EQ(refusal([&] { registry.finalize(); }), "Configurations have already been loaded.");
    registry.init_modal();
    TabbedModal* built = registry.get_config_modal();
    EXPECT_EQ(refusal([&] { registry.init_modal(); }), "Config modal has already been initialized.");
    EXPECT_EQ(registry.get_config_modal(), built);
    EXPECT_EQ(refusal([&] { registry.finalize(); }), "Configurations have already been loaded.");
    // Built: an unknown id is ignored; the hidden tab stayed hidden.
    EXPECT_EQ(refusal([&] { registry.set_tab_visible("mods", true); }), "no exception");
    EXPECT_EQ(refusal([&] { registry.set_tab("mods"); }), "no exception");
    EXPECT_FALSE(built->get_tab_set()->get_tabs().at(1)->is_visible());
    EXPECT_TRUE(built->get_tab_set()->get_tabs().at(0)->is_visible());
    EXPECT_EQ(registry.get_config_context_id(), built->context);

    // The UI going down takes the modal: the modal operations refuse as before.
    registry.forget_modal();
    EXPECT_EQ(refusal([&] { registry.open(); }), no_modal);
}

TEST_F(SettingsModal, WithoutTabsTheModalIsStillBuiltWithItsHeader) {
    registry.finalize();
    registry.init_modal();
    EXPECT_TRUE(modal()->get_tab_set() == nullptr || modal()->get_tab_set()->get_tabs().empty());
    EXPECT_EQ(header_buttons().size(), 2u) << "no build label: the quit and close icons only";
    registry.open();
    PromptWorld::frame();
    EXPECT_TRUE(shown());
    click(header_buttons().at(1));
    EXPECT_FALSE(shown());
}

TEST_F(SettingsModal, FinalizeWritesTheDefaultsAndTheGettersReadThem) {
    registry.create_general_tab({true, true, true}, "General");
    registry.create_sound_tab("Sound", {});
    registry.finalize();
    EXPECT_TRUE(exists("general.json"));
    EXPECT_TRUE(exists("sound.json"));
    namespace detail = vorezadi::config::detail;
    namespace ids = vorezadi::config::general::options;
    struct Value {
        const std::string& id;
        double expected;
    };
    for (const Value& v : {Value{ids::rumble_strength, 25}, Value{ids::gyro_sensitivity, 25},
                           Value{ids::mouse_sensitivity, 100}, Value{ids::mouse_sensitivity_x, 100},
                           Value{ids::mouse_sensitivity_y, 100}, Value{ids::joystick_deadzone, 5}}) {
        SCOPED_TRACE(v.id);
        EXPECT_EQ(detail::general_number(registry, v.id), v.expected);
    }
    EXPECT_TRUE(detail::background_input_enabled(registry));
    EXPECT_FALSE(detail::general_bool(registry, ids::debug_mode));
    EXPECT_EQ(detail::main_volume(registry), 100);
    const auto horizontal =
        std::get<recomp::config::ConfigOptionNumber>(registry.get_general_config().get_option(ids::mouse_sensitivity_x).variant);
    EXPECT_EQ(horizontal.max, 200);
    EXPECT_EQ(horizontal.step, 5);
    EXPECT_EQ(std::get<recomp::config::ConfigOptionNumber>(
                  registry.get_general_config().get_option(ids::mouse_sensitivity).variant)
                  .max,
              100);

    // Input's hooks read the general configuration.
    registry.get_general_config().set_option_value(ids::joystick_deadzone, 30.0);
    vorezadi::InputHooks hooks;
    EXPECT_EQ(hooks.get_joystick_deadzone(), 30);
    EXPECT_EQ(hooks.get_mouse_sensitivity_x(), 100);
    EXPECT_TRUE(hooks.has_rumble_strength_option());
    EXPECT_FALSE(hooks.is_config_shown()) << "no modal yet";
    hooks.open_config(); // nothing to open yet
}

TEST_F(SettingsModal, APlainTabIsWrittenOnEveryLeaveOnCloseAndWhenTheModalOpensOnIt) {
    build_two_tabs();
    ASSERT_TRUE(shown());
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(modal()->get_current_tab(), 0);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool written;
    };
    const std::vector<Step> steps = {
        {"to graphics", [&] { click_tab(1); }, true},
        {"back to sound", [&] { click_tab(0); }, false},
        {"to graphics again, nothing changed", [&] { click_tab(1); }, true},
        {"back and close", [&] {
             click_tab(0);
             remove("sound.json");
             click(header_buttons().back());
         },
         true},
        {"opened again on it", [&] { registry.open(); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        remove("sound.json");
        step.act();
        PromptWorld::frame();
        EXPECT_EQ(exists("sound.json"), step.written);
    }
    EXPECT_FALSE(vorezadi::is_prompt_open());
}

TEST_F(SettingsModal, UnappliedEditsAskAndKeepTheTabUntilAppliedOrDiscarded) {
    build_two_tabs();
    click_tab(1);
    PromptWorld::frame();
    Config& graphics = registry.get_config("graphics");
    edit();
    ASSERT_TRUE(graphics.is_dirty());

    // Leaving for another tab asks and keeps the tab.
    remove("graphics.json");
    click_tab(0);
    PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Graphics options have unapplied changes.");
    EXPECT_EQ(PromptWorld::text("prompt-body"), "Would you like to apply or discard the changes?");
    EXPECT_EQ(PromptWorld::button_text("prompt-confirm"), "Apply");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "Discard");
    EXPECT_EQ(PromptWorld::button("prompt-confirm")->get_button_style(), vorezadi::ButtonStyle::Success);
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), vorezadi::ButtonStyle::Danger);
    EXPECT_EQ(PromptWorld::focused(), PromptWorld::engine_element("prompt-cancel"));
    EXPECT_EQ(modal()->get_current_tab(), 1);
    EXPECT_EQ(modal()->get_tab_set()->get_active_tab(), 1);
    EXPECT_FALSE(exists("graphics.json"));

    // Apply saves; after a tab switch the user stays on the tab.
    PromptWorld::click("prompt-confirm");
    PromptWorld::frame();
    EXPECT_FALSE(graphics.is_dirty());
    EXPECT_TRUE(exists("graphics.json"));
    EXPECT_EQ(std::get<double>(graphics.get_option_value("detail")), 51);
    EXPECT_EQ(modal()->get_current_tab(), 1);
    EXPECT_TRUE(shown());

    // A close request with unapplied edits: Discard reverts, then the modal closes.
    edit();
    click(header_buttons().back());
    PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_TRUE(shown());
    PromptWorld::click("prompt-cancel");
    PromptWorld::frame();
    EXPECT_FALSE(graphics.is_dirty());
    EXPECT_EQ(std::get<double>(graphics.get_temp_option_value("detail")), 51);
    EXPECT_FALSE(shown());

    // And Apply after a close request saves, then closes.
    registry.open();
    PromptWorld::frame();
    edit();
    registry.close();
    PromptWorld::frame();
    EXPECT_TRUE(shown());
    PromptWorld::click("prompt-confirm");
    PromptWorld::frame();
    EXPECT_EQ(std::get<double>(graphics.get_option_value("detail")), 52);
    EXPECT_FALSE(shown());
}

TEST_F(SettingsModal, TheBuildLabelButtonOpensTheBuildInformation) {
    vorezadi::programconfig::set_build_label("v1.2-test");
    vorezadi::programconfig::set_build_details([] { return std::string("built from a test"); });
    registry.finalize();
    registry.init_modal();
    registry.open();
    PromptWorld::frame();
    ASSERT_EQ(header_buttons().size(), 3u);
    auto* label = dynamic_cast<vorezadi::Button*>(header_buttons()[0]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->get_button_style(), vorezadi::ButtonStyle::Basic);
    {
        vorezadi::UiStateLock lock;
        EXPECT_EQ(label->get_label()->get_base()->inner_markup(), "v1.2-test");
    }
    click(label);
    PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Build information");
    EXPECT_EQ(PromptWorld::text("prompt-body"), "built from a test");
    EXPECT_EQ(PromptWorld::button_text("prompt-cancel"), "OK");
    EXPECT_EQ(PromptWorld::button("prompt-cancel")->get_button_style(), vorezadi::ButtonStyle::Danger);
    PromptWorld::click("prompt-cancel");
    EXPECT_FALSE(vorezadi::is_prompt_open());
    EXPECT_TRUE(shown());
}

TEST_F(SettingsModal, TheQuitIconAsksDuringAGameAndQuitsOtherwise) {
    registry.finalize();
    registry.init_modal();
    registry.open();
    PromptWorld::frame();
    recomp::game_status = int32_t(recomp::GameStatus::Running);
    click(header_buttons().at(0));
    PromptWorld::frame();
    ASSERT_TRUE(vorezadi::is_prompt_open());
    EXPECT_EQ(PromptWorld::text("prompt-header"), "Are you sure you want to quit?");
    EXPECT_FALSE(recomp::exited.load());
    PromptWorld::click("prompt-cancel");
    recomp::game_status = int32_t(recomp::GameStatus::None);
    // No game: the program ends at once, which is final for the process, so in a child.
    const dwg::test::ChildResult child = dwg::test::run_in_child([this] {
        std::stop_callback stopped(dazaredovir::shutdown_token(), [] { std::printf("shutdown requested\n"); });
        click(header_buttons().at(0));
        std::printf("prompt %d exited %d\n", int(vorezadi::is_prompt_open()), int(recomp::exited.load()));
        std::fflush(stdout);
    });
    EXPECT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(child.out, "shutdown requested\nprompt 0 exited 1\n");
}

TEST_F(SettingsModal, TheInputLayerOpensAndClosesTheModal) {
    build_two_tabs();
    registry.close();
    vorezadi::InputHooks hooks;
    EXPECT_FALSE(hooks.is_config_shown());
    hooks.open_config();
    EXPECT_TRUE(hooks.is_config_shown());
    EXPECT_TRUE(hooks.is_config_top_input_context());
    hooks.close_config();
    EXPECT_FALSE(hooks.is_config_shown());
    // The launcher's way: the tab first, then the modal.
    vorezadi::linked<vorezadi::SettingsModalLink>().set_tab("graphics");
    vorezadi::linked<vorezadi::SettingsModalLink>().open();
    EXPECT_EQ(modal()->get_current_tab(), 1);
    EXPECT_TRUE(shown());
}

TEST(SettingsHeader, TheUnknownInputTextIsDeclaredForTheSettingsUi) {
    EXPECT_EQ(gameinput::unknown_device_input, "UNKNOWN");
    EXPECT_EQ(vorezadi::config::background_input_options.size(), 2u);
    EXPECT_EQ(vorezadi::config::background_input_options[1].key, "On");
    EXPECT_EQ(vorezadi::config::controls::tab_name, "Controls");
}

TEST(SettingsProgram, TheFreeFunctionsServeTheProgramsRegistry) {
    // The program's registry lives for the process: in a child.
    dwg::test::TempFolder folder("dwg-settings-program");
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        recomp::register_config_path(folder.path());
        namespace config = vorezadi::config;
        std::printf("%s\n", refusal([] { config::general::get_joystick_deadzone(); }).c_str());
        config::create_general_tab({}, "General");
        config::create_sound_tab("Sound", {});
        config::finalize();
        std::printf("deadzone %g volume %g background %d debug %d rumble option %d\n",
                    config::general::get_joystick_deadzone(), config::sound::get_main_volume(),
                    int(config::general::get_background_input_mode_enabled()),
                    int(config::general::get_debug_mode_enabled()), int(config::general::has_rumble_strength_option()));
        std::printf("%s\n", refusal([] { config::open(); }).c_str());
        std::printf("%s\n", refusal([] { config::general::get_rumble_strength(); }).c_str());
        std::fflush(stdout);
    });
    EXPECT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(child.out, "General config has not been created yet. Call create_general_tab() first.\n"
                         "deadzone 5 volume 100 background 1 debug 0 rumble option 0\n"
                         "Config modal has not been initialized.\n"
                         "std::get: wrong index for variant\n");
}

} // namespace
} // namespace settings_modal_test
