// The controls tab in the settings modal of a UI state on SDL's dummy video driver, over the input
// layer's real profiles filled by the application's controls configuration: the views of single and
// multiplayer mode, bindings recorded through the real scanner fed synthetic key events and a
// virtual pad, the descriptions, clears and resets, and the controls file written on leaving. The
// application's defaults can be set once per process, before any profile exists, so the cases run
// in a child of the test program.

#include "own_process.hpp"
#include "prompt_world.hpp"

#include "../gameinput/virtual_pads.hpp"

#include <vorezadi/config_page_controls.hpp>
#include <vorezadi/config_registry.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/settings_links.hpp>

#include <app_shell/controls_page.hpp>

#include <gameinput/binding.hpp>
#include <gameinput/controllers.hpp>
#include <gameinput/controls_file.hpp>
#include <gameinput/events.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include "recomp/config_path.hpp"
#include "test_support/files.hpp"

#include <uikit/uikit.hpp>

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace controls_page_test {
namespace {

using gameinput::GameInput;
using gameinput::InputDevice;
using gameinput::InputField;
using gameinput::InputType;
using prompt_test::PromptWorld;
using vorezadi::ConfigPageControls;
using vorezadi::Element;
using vorezadi::config::ConfigRegistry;
namespace players = gameinput::players;
namespace profiles = gameinput::profiles;
namespace playerassignment = gameinput::playerassignment;
namespace fs = std::filesystem;

constexpr const char* child_variable = "DWG_CONTROLS_PAGE_CHILD";
const std::string hint = "Hold up to three modifiers, press the final button, then release to bind. Escape cancels.";

InputField key(int scancode) { return {InputType::Key, scancode, {}}; }

void key_event(int scancode, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    gameinput::sdl_event_filter(nullptr, &event, false);
}

bool shown(const Element* element) { return element->get_display() != vorezadi::Display::None; }

class ControlsPage : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!vorezadi_test::in_own_process(child_variable)) {
            return;
        }
        vorezadi_test::start_dummy_video(child_variable);
        // Before any profile: the application's names, descriptions and defaults.
        dwg::app::configure_controls();
        gameinput_test::start_sdl_controllers();
        pad = new gameinput_test::VirtualPad{0x6b00, 0x0001, "Bindings Pad"};
        gameinput::add_controller_state(pad->instance(), pad->controller());
        profiles::initialize_input_bindings();
    }
    static void TearDownTestSuite() {
        delete pad;
        pad = nullptr;
        vorezadi_test::stop_video(child_variable);
    }
    void SetUp() override {
        if (!vorezadi_test::in_own_process(child_variable)) {
            GTEST_SKIP() << "runs in a child";
        }
        recomp::register_config_path(folder.path());
        registry = std::make_unique<ConfigRegistry>();
        settings_links.emplace(*registry);
        settings_links->lend();
        world.emplace();
        gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());
    }
    void TearDown() override {
        if (!vorezadi_test::in_own_process(child_variable)) {
            return;
        }
        gameinput::binding::stop_scanning();
        gameinput::set_ui_hooks(nullptr);
        world.reset();
        vorezadi::config::RegistryLinks::lend_nulls();
        settings_links.reset();
        registry.reset();
        recomp::register_config_path({});
        players::set_single_player_mode(true);
    }

    // The registry with a sound tab and the controls tab, the modal opened on the controls tab.
    void open_on_controls(bool single_player, uint64_t max_players = 4) {
        players::set_single_player_mode(single_player);
        if (!single_player) {
            players::set_player_count_range(1, max_players);
        }
        registry->create_general_tab({}, "Controls");
        registry->create_sound_tab("Sound", {});
        registry->create_controls_tab("Bindings");
        registry->finalize();
        registry->init_modal();
        registry->set_tab("controls");
        registry->open();
        frame();
    }
    static void frame() { PromptWorld::frame(); }
    ConfigPageControls* page() const {
        vorezadi::UiStateLock lock;
        for (Element* child : registry->get_config_modal()->body->get_children()) {
            if (auto* found = dynamic_cast<ConfigPageControls*>(child)) {
                return found;
            }
        }
        return nullptr;
    }
    // Runs with the modal's context open, as the UI's frame does.
    void in_modal(const std::function<void()>& call) const {
        vorezadi::UiStateLock lock;
        const vorezadi::ContextId settings = registry->get_config_context_id();
        settings.open();
        call();
        settings.close();
    }
    static void click(const Element* element) { PromptWorld::click(element); }
    // A click event delivered to the widget in the modal's context, for widgets that may lie
    // outside the scrolled view.
    void press(Element* element) const {
        in_modal([element] { element->handle_event({vorezadi::EventType::Click, vorezadi::EventClick{}}); });
    }
    static uikit::Element* focused() {
        vorezadi::UiStateLock lock;
        return vorezadi::get_ui_state()->context().focus_element();
    }
    // The shown text of an element's engine element.
    static std::string text_of(const Element* element) {
        vorezadi::UiStateLock lock;
        return element->get_base()->inner_markup();
    }
    // A keyboard player 0 committed, the assignment ended.
    static void commit_keyboard_player() {
        playerassignment::start();
        playerassignment::add_keyboard_player();
        playerassignment::commit_player_assignment();
        playerassignment::process_sdl_event(nullptr);
    }
    std::string controls_file() const { return dwg::test::read_file_text(folder.path() / "controls.json"); }

    static inline gameinput_test::VirtualPad* pad = nullptr;
    dwg::test::TempFolder folder{"dwg-controls-page"};
    std::unique_ptr<ConfigRegistry> registry;
    std::optional<vorezadi::config::RegistryLinks> settings_links;
    std::optional<PromptWorld> world; // reset first: the UI goes before the registry
};

