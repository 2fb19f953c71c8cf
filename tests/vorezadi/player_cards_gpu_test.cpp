// The player-assignment dialog and a profile card drawn by the per-frame driver on the UI frame
// fixture. The dialog for five players with two seated (a controller, then the keyboard): its two
// rows and every box where Chromium puts them, the seated cards' icons in the text colour, the
// current slot tinted `PrimaryL` with its spinner scaled 1.1 and turned to the UI clock's angle, the
// waiting slots dim. Then the controller player's profile card with its drop-down open over the
// "Edit Profile" button. Players take their seats through the input layer's assignment with one of
// SDL's virtual pads and a key event.

#include "ui_frame_fixture.hpp"
#include "ui_frame_pictures.hpp"

#include "../gameinput/virtual_pads.hpp"

#include <vorezadi/assign_players_modal.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/container.hpp>
#include <vorezadi/input_hooks.hpp>
#include <vorezadi/player_card.hpp>
#include <vorezadi/select.hpp>
#include <vorezadi/ui_clock.hpp>

#include <gameinput/controller_guid.hpp>
#include <gameinput/controllers.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>
#include <gameinput/ui_hooks.hpp>

#include <test_support/bounded_wait.hpp>
#include <uikit/controls.hpp>
#include <uikit/event.hpp>
#include <uikit/font.hpp>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace ui_frame_gpu_test {

namespace {

using namespace std::chrono_literals;
using vorezadi::AssignPlayersModal;
using vorezadi::PlayerCard;
namespace players = gameinput::players;
namespace playerassignment = gameinput::playerassignment;

// Three quarters of a turn of the spinner: its arc, drawn from the top to the right, lies in the
// top-left quarter.
std::chrono::nanoseconds spinner_clock() { return CaseClock::epoch + 1500ms; }

const std::string cases_file = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/player_cards_cases.txt";
const std::string values_file = std::string(DWG_VOREZADI_CHROMIUM_DIR) + "/player_cards_values.txt";

// The pads' helper picks SDL's dummy video for the process; the window tests that follow keep the
// driver they were given.
void start_controllers_keeping_the_video_driver() {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::optional<std::string> kept = driver == nullptr ? std::nullopt : std::optional<std::string>(driver);
    gameinput_test::start_sdl_controllers();
    if (kept) {
        setenv("SDL_VIDEODRIVER", kept->c_str(), 1);
    } else {
        unsetenv("SDL_VIDEODRIVER");
    }
}

bool has_transform(const uikit::Element& element) {
    return uikit::local_property(element, uikit::PropertyId::transform) != nullptr;
}

// Every element Chromium placed is where the engine put it. A transformed element (the icons, a
// select's caret) is compared by its centre, which its turn and scale keep; the caret is also moved
// up by half its height. Chromium gives an SVG without a width of its own the default 300 px where
// the engine keeps the icon square, so the add-keyboard pill, which takes its width from its
// icon, is compared by the right and bottom edges it is placed by, and its icon by its height.
void expect_chromium_boxes(uikit::Element& document, const std::string& case_name, size_t at_least,
                           const Element* pill = nullptr) {
    const std::map<std::string, ChromiumRect> chromium = chromium_rects(values_file, case_name);
    ASSERT_GE(chromium.size(), at_least);
    for (const auto& [name, want] : chromium) {
        SCOPED_TRACE(name);
        const uikit::Element* element = document.element_by_id(name);
        ASSERT_NE(element, nullptr);
        const Rect got = border_box(*element);
        // Chromium draws a 1.1 dp border one pixel wide, so each border laid out before an edge
        // moves it by 0.1 px: five at most (the dialog's right one and both sides of the two
        // footer buttons that the right-hand group is laid out from).
        constexpr double border_snap = 5 * 0.1 + 0.01;
        const bool in_pill = pill != nullptr && (element == pill->get_base() || element->parent_node() == pill->get_base());
        if (in_pill && element->tag() == "svg") {
            EXPECT_NEAR(got.top, want.y, border_snap);
            EXPECT_NEAR(got.height, want.height, border_snap);
            continue;
        }
        if (in_pill) {
            EXPECT_NEAR(got.left + got.width, want.x + want.width, border_snap);
            EXPECT_NEAR(got.top + got.height, want.y + want.height, border_snap);
            continue;
        }
        if (has_transform(*element)) {
            const bool caret = element->parent_node() != nullptr && element->parent_node()->child_count() > 0 &&
                               element->parent_node()->child(0)->tag() == "select";
            EXPECT_NEAR(got.left + got.width / 2, want.x + want.width / 2, border_snap);
            EXPECT_NEAR(got.top + got.height / 2 - (caret ? got.height / 2 : 0.0f), want.y + want.height / 2,
                        border_snap);
            continue;
        }
        EXPECT_NEAR(got.left, want.x, border_snap);
        EXPECT_NEAR(got.top, want.y, border_snap);
        EXPECT_NEAR(got.width, want.width, border_snap);
        EXPECT_NEAR(got.height, want.height, border_snap);
    }
}

// Inked pixels (off `under` by more than a rounding step) in the four quarters around the icon's
// centre, leaving out a band along both axes where the arc's round ends reach over them, and the
// add-keyboard pill in the frame's corner.
struct Quarters {
    int top_left = 0, top_right = 0, bottom_left = 0, bottom_right = 0;
};
Quarters inked_quarters(const dwg::test::Image& image, const Rect& icon, const Color& under, const Rect& pill) {
    const int cx = int(icon.left + icon.width / 2);
    const int cy = int(icon.top + icon.height / 2);
    const int reach = int(icon.width * 0.6f);
    constexpr int band = 6;
    Quarters q;
    for (int y = cy - reach; y <= cy + reach; ++y) {
        for (int x = cx - reach; x <= cx + reach; ++x) {
            const bool on_pill = x >= pill.left - 1 && x <= pill.left + pill.width + 1 && y >= pill.top - 1 &&
                                 y <= pill.top + pill.height + 1;
            if (std::abs(x - cx) < band || std::abs(y - cy) < band || on_pill) {
                continue;
            }
            const uint8_t* got = image.pixel(x, y);
            const bool ink = std::abs(got[0] - under.r) > 8 || std::abs(got[1] - under.g) > 8 ||
                             std::abs(got[2] - under.b) > 8;
            if (!ink) {
                continue;
            }
            (y < cy ? (x < cx ? q.top_left : q.top_right) : (x < cx ? q.bottom_left : q.bottom_right)) += 1;
        }
    }
    return q;
}

} // namespace

