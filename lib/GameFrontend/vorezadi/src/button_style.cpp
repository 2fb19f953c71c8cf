#include "vorezadi/button_style.hpp"

#include <stdexcept>
#include <string>
#include <variant>

namespace vorezadi {

namespace {

using theme::color;

std::optional<ButtonColour> scheme(ButtonStyle style, color neutral) {
    switch (style) {
    case ButtonStyle::Primary: return ButtonColour{color::Primary, false};
    case ButtonStyle::Secondary: return ButtonColour{color::Secondary, false};
    case ButtonStyle::Tertiary: return ButtonColour{neutral, false};
    case ButtonStyle::Success: return ButtonColour{color::Success, false};
    case ButtonStyle::Warning: return ButtonColour{color::Warning, false};
    case ButtonStyle::Danger: return ButtonColour{color::Danger, false};
    case ButtonStyle::Basic: return ButtonColour{neutral, true};
    }
    return std::nullopt;
}

int alpha_of(color which) { return theme::get_theme_color(which).a; }

} // namespace

std::optional<ButtonColour> button_colour(ButtonStyle style) { return scheme(style, color::Elevated); }

std::optional<ButtonColour> pill_colour(ButtonStyle style) { return scheme(style, color::Text); }

ButtonAlphas button_alphas(color colour, bool flat) {
    if (flat) {
        const int own = alpha_of(colour);
        return {{0, 0}, {own, own}, {0, 0}, {own >> 2, own >> 2}};
    }
    if (colour == color::Elevated) {
        const int border = alpha_of(color::ElevatedBorder);
        const int soft = alpha_of(color::ElevatedSoft);
        const int hard = alpha_of(color::ElevatedBorderHard);
        const int elevated = alpha_of(color::Elevated);
        return {{border, soft}, {hard, elevated}, {border >> 2, soft >> 2}, {hard >> 2, elevated >> 2}};
    }
    return {{204, 13}, {255, 77}, {51, 3}, {63, 19}};
}

void paint_border_background(Style& target, color colour, BorderBackgroundAlpha alpha) {
    target.set_border_color(colour, alpha.border);
    target.set_background_color(colour, alpha.background);
}

void ButtonStateStyles::register_with(Element& element) {
    if (!registered) {
        element.add_style(&hover, hover_state);
        element.add_style(&focus, focus_state);
        element.add_style(&disabled, disabled_state);
        element.add_style(&hover_disabled, {hover_state, disabled_state});
        registered = true;
    }
    element.apply_styles();
}

void PressedCallbacks::add(std::function<void()> callback, const Element& owner) {
    if (!callback) {
        throw std::invalid_argument(std::string(owner.get_type_name()) + " \"" + owner.get_id() +
                                    "\": a pressed callback must be callable");
    }
    callbacks.push_back(std::move(callback));
}

void PressedCallbacks::run() const {
    const std::list<std::function<void()>> running = callbacks;
    for (const std::function<void()>& callback : running) {
        callback();
    }
}

void set_interactive(Element& element, bool enabled) {
    if (enabled) {
        element.set_cursor(Cursor::Pointer);
        element.enable_focus();
    } else {
        element.set_cursor(Cursor::None);
        element.set_focusable(false);
    }
}

bool event_active(const Event& event) {
    if (const auto* focus = std::get_if<EventFocus>(&event.variant)) {
        return focus->active;
    }
    if (const auto* hover = std::get_if<EventHover>(&event.variant)) {
        return hover->active;
    }
    if (const auto* enable = std::get_if<EventEnable>(&event.variant)) {
        return enable->active;
    }
    return false;
}

void handle_button_event(Element& element, const Event& event, const PressedCallbacks& callbacks) {
    switch (event.type) {
    case EventType::Click:
        if (element.is_enabled()) {
            callbacks.run();
        }
        return;
    case EventType::Focus: element.set_style_enabled(focus_state, event_active(event)); return;
    case EventType::Hover: element.set_style_enabled(hover_state, event_active(event) && element.is_enabled()); return;
    case EventType::Enable:
        element.set_style_enabled(disabled_state, !event_active(event));
        set_interactive(element, event_active(event));
        return;
    default: return;
    }
}

} // namespace vorezadi