// Two children, so that neither comes near the time budget of one test.
TEST(ControlsPageChild, TheViewsAndTheBindingCasesPassInTheirOwnProcess) {
    if (vorezadi_test::in_own_process(child_variable)) {
        GTEST_SKIP() << "the child itself";
    }
    vorezadi_test::expect_cases_pass_in_own_process(
        child_variable, "ControlsPage.Single*:ControlsPage.Multiplayer*:ControlsPage.Editing*:ControlsPage.Bindings*", 4);
}

TEST(ControlsPageChild, TheEditingAndTheFileCasesPassInTheirOwnProcess) {
    if (vorezadi_test::in_own_process(child_variable)) {
        GTEST_SKIP() << "the child itself";
    }
    vorezadi_test::expect_cases_pass_in_own_process(
        child_variable, "ControlsPage.Hover*:ControlsPage.Clear*:ControlsPage.Without*:ControlsPage.TheControlsFile*:"
                        "ControlsPage.AHiddenTab*", 5);
}

TEST_F(ControlsPage, SinglePlayerTogglesBetweenTheProfilesWithoutRebuildingRows) {
    open_on_controls(true);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(shown(p->header));
    ASSERT_NE(p->get_device_toggle(), nullptr);
    EXPECT_FALSE(p->get_device_toggle()->is_checked());
    EXPECT_EQ(p->get_profile_index(), profiles::get_sp_controller_profile_index());
    const std::vector<vorezadi::GameInputRow*> rows = p->get_rows();
    ASSERT_FALSE(rows.empty());
    const vorezadi::GameInputRowsWrapper* menu = nullptr;
    for (const vorezadi::GameInputRowsWrapper* wrapper : p->get_section_wrappers()) {
        menu = wrapper->is_menu ? wrapper : menu;
    }
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(shown(menu));
    const GameInput first = rows[0]->get_input();
    EXPECT_EQ(rows[0]->get_binding_buttons()[0]->get_binding(),
              profiles::get_input_binding(profiles::get_sp_controller_profile_index(), first, 0).to_string());

    click(p->get_device_toggle());
    frame();
    EXPECT_TRUE(p->get_device_toggle()->is_checked());
    EXPECT_EQ(p->get_rows(), rows); // the same row objects
    const int keyboard = profiles::get_sp_keyboard_profile_index();
    EXPECT_EQ(p->get_profile_index(), keyboard);
    EXPECT_FALSE(shown(menu));
    EXPECT_EQ(rows[0]->get_binding_buttons()[0]->get_binding(),
              profiles::get_input_binding(keyboard, first, 0).to_string());

    // "Reset to defaults" resets the keyboard profile shown, not the controller's.
    const int controller = profiles::get_sp_controller_profile_index();
    profiles::set_input_binding(keyboard, first, 0, key(SDL_SCANCODE_F9));
    profiles::set_input_binding(controller, first, 3, InputField{InputType::ControllerButton, 9, {}});
    ASSERT_EQ(p->footer->right->get_children().size(), 1u);
    click(p->footer->right->get_children()[0]);
    frame();
    EXPECT_EQ(profiles::get_input_binding(keyboard, first, 0),
              gameinput::get_default_mapping_for_input(InputDevice::Keyboard, first).at(0));
    EXPECT_EQ(profiles::get_input_binding(controller, first, 3), (InputField{InputType::ControllerButton, 9, {}}));
    EXPECT_EQ(rows[0]->get_binding_buttons()[0]->get_binding(),
              profiles::get_input_binding(keyboard, first, 0).to_string());
}