TEST_F(UiFrameGpu, PlayerAssignmentDialogAndAProfileCardMatchChromiumsBoxes) {
    vorezadi::clock::set_source(spinner_clock);
    start_controllers_keeping_the_video_driver();
    gameinput_test::VirtualPad pad{0x6b00, 0x0001, "Frame Pad"};
    gameinput::add_controller_state(pad.instance(), pad.controller());
    gameinput::profiles::initialize_input_bindings();
    // The pad's remembered profile is a custom one: the drop-down lists it first and again among
    // the custom ones.
    const int custom = gameinput::profiles::add_input_profile("frame_custom_pad", "Custom Pad",
                                                              gameinput::InputDevice::Controller, true);
    gameinput::profiles::add_controller(gameinput::profiles::get_guid_from_sdl_controller(pad.controller()), custom);
    gameinput::set_ui_hooks(std::make_shared<vorezadi::InputHooks>());

    // Five possible players; the pad takes the first seat and the keyboard the second.
    players::set_single_player_mode(false);
    players::set_player_count_range(2, 5);
    playerassignment::start();
    SDL_Event press{};
    press.type = SDL_CONTROLLERBUTTONDOWN;
    press.cbutton.which = pad.instance();
    press.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    playerassignment::process_sdl_event(&press);
    press = {};
    press.type = SDL_KEYDOWN;
    press.key.keysym.scancode = SDL_SCANCODE_J;
    playerassignment::process_sdl_event(&press);
    ASSERT_TRUE(players::get_player_is_assigned(1, true));
    // The seated icons' press pulse runs on the real clock: the picture is taken after it.
    dwg::test::wait_until(
        [] {
            return playerassignment::get_player_time_since_last_button_press(0) >= 250ms &&
                   playerassignment::get_player_time_since_last_button_press(1) >= 250ms;
        },
        "the seated players' press pulses to end");

    // Texts in Chromium's test font on both sides, so that the boxes sized by them agree.
    {
        vorezadi::UiStateLock lock;
        ASSERT_TRUE(uikit::load_font_face(vorezadi::get_ui_state()->engine(), DWG_UIKIT_TEST_FONT, false,
                                          uikit::font_weight_automatic, "UikitTest"));
    }
    vorezadi::assign_players_modal_context.open();
    vorezadi::assign_players_modal_instance->set_font_family("UikitTest");
    vorezadi::assign_players_modal_context.close();
    AssignPlayersModal::open();
    present(); // laid out; the cards' first update step
    present();
    const dwg::test::Image dialog = present();
    ASSERT_TRUE(drawn);
    AssignPlayersModal* modal = vorezadi::assign_players_modal_instance;
    const std::vector<PlayerCard*>& cards = modal->get_player_cards();
    ASSERT_EQ(cards.size(), 5u);
    {
        vorezadi::UiStateLock lock;
        uikit::Document& document = *vorezadi::assign_players_modal_context.get_document();
        EXPECT_EQ(html_of_children(document), case_markup(cases_file, "assignment dialog"))
            << "the dialog's tree changed: update " << cases_file << " and regenerate its values";
        expect_chromium_boxes(document, "assignment dialog", 40, cards[2]->get_add_keyboard_pill());
    }
    // Two rows: four cards, then one card and three fillers.
    const Element* body = modal->get_body();
    ASSERT_EQ(body->get_children().size(), 2u);
    EXPECT_EQ(border_box(cards[4]).top, border_box(body->get_children()[1]).top);
    EXPECT_GT(border_box(cards[4]).top, border_box(cards[0]).top + border_box(cards[0]).height - 1);

    // What lies under the cards: the game picture, the overlay and the dialog's fill.
    const Color dialog_fill =
        composite(with_alpha(theme::color::ModalOverlay, -1), composite(with_alpha(theme::color::BGOverlay, -1), background));
    // Seated: the frame in `PrimaryA20`, the device's icon in the text colour at alpha 200.
    constexpr int icon_fringe = 8;
    for (int seated : {0, 1}) {
        SCOPED_TRACE(seated);
        const Rect frame = border_box(cards[seated]->get_frame());
        const Color fill = composite(with_alpha(theme::color::PrimaryA20, -1), dialog_fill);
        EXPECT_TRUE(pixel_is(dialog, int(frame.left + frame.width) - 12, int(frame.top) + 12, fill));
        expect_tinted(dialog, border_box(cards[seated]->get_icon()), fill, with_alpha(theme::color::Text, 200), true,
                      icon_fringe);
    }
    EXPECT_EQ(cards[0]->get_icon_state(), vorezadi::PlayerCardIcon::Controller);
    EXPECT_EQ(cards[1]->get_icon_state(), vorezadi::PlayerCardIcon::Keyboard);
    // The current slot: `PrimaryL` at alpha 51 over the frame, the spinner in `PrimaryL`, turned
    // three quarters and scaled 1.1, so its arc lies in the top-left quarter and reaches past the
    // icon's own box.
    {
        SCOPED_TRACE("current slot");
        const Rect frame = border_box(cards[2]->get_frame());
        const Color fill = composite(with_alpha(theme::color::PrimaryL, 51), dialog_fill);
        EXPECT_TRUE(pixel_is(dialog, int(frame.left + frame.width) - 12, int(frame.top) + 12, fill));
        const Rect icon = border_box(cards[2]->get_icon());
        ASSERT_NE(cards[2]->get_add_keyboard_pill(), nullptr);
        const Rect pill = border_box(cards[2]->get_add_keyboard_pill());
        // The icon's box down to the pill, which lies over its corner.
        expect_tinted(dialog, {icon.left, icon.top, icon.width, std::min(icon.height, pill.top - 2 - icon.top)}, fill,
                      with_alpha(theme::color::PrimaryL, -1), true, icon_fringe);
        const Quarters q = inked_quarters(dialog, icon, fill, pill);
        EXPECT_GT(q.top_left, 100);
        EXPECT_EQ(q.top_right, 0);
        EXPECT_EQ(q.bottom_left, 0);
        EXPECT_EQ(q.bottom_right, 0);
        // The arc's stroke lies between 9/12 and 11/12 of half the icon from its centre; scaled
        // by 1.1 it reaches 31 pixels out along the quarter's diagonal, where the unscaled one
        // ends more than a pixel short.
        const float diagonal = 31.0f / std::sqrt(2.0f);
        ASSERT_NEAR(icon.width, 64.0f, 0.5f);
        EXPECT_FALSE(pixel_is(dialog, int(icon.left + icon.width / 2 - diagonal), int(icon.top + icon.height / 2 - diagonal),
                              fill));
    }
    // The waiting slots: a transparent frame and the dim record border.
    for (int waiting : {3, 4}) {
        SCOPED_TRACE(waiting);
        const Rect frame = border_box(cards[waiting]->get_frame());
        EXPECT_TRUE(pixel_is(dialog, int(frame.left + frame.width) - 12, int(frame.top) + 12, dialog_fill));
        expect_tinted(dialog, border_box(cards[waiting]->get_icon()), dialog_fill,
                      with_alpha(theme::color::TextDim, -1), true, icon_fringe);
    }

    // "Confirm": the seats are committed and the input layer's close request hides the dialog.
    playerassignment::commit_player_assignment();
    playerassignment::process_sdl_event(nullptr);
    present();
    EXPECT_FALSE(modal->get_is_open());
    EXPECT_FALSE(vorezadi::is_context_shown(vorezadi::assign_players_modal_context));

    // The controller player's profile card, its drop-down opened.
    const ContextId id = vorezadi::create_context();
    id.open();
    auto* holder = vorezadi::create_element<vorezadi::Container>(id.get_root_element(), vorezadi::FlexDirection::Column,
                                                                 vorezadi::JustifyContent::FlexStart, 0u);
    place(*holder, {"wcard", 40, 40, 300, 900, theme::color::Text, -1});
    holder->set_color(theme::color::Text);
    holder->set_font_family("UikitTest");
    PlayerCard* card = vorezadi::create_element<PlayerCard>(holder, 0, false);
    id.close();
    vorezadi::show_context(id, "");
    present();
    auto* select = static_cast<vorezadi::Select*>(card->get_profile_select());
    uikit::dispatch_event(*select->get_base(), "click");
    ASSERT_TRUE(uikit::is_select_open(*select->get_base()));
    present(); // the caret turns at the next frame's updates
    const dwg::test::Image profile = present();
    {
        vorezadi::UiStateLock lock;
        EXPECT_EQ(html_of_children(*id.get_document()), case_markup(cases_file, "profile card"))
            << "the profile card's tree changed: update " << cases_file << " and regenerate its values";
        expect_chromium_boxes(*id.get_document(), "profile card", 10);
    }
    EXPECT_EQ(card->get_icon_state(), vorezadi::PlayerCardIcon::Controller);
    expect_tinted(profile, border_box(card->get_icon()), background, with_alpha(theme::color::TextDim, -1), true,
                  icon_fringe);
    // The list lies below the drop-down, over "Edit Profile": inside an entry's right padding only
    // the list's fill covers what the page shows there.
    const uikit::Element* list = nullptr;
    for (int i = 0; i < select->get_base()->child_count(true); ++i) {
        if (select->get_base()->child(i)->tag() == vorezadi::select_element_selectbox) {
            list = select->get_base()->child(i);
        }
    }
    ASSERT_NE(list, nullptr);
    const Rect list_box = border_box(*list);
    const Rect edit = border_box(card->get_edit_profile_button());
    ASSERT_GT(list_box.top + list_box.height, edit.top + edit.height / 2);
    ASSERT_EQ(select->get_option_elements().size(), 3u);
    EXPECT_EQ(select->get_option_elements()[0]->get_text(), "Custom Pad");
    EXPECT_EQ(select->get_option_elements()[2]->get_text(), "Custom Pad");
    EXPECT_EQ(select->get_selected_index(), 2); // the later of two equal entries is the chosen one
    const Color list_fill = composite(with_alpha(theme::color::Background3, -1), background);
    EXPECT_FALSE(pixel_is(profile, int(edit.left) + 4, int(edit.top + edit.height / 2), list_fill));
    EXPECT_TRUE(pixel_is(profile, int(list_box.left + list_box.width) - 6, int(edit.top + edit.height / 2),
                         composite(with_alpha(theme::color::Background3, -1),
                                   composite(with_alpha(theme::color::Secondary, 13), background))));

    vorezadi::hide_context(id);
    vorezadi::destroy_context(id);
    // No seat keeps the pad, which goes with the test.
    playerassignment::start();
    playerassignment::commit_player_assignment();
    playerassignment::process_sdl_event(nullptr);
    present();
    gameinput::remove_controller_state(pad.instance());
    gameinput::set_ui_hooks(nullptr);
    vorezadi::clock::set_source(CaseClock::running);
}

} // namespace ui_frame_gpu_test
