// The player cards and the player-assignment dialog over the input layer's real player table:
// players take their seats through the assignment's SDL event handling, with SDL's virtual pads
// and key events, and the cards and dialog are read back through their engine elements.

#include "ui_context_world.hpp"

#include "../gameinput/virtual_pads.hpp"

#include <vorezadi/assign_players_modal.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/player_card.hpp>
#include <vorezadi/select.hpp>
#include <vorezadi/theme.hpp>
#include <vorezadi/ui_actions.hpp>
#include <vorezadi/ui_clock.hpp>
#include <vorezadi/ui_state_calls.hpp>

#include <gameinput/controller_guid.hpp>
#include <gameinput/controllers.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>

#include <uikit/controls.hpp>
#include <uikit/scroll.hpp>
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
        // Room for a profile card's open drop-down; text gives its entries their sizes.
        world->context->set_dimensions({1280, 1024});
        ASSERT_TRUE(uikit::load_font_face(world->engine, std::string(DWG_ASSETS_DIR) + "/LatoLatin-Regular.ttf", false,
                                          uikit::font_weight_automatic, "LatoLatin"));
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
        playerassignment::process_sdl_event(nullptr); // serves the commit's close request
        hooks->closes = 0;
    }

    // A real click at the middle of the engine element's border box.
    void click(const uikit::Element& element) {
        const uikit::Vector2f at = uikit::absolute_offset(element, uikit::BoxArea::border);
        const uikit::Vector2f size = uikit::box_size(element, uikit::BoxArea::border);
        world->context->process_mouse_move(int(at.x + size.x / 2), int(at.y + size.y / 2), 0);
        world->context->process_mouse_button_down(uikit::mouse_button_left, 0);
        world->context->process_mouse_button_up(uikit::mouse_button_left, 0);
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
    EXPECT_FLOAT_EQ(vorezadi::spinner_degrees(2000ms), 0.0f);
    EXPECT_FLOAT_EQ(vorezadi::spinner_degrees(std::chrono::hours(30) + 1001ms), 180.18f); // as exact after hours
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

// The drop-down as the user works it: a click opens the real select and a click on an entry
// chooses it, which reaches the callback with the player and that entry's profile.
TEST_F(PlayerCards, ChoosingAnEntryOfTheDropDownReportsItsProfile) {
    commit_keyboard_and_pad();
    document->set_source(std::string(DWG_ASSETS_DIR) + "/");
    root->set_font_family("LatoLatin");
    PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, 0, false);
    std::vector<std::pair<int, int>> chosen;
    card->profile_selected_callback = [&](int player, int profile) { chosen.emplace_back(player, profile); };
    auto* select = static_cast<vorezadi::Select*>(card->get_profile_select());
    settle();
    // The committed keyboard player's own profile is the current one, shown chosen without a report.
    EXPECT_EQ(select->get_selected_index(), 0);
    click(*select->get_base());
    ASSERT_TRUE(uikit::is_select_open(*select->get_base()));
    settle();
    click(*select->get_option_elements()[1]->get_base());
    EXPECT_FALSE(uikit::is_select_open(*select->get_base()));
    EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{0, profiles::get_sp_keyboard_profile_index()}}));
    EXPECT_EQ(select->get_selected_index(), 1);
}