TEST_F(ControlsPage, MultiplayerCardsComeInLinesOfFourWithFillers) {
    for (const uint64_t slots : {4u, 6u}) {
        SCOPED_TRACE(slots);
        if (slots == 6) {
            TearDown();
            SetUp();
        }
        open_on_controls(false, slots);
        ConfigPageControls* p = page();
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->get_player_cards().size(), slots);
        EXPECT_TRUE(shown(p->header));
        EXPECT_FALSE(shown(p->footer));
        EXPECT_FALSE(shown(p->body->right));
        const std::vector<Element*>& lines = p->body->left->get_children();
        ASSERT_EQ(lines.size(), slots == 4 ? 1u : 2u);
        EXPECT_EQ(lines[0]->get_children().size(), 4u);
        if (slots == 6) {
            const std::vector<Element*>& last = lines[1]->get_children();
            ASSERT_EQ(last.size(), 4u);
            for (std::size_t i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                const bool card = dynamic_cast<vorezadi::PlayerCard*>(last[i]) != nullptr;
                EXPECT_EQ(card, i < 2);
                if (!card) {
                    const uikit::Property* width = uikit::local_property(*last[i]->get_base(), uikit::PropertyId::width);
                    ASSERT_NE(width, nullptr);
                    EXPECT_EQ(width->number, 256.0f);
                    EXPECT_EQ(width->unit, uikit::Unit::dp);
                }
            }
        }
    }
}

