#pragma once

// The node of every document tree. An element has a tag, attributes, a parent and two kinds of
// children: DOM children (from markup or `append_child`) and non-DOM children that the engine
// generates for an element (scroll bars, the parts of a form control). DOM children always come
// first in the child order; markup, serialisation and `set_inner_markup` see only DOM children.
//
// Elements are owned through `ElementPtr`, whose deleter hands an element back to the instancer
// that made it; a parent owns its children. Later parts of the engine keep their per-element state
// in aspect slots, so an element only carries what is in use.

#include "uikit/types.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Context;
class Document;
class Element;
class ElementInstancer;
class Engine;
class EventListener;

struct ElementDeleter {
    void operator()(Element* element) const noexcept;
};
using ElementPtr = std::unique_ptr<Element, ElementDeleter>;

// Per-element state of one part of the engine, owned by the element.
// The deepest a tree may be, its root at depth 1, whether markup or code builds it: several walks
// of the engine recurse, and this bound keeps them within the stack.
inline constexpr int max_tree_depth = 8192;

class ElementAspect {
public:
    virtual ~ElementAspect() = default;
};

// One slot per part of the engine; `user` is the application's own.
enum class AspectSlot : uint8_t { style, text, layout, scroll, render, input, control, user };
inline constexpr std::size_t aspect_slot_count = 8;

// A weak reference that reads null once its element is destroyed, even when another element is
// later built at the same address. Event dispatch and the UI keep these across calls that may
// destroy elements.
class ElementHandle {
public:
    ElementHandle() = default;
    explicit ElementHandle(const Element* element);

    Element* get() const;
    explicit operator bool() const { return get() != nullptr; }
    void reset() { anchor_.reset(); }

private:
    friend class Element;
    struct Anchor {
        Element* element;
    };
    std::weak_ptr<Anchor> anchor_;
};

class Element {
public:
    explicit Element(std::string tag);
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const std::string& tag() const { return tag_; }
    // The attribute "id", or empty.
    std::string_view id() const;
    void set_id(std::string_view id);

    // ---- Attributes (all strings; a boolean one is present and empty, or absent) ----
    const Attributes& attributes() const { return attributes_; }
    const std::string* attribute(std::string_view name) const;
    bool has_attribute(std::string_view name) const { return attribute(name) != nullptr; }
    std::string attribute_or(std::string_view name, std::string_view fallback) const;
    void set_attribute(std::string_view name, std::string_view value);
    // False when the attribute was not there.
    bool remove_attribute(std::string_view name);
    // Sets every given attribute, then reports the ones whose value changed in one call.
    void set_attributes(const Attributes& attributes);
    // Hears every change (new value, new attribute, removal) with the names in ascending order,
    // also the attributes an element is created with. Only actual changes are reported.
    virtual void OnAttributeChange(const AttributeNameList& changed_attributes);

    // ---- Tree ----
    Element* parent_node() const { return parent_; }
    Document* owner_document() const { return owner_document_; }
    Context* context() const;
    // The engine the element was made by or belongs to through its tree; null for an element made
    // on its own and never attached.
    Engine* engine() const { return engine_; }

    // Takes ownership; a DOM child goes after the last DOM child, a non-DOM one after everything.
    // Returns the attached element; null for a null pointer, an element that already has a
    // parent, a document, an element that would go inside its own subtree, when this element
    // is a text, or (with an error diagnostic) when the tree would grow deeper than
    // `max_tree_depth`. A refused element stays with the caller's pointer.
    Element* append_child(ElementPtr&& child, bool dom = true);
    // Inserts before `adjacent` (a DOM child of this element); at the end of the DOM children when
    // `adjacent` is null or not a DOM child here.
    Element* insert_before(ElementPtr&& child, Element* adjacent);
    // Detaches a child (DOM or not) with its subtree, attributes, listeners and aspects, and hands
    // it back; null when `child` is not a child of this element.
    ElementPtr remove_child(Element* child);

    int child_count(bool include_non_dom = false) const;
    // DOM children first, then the non-DOM ones; null out of range.
    Element* child(int index) const;
    bool is_dom_child(const Element* child) const;
    Element* first_child() const { return child(0); }
    Element* last_child() const;
    // Neighbours among the parent's DOM children.
    Element* next_sibling() const;
    Element* previous_sibling() const;

    // The first element in tree order with this id, in the owner document (or, for an element not
    // in a document, in the tree it belongs to).
    Element* element_by_id(std::string_view id);

    // Replaces the DOM children with the elements and text the markup describes. Faults in the
    // markup are reported to the engine's log with their line and column; the rest is kept.
    void set_inner_markup(std::string_view markup);
    std::string inner_markup() const;

    // ---- Instancing ----
    ElementInstancer* instancer() const { return instancer_; }
    // The instancer that gets the element back when it is destroyed.
    void set_instancer(ElementInstancer* instancer) { instancer_ = instancer; }

    // ---- Event listeners (delivery belongs to the event system) ----
    struct ListenerEntry {
        std::string event;
        EventListener* listener;
        bool in_capture_phase;
    };
    void add_event_listener(std::string_view event, EventListener* listener, bool in_capture_phase = false);
    // Removes the first matching entry; false when there is none.
    bool remove_event_listener(std::string_view event, EventListener* listener, bool in_capture_phase = false);
    const std::vector<ListenerEntry>& event_listeners() const { return listeners_; }

    // ---- Per-part state ----
    ElementAspect* aspect(AspectSlot slot) const { return aspects_[static_cast<std::size_t>(slot)].get(); }
    void set_aspect(AspectSlot slot, std::unique_ptr<ElementAspect> aspect);

    ElementHandle handle() const;

    // Text nodes answer true; see TextElement.
    virtual bool is_text() const { return false; }

protected:
    // For the engine's own element kinds that know their engine at construction.
    void set_engine(Engine* engine) { engine_ = engine; }

private:
    friend class Context;
    friend class Document;
    friend class Engine;

    using Anchor = ElementHandle::Anchor;

    std::size_t index_of(const Element* child) const;
    Element* attach_at(ElementPtr&& child, std::size_t position, bool dom);
    // Sets the owner document (and the engine, when one is given) through a whole subtree.
    static void adopt(Element* root, Document* document, Engine* engine);
    void report_attribute_change(const AttributeNameList& changed);
    void report_tree_change();

    std::string tag_;
    Attributes attributes_;
    Element* parent_ = nullptr;
    Document* owner_document_ = nullptr;
    Engine* engine_ = nullptr;
    ElementInstancer* instancer_ = nullptr;
    std::vector<ElementPtr> children_; // DOM children first
    std::size_t dom_child_count_ = 0;
    std::vector<ListenerEntry> listeners_;
    std::array<std::unique_ptr<ElementAspect>, aspect_slot_count> aspects_;
    mutable std::shared_ptr<Anchor> anchor_;
};

// A run of text in the tree (tag "#text"). Its text is stored decoded, as it shows.
class TextElement final : public Element {
public:
    explicit TextElement(std::string text = {});

    const std::string& text() const { return text_; }
    void set_text(std::string text);
    bool is_text() const override { return true; }

private:
    std::string text_;
};

// Makes an element of the given class outside any factory (tests, placeholders); it is deleted
// when its pointer goes.
template <class T, class... Args>
ElementPtr make_element(Args&&... args) {
    return ElementPtr(new T(std::forward<Args>(args)...));
}

} // namespace uikit
