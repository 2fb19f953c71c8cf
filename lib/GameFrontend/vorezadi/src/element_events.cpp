// Engine events turned into the UI's own and delivered to elements and their mod callbacks.

#include "vorezadi/document.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/menu_action_mapping.hpp"
#include "vorezadi/ui_context.hpp"

#include <uikit/document.hpp>
#include <uikit/event.hpp>

#include <cstdio>
#include <exception>
#include <string_view>

namespace vorezadi {

namespace {

bool takes(uint32_t mask, EventType type) { return (mask & event_mask(type)) != 0; }

// The engine events behind each mask bit, in the order of subscribing.
struct Subscription {
    EventType type;
    std::string_view events[3];
};
constexpr Subscription subscriptions[] = {
    {EventType::Click, {"click"}},
    {EventType::MouseButton, {"mousedown", "mouseup"}},
    {EventType::Focus, {"focus", "blur"}},
    {EventType::Hover, {"mouseover", "mouseout"}},
    {EventType::Drag, {"drag", "dragstart", "dragend"}},
    {EventType::Text, {"change"}},
};

bool navigation_direction(int key, NavDirection& direction) {
    switch (key) {
    case uikit::key_left: direction = NavDirection::Left; return true;
    case uikit::key_up: direction = NavDirection::Up; return true;
    case uikit::key_right: direction = NavDirection::Right; return true;
    case uikit::key_down: direction = NavDirection::Down; return true;
    default: return false;
    }
}

float mouse_x(const uikit::Event& e) { return e.parameter_float("mouse_x", 0.0f); }
float mouse_y(const uikit::Event& e) { return e.parameter_float("mouse_y", 0.0f); }

// The context that owns the event target's document; no_context when there is none.
ContextId context_of(const uikit::Event& e) {
    const uikit::Element* target = e.target_element();
    if (target == nullptr || target->owner_document() == nullptr) {
        return no_context;
    }
    return get_context_from_document(target->owner_document());
}

} // namespace

uint32_t convert_rml_mouse_button(int button) {
    return button >= 0 && button <= 2 ? static_cast<uint32_t>(button) : no_mouse_button;
}

void Element::register_event_listeners(uint32_t events) {
    events_enabled = events;
    uikit::Element* engine_element = get_base();
    if (engine_element == nullptr) {
        return;
    }
    for (const Subscription& s : subscriptions) {
        if (!takes(events, s.type)) {
            continue;
        }
        for (std::string_view name : s.events) {
            if (!name.empty()) {
                engine_element->add_event_listener(name, this, false);
            }
        }
    }
    if (takes(events, EventType::Navigate) || takes(events, EventType::MenuAction)) {
        engine_element->add_event_listener("keydown", this, false);
    }
}

void Element::register_callback(ContextId context, uint32_t callback, uint32_t userdata) {
    ui_callbacks.push_back({context, callback, userdata});
}

void Element::handle_event(const Event& event) {
    for (const UICallback& callback : ui_callbacks) {
        queue_ui_callback(get_resource_id(), event, callback);
    }
    process_event(event);
}

namespace {

// Converts one engine event for `element` and delivers what it gives; `context` is open.
void deliver(Element& element, uikit::Event& e, ContextId context, uint32_t mask) {
    const std::string& name = e.name();
    if (name == "mousedown" || name == "mouseup") {
        if (e.parameter("button") == nullptr) {
            return;
        }
        const uint32_t button = convert_rml_mouse_button(e.parameter_int("button", -1));
        if (button != no_mouse_button) {
            element.handle_event({EventType::MouseButton, EventMouseButton{mouse_x(e), mouse_y(e), button,
                                                                           name == "mousedown"}});
        }
        return;
    }
    if (name == "click") {
        element.handle_event({EventType::Click, EventClick{mouse_x(e), mouse_y(e)}});
        return;
    }
    if (name == "drag") {
        element.handle_event({EventType::Drag, EventDrag{mouse_x(e), mouse_y(e), DragPhase::Move}});
        return;
    }
    if (name == "keydown") {
        const int key = e.parameter_int("key_identifier", 0);
        if (takes(mask, EventType::Navigate)) {
            if (element.handle_navigation_event(e)) {
                return;
            }
            NavDirection direction{};
            if (navigation_direction(key, direction)) {
                element.handle_event({EventType::Navigate, EventNavigate{direction}});
            }
        }
        if (takes(mask, EventType::MenuAction) && key >= 0 && key <= uikit::key_last) {
            const MenuAction action =
                menu_action_mapping::menu_action_from_rml_key(static_cast<uikit::KeyIdentifier>(key));
            if (action != MenuAction::None) {
                element.handle_event({EventType::MenuAction, EventMenuAction{action}});
            }
        }
        return;
    }
    // The rest only when the element is the target itself.
    if (e.phase() != uikit::EventPhase::target) {
        return;
    }
    Document* root = context != no_context ? context.get_root_element() : nullptr;
    if (name == "mouseover") {
        element.handle_event({EventType::Hover, EventHover{true}});
        if (root != nullptr) {
            root->report_hovered_element(&element);
        }
    } else if (name == "mouseout") {
        element.handle_event({EventType::Hover, EventHover{false}});
    } else if (name == "focus") {
        element.handle_event({EventType::Focus, EventFocus{true}});
        if (root != nullptr && root != &element) {
            root->report_focused_element();
        }
    } else if (name == "blur") {
        element.handle_event({EventType::Focus, EventFocus{false}});
    } else if (name == "dragstart") {
        element.handle_event({EventType::Drag, EventDrag{mouse_x(e), mouse_y(e), DragPhase::Start}});
    } else if (name == "dragend") {
        element.handle_event({EventType::Drag, EventDrag{mouse_x(e), mouse_y(e), DragPhase::End}});
    } else if (name == "change") {
        // The value the control reports with the change; the attribute when it reports none.
        const uikit::Element* engine_element = element.get_base();
        const auto* reported = std::get_if<std::string>(e.parameter("value"));
        const std::string* value =
            reported != nullptr ? reported : engine_element != nullptr ? engine_element->attribute("value") : nullptr;
        if (takes(mask, EventType::Text) && value != nullptr) {
            element.handle_event({EventType::Text, EventText{*value}});
        }
    }
}

} // namespace

void Element::ProcessEvent(uikit::Event& e) {
    const ContextId previous = try_close_current_context();
    const ContextId context = context_of(e);
    if (context != no_context) {
        context.open();
    }
    // Read now: a handler may destroy the element.
    const std::string_view type_name = get_type_name();
    try {
        deliver(*this, e, context, events_enabled);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[ERROR] The event handler of a %.*s element failed: %s\n",
                     static_cast<int>(type_name.size()), type_name.data(), error.what());
    } catch (...) {
        std::fprintf(stderr, "[ERROR] The event handler of a %.*s element failed with an unknown exception\n",
                     static_cast<int>(type_name.size()), type_name.data());
    }
    // Whatever the handlers left open goes; the thread's own context comes back.
    try_close_current_context();
    if (previous != no_context) {
        previous.open();
    }
}

} // namespace vorezadi