TEST_F(ControlsPage, EditingAProfileAndGoingBack) {
    playerassignment::start();
    playerassignment::commit_player_assignment();
    playerassignment::process_sdl_event(nullptr);
    open_on_controls(false);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    vorezadi::Button* assign = p->get_assign_players_button();
    ASSERT_NE(assign, nullptr);
    EXPECT_TRUE(shown(assign));

    // No device for player 1: nothing changes.
    in_modal([&] { p->on_edit_player_profile(1); });
    frame();
    EXPECT_FALSE(p->should_show_mappings());
    EXPECT_EQ(p->get_editing_label(), nullptr);

    // The assignment's end asks the page to rebuild through the UI's hooks: the new cards know
    // player 0.
    const vorezadi::PlayerCard* before = p->get_player_cards().at(0);
    EXPECT_FALSE(before->get_edit_profile_button()->is_enabled());
    commit_keyboard_player();
    frame();
    ASSERT_EQ(players::get_player_input_device(0, false), InputDevice::Keyboard);
    EXPECT_NE(p->get_player_cards().at(0), before);
    EXPECT_TRUE(p->get_player_cards().at(0)->get_edit_profile_button()->is_enabled());
    press(p->get_player_cards().at(0)->get_edit_profile_button());
    frame();
    ASSERT_TRUE(p->should_show_mappings());
    vorezadi::Label* editing = p->get_editing_label();
    ASSERT_NE(editing, nullptr);
    const int profile = profiles::get_input_profile_for_player(0, InputDevice::Keyboard);
    EXPECT_EQ(text_of(editing), "Editing: " + profiles::get_input_profile_name(profile));
    EXPECT_EQ(p->get_profile_index(), profile);
    ASSERT_FALSE(p->get_rows().empty());
    EXPECT_EQ(focused(), p->get_rows()[0]->get_binding_buttons()[0]->get_base());
    EXPECT_FALSE(p->is_focus_first_binding_pending());
    vorezadi::Button* go_back = p->get_go_back_button();
    ASSERT_NE(go_back, nullptr);
    EXPECT_FALSE(shown(assign));
    EXPECT_TRUE(shown(p->footer));

    click(go_back);
    frame();
    frame(); // the card takes the focus at its own update
    EXPECT_FALSE(p->should_show_mappings());
    EXPECT_FALSE(shown(editing));
    EXPECT_FALSE(shown(go_back));
    EXPECT_TRUE(shown(assign));
    EXPECT_EQ(focused(), p->get_player_cards().at(0)->get_edit_profile_button()->get_base());

    // Header elements are made once and reused.
    press(p->get_player_cards().at(0)->get_edit_profile_button());
    frame();
    EXPECT_EQ(p->get_editing_label(), editing);
    EXPECT_EQ(p->get_go_back_button(), go_back);
    EXPECT_EQ(p->get_assign_players_button(), assign);
    EXPECT_EQ(p->header->left->get_children().size(), 1u);
    EXPECT_EQ(p->header->right->get_children().size(), 2u);
}

TEST_F(ControlsPage, BindingsRecordThroughTheScanner) {
    open_on_controls(true);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    vorezadi::Modal* modal = registry->get_config_modal();
    const Element* footer_before = modal->get_footer();
    ASSERT_NE(footer_before, nullptr);
    const auto footer_children = [&] {
        vorezadi::UiStateLock lock;
        return modal->get_footer()->get_children();
    };

    // Keyboard: the toggle first.
    click(p->get_device_toggle());
    frame();
    vorezadi::GameInputRow* row = p->get_rows().at(0);
    vorezadi::BindingButton* slot = row->get_binding_buttons()[1];
    const int keyboard = profiles::get_sp_keyboard_profile_index();
    press(slot);
    EXPECT_TRUE(gameinput::binding::is_binding());
    EXPECT_TRUE(slot->get_is_binding());
    frame();
    EXPECT_TRUE(slot->get_is_binding()); // still recording
    std::vector<Element*> prompts = footer_children();
    key_event(SDL_SCANCODE_LCTRL, true);
    key_event(SDL_SCANCODE_K, true);
    key_event(SDL_SCANCODE_K, false);
    key_event(SDL_SCANCODE_LCTRL, false);
    EXPECT_FALSE(gameinput::binding::is_binding());
    frame();
    const InputField chord = key(SDL_SCANCODE_K).holding(key(SDL_SCANCODE_LCTRL));
    EXPECT_EQ(profiles::get_input_binding(keyboard, row->get_input(), 1), chord);
    EXPECT_FALSE(slot->get_is_binding());
    EXPECT_EQ(slot->get_binding(), chord.to_string());
    EXPECT_EQ(footer_children(), prompts); // not a menu input: the prompts stay

    // Escape cancels: the binding stays.
    press(slot);
    frame();
    key_event(SDL_SCANCODE_ESCAPE, true);
    frame();
    EXPECT_FALSE(slot->get_is_binding());
    EXPECT_EQ(profiles::get_input_binding(keyboard, row->get_input(), 1), chord);

    // A menu input on the controller profile, bound from the virtual pad: the prompts re-render.
    click(p->get_device_toggle());
    frame();
    vorezadi::GameInputRow* menu_row = nullptr;
    for (vorezadi::GameInputRow* candidate : p->get_rows()) {
        menu_row = menu_row == nullptr && gameinput::get_game_input_is_menu(candidate->get_input()) ? candidate
                                                                                                  : menu_row;
    }
    ASSERT_NE(menu_row, nullptr);
    prompts = footer_children();
    press(menu_row->get_binding_buttons()[3]);
    frame();
    ASSERT_TRUE(gameinput::binding::is_binding());
    for (const bool down : {true, false}) {
        SDL_Event event{};
        event.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        event.cbutton.which = pad->instance();
        event.cbutton.button = SDL_CONTROLLER_BUTTON_Y;
        gameinput::sdl_event_filter(nullptr, &event, false);
    }
    EXPECT_FALSE(gameinput::binding::is_binding());
    frame();
    const InputField y{InputType::ControllerButton, SDL_CONTROLLER_BUTTON_Y, {}};
    EXPECT_EQ(profiles::get_input_binding(profiles::get_sp_controller_profile_index(), menu_row->get_input(), 3), y);
    EXPECT_EQ(menu_row->get_binding_buttons()[3]->get_binding(), y.to_string());
    EXPECT_NE(footer_children(), prompts); // rebuilt once from the bindings
    prompts = footer_children();
    frame();
    EXPECT_EQ(footer_children(), prompts);
}

