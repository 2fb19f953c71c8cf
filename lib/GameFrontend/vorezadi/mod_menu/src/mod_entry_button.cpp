#include "vorezadi/mod_entry.hpp"

#include "vorezadi/create_element.hpp"

#include <utility>

namespace vorezadi {

namespace {

constexpr uint32_t button_events = event_mask(EventType::Click) | event_mask(EventType::Focus) |
                                   event_mask(EventType::Hover) | event_mask(EventType::Drag);
static_assert(button_events == 46);

} // namespace

ModEntryButton::ModEntryButton(ResourceId resource_id, Element* parent, uint32_t index)
    : Element(resource_id, parent, button_events, "div", false), mod_index(index) {
    set_drag(Drag::Drag);
    enable_focus();
    view = create_element<ModEntryView>(this);
}

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Hover:
        view->set_style_enabled(hover_state, std::get<EventHover>(event.variant).active);
        return;
    case EventType::Drag: drag_callback(mod_index, std::get<EventDrag>(event.variant)); return;
    case EventType::Focus: {
        // The menu hears the row for a loss as for a gain: it reads the focused row itself.
        selected_callback(mod_index);
        const bool active = std::get<EventFocus>(event.variant).active;
        view->set_style_enabled(focus_state, active);
        view->queue_update();
        if (active) {
            scroll_into_view(false);
        }
        return;
    }
    default: return;
    }
}

void ModEntryButton::set_mod_selected_callback(SelectedCallback callback) { selected_callback = std::move(callback); }

void ModEntryButton::set_mod_drag_callback(DragCallback callback) { drag_callback = std::move(callback); }

void ModEntryButton::set_mod_details(const recomp::mods::ModDetails& details) { view->set_mod_details(details); }

void ModEntryButton::set_mod_thumbnail(const std::string& thumbnail) { view->set_mod_thumbnail(thumbnail); }

void ModEntryButton::set_mod_enabled(bool enabled) { view->set_mod_enabled(enabled); }

void ModEntryButton::set_selected(bool selected) {
    view->set_selected(selected);
    set_as_primary_focus(selected);
}

void ModEntryButton::set_focused(bool focused) {
    view->set_focused(focused);
    view->queue_update();
    if (focused) {
        scroll_into_view(false);
    }
}

} // namespace vorezadi
