#pragma once

// Styling elements: classes, dynamic states, inline properties, the document's sheets and the
// computed values the cascade gives. The engine's style module holds the property registry; it
// reads the sheets a document names in its header when the document loads.
//
// There is no built-in sheet: an element starts from the initial values (display inline) and a
// document's root element is a block. Computed values: rules by specificity then order, then the
// inline properties; inherited properties come from the parent; lengths in dp become px by the
// context's ratio; unset border colours take the element's colour.
//
// Updates are incremental: a class, attribute, state or inline change marks only the elements it
// can change. The document's rules are indexed by what their rightmost part asks about (the
// element itself) and what their other parts ask about (its descendants); a change that no rule
// asks about marks nothing. Each restyled element records whether its values changed in a way
// that needs layout or only painting.

#include "uikit/element.hpp"
#include "uikit/factory.hpp"
#include "uikit/property.hpp"
#include "uikit/property_registry.hpp"
#include "uikit/style_sheet.hpp"

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class Document;
class Engine;

enum class StyleChange : uint8_t { none, paint, layout };

struct SelectorFeatures;

class ElementStyle final : public ElementAspect {
public:
    uint8_t pseudo_classes = 0;
    std::map<PropertyId, Property> inline_properties;
    std::array<Property, property_count> computed{};
    bool computed_ready = false;
    // Everything the updates since the last layout changed in the element's values: an update
    // run between two layouts (to focus what a display change showed) must not hide its change
    // from the next layout.
    StyleChange change = StyleChange::none;

    // Update marks.
    bool dirty = true;             // the element itself
    bool subtree_dirty = false;    // and everything below it
    bool descendant_dirty = false; // something below it is marked
    // What the rules saw at the last restyle, to tell which classes or id a change touched.
    std::vector<std::string> seen_classes;
    std::string seen_id;
    const Element* styled_parent = nullptr;
    uint64_t restyled_in = 0; // the update that last restyled it

    // Documents only.
    std::shared_ptr<StyleSheetContainer> sheets;
    std::shared_ptr<const SelectorFeatures> features;
    const StyleSheetContainer* features_of = nullptr;
    bool sheets_changed = true;
    float seen_ratio = 0.0f;
    uint64_t updates = 0;
    uint64_t laid_out_after = 0;          // the last update a layout took the changes of
    std::size_t restyled_since_layout = 0; // elements restyled by the updates after it
};

// Null when nothing style-related was ever set on the element.
const ElementStyle* find_element_style(const Element& element);
ElementStyle& element_style(Element& element);

// Classes come from the attribute "class"; an `input` also has the class its "type" names
// ("text" when it has none).
std::vector<std::string> class_names(const Element& element);
bool is_class_set(const Element& element, std::string_view name);
void set_class(Element& element, std::string_view name, bool on);

void set_pseudo_class(Element& element, PseudoClass state, bool on);
// :disabled also holds while the element has the attribute "disabled".
bool is_pseudo_class_set(const Element& element, PseudoClass state);
// The state of a name ("hover", "active", "focus", "checked", "disabled"); false for any other.
bool pseudo_class_from_name(std::string_view name, PseudoClass& state);

// Inline properties (the highest in the cascade). PropertyId::invalid is ignored.
void set_property(Element& element, PropertyId id, const Property& value);
void remove_property(Element& element, PropertyId id);
const Property* local_property(const Element& element, PropertyId id);

std::shared_ptr<StyleSheetContainer> style_sheet_container(const Document& document);
void set_style_sheet_container(Document& document, std::shared_ptr<StyleSheetContainer> container);

class StyleModule final : public Plugin {
public:
    PropertyRegistry& registry() { return registry_; }
    // Reads the linked (through the file interface) and inline sheets of a loaded document.
    void OnDocumentLoad(Document* document) override;
    void on_attribute_change(Element& element, const AttributeNameList& changed_attributes) override;
    void on_tree_change(Element& parent) override;

private:
    PropertyRegistry registry_;
};

// The engine's style module, installed on first use.
StyleModule& style_module(Engine& engine);

// Recomputes every element of the document; returns the number restyled.
std::size_t restyle(Document& document);
// Recomputes the marked elements (all of them the first time, or after the sheets changed);
// returns the number restyled.
std::size_t update_style(Document& document);
// How the element's values changed in the updates since the document's last layout.
StyleChange style_change(const Element& element);
// The number of elements the updates since the document's last layout restyled.
std::size_t restyled_since_layout(const Document& document);
// A layout took the changes of every update so far.
void mark_style_changes_laid_out(Document& document);
// The computed value after the last restyle (the initial value before one; for an element outside
// any document, the initial value).
const Property& computed_property(const Element& element, PropertyId id);

} // namespace uikit