TEST_F(ControlsPage, HoverShowsTheDescriptionAndTheHint) {
    open_on_controls(true);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    vorezadi::GameInputRow* row = p->get_rows().at(0);
    const std::string description = gameinput::get_game_input_description(row->get_input());
    in_modal([&] { row->handle_event({vorezadi::EventType::Hover, vorezadi::EventHover{true}}); });
    frame();
    EXPECT_EQ(text_of(p->get_description()), vorezadi::escape_rml(description + "\n" + hint));

    // An empty description: only the break and the hint.
    const GameInput input = row->get_input();
    gameinput::set_game_input_description(input, "");
    in_modal([&] {
        p->create_game_input_contexts();
        p->on_option_hover(input);
    });
    frame();
    EXPECT_EQ(text_of(p->get_description()), vorezadi::escape_rml("\n" + hint));
    gameinput::set_game_input_description(input, description);
}

TEST_F(ControlsPage, ClearAndResetOneInputAndTheFittingPassRunsOnChangeOnly) {
    open_on_controls(true);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    const int controller = profiles::get_sp_controller_profile_index();
    vorezadi::GameInputRow* clearable = nullptr;
    vorezadi::GameInputRow* resettable = nullptr;
    for (vorezadi::GameInputRow* row : p->get_rows()) {
        (gameinput::get_game_input_clearable(row->get_input()) ? clearable : resettable) = row;
    }
    ASSERT_NE(clearable, nullptr);
    ASSERT_NE(resettable, nullptr);
    profiles::set_input_binding(controller, resettable->get_input(), 2, key(SDL_SCANCODE_F9));
    press(resettable->get_action_button());
    frame();
    const auto& defaults = gameinput::get_default_mapping_for_input(InputDevice::Controller, resettable->get_input());
    EXPECT_EQ(profiles::get_input_binding(controller, resettable->get_input(), 2),
              defaults.size() > 2 ? defaults[2] : InputField{});
    profiles::set_input_binding(controller, clearable->get_input(), 0, InputField{InputType::ControllerButton, 1, {}});
    press(clearable->get_action_button());
    frame();
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(profiles::get_input_binding(controller, clearable->get_input(), slot), InputField{});
    }
    EXPECT_EQ(clearable->get_binding_buttons()[0]->get_binding(), "");

    // Once the labels fit, further frames fit nothing until the width or the ratio changes.
    frame();
    frame();
    ASSERT_FALSE(p->labels_pending());
    const uint64_t passes = p->get_fitting_passes();
    frame();
    EXPECT_EQ(p->get_fitting_passes(), passes);
    {
        vorezadi::UiStateLock lock;
        vorezadi::get_ui_state()->context().set_density_independent_pixel_ratio(1.5f);
    }
    // Fitted again once laid out at the new ratio, within a few frames.
    uint64_t after_change = passes;
    for (int i = 0; i < 4 && (i == 0 || p->get_fitting_passes() != after_change); ++i) {
        after_change = p->get_fitting_passes();
        frame();
    }
    after_change = p->get_fitting_passes();
    ASSERT_FALSE(p->labels_pending());
    EXPECT_GT(after_change, passes);
    frame();
    EXPECT_EQ(p->get_fitting_passes(), after_change);
    {
        vorezadi::UiStateLock lock;
        vorezadi::get_ui_state()->context().set_density_independent_pixel_ratio(1.0f);
    }
}

