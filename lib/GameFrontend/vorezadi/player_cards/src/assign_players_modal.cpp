#include "vorezadi/assign_players_modal.hpp"

#include "vorezadi/container.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_actions.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "gameinput/player_assignment.hpp"
#include "gameinput/players.hpp"

#include <memory>
#include <string>

namespace vorezadi {

namespace players = gameinput::players;
namespace playerassignment = gameinput::playerassignment;

ContextId assign_players_modal_context = no_context;
AssignPlayersModal* assign_players_modal_instance = nullptr;

namespace {

constexpr float assignment_card_width_dp = 128.0f;
constexpr int cards_per_row = 4;
constexpr int most_players_without_scrolling = 12;

// The dialog's context open for the scope, with the caller's own open context set aside and
// reopened afterwards.
class ModalContextOpen {
public:
    ModalContextOpen() : previous(try_close_current_context()) { assign_players_modal_context.open(); }
    ~ModalContextOpen() {
        assign_players_modal_context.close();
        if (previous != no_context) {
            previous.open();
        }
    }
    ModalContextOpen(const ModalContextOpen&) = delete;
    ModalContextOpen& operator=(const ModalContextOpen&) = delete;

private:
    ContextId previous;
};

Element* make_div(Element* parent) { return create_element<Element>(parent, 0u, "div", false); }

void fill_parent(Element* element) {
    element->set_position(Position::Absolute);
    element->set_inset(0.0f, Unit::Dp);
}

int max_players() { return static_cast<int>(players::get_max_number_of_players()); }

} // namespace

AssignPlayersModal::AssignPlayersModal(ResourceId resource_id, Document* parent)
    : Element(resource_id, parent, event_mask(EventType::MenuAction), "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(theme::color::Transparent);
    set_display(Display::None);
    set_as_navigation_container(NavigationType::Spatial);
    set_debug_name("AssignPlayersModal");

    Element* overlay = make_div(this);
    overlay->set_background_color(theme::color::BGOverlay);
    fill_parent(overlay);

    Element* centring = make_div(this);
    centring->set_display(Display::Flex);
    fill_parent(centring);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    Element* frame = make_div(centring);
    frame->set_display(Display::Flex);
    frame->set_position(Position::Relative);
    frame->set_flex(1.0f, 1.0f);
    frame->set_flex_basis(100.0f, Unit::Percent);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_width(100.0f, Unit::Percent);
    frame->set_gap(20.0f, Unit::Dp);
    frame->set_max_width(700.0f, Unit::Dp);
    frame->set_height_auto();
    frame->set_margin_auto();
    frame->set_border_width(theme::border::width, Unit::Dp);
    frame->set_border_radius(theme::border::radius_lg, Unit::Dp);
    frame->set_border_color(theme::color::Border);
    frame->set_background_color(theme::color::ModalOverlay);

    fake_focus = create_element<Element>(frame, 0u, "button", false);
    fake_focus->set_position(Position::Absolute);
    fake_focus->set_width(0.0f, Unit::Dp);
    fake_focus->set_height(0.0f, Unit::Dp);
    fake_focus->set_opacity(0.0f);
    fake_focus->enable_focus();

    Element* header = make_div(frame);
    header->set_display(Display::Block);
    header->set_width(100.0f, Unit::Percent);
    header->set_height_auto();
    header->set_padding_top(16.0f, Unit::Dp);
    header->set_padding_left(20.0f, Unit::Dp);
    header->set_padding_right(20.0f, Unit::Dp);
    create_element<Label>(header, "Assign Players", theme::Typography::Header2);

    body = make_div(frame);
    body->set_width(100.0f, Unit::Percent);
    body->set_padding_left(20.0f, Unit::Dp);
    body->set_padding_right(20.0f, Unit::Dp);
    body->set_padding_top(0.0f, Unit::Dp);
    body->set_padding_bottom(0.0f, Unit::Dp);

    Element* footer = make_div(frame);
    footer->set_display(Display::Flex);
    footer->set_position(Position::Relative);
    footer->set_flex_direction(FlexDirection::Row);
    footer->set_as_navigation_container(NavigationType::HorizontalList);
    footer->set_align_items(AlignItems::Center);
    footer->set_justify_content(JustifyContent::SpaceBetween);
    footer->set_width(100.0f, Unit::Percent);
    footer->set_height_auto();
    footer->set_padding_top(0.0f, Unit::Dp);
    footer->set_padding_bottom(20.0f, Unit::Dp);
    footer->set_padding_left(20.0f, Unit::Dp);
    footer->set_padding_right(20.0f, Unit::Dp);

    const auto group = [footer](JustifyContent justify) {
        Container* container = create_element<Container>(footer, FlexDirection::Row, justify, 0u);
        container->set_align_items(AlignItems::Center);
        container->set_width_auto();
        container->set_height_auto();
        container->set_flex_basis_auto();
        container->set_gap(12.0f, Unit::Dp);
        return container;
    };
    Container* left = group(JustifyContent::FlexStart);
    keep_players_button = create_element<Button>(left, "Keep players", ButtonStyle::Tertiary, ButtonSize::Large);
    keep_players_button->set_debug_name("KeepPlayersButton");
    keep_players_button->set_enabled(false);
    keep_players_button->add_pressed_callback([]() { playerassignment::stop_and_close_modal(); });

    Container* right = group(JustifyContent::FlexEnd);
    retry_button = create_element<Button>(right, "Retry", ButtonStyle::Warning, ButtonSize::Large);
    retry_button->set_debug_name("RetryPlayerAssignmentButton");
    retry_button->set_enabled(false);
    retry_button->add_pressed_callback([this]() {
        set_fake_focus_enabled(true);
        fake_focus->focus();
        playerassignment::start();
        init_pending_state();
    });

    confirm_button = create_element<Button>(right, "Confirm", ButtonStyle::Primary, ButtonSize::Large);
    confirm_button->set_debug_name("ConfirmPlayerAssignmentButton");
    confirm_button->set_enabled(false);
    confirm_button->add_pressed_callback([]() { playerassignment::commit_player_assignment(); });

    assign_players_modal_instance = this;
}

AssignPlayersModal::~AssignPlayersModal() {
    // The dialog goes with its context: neither is reachable afterwards.
    if (assign_players_modal_instance == this) {
        assign_players_modal_instance = nullptr;
        assign_players_modal_context = no_context;
        set_assign_players_modal_closer(nullptr);
    }
}

void AssignPlayersModal::init() {
    assign_players_modal_context = create_context();
    assign_players_modal_context.open();
    const ResourceId id = assign_players_modal_context.create_resource_impl(true);
    assign_players_modal_context.add_resource_impl(
        id, std::make_unique<AssignPlayersModal>(id, assign_players_modal_context.get_root_element()));
    assign_players_modal_context.close();
    set_assign_players_modal_closer(&AssignPlayersModal::queue_close);
}

void AssignPlayersModal::open() {
    AssignPlayersModal* modal = assign_players_modal_instance;
    if (modal == nullptr) {
        return;
    }
    const ContextId previous = try_close_current_context();
    if (!is_context_shown(assign_players_modal_context)) {
        show_context(assign_players_modal_context, "");
    }
    assign_players_modal_context.open();
    modal->is_open = true;
    modal->set_display(Display::Block);
    modal->create_player_elements();
    modal->init_pending_state();
    modal->queue_update();
    assign_players_modal_context.close();
    if (previous != no_context) {
        previous.open();
    }
}

void AssignPlayersModal::close() {
    AssignPlayersModal* modal = assign_players_modal_instance;
    if (modal == nullptr) {
        return;
    }
    const ContextId previous = try_close_current_context();
    if (is_context_shown(assign_players_modal_context)) {
        assign_players_modal_context.open();
        modal->set_display(Display::None);
        // Closed before hide_context takes the UI-state lock, keeping the lock order.
        assign_players_modal_context.close();
        hide_context(assign_players_modal_context);
    }
    modal->is_open = false;
    if (previous != no_context) {
        previous.open();
    }
}

void AssignPlayersModal::queue_close() {
    queue_ui_action([]() { close(); });
}

void AssignPlayersModal::create_player_elements() {
    body->clear_children();
    player_cards.clear();
    const int count = max_players();
    const bool scrolling = count > most_players_without_scrolling;
    if (scrolling) {
        body->set_overflow_y(Overflow::Auto);
        body->set_max_height(528.0f, Unit::Dp);
        body->set_padding_top(20.0f, Unit::Dp);
        body->set_padding_bottom(20.0f, Unit::Dp);
        body->set_border_top_width(theme::border::width, Unit::Dp);
        body->set_border_bottom_width(theme::border::width, Unit::Dp);
        body->set_border_color(theme::color::Border);
    } else {
        body->set_max_height(1080.0f, Unit::Dp);
        body->set_overflow_y(Overflow::Auto);
        body->set_padding_top(0.0f, Unit::Dp);
        body->set_padding_bottom(0.0f, Unit::Dp);
        body->set_border_top_width(0.0f, Unit::Dp);
        body->set_border_bottom_width(0.0f, Unit::Dp);
        body->set_border_color(theme::color::Transparent);
    }
    Element* row = nullptr;
    for (int i = 0; i < count; ++i) {
        if (i % cards_per_row == 0) {
            row = make_div(body);
            row->set_display(Display::Flex);
            row->set_flex_direction(FlexDirection::Row);
            row->set_justify_content(JustifyContent::SpaceBetween);
            row->set_align_items(AlignItems::Center);
            row->set_width(100.0f, Unit::Percent);
            row->set_gap(12.0f, Unit::Dp);
            row->set_as_navigation_container(NavigationType::HorizontalList);
            row->set_debug_name("PlayerCardRowWrapper" + std::to_string(i / cards_per_row));
        }
        PlayerCard* card = create_element<PlayerCard>(row, i, true);
        player_cards.push_back(card);
        if (!scrolling) {
            if (i + cards_per_row < count) {
                card->set_padding_bottom(20.0f, Unit::Dp);
            }
        } else {
            card->set_margin_top(-20.0f, Unit::Dp);
            card->set_padding_top(20.0f, Unit::Dp);
            card->set_padding_bottom(20.0f, Unit::Dp);
        }
    }
    if (count > cards_per_row && count % cards_per_row != 0) {
        for (int filler = 0; filler < cards_per_row - count % cards_per_row; ++filler) {
            make_div(row)->set_width(assignment_card_width_dp, Unit::Dp);
        }
    }
}

void AssignPlayersModal::init_pending_state() {
    if (playerassignment::is_active()) {
        keep_players_button->set_display(Display::None);
        keep_players_button->set_enabled(false);
        retry_button->set_enabled(false);
        retry_button->set_text("Retry");
        confirm_button->set_display(Display::Flex);
        return;
    }
    keep_players_button->set_display(Display::Flex);
    retry_button->set_enabled(true);
    retry_button->set_text("Reassign");
    if (players::has_enough_players_assigned()) {
        keep_players_button->set_enabled(true);
        keep_players_button->focus();
    } else {
        keep_players_button->set_enabled(false);
        retry_button->focus();
    }
    confirm_button->set_display(Display::None);
}

void AssignPlayersModal::set_fake_focus_enabled(bool enabled) {
    fake_focus->set_enabled(enabled);
    fake_focus->set_focusable(enabled);
}

void AssignPlayersModal::lock_focus(bool lock) {
    if (lock) {
        if (!fake_focus->is_enabled()) {
            set_fake_focus_enabled(true);
        }
        fake_focus->focus();
        return;
    }
    if (fake_focus->is_enabled() && get_current_context().get_focused_element() != fake_focus) {
        set_fake_focus_enabled(false);
    }
}

void AssignPlayersModal::process_event(const Event& event) {
    if (!is_open) {
        return;
    }
    if (event.type == EventType::Update) {
        const int count = max_players();
        if (player_cards.empty() || static_cast<int>(player_cards.size()) != count) {
            create_player_elements();
        }
        // The cards just built match the maximum read here, so a lowered maximum never reads past them.
        for (int i = 0; i < count && i < static_cast<int>(player_cards.size()); ++i) {
            player_cards[i]->update_assignment_player_card();
        }
        if (playerassignment::is_active()) {
            const bool met = playerassignment::met_assignment_requirements();
            lock_focus(!met);
            confirm_button->set_enabled(met);
            retry_button->set_enabled(met);
        } else {
            lock_focus(false);
        }
        queue_update();
        return;
    }
    if (event.type == EventType::MenuAction) {
        if (playerassignment::is_blocking_input()) {
            return;
        }
        if (std::get<EventMenuAction>(event.variant).action != MenuAction::Back) {
            return;
        }
        if (get_current_context().get_focused_element() == keep_players_button) {
            playerassignment::stop_and_close_modal();
        } else {
            keep_players_button->focus();
        }
    }
}

} // namespace vorezadi
