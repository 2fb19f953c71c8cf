#pragma once

// Inline event attributes in markup (onclick="name:argument") made into listeners: the text
// before the first colon names a handler registered with `register_event`, and the listener passes
// the text from the colon on (colon included; empty without one) to it with each event. One
// listener serves every element with the same attribute value; the instancer owns them all.
//
// No lock: handlers are registered before documents that use them load, and the engine calls the
// instancer and the listeners on the thread that loads documents and dispatches events.

#include <uikit/element.hpp>
#include <uikit/event.hpp>
#include <uikit/factory.hpp>

#include <memory>
#include <string>
#include <unordered_map>

namespace vorezadi {

using UiEventHandler = void (*)(const std::string& argument, uikit::Event& event);

class UiEventListener final : public uikit::EventListener {
public:
    UiEventListener(UiEventHandler handler, std::string argument);
    void ProcessEvent(uikit::Event& event) override;

private:
    UiEventHandler handler;
    std::string argument;
};

class UiEventListenerInstancer final : public uikit::EventListenerInstancer {
public:
    // Null (and nothing attached) when no handler has the value's name.
    uikit::EventListener* InstanceEventListener(const std::string& value, uikit::Element* element) override;

private:
    friend void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler);

    std::unordered_map<std::string, UiEventHandler> handlers;
    // By full attribute value.
    std::unordered_map<std::string, std::unique_ptr<UiEventListener>> listeners;
};

// A name registered already keeps its first handler.
void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler);

} // namespace vorezadi
