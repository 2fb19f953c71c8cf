#pragma once

// The points where the application plugs into the engine: element instancers per tag, one event
// listener instancer for inline handler attributes, and plug-ins that hear about documents,
// contexts and tree changes.

#include "uikit/element.hpp"
#include "uikit/types.hpp"

#include <string>
#include <string_view>

namespace uikit {

class Context;
class Document;
class Engine;
class Event; // the event system's event value

// Makes the elements of one or more tags. The engine records the instancer on every element it
// makes, so the element comes back to `release_element` when it is destroyed.
class ElementInstancer {
public:
    virtual ~ElementInstancer() = default;
    // Null when the element cannot be made. `attributes` are informative: the engine sets them on
    // the new element afterwards (so that it hears them as a change).
    virtual Element* instance_element(Element* parent, std::string_view tag, const Attributes& attributes) = 0;
    virtual void release_element(Element* element) = 0;
};

// The ordinary instancer: `new T(tag)` and `delete`.
template <class T>
class GenericElementInstancer final : public ElementInstancer {
public:
    Element* instance_element(Element*, std::string_view tag, const Attributes&) override {
        return new T(std::string(tag));
    }
    void release_element(Element* element) override { delete element; }
};

class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void ProcessEvent(Event& event) = 0;
    // Told when the listener is added to an element and when it leaves it (removed, or the element
    // destroyed); listeners made for inline handlers delete themselves on detach.
    virtual void OnAttach(Element* element);
    virtual void OnDetach(Element* element);
};

class EventListenerInstancer {
public:
    virtual ~EventListenerInstancer() = default;
    // A listener for the text of an inline handler attribute; null for none.
    virtual EventListener* InstanceEventListener(const std::string& value, Element* element) = 0;
};

// Hooks into the engine's life. Registered plug-ins belong to one initialise/shutdown session;
// the engine's own modules (see Engine::install_module) stay for the engine's life.
class Plugin {
public:
    virtual ~Plugin() = default;
    // False stops the engine's set-up.
    virtual bool on_initialise(Engine& engine);
    virtual void on_shutdown(Engine& engine);
    virtual void on_context_create(Context& context);
    virtual void on_context_destroy(Context& context);
    // Every document, loaded from a file or created empty, after its content is in place.
    virtual void OnDocumentLoad(Document* document);
    virtual void on_document_unload(Document* document);
    // Attribute changes, with the same list the element hears.
    virtual void on_attribute_change(Element& element, const AttributeNameList& changed_attributes);
    // A child was added to or removed from `parent` (also when markup replaced its children).
    virtual void on_tree_change(Element& parent);
};

} // namespace uikit
