#pragma once

// The node of every UI tree: a style whose properties are applied at once to one engine element,
// with its place in a tree of Elements. An element is a resource of one UI context: it is created,
// changed and destroyed only while that context is open on the calling thread, and the context
// owns it.
//
// Two kinds: an owning element creates its engine element from a tag and attaches it under its
// parent's; a wrapper is built around an engine element that exists already and neither creates
// nor, by itself, removes engine elements.

#include "vorezadi/event.hpp"
#include "vorezadi/style.hpp"

#include <uikit/element.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorezadi {

enum class NavigationType : uint32_t {
    Spatial = 1,
    VerticalList = 2,
    HorizontalList = 3,
    GridColumn = 4,
    GridRow = 5,
};

class Element : public Style {
public:
    // An owning element: creates its engine element of `tag` in the open context's document and,
    // with a parent, attaches it as the parent's last child.
    Element(ResourceId resource_id, Element* parent, uint32_t events_enabled, std::string tag, bool can_set_text);
    // A wrapper around an existing engine element.
    Element(ResourceId resource_id, uikit::Element* base);
    // An owning element destroys its children through the open context and removes its engine
    // element from its engine parent (when it has one); a wrapper touches neither.
    ~Element() override;

    void set_property(uikit::PropertyId id, const uikit::Property& value) override;
    void remove_property(uikit::PropertyId id) override;
    bool is_element() const override { return true; }
    // Derived classes react to events here.
    virtual void process_event(const Event& event);
    virtual std::string_view get_type_name() const { return "Element"; }

    // Delivers one event to the element.
    void handle_event(const Event& event);

    // Tree. A text element keeps no child list; a wrapper hands its children to the context as
    // loose elements, since nothing else would destroy them.
    void add_child(Element* child);
    // False when no child has that id; with `destroy`, the child is destroyed through the context.
    bool remove_child(ResourceId child, bool destroy);
    void clear_children();
    // Moves the element under another parent; nothing happens for an element without a parent.
    void set_parent(Element* new_parent);

    // Also the engine element's id.
    void set_id(std::string new_id);
    const std::string& get_id() const { return id; }

    uikit::Element* get_base() const { return base; }
    // Points a wrapper (or the root Document) at another engine element, as when a context's
    // placeholder document gives way to a loaded one.
    void rewrap(uikit::Element* element);
    Element* get_parent() const { return parent; }
    const std::vector<Element*>& get_children() const { return children; }
    bool is_shim() const { return shim; }

protected:
    uikit::Element* base = nullptr;
    uikit::ElementPtr base_owning; // the engine element until it is attached under a parent
    uikit::ElementHandle base_handle; // null once the engine has destroyed `base`
    uint32_t events_enabled = 0;
    Element* parent = nullptr;
    std::vector<Element*> children;
    std::string id;
    std::string debug_name;
    bool shim = false;
    bool can_set_text = false;
    bool is_nav_container = false;
    NavigationType nav_type = NavigationType::Spatial;
};

} // namespace vorezadi
