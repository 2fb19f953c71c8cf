// The player cards and the player-assignment dialog over the input layer's real player table:
// players take their seats through the assignment's SDL event handling, with SDL's virtual pads
// and key events, and the cards and dialog are read back through their engine elements.

#include "ui_context_world.hpp"

#include "../gameinput/virtual_pads.hpp"

#include <vorezadi/assign_players_modal.hpp>
#include <vorezadi/player_card.hpp>
#include <vorezadi/select.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_clock.hpp>

#include <gameinput/controller_guid.hpp>
#include <gameinput/controllers.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>

#include <uikit/uikit.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace player_cards_test {

using namespace std::chrono_literals;
using gameinput::InputDevice;
using uikit::PropertyId;
using vorezadi::AssignPlayersModal;
using vorezadi::Element;
using vorezadi::PlayerCard;
using vorezadi::PlayerCardIcon;
namespace players = gameinput::players;
namespace profiles = gameinput::profiles;
namespace playerassignment = gameinput::playerassignment;
namespace theme = vorezadi::theme;

const uikit::Property* local(const Element* element, PropertyId id) {
    return uikit::local_property(*element->get_base(), id);
}
float number(const Element* element, PropertyId id) {
    const uikit::Property* p = local(element, id);
    return p == nullptr ? -9999.0f : p->number;
}
int keyword(const Element* element, PropertyId id) {
    const uikit::Property* p = local(element, id);
    return p == nullptr ? -1 : p->keyword;
}
bool shown(const Element* element) { return keyword(element, PropertyId::display) != static_cast<int>(vorezadi::Display::None); }
vorezadi::Color colour(const Element* element, PropertyId id) { return local(element, id)->colour; }
vorezadi::Color themed(theme::color which, int alpha = -1) {
    vorezadi::Color c = theme::get_theme_color(which);
    if (alpha >= 0) {
        c.a = static_cast<uint8_t>(alpha);
    }
    return c;
}
// The icon's scale, 1 when it carries none.
float icon_scale(const Element* icon) {
    const uikit::Property* p = local(icon, PropertyId::transform);
    for (size_t i = 0; p != nullptr && i < p->transform.size(); ++i) {
        if (p->transform[i].kind == uikit::TransformPrimitive::Kind::scale) {
            return p->transform[i].x;
        }
    }
    return 1.0f;
}
float icon_degrees(const Element* icon) {
    const uikit::Property* p = local(icon, PropertyId::transform);
    for (size_t i = 0; p != nullptr && i < p->transform.size(); ++i) {
        if (p->transform[i].kind == uikit::TransformPrimitive::Kind::rotate) {
            return p->transform[i].x * 180.0f / 3.14159265f;
        }
    }
    return 0.0f;
}
std::string src(const Element* element) {
    const std::string* value = element->get_base()->attribute("src");
    return value == nullptr ? "" : *value;
}
std::string text_of(const uikit::Element* element) {
    std::string text;
    for (int i = 0; i < element->child_count(true); ++i) {
        const uikit::Element* child = element->child(i);
        text += child->is_text() ? static_cast<const uikit::TextElement*>(child)->text() : text_of(child);
    }
    return text;
}

void press_key() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_J;
    playerassignment::process_sdl_event(&event);
}
void press_pad(const gameinput_test::VirtualPad& pad) {
    SDL_Event event{};
    event.type = SDL_CONTROLLERBUTTONDOWN;
    event.cbutton.which = pad.instance();
    event.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    playerassignment::process_sdl_event(&event);
}

// Counts the close requests the assignment hands to the UI.
class RecordingHooks : public gameinput::UiHooks {
public:
    void close_assign_players_modal() override { ++closes; }
    std::atomic<int> closes{0};
};

// The pads the tests seat, made once for the program.
struct Pads {
    Pads() {
        gameinput_test::start_sdl_controllers();
        for (gameinput_test::VirtualPad* pad : {&first, &second}) {
            gameinput::add_controller_state(pad->instance(), pad->controller());
        }
    }
    gameinput_test::VirtualPad first{0x6a00, 0x0001, "Card Pad One"};
    gameinput_test::VirtualPad second{0x6a00, 0x0002, "Card Pad Two"};
};

class PlayerCards : public vorezadi_test::UiDocumentTest<PlayerCards> {
protected:
    static void SetUpTestSuite() {
        vorezadi_test::UiDocumentTest<PlayerCards>::SetUpTestSuite();
        pads = new Pads;
        profiles::initialize_input_bindings();
    }
    static void TearDownTestSuite() {
        delete pads;
        pads = nullptr;
        vorezadi_test::UiDocumentTest<PlayerCards>::TearDownTestSuite();
    }
    void SetUp() override {
        vorezadi_test::UiDocumentTest<PlayerCards>::SetUp();
        players::set_single_player_mode(false);
        players::set_player_count_range(2, 4);
        hooks = std::make_shared<RecordingHooks>();
        gameinput::set_ui_hooks(hooks);
        // No committed players, no assignment running.
        playerassignment::start();
        playerassignment::commit_player_assignment();
        playerassignment::process_sdl_event(nullptr);
        hooks->closes = 0;
    }
    void TearDown() override {
        gameinput::set_ui_hooks(nullptr);
        vorezadi_test::UiDocumentTest<PlayerCards>::TearDown();
    }
    // Commits a keyboard player 0 and the first pad as player 1.
    void commit_keyboard_and_pad() {
        playerassignment::start();
        press_key();
        press_pad(pads->first);
        playerassignment::commit_player_assignment();
        playerassignment::process_sdl_event(nullptr);
    }

