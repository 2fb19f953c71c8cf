#include "vorezadi/event_listeners.hpp"

#include <utility>

namespace vorezadi {

UiEventListener::UiEventListener(UiEventHandler event_handler, std::string event_argument)
    : handler(event_handler), argument(std::move(event_argument)) {}

void UiEventListener::ProcessEvent(uikit::Event& event) { handler(argument, event); }

uikit::EventListener* UiEventListenerInstancer::InstanceEventListener(const std::string& value, uikit::Element*) {
    if (const auto cached = listeners.find(value); cached != listeners.end()) {
        return cached->second.get();
    }
    const std::size_t colon = value.find(':');
    const std::string name = value.substr(0, colon);
    const auto handler = handlers.find(name);
    if (handler == handlers.end()) {
        return nullptr;
    }
    const std::string argument = colon == std::string::npos ? std::string() : value.substr(colon);
    auto& made = listeners[value];
    made = std::make_unique<UiEventListener>(handler->second, argument);
    return made.get();
}

void register_event(UiEventListenerInstancer& instancer, const std::string& name, UiEventHandler handler) {
    instancer.handlers.emplace(name, handler);
}

} // namespace vorezadi
