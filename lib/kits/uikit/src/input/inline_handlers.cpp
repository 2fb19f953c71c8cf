// Inline handler attributes: `on<event>="..."` becomes a listener for <event> made by the
// engine's listener instancer; a new value replaces it, removing the attribute drops it.

#include "inline_handlers.hpp"

#include "uikit/engine.hpp"

#include <map>
#include <string>

namespace uikit::detail {

namespace {

class InlineHandlers final : public ElementAspect {
public:
    // By event name; each listener stays attached to the element, which tells it when it leaves.
    std::map<std::string, EventListener*, std::less<>> listeners;
};

class InputModule final : public Plugin {
public:
    void on_attribute_change(Element& element, const AttributeNameList& changed) override {
        for (const std::string& name : changed) {
            if (name.size() > 2 && name.compare(0, 2, "on") == 0) {
                replace(element, name);
            }
        }
    }

private:
    static void replace(Element& element, const std::string& attribute) {
        const std::string event = attribute.substr(2);
        auto* handlers = dynamic_cast<InlineHandlers*>(element.aspect(AspectSlot::input));
        if (handlers != nullptr) {
            const auto old = handlers->listeners.find(event);
            if (old != handlers->listeners.end()) {
                EventListener* listener = old->second;
                handlers->listeners.erase(old);
                element.remove_event_listener(event, listener);
            }
        }
        const std::string* value = element.attribute(attribute);
        Engine* engine = element.engine();
        if (value == nullptr || engine == nullptr) {
            return;
        }
        EventListener* listener = engine->instance_event_listener(*value, &element);
        if (listener == nullptr) {
            return;
        }
        if (handlers == nullptr) {
            auto made = std::make_unique<InlineHandlers>();
            handlers = made.get();
            element.set_aspect(AspectSlot::input, std::move(made));
        }
        handlers->listeners[event] = listener;
        element.add_event_listener(event, listener);
    }
};

} // namespace

void install_input_module(Engine& engine) {
    if (engine.module(ModuleSlot::input) == nullptr) {
        engine.install_module(ModuleSlot::input, std::make_unique<InputModule>());
    }
}

} // namespace uikit::detail