// A controller that no profile is remembered for starts its list with the single-player profile;
// once one is remembered, that one comes first.
TEST_F(PlayerCards, ControllerListStartsWithTheRememberedProfileWhenThereIsOne) {
    playerassignment::start();
    press_key();
    press_pad(pads->second);
    playerassignment::commit_player_assignment();
    playerassignment::process_sdl_event(nullptr);
    const int sp_pad = profiles::get_sp_controller_profile_index();
    const gameinput::ControllerGUID guid = profiles::get_guid_from_sdl_controller(pads->second.controller());
    ASSERT_EQ(profiles::get_controller_by_guid(guid), -1) << "the second pad is remembered by no other case";
    const int remembered = profiles::add_input_profile("cards_remembered_pad", "Remembered Pad", InputDevice::Controller, true);
    const auto first_entries = [&] {
        PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, 1, false);
        EXPECT_EQ(card->get_icon_state(), PlayerCardIcon::Controller);
        std::vector<std::string> options;
        for (const vorezadi::Option* option :
             static_cast<vorezadi::Select*>(card->get_profile_select())->get_option_elements()) {
            options.push_back(option->get_text());
        }
        options.resize(2);
        return options;
    };
    const std::vector<std::string> customs = [] {
        std::vector<std::string> names;
        for (int i : profiles::get_indices_for_custom_profiles(InputDevice::Controller)) {
            names.push_back(profiles::get_input_profile_name(i));
        }
        return names;
    }();
    ASSERT_FALSE(customs.empty());
    EXPECT_EQ(first_entries(), (std::vector<std::string>{profiles::get_input_profile_name(sp_pad), customs[0]}));
    profiles::add_controller(guid, remembered);
    EXPECT_EQ(first_entries(), (std::vector<std::string>{"Remembered Pad", profiles::get_input_profile_name(sp_pad)}));
}

// A keyboard player's list starts with that player's own multiplayer keyboard profile, which the
// card makes when it does not exist yet.
TEST_F(PlayerCards, KeyboardListMakesThePlayersOwnProfileOnFirstUse) {
    constexpr int player = 6;
    const std::string key = profiles::get_mp_keyboard_profile_key(player);
    ASSERT_EQ(profiles::get_input_profile_by_key(key), -1);
    PlayerCard* card = vorezadi_test::add_element<PlayerCard>(context, root, player, false);
    const int made = profiles::get_input_profile_by_key(key);
    ASSERT_GE(made, 0);
    const auto& options = static_cast<vorezadi::Select*>(card->get_profile_select())->get_option_elements();
    ASSERT_GE(options.size(), 2u);
    EXPECT_EQ(options[0]->get_text(), profiles::get_mp_keyboard_profile_name(player));
    EXPECT_EQ(options[1]->get_text(), profiles::get_input_profile_name(profiles::get_sp_keyboard_profile_index()));
}

// A card scrolls into view when its slot becomes the current one, and only then: scrolled away
// again, it stays away at later steps until the next slot's turn.
TEST_F(PlayerCards, CurrentCardScrollsIntoViewOncePerChangeOfTheSlot) {
    world->system.now = 0.0;
    Element* box = vorezadi_test::add_element<Element>(context, root, 0u, "div", false);
    box->set_display(vorezadi::Display::Block);
    box->set_height(150.0f, vorezadi::Unit::Dp);
    box->set_overflow_y(vorezadi::Overflow::Auto);
    std::vector<PlayerCard*> cards;
    for (int i = 0; i < 4; ++i) {
        cards.push_back(vorezadi_test::add_element<PlayerCard>(context, box, i, true));
    }
    uikit::Element& scroller = *box->get_base();
    // One update step of every card, then the engine's update a second later, which ends any
    // smooth scroll begun in the step.
    const auto step = [&] {
        for (PlayerCard* card : cards) {
            card->update_assignment_player_card();
        }
        world->system.now += 1.0;
        settle();
    };
    const auto in_view = [&](const PlayerCard* card) {
        const float top = uikit::absolute_top(*card->get_base()) - uikit::absolute_top(scroller);
        const float height = uikit::box_size(*card->get_base(), uikit::BoxArea::border).y;
        return top >= -0.5f && top + height <= uikit::client_height(scroller) + 0.5f;
    };
    settle();
    playerassignment::start();
    step();
    EXPECT_FLOAT_EQ(uikit::scroll_top(scroller), 0.0f);

    for (int slot = 1; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        slot == 1 ? press_key() : press_pad(pads->first);
        step();
        EXPECT_GT(uikit::scroll_top(scroller), 0.0f);
        EXPECT_TRUE(in_view(cards[slot]));
        uikit::set_scroll_top(scroller, 0.0f);
        step();
        step();
        EXPECT_FLOAT_EQ(uikit::scroll_top(scroller), 0.0f);
        EXPECT_FALSE(in_view(cards[slot]));
    }
    playerassignment::stop();
}

