#include "vorezadi/game_input_row.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/theme.hpp"

#include <utility>
#include <variant>

namespace vorezadi {

namespace {

constexpr int binding_slot_count = 4;
constexpr uint32_t input_row_events = event_mask(EventType::Focus) | event_mask(EventType::Hover);

} // namespace

GameInputRow::GameInputRow(ResourceId resource_id, Element* parent, const GameInputContext& context,
                           std::function<void()> on_hover, std::function<void(gameinput::GameInput, int)> on_bind,
                           std::function<void(gameinput::GameInput, bool)> on_clear_or_reset)
    : Element(resource_id, parent, input_row_events, "div", false), input(context.input),
      hover_callback(std::move(on_hover)) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height(120, Unit::Dp);
    set_padding_top(4, Unit::Dp);
    set_padding_right(16, Unit::Dp);
    set_padding_bottom(4, Unit::Dp);
    set_padding_left(20, Unit::Dp);
    set_border_radius(theme::border::radius_sm, Unit::Dp);
    set_background_color(theme::color::Transparent);
    active_style.set_background_color(theme::color::ElevatedSoft);
    add_style(&active_style, active_state_style_name);

    name_label = create_element<Label>(this, context.name, theme::Typography::LabelMD);
    name_label->set_flex(2, 1, 300, Unit::Percent);
    name_label->set_height_auto();

    // The two flex bases share the row between names and bindings 3 to 4.
    bindings_container = create_div(this);
    bindings_container->set_display(Display::Flex);
    bindings_container->set_position(Position::Relative);
    bindings_container->set_flex(2, 1, 400, Unit::Percent);
    bindings_container->set_flex_direction(FlexDirection::Column);
    bindings_container->set_align_items(AlignItems::Center);
    bindings_container->set_justify_content(JustifyContent::SpaceBetween);
    bindings_container->set_width(100, Unit::Percent);
    bindings_container->set_height(112, Unit::Dp);
    bindings_container->set_padding_right(12, Unit::Dp);
    bindings_container->set_padding_left(4, Unit::Dp);
    bindings_container->set_gap(4, Unit::Dp);

    Element* line = nullptr;
    for (int slot = 0; slot < binding_slot_count; ++slot) {
        if (slot % 2 == 0) {
            line = create_div(bindings_container);
            line->set_display(Display::Flex);
            line->set_flex_direction(FlexDirection::Row);
            line->set_width(100, Unit::Percent);
            line->set_height(52, Unit::Dp);
            line->set_gap(4, Unit::Dp);
        }
        auto* button = create_element<BindingButton>(line, std::string());
        button->add_pressed_callback([on_bind, input = input, slot] { on_bind(input, slot); });
        binding_buttons.push_back(button);
    }
    binding_buttons[0]->set_as_primary_focus(true);

    const bool reset = !context.clearable;
    action_button = create_element<IconButton>(this, reset ? "icons/Reset.svg" : "icons/Trash.svg",
                                               reset ? ButtonStyle::Warning : ButtonStyle::Danger,
                                               IconButtonSize::Medium);
    action_button->add_pressed_callback(
        [on_clear_or_reset, input = input, reset] { on_clear_or_reset(input, reset); });

    displayed_bindings.assign(binding_slot_count, gameinput::InputField{});

    scroll_buffer = create_element<ScrollBuffer>(this);
    scroll_buffer->set_position(Position::Absolute);
    scroll_buffer->set_inset(-16, Unit::Dp);
    scroll_buffer->set_pointer_events(PointerEvents::None);
}

void GameInputRow::update_bindings(std::vector<gameinput::InputField>& fields) {
    for (std::size_t slot = 0; slot < fields.size(); ++slot) {
        BindingButton* button = binding_buttons.at(slot);
        button->set_is_binding(false);
        if (fields[slot] != displayed_bindings.at(slot)) {
            button->set_binding(fields[slot].to_string());
            displayed_bindings[slot] = fields[slot];
        }
    }
}

bool GameInputRow::fit_binding_labels() {
    if (parent != nullptr && parent->get_display() == Display::None) {
        return true;
    }
    bool fitted = true;
    for (BindingButton* button : binding_buttons) {
        fitted = button->fit_label() && fitted;
    }
    return fitted;
}

void GameInputRow::focus_on_first_binding() {
    if (!binding_buttons.empty()) {
        binding_buttons.front()->focus();
    }
}

void GameInputRow::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.variant).active;
        set_style_enabled(active_state_style_name, active);
        if (active && hover_callback) {
            hover_callback();
        }
        // Also on blur: navigation away keeps the row's margin in view.
        scroll_buffer->scroll_into_view(false);
        return;
    }
    case EventType::Hover: {
        const bool active = std::get<EventHover>(event.variant).active;
        set_style_enabled(active_state_style_name, active);
        if (active && hover_callback) {
            hover_callback();
        }
        return;
    }
    default: return;
    }
}

} // namespace vorezadi