    static inline Pads* pads = nullptr;
    std::shared_ptr<RecordingHooks> hooks;
};

TEST_F(PlayerCards, LabelsNameThePlayerFromOne) {
    PlayerCard* profile_card = vorezadi_test::add_element<PlayerCard>(context, root, 2, false);
    PlayerCard* assignment_card = vorezadi_test::add_element<PlayerCard>(context, root, 2, true);
    settle();
    EXPECT_EQ(text_of(profile_card->get_base()->child(0)), "Player 3");
    EXPECT_EQ(text_of(assignment_card->get_frame()->get_base()->child(0)), "P3");
    EXPECT_EQ(profile_card->get_type_name(), "PlayerCard");
}

TEST_F(PlayerCards, UnassignedProfileCardShowsNoIconAndDisablesItsControls) {
    PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, 3, false);
    EXPECT_EQ(card->get_icon_state(), PlayerCardIcon::None);
    EXPECT_FALSE(shown(card->get_icon()));
    EXPECT_FALSE(card->get_profile_select()->is_enabled());
    EXPECT_FALSE(card->get_edit_profile_button()->is_enabled());
}

// The drop-down's entries, per device, in their order; duplicates stay.
TEST_F(PlayerCards, ProfileOptionsFollowTheDevice) {
    const int custom_pad = profiles::add_input_profile("cards_custom_pad", "Custom Pad", InputDevice::Controller, true);
    const int custom_keys = profiles::add_input_profile("cards_custom_keys", "Custom Keys", InputDevice::Keyboard, true);
    const int sp_pad = profiles::get_sp_controller_profile_index();
    profiles::add_controller(profiles::get_guid_from_sdl_controller(pads->first.controller()), sp_pad);
    commit_keyboard_and_pad();

    std::vector<int> pad_customs = profiles::get_indices_for_custom_profiles(InputDevice::Controller);
    std::vector<int> key_customs = profiles::get_indices_for_custom_profiles(InputDevice::Keyboard);
    std::vector<std::string> keyboard_expected = {profiles::get_input_profile_name(profiles::get_or_create_mp_keyboard_profile_index(0)),
                                                  profiles::get_input_profile_name(profiles::get_sp_keyboard_profile_index())};
    for (int i : key_customs) {
        keyboard_expected.push_back(profiles::get_input_profile_name(i));
    }
    // The remembered profile is the single-player one here: both entries stay.
    std::vector<std::string> pad_expected = {profiles::get_input_profile_name(sp_pad), profiles::get_input_profile_name(sp_pad)};
    for (int i : pad_customs) {
        pad_expected.push_back(profiles::get_input_profile_name(i));
    }
    EXPECT_NE(std::find(pad_customs.begin(), pad_customs.end(), custom_pad), pad_customs.end());
    EXPECT_NE(std::find(key_customs.begin(), key_customs.end(), custom_keys), key_customs.end());

    struct Row {
        int player;
        PlayerCardIcon icon;
        std::vector<std::string> options;
    };
    for (const Row& row : {Row{0, PlayerCardIcon::Keyboard, keyboard_expected}, Row{1, PlayerCardIcon::Controller, pad_expected}}) {
        SCOPED_TRACE(row.player);
        PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, row.player, false);
        EXPECT_EQ(card->get_icon_state(), row.icon);
        EXPECT_TRUE(shown(card->get_icon()));
        EXPECT_TRUE(card->get_profile_select()->is_enabled());
        EXPECT_TRUE(card->get_edit_profile_button()->is_enabled());
        std::vector<std::string> options;
        for (const vorezadi::Option* option :
             static_cast<vorezadi::Select*>(card->get_profile_select())->get_option_elements()) {
            options.push_back(option->get_text());
        }
        EXPECT_EQ(options, row.options);
    }
}

TEST_F(PlayerCards, ChoiceReachesTheCallbackOnlyWhenSet) {
    PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, 1, false);
    card->on_select_player_profile(7); // no callback: nothing happens
    std::vector<std::pair<int, int>> chosen;
    std::vector<int> edited;
    card->profile_selected_callback = [&](int player, int profile) { chosen.emplace_back(player, profile); };
    card->edit_profile_callback = [&](int player) { edited.push_back(player); };
    card->on_select_player_profile(7);
    card->on_edit_profile();
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{1, 7}}));
    EXPECT_EQ(edited, std::vector<int>{1});
}

