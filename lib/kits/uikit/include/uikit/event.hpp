#pragma once

// Events and their dispatch. An event goes from the root of its target's tree down to the target's
// parent (capture), to the target itself (target), then back up to the root (bubble). Listeners
// added with `in_capture_phase` hear the capture and target phases, the others the target and
// bubble phases. Every event bubbles except "focus" and "blur".
//
// Dispatch keeps weak handles to the path: a listener may destroy elements (also the target or
// the element it listens on), remove listeners, unload documents or remove the context; the
// dispatch then skips what is gone. A listener's exception leaves the dispatch and reaches the
// caller.

#include "uikit/element.hpp"
#include "uikit/factory.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace uikit {

enum class EventPhase : uint8_t { none = 0, capture = 1, target = 2, bubble = 4 };

using EventParameter = std::variant<int, float, bool, std::string>;
using EventParameters = std::map<std::string, EventParameter, std::less<>>;

class Event {
public:
    Event(std::string name, Element* target, EventParameters parameters, bool bubbles);

    const std::string& name() const { return name_; }
    Element* target_element() const { return target_.get(); }
    Element* current_element() const { return current_; }
    EventPhase phase() const { return phase_; }
    bool bubbles() const { return bubbles_; }

    // No further element hears the event; the current element's other listeners still do.
    void stop_propagation() { propagating_ = false; }
    // Not even the current element's remaining listeners hear it.
    void stop_immediate_propagation() {
        propagating_ = false;
        immediate_propagating_ = false;
    }
    bool is_propagating() const { return propagating_; }
    bool is_immediate_propagating() const { return immediate_propagating_; }

    const EventParameters& parameters() const { return parameters_; }
    const EventParameter* parameter(std::string_view name) const;
    // Typed reads: numbers and booleans convert to one another, a string is read as a number;
    // `fallback` when the parameter is absent or does not read.
    int parameter_int(std::string_view name, int fallback) const;
    float parameter_float(std::string_view name, float fallback) const;
    std::string parameter_string(std::string_view name, std::string_view fallback) const;

private:
    friend bool dispatch_event(Element&, std::string_view, EventParameters);
    friend bool dispatch_event(Event&);

    std::string name_;
    ElementHandle target_;
    Element* current_ = nullptr;
    EventPhase phase_ = EventPhase::none;
    bool bubbles_;
    bool propagating_ = true;
    bool immediate_propagating_ = true;
    EventParameters parameters_;
};

// False for "focus" and "blur".
bool event_bubbles(std::string_view name);

// Sends an event to `target`; true when no listener stopped it.
bool dispatch_event(Element& target, std::string_view name, EventParameters parameters = {});
bool dispatch_event(Event& event);

} // namespace uikit
