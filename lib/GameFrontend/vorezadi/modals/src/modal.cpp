#include "vorezadi/modal.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/document.hpp"
#include "vorezadi/label.hpp"
#include "vorezadi/menu_action_mapping.hpp"
#include "vorezadi/theme.hpp"
#include "vorezadi/ui_input.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <stdexcept>
#include <vector>

namespace vorezadi {

namespace {

struct PromptSource {
    int32_t device;
    int32_t profile;
};

// The device and profile whose bindings the footer shows: in single-player mode the one the last UI
// input came from, otherwise the first player's assigned device.
PromptSource current_prompt_source() {
    using gameinput::InputDevice;
    if (gameinput::players::is_single_player_mode()) {
        if (get_cont_active()) {
            return {int32_t(InputDevice::Controller), gameinput::profiles::get_sp_controller_profile_index()};
        }
        return {int32_t(InputDevice::Keyboard), gameinput::profiles::get_sp_keyboard_profile_index()};
    }
    const InputDevice device = gameinput::players::get_player_input_device(0, false);
    if (device == InputDevice::None) {
        return {int32_t(InputDevice::None), -1};
    }
    return {int32_t(device), gameinput::profiles::get_input_profile_for_player(0, device)};
}

constexpr uint32_t modal_events = event_mask(EventType::MenuAction);
constexpr uint32_t overlay_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                    event_mask(EventType::Hover) | event_mask(EventType::Enable);

} // namespace

ModalOverlay::ModalOverlay(ResourceId resource_id, Element* parent, Modal* modal)
    : Element(resource_id, parent, overlay_events, "div", false), modal_(modal) {
    set_display(Display::Block);
    set_position(Position::Absolute);
    set_inset(0, Unit::Dp);
    set_background_color(theme::color::BGOverlay);
}

Modal* Modal::create_modal(ModalType type) {
    const ContextId context = create_context();
    context.open();
    Document* root = context.get_root_element();
    const ResourceId id = context.create_resource_impl(true);
    auto* modal = static_cast<Modal*>(context.add_resource_impl(id, std::make_unique<Modal>(id, root, context, type)));
    context.close();
    return modal;
}

Modal::Modal(ResourceId resource_id, Document* parent, ContextId context_id, ModalType type)
    : Element(resource_id, parent, modal_events, "div", false), modal_type(type), context(context_id) {
    set_display(Display::None);
    set_position(Position::Absolute);
    set_inset(0, Unit::Dp);

    overlay = create_element<ModalOverlay>(this, this);

    auto* centring = create_element<Element>(overlay, 0u, std::string("div"), false);
    centring->set_display(Display::Flex);
    centring->set_position(Position::Absolute);
    centring->set_inset(0, Unit::Dp);
    centring->set_padding(64, Unit::Dp);
    centring->set_align_items(AlignItems::Center);
    centring->set_justify_content(JustifyContent::Center);

    frame = create_element<Element>(centring, 0u, std::string("div"), false);
    frame->set_display(Display::Flex);
    frame->set_position(Position::Relative);
    frame->set_flex_grow(1);
    frame->set_flex_shrink(1);
    frame->set_flex_basis(100, Unit::Percent);
    frame->set_flex_direction(FlexDirection::Column);
    frame->set_width(100, Unit::Percent);
    frame->set_max_width(1920, Unit::Dp);
    frame->set_height(100, Unit::Percent);
    frame->set_margin_auto();
    frame->set_border_width(theme::border::width, Unit::Dp);
    frame->set_border_radius(theme::border::radius_lg, Unit::Dp);
    frame->set_border_color(theme::color::Border);
    frame->set_background_color(theme::color::ModalOverlay);
    frame->set_as_navigation_container(NavigationType::VerticalList);
    frame->set_nav_wrapping(true);

    header = create_element<ConfigHeaderFooter>(frame, true);
    header->set_padding_top(0, Unit::Dp);
    header->set_padding_bottom(0, Unit::Dp);
    header->set_padding_left(8, Unit::Dp);
    header->set_padding_right(8, Unit::Dp);
    header->set_border_top_left_radius(theme::border::radius_lg, Unit::Dp);
    header->set_border_top_right_radius(theme::border::radius_lg, Unit::Dp);

    body = create_element<Element>(frame, 0u, std::string("div"), false);
    body->set_display(Display::Flex);
    body->set_position(Position::Relative);
    body->set_flex_grow(1);
    body->set_flex_shrink(1);
    body->set_flex_basis_auto();
    body->set_flex_direction(FlexDirection::Row);
    body->set_width(100, Unit::Percent);

    set_menu_action_callback(MenuAction::Toggle, [this] { close(); }, "Close");
}

Modal::~Modal() = default;

void Modal::open() {
    if (!is_context_shown(context)) {
        show_context(context, "");
    }
    open_flag = true;
    set_display(Display::Block);
}

bool Modal::close() {
    if (is_context_shown(context)) {
        set_display(Display::None);
        hide_context(context);
    }
    open_flag = false;
    if (on_close_callback) {
        on_close_callback();
    }
    return true;
}

void Modal::set_on_close_callback(std::function<void()> callback) { on_close_callback = std::move(callback); }

void Modal::set_menu_action_callback(MenuAction action, std::function<void()> callback, std::string label) {
    if (!callback) {
        throw std::invalid_argument("a modal's menu action needs a callback");
    }
    menu_action_callbacks[action] = MenuActionCallback{std::move(callback), std::move(label)};
    render_menu_actions();
}

void Modal::remove_menu_action_callback(MenuAction action) {
    menu_action_callbacks.erase(action);
    render_menu_actions();
}

void Modal::render_menu_actions() {
    if (footer != nullptr) {
        footer->clear_children();
    } else {
        footer = create_element<Element>(overlay, 0u, std::string("div"), false);
        footer->set_position(Position::Absolute);
        footer->set_bottom(0, Unit::Dp);
        footer->set_margin_left_auto();
        footer->set_margin_right_auto();
        footer->set_padding_left(64, Unit::Dp);
        footer->set_padding_right(64, Unit::Dp);
        footer->set_width(100, Unit::Percent);
        footer->set_max_width(2048, Unit::Dp);
        footer->set_height(64, Unit::Dp);
        footer->set_display(Display::Flex);
        footer->set_justify_content(JustifyContent::FlexStart);
        footer->set_align_items(AlignItems::Center);
        footer->set_gap(32, Unit::Dp);
    }

    const PromptSource source = current_prompt_source();
    prompt_device = source.device;
    prompt_profile = source.profile;
    // No bindings can be read without a device or a profile: the footer stays empty.
    if (source.device == int32_t(gameinput::InputDevice::None) || source.profile < 0) {
        return;
    }

    for (MenuAction action : menu_action_order) {
        auto entry = menu_action_callbacks.find(action);
        if (entry == menu_action_callbacks.end() || entry->second.label.empty()) {
            continue;
        }
        const gameinput::GameInput input = menu_action_mapping::game_input_from_menu_action(action);
        if (input == gameinput::GameInput::COUNT) {
            continue;
        }
        std::vector<gameinput::InputField> shown;
        for (size_t slot = 0; slot < gameinput::binding_slot_count; slot++) {
            const gameinput::InputField field = gameinput::profiles::get_input_binding(source.profile, input, slot);
            if (field.input_type == gameinput::InputType::None) {
                continue;
            }
            if (field.input_type == gameinput::InputType::Key &&
                menu_action_mapping::is_sdl_input_fake_mapped(field.input_id)) {
                continue;
            }
            shown.push_back(field);
        }
        if (shown.empty()) {
            continue;
        }
        auto* group = create_element<Element>(footer, 0u, std::string("span"), false);
        group->set_display(Display::Flex);
        group->set_flex_direction(FlexDirection::Row);
        group->set_align_items(AlignItems::Center);
        group->set_gap(4, Unit::Dp);
        group->set_color(theme::color::TextA80);
        create_element<Label>(group, entry->second.label + ":", theme::Typography::LabelSM);
        for (const gameinput::InputField& field : shown) {
            auto* glyph = create_element<Label>(group, field.to_string(), theme::Typography::LabelSM);
            glyph->set_font_family("promptfont");
            glyph->set_font_style(FontStyle::Normal);
            glyph->set_font_weight(400);
        }
    }
}

void Modal::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Update:
        if (open_flag) {
            const PromptSource source = current_prompt_source();
            if (source.device != prompt_device || source.profile != prompt_profile) {
                render_menu_actions();
            }
        }
        queue_update();
        break;
    case EventType::MenuAction: {
        const auto& data = std::get<EventMenuAction>(event.variant);
        auto entry = menu_action_callbacks.find(data.action);
        if (entry != menu_action_callbacks.end()) {
            // A copy: the callback may replace or remove its own entry.
            const std::function<void()> callback = entry->second.callback;
            callback();
        }
        break;
    }
    default:
        break;
    }
}

} // namespace vorezadi
