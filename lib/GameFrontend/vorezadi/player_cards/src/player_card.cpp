#include "vorezadi/player_card.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/select.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_clock.hpp"

#include "gameinput/player_assignment.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace vorezadi {

namespace players = gameinput::players;
namespace profiles = gameinput::profiles;
namespace playerassignment = gameinput::playerassignment;

namespace {

constexpr float profile_card_width = 256.0f;
constexpr float profile_icon_size = 128.0f;
constexpr float assignment_card_width = 128.0f;
constexpr float assignment_icon_size = 64.0f;

int64_t whole_ms(std::chrono::nanoseconds time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time).count();
}

// The options a player may choose for the device: the remembered (or own multiplayer keyboard)
// profile, the single-player one, then the custom ones. Duplicates are kept on purpose.
std::vector<SelectOption> profile_options(int player, gameinput::InputDevice device) {
    std::vector<int> indices;
    if (device == gameinput::InputDevice::Controller) {
        const int remembered =
            profiles::get_controller_profile_index_from_sdl_controller(players::get_player(player, false).controller);
        if (remembered >= 0) {
            indices.push_back(remembered);
        }
        indices.push_back(profiles::get_sp_controller_profile_index());
    } else {
        const int own = profiles::get_or_create_mp_keyboard_profile_index(player);
        if (own >= 0) {
            indices.push_back(own);
        }
        indices.push_back(profiles::get_sp_keyboard_profile_index());
    }
    for (int custom : profiles::get_indices_for_custom_profiles(device)) {
        indices.push_back(custom);
    }
    std::vector<SelectOption> options;
    for (int index : indices) {
        options.emplace_back(profiles::get_input_profile_name(index), std::to_string(index));
    }
    return options;
}

} // namespace

PressPulse press_pulse(std::chrono::nanoseconds since_press) {
    const float t = static_cast<float>(whole_ms(since_press)) / 1000.0f;
    if (t > 0.0f && t < 0.25f) {
        const float h = 1.0f - 4.0f * t;
        return {1.0f + 0.15f * h, 200 + static_cast<int>(std::floor(55.0f * h))};
    }
    return {1.0f, 200};
}

float spinner_degrees(std::chrono::nanoseconds since_start) {
    // Within one turn (two seconds): a float of the whole angle would lose its fractions after hours.
    constexpr int64_t turn_ms = 2000;
    return static_cast<float>(whole_ms(since_start) % turn_ms) * 0.001f * 360.0f * 0.5f;
}

PlayerCard::PlayerCard(ResourceId resource_id, Element* parent, int player_index, bool is_assignment_card)
    : Element(resource_id, parent, event_mask(EventType::Focus), "div", false), player_index(player_index),
      is_assignment_card(is_assignment_card) {
    const float width = is_assignment_card ? assignment_card_width : profile_card_width;
    const float icon_size = is_assignment_card ? assignment_icon_size : profile_icon_size;

    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::FlexStart);
    set_justify_content(JustifyContent::FlexStart);
    set_width(width, Unit::Dp);
    set_height_auto();
    set_gap(8.0f, Unit::Dp);

    if (!is_assignment_card) {
        set_as_navigation_container(NavigationType::GridColumn);
        set_padding_top(64.0f, Unit::Dp);
        set_padding_bottom(64.0f, Unit::Dp);
        create_element<Label>(this, "Player " + std::to_string(player_index + 1), LabelStyle::Normal);
    }

    frame = create_element<Element>(this, 0u, "div", false);
    frame->set_display(Display::Flex);
    frame->set_position(Position::Relative);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_align_items(AlignItems::Center);
    frame->set_justify_content(JustifyContent::Center);
    frame->set_width(width, Unit::Dp);
    frame->set_height(width, Unit::Dp);
    frame->set_border_color(theme::color::BorderSoft);
    frame->set_border_width(theme::border::width, Unit::Dp);
    frame->set_border_radius(theme::border::radius_sm, Unit::Dp);
    frame->set_background_color(theme::color::Transparent);

    if (is_assignment_card) {
        Label* label = create_element<Label>(frame, "P" + std::to_string(player_index + 1), LabelStyle::Small);
        label->set_position(Position::Absolute);
        label->set_top(8.0f, Unit::Dp);
        label->set_left(8.0f, Unit::Dp);
        label->set_color(theme::color::TextDim);
    }

    icon = create_element<Svg>(frame, "icons/RecordBorder.svg");
    icon->set_width(icon_size, Unit::Dp);
    icon->set_height(icon_size, Unit::Dp);
    icon->set_color(theme::color::TextDim);
    icon->set_display(Display::None);

    if (is_assignment_card) {
        return;
    }

    update_player_card_icon();

    Label* profile_label = create_element<Label>(this, "Profile", LabelStyle::Normal);
    profile_label->set_margin_top(8.0f, Unit::Dp);

    const gameinput::InputDevice device =
        players::get_player_input_device(player_index, false) == gameinput::InputDevice::Controller
            ? gameinput::InputDevice::Controller
            : gameinput::InputDevice::Keyboard;
    const int current = profiles::get_input_profile_for_player(player_index, device);
    const bool assigned = players::get_player_is_assigned(player_index, false);

    Select* select = create_element<Select>(this, profile_options(player_index, device), std::to_string(current));
    select->add_change_callback([this](SelectOption& option, int) { on_select_player_profile(std::stoi(option.value)); });
    select->set_width(100.0f, Unit::Percent);
    select->set_enabled(assigned);
    profile_select = select;

    edit_profile_button = create_element<Button>(this, "Edit Profile", ButtonStyle::Secondary, ButtonSize::Medium);
    edit_profile_button->add_pressed_callback([this]() { on_edit_profile(); });
    edit_profile_button->set_width(100.0f, Unit::Percent);
    edit_profile_button->set_enabled(assigned);
}