// The add-keyboard pill's press adds one more keyboard player, whose slot it leaves for the next.
TEST_F(PlayerCards, AddKeyboardPillAddsAKeyboardPlayer) {
    std::vector<PlayerCard*> cards;
    for (int i = 0; i < 3; ++i) {
        cards.push_back(vorezadi_test::add_element<PlayerCard>(context, root, i, true));
    }
    const auto step = [&] {
        for (PlayerCard* card : cards) {
            card->update_assignment_player_card();
        }
    };
    playerassignment::start();
    press_key();
    step();
    vorezadi::PillButton* pill = cards[1]->get_add_keyboard_pill();
    ASSERT_NE(pill, nullptr);
    uikit::dispatch_event(*pill->get_base(), "click");
    EXPECT_TRUE(players::get_player_is_assigned(1, true));
    EXPECT_EQ(players::get_player_input_device(1, true), InputDevice::Keyboard);
    EXPECT_FALSE(players::get_player_is_assigned(2, true));
    step();
    EXPECT_EQ(cards[1]->get_icon_state(), PlayerCardIcon::Keyboard);
    EXPECT_EQ(cards[1]->get_add_keyboard_pill(), nullptr);
    EXPECT_NE(cards[2]->get_add_keyboard_pill(), nullptr);
    playerassignment::stop();
}

// The dialog in a context of its own, shown through recording UI-state calls.
class AssignPlayersDialog : public PlayerCards {
protected:
    void SetUp() override {
        PlayerCards::SetUp();
        vorezadi::try_close_current_context();
        vorezadi::UiStateCalls calls;
        calls.create_empty_document = [] { return world->context->create_document(); };
        calls.show_context = [this](vorezadi::ContextId id, std::string_view) {
            shown_contexts.insert(id.slot_id);
            id.get_document()->show();
        };
        calls.is_context_shown = [this](vorezadi::ContextId id) { return shown_contexts.count(id.slot_id) != 0; };
        calls.hide_context = [this](vorezadi::ContextId id) { shown_contexts.erase(id.slot_id); };
        vorezadi::install_ui_state_calls(std::move(calls));
        AssignPlayersModal::init();
        modal = vorezadi::assign_players_modal_instance;
        ASSERT_NE(modal, nullptr);
    }
    void TearDown() override {
        vorezadi::destroy_all_contexts();
        EXPECT_EQ(vorezadi::assign_players_modal_instance, nullptr);
        vorezadi::UiStateCalls calls;
        calls.create_empty_document = [] { return world->context->create_document(); };
        vorezadi::install_ui_state_calls(std::move(calls));
        PlayerCards::TearDown();
    }
    // One context update of the dialog: its queued Update step runs.
    void update() {
        vorezadi::assign_players_modal_context.open();
        vorezadi::assign_players_modal_context.process_updates();
        vorezadi::assign_players_modal_context.close();
        world->context->update();
    }
    void send(Element* element, const vorezadi::Event& event) {
        vorezadi::assign_players_modal_context.open();
        element->process_event(event);
        vorezadi::assign_players_modal_context.close();
    }
    void back() { send(modal, {vorezadi::EventType::MenuAction, vorezadi::EventMenuAction{vorezadi::MenuAction::Back}}); }
    void click(Element* button) { send(button, {vorezadi::EventType::Click, vorezadi::EventClick{}}); }
    Element* focused() const {
        vorezadi::assign_players_modal_context.open();
        Element* element = vorezadi::assign_players_modal_context.get_focused_element();
        vorezadi::assign_players_modal_context.close();
        return element;
    }
    bool modal_shown() const { return shown_contexts.count(vorezadi::assign_players_modal_context.slot_id) != 0; }
    // Whether the assignment asked the UI to close the dialog (served by the next event).
    int close_requests() {
        playerassignment::process_sdl_event(nullptr);
        return hooks->closes;
    }

    std::set<uint32_t> shown_contexts;
    AssignPlayersModal* modal = nullptr;
};

