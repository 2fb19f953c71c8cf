#include "vorezadi/config_page_controls.hpp"

#include "vorezadi/assign_players_modal.hpp"
#include "vorezadi/create_element.hpp"
#include "vorezadi/input_hooks.hpp"
#include "vorezadi/theme.hpp"

#include <gameinput/binding.hpp>
#include <gameinput/player_assignment.hpp>
#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <map>
#include <utility>

namespace vorezadi {

namespace {

constexpr std::string_view binding_hint =
    "Hold up to three modifiers, press the final button, then release to bind. Escape cancels.";
constexpr std::size_t cards_per_line = 4;
constexpr int bindings_per_input = 4;

// The header, body and panes outlive the renderings: marking them again would only add them to
// their containers' lists once more.
void mark_navigation_container(Element* element, NavigationType type) {
    if (!element->get_is_nav_container() || element->get_nav_type() != type) {
        element->set_as_navigation_container(type);
    }
}

} // namespace

ConfigPageControls::ConfigPageControls(ResourceId resource_id, Element* parent)
    : ConfigPage(resource_id, parent, 0u), seen_update_requests(get_controls_page_update_requests()) {
    multiplayer = !gameinput::players::is_single_player_mode();
    player_count = multiplayer ? static_cast<std::size_t>(gameinput::players::get_max_number_of_players()) : 1;
    showing_mappings = !multiplayer;
    set_as_navigation_container(NavigationType::VerticalList);
    labels_need_fitting = true;
    render_header();
    render_body();
    render_footer();
}

ConfigPageControls::~ConfigPageControls() = default;

void ConfigPageControls::force_update() { update_count.fetch_add(1); }

bool ConfigPageControls::should_show_mappings() const { return !multiplayer || showing_mappings; }

gameinput::InputDevice ConfigPageControls::get_player_input_device() const {
    if (multiplayer) {
        return gameinput::players::get_player_input_device(selected_player, false);
    }
    return sp_device;
}

void ConfigPageControls::set_selected_player(int player) { selected_player = player; }

void ConfigPageControls::set_current_profile_index() {
    if (multiplayer) {
        return;
    }
    profile_index = sp_device == gameinput::InputDevice::Keyboard ? gameinput::profiles::get_sp_keyboard_profile_index()
                                                                   : gameinput::profiles::get_sp_controller_profile_index();
}

void ConfigPageControls::on_select_player_profile(int player, int profile) {
    const gameinput::InputDevice device = gameinput::players::get_player_input_device(player, false);
    if (device != gameinput::InputDevice::None) {
        gameinput::profiles::set_input_profile_for_player(player, profile, device);
    }
}

void ConfigPageControls::on_edit_player_profile(int player) {
    selected_player = player;
    const gameinput::InputDevice device = gameinput::players::get_player_input_device(player, false);
    if (device == gameinput::InputDevice::None) {
        return;
    }
    profile_index = gameinput::profiles::get_input_profile_for_player(player, device);
    update_count.fetch_add(1);
    showing_mappings = true;
    focus_first_binding = true;
}

// --- Rendering ------------------------------------------------------------------------------------

void ConfigPageControls::render_all() {
    ++renders;
    labels_need_fitting = true;
    render_header();
    render_body();
    render_footer();
}

void ConfigPageControls::render_body() {
    if (should_show_mappings()) {
        body->right->set_display(Display::Flex);
        render_body_mappings();
    } else {
        body->right->set_display(Display::None);
        render_body_players();
    }
}

void ConfigPageControls::render_header() {
    if (!multiplayer) {
        hide_header();
        return;
    }
    add_header();
    mark_navigation_container(header, NavigationType::HorizontalList);
    // Header elements are made once and afterwards only shown or hidden.
    if (should_show_mappings()) {
        const std::string text = "Editing: " + gameinput::profiles::get_input_profile_name(profile_index);
        if (editing_label == nullptr) {
            editing_label = create_element<Label>(header->left, text, LabelStyle::Large);
        } else if (editing_text != text) {
            editing_label->set_text(text);
        }
        editing_text = text;
        editing_label->display_show();
        if (go_back_button == nullptr) {
            go_back_button = create_element<Button>(header->right, "Go back", ButtonStyle::Tertiary, ButtonSize::Large);
            go_back_button->set_as_primary_focus(true);
            go_back_button->add_pressed_callback([this] {
                update_count.fetch_add(1);
                showing_mappings = false;
                focus_selected_card = true;
            });
        }
        go_back_button->display_show();
        if (assign_players_button != nullptr) {
            assign_players_button->display_hide();
        }
        return;
    }
    if (editing_label != nullptr) {
        editing_label->display_hide();
    }
    if (assign_players_button == nullptr) {
        assign_players_button =
            create_element<Button>(header->right, "Assign players", ButtonStyle::Primary, ButtonSize::Large);
        assign_players_button->set_as_primary_focus(true);
        assign_players_button->add_pressed_callback([] {
            if (!gameinput::players::has_enough_players_assigned()) {
                gameinput::playerassignment::start();
            }
            AssignPlayersModal::open();
        });
    }
    assign_players_button->display_show();
    if (go_back_button != nullptr) {
        go_back_button->display_hide();
    }
}

void ConfigPageControls::render_body_players() {
    rows.clear();
    section_wrappers.clear();
    scroll_container = nullptr;
    mark_navigation_container(body, NavigationType::HorizontalList);
    body->set_max_height(100, Unit::Percent);

    Element* left = body->left;
    left->clear_children();
    player_cards.clear();
    left->set_display(Display::Block);
    left->set_padding_top(0, Unit::Dp);
    left->set_padding_bottom(0, Unit::Dp);
    left->set_padding_right(64, Unit::Dp);
    left->set_padding_left(64, Unit::Dp);
    mark_navigation_container(left, NavigationType::GridColumn);
    left->set_position(Position::Relative);
    left->set_height_auto();
    left->set_max_height(100, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    Element* line = nullptr;
    for (std::size_t start = 0; start < player_count; start += cards_per_line) {
        line = create_div(left);
        line->set_as_navigation_container(NavigationType::GridRow);
        line->set_display(Display::Flex);
        line->set_flex_direction(FlexDirection::Row);
        line->set_justify_content(JustifyContent::Center);
        line->set_align_items(AlignItems::Center);
        line->set_width(100, Unit::Percent);
        line->set_height_auto();
        line->set_gap(64, Unit::Dp);
        line->set_margin_bottom(-64, Unit::Dp);
        for (std::size_t i = start; i < start + cards_per_line; ++i) {
            if (i >= player_count) {
                if (player_count <= cards_per_line) {
                    continue; // one line, no fillers
                }
                // The last line keeps the columns of the lines above.
                create_div(line)->set_width(256, Unit::Dp);
                continue;
            }
            const int player = static_cast<int>(i);
            auto* card = create_element<PlayerCard>(line, player, false);
            card->profile_selected_callback = [this](int p, int profile) { on_select_player_profile(p, profile); };
            card->edit_profile_callback = [this](int p) { on_edit_player_profile(p); };
            if (player == 0) {
                card->set_as_primary_focus(true);
            }
            player_cards.push_back(card);
        }
    }
    if (line != nullptr) {
        line->set_margin_bottom(0, Unit::Dp);
    }
    if (focus_selected_card) {
        focus_selected_card = false;
        if (selected_player >= 0 && static_cast<std::size_t>(selected_player) < player_cards.size()) {
            player_cards[selected_player]->request_edit_focus();
        }
    }
}

void ConfigPageControls::render_body_mappings() {
    mark_navigation_container(body, NavigationType::HorizontalList);
    render_control_mappings();
    body->right->clear_children();
    description = create_element<Element>(body->right, 0u, "p", true);
    description->set_text("");
}

void ConfigPageControls::render_control_mappings() {
    Element* left = body->left;
    left->clear_children();
    player_cards.clear();
    left->set_display(Display::Block);
    left->set_padding(0, Unit::Dp);
    mark_navigation_container(left, NavigationType::VerticalList);
    left->set_position(Position::Relative);
    left->set_height(100, Unit::Percent);
    left->set_max_height(100, Unit::Percent);
    left->set_overflow_y(Overflow::Auto);

    scroll_container = create_div(left);
    scroll_container->set_display(Display::Block);
    scroll_container->set_width(100, Unit::Percent);
    scroll_container->set_max_height(100, Unit::Percent);
    scroll_container->set_overflow_y(Overflow::Scroll);
    scroll_container->set_as_navigation_container(NavigationType::GridColumn);
    scroll_container->set_padding_left(8, Unit::Dp);
    scroll_container->set_padding_right(8, Unit::Dp);

    rows.clear();
    create_game_input_contexts();
    if (!multiplayer) {
        set_current_profile_index();
    }
    section_wrappers.clear();

    const auto render_section = [this](const Section& section, bool is_menu) {
        if (section.contexts.empty()) {
            return;
        }
        auto* wrapper = create_element<GameInputRowsWrapper>(scroll_container);
        wrapper->is_menu = is_menu;
        wrapper->set_display(Display::Block);
        if (!section.name.empty()) {
            auto* title = create_element<Label>(wrapper, section.name, theme::Typography::LabelSM);
            title->set_margin_top(24, Unit::Dp);
            title->set_margin_left(20, Unit::Dp);
            title->set_margin_bottom(8, Unit::Dp);
            title->set_color(theme::color::PrimaryL);
        }
        section_wrappers.push_back(wrapper);
        for (const GameInputContext& context : section.contexts) {
            const gameinput::GameInput input = context.input;
            auto* row = create_element<GameInputRow>(
                wrapper, context, [this, input] { on_option_hover(input); },
                [this](gameinput::GameInput i, int slot) { on_bind_click(i, slot); },
                [this](gameinput::GameInput i, bool reset) { on_clear_or_reset_game_input(i, reset); });
            rows.push_back(row);
            row->set_as_navigation_container(NavigationType::GridRow);
        }
    };
    render_section(sections.general, false);
    render_section(sections.menu, true);
    for (const Section& section : sections.further) {
        render_section(section, false);
    }

    update_control_mappings();
    if (focus_first_binding && !rows.empty()) {
        rows.front()->focus_on_first_binding();
        focus_first_binding = false;
    }
}

void ConfigPageControls::create_game_input_contexts() {
    sections.general.contexts.clear();
    sections.menu.contexts.clear();
    sections.further.clear();
    for (std::size_t i = 0; i < gameinput::game_input_count; ++i) {
        const auto input = static_cast<gameinput::GameInput>(i);
        if (gameinput::get_game_input_disabled(input)) {
            continue;
        }
        GameInputContext context{gameinput::get_game_input_name(input), gameinput::get_game_input_description(input),
                                 input, gameinput::get_game_input_clearable(input)};
        (gameinput::get_game_input_is_menu(input) ? sections.menu : sections.general)
            .contexts.push_back(std::move(context));
    }
}

void ConfigPageControls::update_control_mappings() {
    labels_need_fitting = true;
    if (!multiplayer) {
        selected_player = 0;
        set_current_profile_index();
    } else if (!showing_mappings) {
        return;
    }
    for (GameInputRowsWrapper* wrapper : section_wrappers) {
        wrapper->set_margin_top(0, Unit::Dp);
        wrapper->set_margin_bottom(0, Unit::Dp);
        if (wrapper->is_menu) {
            // Menu inputs are never shown for a keyboard profile.
            if (get_player_input_device() == gameinput::InputDevice::Keyboard) {
                wrapper->display_hide();
            } else {
                wrapper->display_show();
            }
            break;
        }
    }
    GameInputRowsWrapper* first_shown = nullptr;
    GameInputRowsWrapper* last_shown = nullptr;
    for (GameInputRowsWrapper* wrapper : section_wrappers) {
        if (wrapper->get_display() != Display::None) {
            first_shown = first_shown != nullptr ? first_shown : wrapper;
            last_shown = wrapper;
        }
    }
    if (first_shown != nullptr) {
        first_shown->set_margin_top(8, Unit::Dp);
        last_shown->set_margin_bottom(8, Unit::Dp);
    }

    std::map<gameinput::GameInput, std::vector<gameinput::InputField>> fields;
    const auto read_section = [&](const Section& section) {
        for (const GameInputContext& context : section.contexts) {
            std::vector<gameinput::InputField>& slots = fields[context.input];
            slots.resize(bindings_per_input);
            for (int slot = 0; slot < bindings_per_input; ++slot) {
                slots[slot] = gameinput::profiles::get_input_binding(profile_index, context.input, slot);
            }
        }
    };
    read_section(sections.general);
    read_section(sections.menu);
    for (const Section& section : sections.further) {
        read_section(section);
    }
    for (GameInputRow* row : rows) {
        row->update_bindings(fields.at(row->get_input()));
    }
}

void ConfigPageControls::render_footer() {
    if (multiplayer && !showing_mappings) {
        hide_footer();
        return;
    }
    add_footer();
    mark_navigation_container(footer, NavigationType::HorizontalList);
    footer->left->clear_children();
    if (!multiplayer) {
        device_toggle =
            create_element<IconToggle>(footer->left, "icons/Cont.svg", "icons/Keyboard.svg", ToggleSize::Large);
        device_toggle->set_checked(sp_device == gameinput::InputDevice::Keyboard);
        device_toggle->add_checked_callback([this](bool checked) {
            sp_device = checked ? gameinput::InputDevice::Keyboard : gameinput::InputDevice::Controller;
            update_control_mappings();
        });
    }
    footer->right->clear_children();
    auto* reset = create_element<Button>(footer->right, "Reset to defaults", ButtonStyle::Warning, ButtonSize::Large);
    reset->add_pressed_callback([this] {
        gameinput::profiles::reset_profile_bindings(profile_index, get_player_input_device());
        update_control_mappings();
    });
}

// --- Editing --------------------------------------------------------------------------------------

void ConfigPageControls::on_clear_or_reset_game_input(gameinput::GameInput input, bool reset) {
    if (reset) {
        gameinput::profiles::reset_input_binding(profile_index, get_player_input_device(), input);
    } else {
        gameinput::profiles::clear_input_binding(profile_index, input);
    }
    update_control_mappings();
}

void ConfigPageControls::on_bind_click(gameinput::GameInput input, int slot) {
    gameinput::binding::start_scanning(selected_player, input, slot, get_player_input_device());
    awaiting_binding = true;
    binding_menu_input = gameinput::get_game_input_is_menu(input);
}

void ConfigPageControls::on_option_hover(gameinput::GameInput input) {
    if (description == nullptr) {
        return;
    }
    const auto find = [input](const Section& section) -> const GameInputContext* {
        for (const GameInputContext& context : section.contexts) {
            if (context.input == input) {
                return &context;
            }
        }
        return nullptr;
    };
    const GameInputContext* found = find(sections.general);
    found = found != nullptr ? found : find(sections.menu);
    for (const Section& section : sections.further) {
        found = found != nullptr ? found : find(section);
    }
    description->set_text(found != nullptr ? found->description + "\n" + std::string(binding_hint) : std::string());
}

// --- Updates --------------------------------------------------------------------------------------

void ConfigPageControls::check_binding_end() {
    if (!awaiting_binding || gameinput::binding::is_binding()) {
        return;
    }
    awaiting_binding = false;
    update_control_mappings();
    if (binding_menu_input && menu_bindings_changed) {
        menu_bindings_changed();
    }
}

void ConfigPageControls::fit_labels_if_needed() {
    const float width = get_client_width();
    const float ratio = get_dp_to_pixel_ratio();
    if (!labels_need_fitting && width == last_client_width && ratio == last_dp_ratio) {
        return;
    }
    ++fitting_passes;
    bool fitted = true;
    for (GameInputRow* row : rows) {
        fitted = row->fit_binding_labels() && fitted;
    }
    labels_need_fitting = !fitted;
    last_client_width = width;
    last_dp_ratio = ratio;
}

void ConfigPageControls::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    check_binding_end();
    // The input layer's requests come as a count, so one made while the page was being destroyed
    // touches nothing.
    const uint64_t requests = get_controls_page_update_requests();
    if (requests != seen_update_requests) {
        seen_update_requests = requests;
        update_count.fetch_add(1);
    }
    const uint32_t count = update_count.load();
    if (count != rendered_update_count) {
        rendered_update_count = count;
        render_all();
    }
    fit_labels_if_needed();
    queue_update();
}

} // namespace vorezadi