PlayerCard::~PlayerCard() {
    // The callbacks go before the element base.
    profile_selected_callback = nullptr;
    edit_profile_callback = nullptr;
}

bool PlayerCard::pending_set() const { return is_assignment_card && playerassignment::is_active(); }

void PlayerCard::update_player_card_icon() {
    const bool pending = pending_set();
    if (players::get_player_is_assigned(player_index, pending)) {
        const bool controller =
            players::get_player_input_device(player_index, pending) == gameinput::InputDevice::Controller;
        icon_state = static_cast<int32_t>(controller ? PlayerCardIcon::Controller : PlayerCardIcon::Keyboard);
        icon->set_display(Display::Block);
        icon->set_src(controller ? "icons/Cont.svg" : "icons/Keyboard.svg");
        return;
    }
    if (!is_assignment_card) {
        icon_state = static_cast<int32_t>(PlayerCardIcon::None);
        icon->set_display(Display::None);
        return;
    }
    const bool next = playerassignment::is_player_currently_assigning(player_index);
    icon_state = static_cast<int32_t>(next ? PlayerCardIcon::Assigning : PlayerCardIcon::Waiting);
    icon->set_display(Display::Block);
    icon->set_src(next ? "icons/RecordSpinner.svg" : "icons/RecordBorder.svg");
}

void PlayerCard::update_assignment_player_card() {
    update_player_card_icon();
    icon->set_rotation(icon_state == static_cast<int32_t>(PlayerCardIcon::Assigning)
                           ? spinner_degrees(clock::time_since_start())
                           : 0.0f);

    const bool current = playerassignment::is_player_currently_assigning(player_index);
    if (current) {
        if (playerassignment::was_keyboard_assigned()) {
            create_add_multiplayer_pill();
        }
        if (!was_assigning) {
            scroll_into_view(true);
        }
    } else if (add_keyboard_pill != nullptr) {
        frame->remove_child(add_keyboard_pill->get_resource_id(), true);
        add_keyboard_pill = nullptr;
    }
    was_assigning = current;

    if (players::get_player_is_assigned(player_index, pending_set())) {
        frame->set_background_color(theme::color::PrimaryA20);
        const PressPulse pulse = press_pulse(playerassignment::get_player_time_since_last_button_press(player_index));
        icon->set_scale_2D(pulse.scale, pulse.scale);
        icon->set_color(theme::color::Text, pulse.alpha);
    } else if (current) {
        icon->set_scale_2D(1.1f, 1.1f);
        frame->set_background_color(theme::color::PrimaryL, 51);
        icon->set_color(theme::color::PrimaryL);
    } else {
        icon->set_scale_2D(1.0f, 1.0f);
        frame->set_background_color(theme::color::Transparent);
        icon->set_color(theme::color::TextDim);
    }
}

void PlayerCard::create_add_multiplayer_pill() {
    if (add_keyboard_pill != nullptr) {
        return;
    }
    add_keyboard_pill = create_element<PillButton>(frame, std::string(), "icons/PlusKeyboard.svg", ButtonStyle::Tertiary,
                                                   PillButtonSize::Small);
    add_keyboard_pill->add_pressed_callback([]() { playerassignment::add_keyboard_player(); });
    add_keyboard_pill->set_position(Position::Absolute);
    add_keyboard_pill->set_right(4.0f, Unit::Dp);
    add_keyboard_pill->set_bottom(4.0f, Unit::Dp);
    add_keyboard_pill->set_debug_name("AddMultiplayerPill");
}

void PlayerCard::on_select_player_profile(int profile) {
    if (profile_selected_callback) {
        profile_selected_callback(player_index, profile);
    }
}

void PlayerCard::on_edit_profile() {
    if (edit_profile_callback) {
        edit_profile_callback(player_index);
    }
}

void PlayerCard::request_edit_focus() {
    focus_edit_pending = true;
    queue_update();
}

void PlayerCard::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        if (!is_assignment_card && std::get<EventFocus>(event.variant).active) {
            if (focus_from_card) {
                focus_from_card = false;
                scroll_into_view(false);
            } else {
                scroll_into_view(true);
            }
        }
        break;
    case EventType::Update:
        if (focus_edit_pending) {
            focus_edit_pending = false;
            if (edit_profile_button != nullptr) {
                focus_from_card = true;
                edit_profile_button->focus();
            }
        }
        break;
    default:
        break;
    }
}

} // namespace vorezadi