TEST_F(AssignPlayersDialog, RowsOfFourWithFillersAndScrollingAboveTwelve) {
    struct Row {
        int players;
        size_t rows;
        size_t last_row_children;
    };
    for (const Row& row : {Row{1, 1, 1}, Row{5, 2, 4}, Row{8, 2, 4}, Row{13, 4, 4}}) {
        SCOPED_TRACE(row.players);
        players::set_player_count_range(1, static_cast<uint64_t>(row.players));
        playerassignment::start();
        AssignPlayersModal::open();
        EXPECT_TRUE(modal->get_is_open());
        EXPECT_TRUE(modal_shown());
        const Element* body = modal->get_body();
        ASSERT_EQ(body->get_children().size(), row.rows);
        for (size_t r = 0; r < row.rows; ++r) {
            EXPECT_EQ(body->get_children()[r]->get_debug_name(), "PlayerCardRowWrapper" + std::to_string(r));
        }
        const auto& last = body->get_children().back()->get_children();
        ASSERT_EQ(last.size(), row.last_row_children);
        const size_t cards_in_last = static_cast<size_t>((row.players - 1) % 4 + 1);
        for (size_t i = cards_in_last; i < last.size(); ++i) {
            EXPECT_EQ(number(last[i], PropertyId::width), 128.0f);
            EXPECT_EQ(last[i]->get_type_name(), "Element");
        }
        const auto& cards = modal->get_player_cards();
        ASSERT_EQ(cards.size(), static_cast<size_t>(row.players));
        const bool scrolling = row.players > 12;
        EXPECT_EQ(number(body, PropertyId::max_height), scrolling ? 528.0f : 1080.0f);
        EXPECT_EQ(keyword(body, PropertyId::overflow_y), static_cast<int>(vorezadi::Overflow::Auto));
        EXPECT_EQ(number(body, PropertyId::border_top_width), scrolling ? theme::border::width : 0.0f);
        EXPECT_EQ(number(body, PropertyId::padding_top), scrolling ? 20.0f : 0.0f);
        for (int i = 0; i < row.players; ++i) {
            SCOPED_TRACE(i);
            if (scrolling) {
                EXPECT_EQ(number(cards[i], PropertyId::margin_top), -20.0f);
                EXPECT_EQ(number(cards[i], PropertyId::padding_top), 20.0f);
                EXPECT_EQ(number(cards[i], PropertyId::padding_bottom), 20.0f);
            } else {
                EXPECT_EQ(local(cards[i], PropertyId::padding_bottom) != nullptr, i + 4 < row.players);
            }
        }
        AssignPlayersModal::close();
        EXPECT_FALSE(modal->get_is_open());
        EXPECT_FALSE(modal_shown());
        playerassignment::stop();
    }
}

// Too few players: the focus stays parked, back does nothing, the footer is disabled; once the
// minimum is met "Confirm" and "Retry" enable; "Retry" empties the players and parks the focus.
TEST_F(AssignPlayersDialog, FocusIsParkedUntilTheMinimumJoins) {
    playerassignment::start();
    AssignPlayersModal::open();
    EXPECT_FALSE(shown(modal->get_keep_players_button()));
    EXPECT_TRUE(shown(modal->get_confirm_button()));
    update();
    EXPECT_EQ(text_of(modal->get_retry_button()->get_label()->get_base()), "Retry");
    EXPECT_EQ(focused(), modal->get_fake_focus());
    EXPECT_FALSE(modal->get_confirm_button()->is_enabled());
    EXPECT_FALSE(modal->get_retry_button()->is_enabled());
    back();
    EXPECT_EQ(focused(), modal->get_fake_focus());
    EXPECT_EQ(close_requests(), 0);

    press_key();
    update();
    EXPECT_EQ(focused(), modal->get_fake_focus());
    EXPECT_FALSE(modal->get_confirm_button()->is_enabled());
    press_pad(pads->first);
    update();
    EXPECT_TRUE(modal->get_confirm_button()->is_enabled());
    EXPECT_TRUE(modal->get_retry_button()->is_enabled());

    click(modal->get_retry_button());
    EXPECT_TRUE(playerassignment::is_active());
    EXPECT_FALSE(players::get_player_is_assigned(0, true));
    EXPECT_EQ(focused(), modal->get_fake_focus());
    EXPECT_FALSE(modal->get_retry_button()->is_enabled());
    update();
    EXPECT_FALSE(modal->get_confirm_button()->is_enabled());
    EXPECT_EQ(focused(), modal->get_fake_focus());

    press_key();
    press_pad(pads->first);
    update();
    click(modal->get_confirm_button());
    EXPECT_FALSE(playerassignment::is_active());
    EXPECT_TRUE(players::get_player_is_assigned(1, false));
    EXPECT_EQ(close_requests(), 1);
    AssignPlayersModal::close();
}

