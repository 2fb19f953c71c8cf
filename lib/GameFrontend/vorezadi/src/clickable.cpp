#include "vorezadi/clickable.hpp"

#include "vorezadi/button_style.hpp"

#include <utility>
#include <variant>

namespace vorezadi {

namespace {

constexpr uint32_t clickable_events = event_mask(EventType::Click) | event_mask(EventType::Hover) |
                                      event_mask(EventType::Enable) | event_mask(EventType::MouseButton);

} // namespace

Clickable::Clickable(ResourceId resource_id, Element* parent, bool draggable)
    : Element(resource_id, parent, clickable_events | (draggable ? event_mask(EventType::Drag) : 0u), "div", false) {
    set_cursor(Cursor::Pointer);
    if (draggable) {
        set_drag(Drag::Drag);
    }
}

void Clickable::add_clicked_callback(std::function<void(float, float)> callback) {
    clicked_callbacks.add(std::move(callback), "Clickable");
}

void Clickable::add_pressed_callback(std::function<void(float, float)> callback) {
    pressed_callbacks.add(std::move(callback), "Clickable");
}

void Clickable::add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
    dragged_callbacks.add(std::move(callback), "Clickable");
}

void Clickable::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            const auto& click = std::get<EventClick>(event.variant);
            clicked_callbacks.run(click.x, click.y);
        }
        return;
    case EventType::MouseButton:
        if (is_enabled()) {
            const auto& button = std::get<EventMouseButton>(event.variant);
            if (button.button == 0 && button.pressed) {
                pressed_callbacks.run(button.x, button.y);
            }
        }
        return;
    case EventType::Drag:
        if (is_enabled()) {
            const auto& drag = std::get<EventDrag>(event.variant);
            dragged_callbacks.run(drag.x, drag.y, drag.phase);
        }
        return;
    case EventType::Hover: set_style_enabled(hover_state, event_active(event) && is_enabled()); return;
    case EventType::Enable:
        set_style_enabled(disabled_state, !event_active(event));
        if (event_active(event) && !tab_stop_when_enabled) {
            set_cursor(Cursor::Pointer);
            remove_property(uikit::PropertyId::focus);
            return;
        }
        set_interactive(*this, event_active(event));
        return;
    default: return;
    }
}

} // namespace vorezadi
