#include "uikit/event.hpp"

#include "uikit/property_registry.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace uikit {

Event::Event(std::string name, Element* target, EventParameters parameters, bool bubbles)
    : name_(std::move(name)), target_(target), bubbles_(bubbles), parameters_(std::move(parameters)) {}

const EventParameter* Event::parameter(std::string_view name) const {
    const auto found = parameters_.find(name);
    return found == parameters_.end() ? nullptr : &found->second;
}

namespace {

bool read_number(const EventParameter& value, float& out) {
    if (const auto* i = std::get_if<int>(&value)) {
        out = static_cast<float>(*i);
    } else if (const auto* f = std::get_if<float>(&value)) {
        out = *f;
    } else if (const auto* b = std::get_if<bool>(&value)) {
        out = *b ? 1.0f : 0.0f;
    } else {
        std::string_view unit;
        if (!parse_css_number(std::get<std::string>(value), out, unit) || !unit.empty()) {
            return false;
        }
    }
    return std::isfinite(out);
}

} // namespace

int Event::parameter_int(std::string_view name, int fallback) const {
    const EventParameter* value = parameter(name);
    if (value == nullptr) {
        return fallback;
    }
    if (const auto* i = std::get_if<int>(value)) {
        return *i;
    }
    float number = 0.0f;
    if (!read_number(*value, number) || std::fabs(number) > 2.0e9f) {
        return fallback;
    }
    return static_cast<int>(number);
}

float Event::parameter_float(std::string_view name, float fallback) const {
    const EventParameter* value = parameter(name);
    float number = 0.0f;
    return value != nullptr && read_number(*value, number) ? number : fallback;
}

std::string Event::parameter_string(std::string_view name, std::string_view fallback) const {
    const EventParameter* value = parameter(name);
    if (value == nullptr) {
        return std::string(fallback);
    }
    if (const auto* s = std::get_if<std::string>(value)) {
        return *s;
    }
    if (const auto* i = std::get_if<int>(value)) {
        return std::to_string(*i);
    }
    if (const auto* b = std::get_if<bool>(value)) {
        return *b ? "1" : "0";
    }
    return std::to_string(std::get<float>(*value));
}

bool event_bubbles(std::string_view name) {
    return name != "focus" && name != "blur";
}

namespace {

// Calls the element's listeners for the phase, each only while it is still attached (an earlier
// listener may have removed it, or destroyed the element).
void deliver(Event& event, const ElementHandle& at, EventPhase phase, Element*& current) {
    Element* element = at.get();
    if (element == nullptr) {
        return;
    }
    std::vector<Element::ListenerEntry> entries;
    for (const Element::ListenerEntry& entry : element->event_listeners()) {
        const bool hears = phase == EventPhase::target || (phase == EventPhase::capture) == entry.in_capture_phase;
        if (hears && entry.event == event.name()) {
            entries.push_back(entry);
        }
    }
    for (const Element::ListenerEntry& entry : entries) {
        element = at.get();
        if (element == nullptr || !event.is_immediate_propagating()) {
            return;
        }
        const auto& live = element->event_listeners();
        const bool attached = std::any_of(live.begin(), live.end(), [&](const Element::ListenerEntry& e) {
            return e.listener == entry.listener && e.event == entry.event && e.in_capture_phase == entry.in_capture_phase;
        });
        if (!attached) {
            continue;
        }
        current = element;
        entry.listener->ProcessEvent(event);
    }
}

} // namespace

bool dispatch_event(Event& event) {
    Element* target = event.target_element();
    if (target == nullptr) {
        return false;
    }
    std::vector<ElementHandle> path; // the target first, then its ancestors
    for (Element* walk = target; walk != nullptr; walk = walk->parent_node()) {
        path.push_back(walk->handle());
    }
    struct ClearCurrent {
        Event& event;
        ~ClearCurrent() {
            event.current_ = nullptr;
            event.phase_ = EventPhase::none;
        }
    } clear{event};

    event.phase_ = EventPhase::capture;
    for (std::size_t i = path.size(); i-- > 1 && event.is_propagating();) {
        deliver(event, path[i], EventPhase::capture, event.current_);
    }
    if (event.is_propagating()) {
        event.phase_ = EventPhase::target;
        deliver(event, path[0], EventPhase::target, event.current_);
    }
    if (event.bubbles()) {
        event.phase_ = EventPhase::bubble;
        for (std::size_t i = 1; i < path.size() && event.is_propagating(); ++i) {
            deliver(event, path[i], EventPhase::bubble, event.current_);
        }
    }
    return event.is_propagating();
}

bool dispatch_event(Element& target, std::string_view name, EventParameters parameters) {
    Event event(std::string(name), &target, std::move(parameters), event_bubbles(name));
    return dispatch_event(event);
}

} // namespace uikit