// Opened on committed players: "Keep players" has the focus, back closes from there and otherwise
// moves the focus there first.
TEST_F(AssignPlayersDialog, BackActionFromTheCommittedPlayers) {
    commit_keyboard_and_pad();
    AssignPlayersModal::open();
    update();
    EXPECT_TRUE(shown(modal->get_keep_players_button()));
    EXPECT_FALSE(shown(modal->get_confirm_button()));
    EXPECT_EQ(text_of(modal->get_retry_button()->get_label()->get_base()), "Reassign");
    EXPECT_EQ(focused(), modal->get_keep_players_button());

    vorezadi::assign_players_modal_context.open();
    const bool moved = modal->get_retry_button()->focus();
    vorezadi::assign_players_modal_context.close();
    EXPECT_TRUE(moved);
    EXPECT_EQ(focused(), modal->get_retry_button());
    back();
    EXPECT_EQ(focused(), modal->get_keep_players_button());
    EXPECT_EQ(close_requests(), 0);
    back();
    EXPECT_EQ(close_requests(), 1);
    AssignPlayersModal::close();
}

TEST_F(AssignPlayersDialog, TooFewCommittedPlayersFocusReassign) {
    AssignPlayersModal::open();
    EXPECT_FALSE(modal->get_keep_players_button()->is_enabled());
    EXPECT_EQ(focused(), modal->get_retry_button());
    AssignPlayersModal::close();
}

TEST_F(AssignPlayersDialog, ChangedMaximumRebuildsAtTheNextUpdate) {
    playerassignment::start();
    AssignPlayersModal::open();
    ASSERT_EQ(modal->get_player_cards().size(), 4u);
    for (uint64_t maximum : {8u, 2u}) {
        SCOPED_TRACE(maximum);
        players::set_player_count_range(2, maximum);
        update();
        EXPECT_EQ(modal->get_player_cards().size(), maximum);
    }
    AssignPlayersModal::close();
    playerassignment::stop();
}

// The input layer's close request reaches the dialog through the UI's hooks, queued: the hook
// returns before the dialog is touched, and the dialog is hidden when the UI's actions run, before
// the frame's updates rebuild the controls page.
class ClosingHooks : public vorezadi::InputHooks {
public:
    void update_controls_page() override { ++page_rebuilds; }
    int page_rebuilds = 0;
};

TEST_F(AssignPlayersDialog, CloseRequestIsQueuedAndHidesAtTheNextActions) {
    commit_keyboard_and_pad();
    auto closing = std::make_shared<ClosingHooks>();
    gameinput::set_ui_hooks(closing);
    AssignPlayersModal::open();
    click(modal->get_keep_players_button());
    playerassignment::process_sdl_event(nullptr); // the input layer serves the request
    EXPECT_EQ(closing->page_rebuilds, 1);
    EXPECT_TRUE(modal->get_is_open());
    EXPECT_TRUE(modal_shown());
    EXPECT_EQ(vorezadi::run_ui_actions(), 1);
    EXPECT_FALSE(modal->get_is_open());
    EXPECT_FALSE(modal_shown());
    // Closing a hidden dialog only clears the flag.
    AssignPlayersModal::close();
    EXPECT_FALSE(modal->get_is_open());
    EXPECT_FALSE(modal_shown());
}

TEST_F(PlayerCards, OpenAndCloseBeforeInitDoNothing) {
    ASSERT_EQ(vorezadi::assign_players_modal_instance, nullptr);
    AssignPlayersModal::open();
    AssignPlayersModal::close();
    EXPECT_EQ(vorezadi::get_current_context(), context);
}

} // namespace player_cards_test