TEST_F(PlayerCards, PressPulseAndSpinnerFollowTheirFormulas) {
    struct Row {
        std::chrono::nanoseconds since;
        float scale;
        int alpha;
    };
    for (const Row& row : {Row{0ms, 1.0f, 200}, Row{1ms, 1.0f + 0.15f * 0.996f, 200 + 54}, Row{125ms, 1.075f, 227},
                           Row{250ms, 1.0f, 200}, Row{2s, 1.0f, 200}}) {
        SCOPED_TRACE(row.since.count());
        const vorezadi::PressPulse pulse = vorezadi::press_pulse(row.since);
        EXPECT_NEAR(pulse.scale, row.scale, 1e-4f);
        EXPECT_EQ(pulse.alpha, row.alpha);
    }
    EXPECT_FLOAT_EQ(vorezadi::spinner_degrees(1000ms), 180.0f);
    EXPECT_FLOAT_EQ(vorezadi::spinner_degrees(std::chrono::microseconds(2500)), 0.36f); // whole ms
}

// An assignment in progress over four cards: the spinner on the current slot, the joined
// players' icons and pulse, the pill once the keyboard has joined, moving on with the slot.
TEST_F(PlayerCards, AssignmentCardsFollowTheAssignment) {
    static std::chrono::nanoseconds ui_now = 0ns;
    vorezadi::clock::set_source([] { return ui_now; });
    std::vector<PlayerCard*> cards;
    for (int i = 0; i < 4; ++i) {
        cards.push_back(vorezadi_test::add_element<PlayerCard>(context, root, i, true));
    }
    const auto step = [&] {
        for (PlayerCard* card : cards) {
            card->update_assignment_player_card();
        }
    };
    playerassignment::start();
    ui_now = 1500ms;
    step();
    EXPECT_EQ(cards[0]->get_icon_state(), PlayerCardIcon::Assigning);
    EXPECT_EQ(src(cards[0]->get_icon()), "icons/RecordSpinner.svg");
    EXPECT_NEAR(icon_degrees(cards[0]->get_icon()), 270.0f, 1e-2f);
    EXPECT_FLOAT_EQ(icon_scale(cards[0]->get_icon()), 1.1f);
    EXPECT_EQ(colour(cards[0]->get_frame(), PropertyId::background_color), themed(theme::color::PrimaryL, 51));
    EXPECT_EQ(cards[1]->get_icon_state(), PlayerCardIcon::Waiting);
    EXPECT_EQ(colour(cards[1]->get_icon(), PropertyId::color), themed(theme::color::TextDim));
    EXPECT_EQ(cards[0]->get_add_keyboard_pill(), nullptr);

    press_key();
    step();
    EXPECT_EQ(cards[0]->get_icon_state(), PlayerCardIcon::Keyboard);
    EXPECT_EQ(colour(cards[0]->get_frame(), PropertyId::background_color), themed(theme::color::PrimaryA20));
    // A live press: within the pulse, its scale and alpha are above the resting ones.
    const float pulsed = icon_scale(cards[0]->get_icon());
    EXPECT_GE(pulsed, 1.0f);
    EXPECT_LE(pulsed, 1.15f);
    EXPECT_GE(colour(cards[0]->get_icon(), PropertyId::color).a, 200);
    EXPECT_EQ(cards[0]->get_add_keyboard_pill(), nullptr);
    ASSERT_NE(cards[1]->get_add_keyboard_pill(), nullptr);
    EXPECT_EQ(cards[1]->get_add_keyboard_pill()->get_debug_name(), "AddMultiplayerPill");
    EXPECT_EQ(cards[1]->get_icon_state(), PlayerCardIcon::Assigning);

    press_pad(pads->first);
    step();
    EXPECT_EQ(cards[1]->get_icon_state(), PlayerCardIcon::Controller);
    EXPECT_EQ(src(cards[1]->get_icon()), "icons/Cont.svg");
    EXPECT_EQ(cards[1]->get_add_keyboard_pill(), nullptr);
    EXPECT_NE(cards[2]->get_add_keyboard_pill(), nullptr);
    EXPECT_EQ(cards[2]->get_frame()->get_children().size(), 3u); // label, icon, pill
    EXPECT_EQ(cards[1]->get_frame()->get_children().size(), 2u);
    playerassignment::stop();
    vorezadi::clock::set_source(nullptr);
}

TEST_F(PlayerCards, FocusRequestFocusesEditProfileAfterTheUpdate) {
    commit_keyboard_and_pad();
    PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, 0, false);
    settle();
    EXPECT_NE(context.get_focused_element(), card->get_edit_profile_button());
    card->request_edit_focus();
    settle();
    EXPECT_EQ(context.get_focused_element(), card->get_edit_profile_button());
}

} // namespace player_cards_test