TEST_F(ControlsPage, WithoutEnabledInputsTheScrollContainerIsEmptyAndTheFocusRequestStays) {
    std::vector<GameInput> disabled;
    for (std::size_t i = 0; i < gameinput::game_input_count; ++i) {
        const auto input = static_cast<GameInput>(i);
        if (!gameinput::get_game_input_disabled(input)) {
            gameinput::set_game_input_disabled(input, true);
            disabled.push_back(input);
        }
    }
    commit_keyboard_player();
    open_on_controls(false);
    ConfigPageControls* p = page();
    ASSERT_NE(p, nullptr);
    press(p->get_player_cards().at(0)->get_edit_profile_button());
    frame();
    ASSERT_TRUE(p->should_show_mappings());
    ASSERT_NE(p->get_scroll_container(), nullptr);
    EXPECT_TRUE(p->get_scroll_container()->get_children().empty());
    EXPECT_TRUE(p->get_section_wrappers().empty());
    EXPECT_TRUE(p->is_focus_first_binding_pending());
    for (GameInput input : disabled) {
        gameinput::set_game_input_disabled(input, false);
    }
}

TEST_F(ControlsPage, TheControlsFileIsWrittenOnEveryLeaveAndWhenOpenedOnTheTab) {
    open_on_controls(true); // opened on the tab: written once
    ASSERT_TRUE(fs::exists(folder.path() / "controls.json"));
    fs::remove(folder.path() / "controls.json");
    vorezadi::TabbedModal* modal = registry->get_config_modal();
    click(modal->get_tab_set()->get_tabs().at(1)); // to the sound tab
    frame();
    EXPECT_TRUE(fs::exists(folder.path() / "controls.json"));
    EXPECT_EQ(page(), nullptr);
    fs::remove(folder.path() / "controls.json");
    click(modal->get_tab_set()->get_tabs().at(2));
    frame();
    ASSERT_NE(page(), nullptr);
    EXPECT_FALSE(fs::exists(folder.path() / "controls.json"));
    registry->close();
    EXPECT_TRUE(fs::exists(folder.path() / "controls.json"));
}

TEST_F(ControlsPage, AHiddenTabIsAbsentButTheControlsFileIsStillLoaded) {
    // A keyboard binding in the file: loaded by finalize although the tab is hidden.
    registry->create_general_tab({}, "Controls");
    registry->create_controls_tab("Bindings");
    profiles::set_input_binding(profiles::get_sp_keyboard_profile_index(), GameInput::JUMP, 3, key(SDL_SCANCODE_F7));
    ASSERT_TRUE(profiles::save_controls_config(folder.path() / "controls.json"));
    profiles::set_input_binding(profiles::get_sp_keyboard_profile_index(), GameInput::JUMP, 3, InputField{});
    registry->set_tab_visible("controls", false);
    registry->finalize();
    EXPECT_EQ(profiles::get_input_binding(profiles::get_sp_keyboard_profile_index(), GameInput::JUMP, 3),
              key(SDL_SCANCODE_F7));
    registry->init_modal();
    registry->open();
    frame();
    vorezadi::UiStateLock lock;
    EXPECT_EQ(registry->get_config_modal()->get_tab_set()->get_tabs().size(), 2u); // general and sound
}

} // namespace
} // namespace controls_page_test
