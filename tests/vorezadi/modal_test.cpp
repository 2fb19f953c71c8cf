// Modal dialogs in contexts of their own over an engine document: the element tree, the footer's
// button prompts read from the input layer's real profile store and player table, the menu actions,
// and opening and closing.

#include "modal_footer.hpp"
#include "single_player_start.hpp"
#include "ui_context_world.hpp"

#include <vorezadi/modal.hpp>
#include <vorezadi/theme.hpp>

#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <uikit/uikit.hpp>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gameinput::GameInput;
using gameinput::InputField;
using gameinput::InputType;
using vorezadi::Element;
using vorezadi::Event;
using vorezadi::EventType;
using vorezadi::MenuAction;
using vorezadi::Modal;

Event menu_action(MenuAction action) { return {EventType::MenuAction, vorezadi::EventMenuAction{action}}; }

InputField key(int scancode) { return InputField{InputType::Key, scancode, {}}; }

using Group = vorezadi_test::FooterGroup;

class ModalTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        world = new vorezadi_test::UiWorld;
        // The profile store is the process's: set up once, whichever suite comes first.
        if (gameinput::profiles::get_sp_keyboard_profile_index() < 0) {
            gameinput::profiles::initialize_input_bindings();
        }
    }
    static void TearDownTestSuite() {
        delete world;
        world = nullptr;
    }
    void SetUp() override {
        vorezadi_test::start_single_player();
        keyboard = gameinput::profiles::get_sp_keyboard_profile_index();
        ASSERT_GE(keyboard, 0);
        for (GameInput input : {GameInput::TOGGLE_MENU, GameInput::ACCEPT_MENU, GameInput::BACK_MENU,
                                GameInput::APPLY_MENU, GameInput::TAB_LEFT_MENU, GameInput::TAB_RIGHT_MENU}) {
            gameinput::profiles::clear_input_binding(keyboard, input);
        }
        gameinput::profiles::set_input_binding(keyboard, GameInput::TOGGLE_MENU, 0, key(SDL_SCANCODE_ESCAPE));
        modal = Modal::create_modal(vorezadi::ModalType{});
        modal->context.open();
    }
    void TearDown() override {
        vorezadi::try_close_current_context();
        vorezadi::destroy_all_contexts();
        gameinput::players::set_single_player_mode(true);
    }
    std::vector<Group> footer() {
        modal->context.process_updates();
        return vorezadi_test::footer_groups(*modal);
    }
    static std::string glyphs(const InputField& field) { return field.to_string(); }

    static inline vorezadi_test::UiWorld* world = nullptr;
    int keyboard = -1;
    Modal* modal = nullptr;
};

TEST_F(ModalTest, TreeHasTheFooterUnderTheOverlayAndStartsHidden) {
    EXPECT_EQ(modal->get_type_name(), "Modal");
    EXPECT_EQ(modal->overlay->get_type_name(), "ModalOverlay");
    EXPECT_EQ(modal->header->get_type_name(), "ConfigHeaderFooter");
    ASSERT_NE(modal->get_footer(), nullptr);
    EXPECT_EQ(modal->get_footer()->get_parent(), modal->overlay);
    EXPECT_EQ(modal->header->get_parent(), modal->frame);
    EXPECT_EQ(modal->body->get_parent(), modal->frame);
    EXPECT_EQ(modal->get_parent(), modal->context.get_root_element());
    const uikit::Property* display = uikit::local_property(*modal->get_base(), uikit::PropertyId::display);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->keyword, int(vorezadi::Display::None));
    EXPECT_FALSE(modal->is_open());
}

TEST_F(ModalTest, DefaultActionShowsCloseWithTheToggleGlyphsInThePromptFont) {
    modal->render_menu_actions();
    const std::vector<Group> groups = footer();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], (Group{"Close:", glyphs(key(SDL_SCANCODE_ESCAPE))}));
    const Element* glyph = modal->get_footer()->get_children()[0]->get_children()[1];
    const uikit::Property* family = uikit::local_property(*glyph->get_base(), uikit::PropertyId::font_family);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->text, "promptfont");
    const uikit::Property* weight = uikit::local_property(*glyph->get_base(), uikit::PropertyId::font_weight);
    ASSERT_NE(weight, nullptr);
    EXPECT_EQ(weight->number, 400);
}

