#pragma once

// What the button-like widgets (Button, IconButton, PillButton) share: the colour schemes, the
// alphas of their looks, the four state styles they register, and the pressed callbacks with the
// state changes that Click, Focus, Hover and Enable make.

#include "vorezadi/element.hpp"
#include "vorezadi/event.hpp"
#include "vorezadi/style.hpp"
#include "vorezadi/theme.hpp"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>

namespace vorezadi {

enum class ButtonStyle : uint32_t {
    Primary = 0,
    Secondary = 1,
    Tertiary = 2,
    Success = 3,
    Warning = 4,
    Danger = 5,
    Basic = 6, // flat: no border or background until hovered or focused
};

struct ButtonColour {
    theme::color colour;
    bool flat;
};

// The plain buttons' scheme (Elevated for 2 and 6); none outside 0..6, which recolours nothing.
std::optional<ButtonColour> button_colour(ButtonStyle style);
// The pill's scheme: the text colour where the plain buttons take Elevated.
std::optional<ButtonColour> pill_colour(ButtonStyle style);

// The events every button-like widget hears.
inline constexpr uint32_t button_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                          event_mask(EventType::Hover) | event_mask(EventType::Enable);

struct BorderBackgroundAlpha {
    int border;
    int background;
    friend bool operator==(const BorderBackgroundAlpha&, const BorderBackgroundAlpha&) = default;
};

struct ButtonAlphas {
    BorderBackgroundAlpha normal;
    BorderBackgroundAlpha hover_focus;
    BorderBackgroundAlpha disabled;
    BorderBackgroundAlpha hover_disabled;
};

// The plain buttons' alphas for a colour, read from the theme at the call: Elevated takes the
// alphas of its family (Elevated, ElevatedSoft, ElevatedBorder, ElevatedBorderHard), quartered
// when disabled; a flat look shows nothing until hovered or focused, then the colour's own alpha.
ButtonAlphas button_alphas(theme::color colour, bool flat);

// Border and background in the colour, each with its alpha.
void paint_border_background(Style& target, theme::color colour, BorderBackgroundAlpha alpha);

// The state styles a button-like widget holds by value (no resource of any context).
struct ButtonStateStyles {
    Style hover{no_resource};
    Style focus{no_resource};
    Style disabled{no_resource};
    Style hover_disabled{no_resource}; // while both "hover" and "disabled" are on

    // Registers the four with the element the first time (hover, focus, disabled, then hover with
    // disabled); the same styles are never registered twice however often the widget is restyled.
    // Then re-applies the element's styles, so the active states show over the new own colours.
    void register_with(Element& element);

private:
    bool registered = false;
};

// The pressed callbacks, run in the order added; the list only grows.
class PressedCallbacks {
public:
    // std::invalid_argument naming `owner` for an empty function: it could never be called.
    void add(std::function<void()> callback, const Element& owner);
    // Runs a copy of the list, so a callback may add callbacks or destroy the widget.
    void run() const;

private:
    std::list<std::function<void()>> callbacks;
};

// Click runs the callbacks while the element is enabled (itself and its ancestors); Focus sets
// "focus"; Hover sets "hover" only while enabled; Enable sets "disabled" to the opposite, with the
// pointer cursor and focusability when enabled, the default cursor and no focus when disabled.
// Other events change nothing.
void handle_button_event(Element& element, const Event& event, const PressedCallbacks& callbacks);

// The event's active flag for Focus, Hover and Enable; false for anything else.
bool event_active(const Event& event);

// What every interactive widget does on Enable: the pointer cursor and focusability when enabled,
// the default cursor and no focus when disabled.
void set_interactive(Element& element, bool enabled);

} // namespace vorezadi