TEST_F(ModalTest, FooterFollowsTheBindingsInTheFixedOrder) {
    struct Row {
        const char* name;
        std::function<void(Modal*, int)> arrange;
        std::vector<Group> expected;
    };
    const std::string esc = glyphs(key(SDL_SCANCODE_ESCAPE));
    const std::string ret = glyphs(key(SDL_SCANCODE_RETURN));
    const std::string bsp = glyphs(key(SDL_SCANCODE_BACKSPACE));
    const std::string f = glyphs(key(SDL_SCANCODE_F));
    const std::vector<Row> rows = {
        {"empty label runs but shows nothing",
         [](Modal* m, int) { m->set_menu_action_callback(MenuAction::Accept, [] {}, ""); },
         {{"Close:", esc}}},
        {"fixed order whatever the registration order",
         [](Modal* m, int p) {
             gameinput::profiles::set_input_binding(p, GameInput::APPLY_MENU, 0, key(SDL_SCANCODE_F));
             gameinput::profiles::set_input_binding(p, GameInput::ACCEPT_MENU, 0, key(SDL_SCANCODE_RETURN));
             gameinput::profiles::set_input_binding(p, GameInput::BACK_MENU, 0, key(SDL_SCANCODE_BACKSPACE));
             m->set_menu_action_callback(MenuAction::Apply, [] {}, "Apply");
             m->set_menu_action_callback(MenuAction::Back, [] {}, "Back");
             m->set_menu_action_callback(MenuAction::Accept, [] {}, "Accept");
             m->set_menu_action_callback(MenuAction::Back, [] {}, "Return"); // replaces, keeps its place
         },
         {{"Accept:", ret}, {"Return:", bsp}, {"Close:", esc}, {"Apply:", f}}},
        {"toggle only on F15 shows no group",
         [](Modal* m, int p) {
             gameinput::profiles::set_input_binding(p, GameInput::TOGGLE_MENU, 0, key(SDL_SCANCODE_F15));
             m->render_menu_actions();
         },
         {}},
        {"slots 0 and 2 give two glyphs, slot 0 first",
         [](Modal* m, int p) {
             gameinput::profiles::set_input_binding(p, GameInput::TOGGLE_MENU, 2, key(SDL_SCANCODE_F));
             m->render_menu_actions();
         },
         {{"Close:", esc, f}}},
        {"a removed action shows nothing",
         [](Modal* m, int) { m->remove_menu_action_callback(MenuAction::Toggle); },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        row.arrange(modal, keyboard);
        EXPECT_EQ(footer(), row.expected);
    }
}

TEST_F(ModalTest, ActionsRunTheirCallbacksAndToggleCloses) {
    int accepted = 0;
    int closed = 0;
    modal->set_menu_action_callback(MenuAction::Accept, [&] { accepted++; }, "");
    modal->set_on_close_callback([&] { closed++; });
    modal->open();
    EXPECT_TRUE(modal->is_open());
    modal->handle_event(menu_action(MenuAction::Accept));
    modal->handle_event(menu_action(MenuAction::Apply)); // no entry: nothing
    EXPECT_EQ(accepted, 1);
    modal->handle_event(menu_action(MenuAction::Toggle));
    EXPECT_FALSE(modal->is_open());
    EXPECT_EQ(closed, 1);
    // Closing a hidden modal still runs the callback.
    EXPECT_TRUE(modal->close());
    EXPECT_EQ(closed, 2);
}

TEST_F(ModalTest, EmptyCallbackIsRefused) {
    EXPECT_THROW(modal->set_menu_action_callback(MenuAction::Accept, {}, "Accept"), std::invalid_argument);
    EXPECT_EQ(footer().size(), 1u);
}

TEST_F(ModalTest, MultiplayerFooterFillsAtTheNextUpdateWhileOpenAfterAssignment) {
    gameinput::players::set_single_player_mode(false);
    modal->render_menu_actions();
    EXPECT_TRUE(footer().empty());
    gameinput::playerassignment::start();
    gameinput::playerassignment::add_keyboard_player();
    gameinput::playerassignment::commit_player_assignment();
    gameinput::playerassignment::stop();
    ASSERT_EQ(gameinput::players::get_player_input_device(0, false), gameinput::InputDevice::Keyboard);
    const int profile = gameinput::profiles::get_input_profile_for_player(0, gameinput::InputDevice::Keyboard);
    ASSERT_GE(profile, 0);
    gameinput::profiles::set_input_binding(profile, GameInput::TOGGLE_MENU, 0, key(SDL_SCANCODE_Q));
    // Closed: Updates leave the footer alone.
    modal->context.process_updates();
    modal->context.process_updates();
    EXPECT_TRUE(modal->get_footer()->get_children().empty());
    // Open: nothing before the next Update, the prompts after it.
    modal->open();
    EXPECT_TRUE(modal->get_footer()->get_children().empty());
    modal->context.process_updates();
    EXPECT_EQ(footer(), (std::vector<Group>{{"Close:", glyphs(key(SDL_SCANCODE_Q))}}));
    // A device without a profile has no bindings to show: the footer empties, as without a device.
    gameinput::profiles::set_input_profile_for_player(0, -1, gameinput::InputDevice::Keyboard);
    EXPECT_TRUE(footer().empty());
    gameinput::profiles::set_input_profile_for_player(0, profile, gameinput::InputDevice::Keyboard);
    EXPECT_EQ(footer(), (std::vector<Group>{{"Close:", glyphs(key(SDL_SCANCODE_Q))}}));
}

TEST_F(ModalTest, HeaderAndFooterFormsOfTheBar) {
    struct Row {
        bool header;
        uikit::PropertyId border;
        uikit::PropertyId no_border;
        bool rounded_bottom;
    };
    const Row rows[] = {
        {true, uikit::PropertyId::border_bottom_width, uikit::PropertyId::border_top_width, false},
        {false, uikit::PropertyId::border_top_width, uikit::PropertyId::border_bottom_width, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.header ? "header" : "footer");
        auto* bar = vorezadi_test::add_element<vorezadi::ConfigHeaderFooter>(modal->context, modal->body, row.header);
        EXPECT_EQ(bar->get_type_name(), "ConfigHeaderFooter");
        const uikit::Property* border = uikit::local_property(*bar->get_base(), row.border);
        ASSERT_NE(border, nullptr);
        EXPECT_FLOAT_EQ(border->number, vorezadi::theme::border::width);
        EXPECT_EQ(uikit::local_property(*bar->get_base(), row.no_border), nullptr);
        const uikit::Property* radius =
            uikit::local_property(*bar->get_base(), uikit::PropertyId::border_bottom_left_radius);
        EXPECT_EQ(radius != nullptr, row.rounded_bottom);
        EXPECT_EQ(bar->left->get_parent(), bar);
        EXPECT_EQ(bar->right->get_parent(), bar);
        bar->hide();
        EXPECT_EQ(uikit::local_property(*bar->get_base(), uikit::PropertyId::display)->keyword,
                  int(vorezadi::Display::None));
        bar->show();
        EXPECT_EQ(uikit::local_property(*bar->get_base(), uikit::PropertyId::display)->keyword,
                  int(vorezadi::Display::Flex));
    }
}

} // namespace
