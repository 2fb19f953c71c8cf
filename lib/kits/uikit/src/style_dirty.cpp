#include "style_dirty.hpp"

#include "uikit/document.hpp"

#include <algorithm>

namespace uikit {
namespace detail {
namespace {

void add_compound(const CompoundSelector& c, SelectorFeatures& f, int side) {
    for (const std::string& name : c.classes) {
        f.classes[side].insert(name);
    }
    if (!c.id.empty()) {
        f.ids[side].insert(c.id);
    }
    for (const CompoundSelector::AttributeTest& test : c.attributes) {
        f.attributes[side].insert(test.name);
    }
    f.pseudo_classes[side] |= c.pseudo_classes;
    for (const CompoundSelector& negation : c.negations) {
        add_compound(negation, f, side);
    }
}

// Which side of the rules asks about a feature: bit 0 the rightmost parts, bit 1 the others.
template <class Set>
int sides(const Set (&sets)[2], std::string_view name) {
    return (sets[0].count(name) != 0 ? 1 : 0) | (sets[1].count(name) != 0 ? 2 : 0);
}

void mark_by_sides(Element& element, int which) {
    if (which & 2) {
        mark_for_restyle(element, true);
    } else if (which & 1) {
        mark_for_restyle(element, false);
    }
}

} // namespace

namespace {

// Tells the element and its ancestors that something below is marked.
void mark_descendants_of(Element* element) {
    for (Element* a = element; a != nullptr; a = a->parent_node()) {
        ElementStyle& above = element_style(*a);
        if (above.descendant_dirty) {
            break;
        }
        above.descendant_dirty = true;
    }
}

} // namespace

void mark_for_restyle(Element& element, bool subtree) {
    ElementStyle& style = element_style(element);
    style.dirty = true;
    style.subtree_dirty = style.subtree_dirty || subtree;
    mark_descendants_of(element.parent_node());
}

const SelectorFeatures& features_of(Document& document) {
    ElementStyle& style = element_style(document);
    if (!style.features || style.features_of != style.sheets.get()) {
        auto features = std::make_shared<SelectorFeatures>();
        if (style.sheets) {
            for (const auto& sheet : style.sheets->sheets) {
                for (const StyleRule& rule : sheet->rules) {
                    for (const ComplexSelector& selector : rule.selectors) {
                        for (std::size_t i = 0; i < selector.parts.size(); ++i) {
                            add_compound(selector.parts[i], *features, i == 0 ? 0 : 1);
                        }
                    }
                }
            }
        }
        style.features = std::move(features);
        style.features_of = style.sheets.get();
    }
    return *style.features;
}

void note_pseudo_class_change(Element& element, uint8_t bit) {
    Document* document = element.owner_document();
    if (document == nullptr) {
        return;
    }
    const SelectorFeatures& f = features_of(*document);
    mark_by_sides(element, ((f.pseudo_classes[0] & bit) ? 1 : 0) | ((f.pseudo_classes[1] & bit) ? 2 : 0));
}

} // namespace detail

void StyleModule::on_attribute_change(Element& element, const AttributeNameList& changed) {
    Document* document = element.owner_document();
    if (document == nullptr || element.is_text()) {
        return;
    }
    const SelectorFeatures& f = detail::features_of(*document);
    const ElementStyle* style = find_element_style(element);
    int which = 0;
    for (const std::string& name : changed) {
        which |= detail::sides(f.attributes, name);
        if (name == "class" || (name == "type" && element.tag() == "input")) {
            // The classes that came or went since the rules last saw the element.
            const std::vector<std::string> now = class_names(element);
            const std::vector<std::string> before = style != nullptr ? style->seen_classes : std::vector<std::string>{};
            for (const std::string& c : now) {
                if (std::find(before.begin(), before.end(), c) == before.end()) {
                    which |= detail::sides(f.classes, c);
                }
            }
            for (const std::string& c : before) {
                if (std::find(now.begin(), now.end(), c) == now.end()) {
                    which |= detail::sides(f.classes, c);
                }
            }
        } else if (name == "id") {
            which |= detail::sides(f.ids, element.id());
            if (style != nullptr) {
                which |= detail::sides(f.ids, style->seen_id);
            }
        } else if (name == "disabled") {
            const auto bit = static_cast<uint8_t>(PseudoClass::disabled);
            which |= ((f.pseudo_classes[0] & bit) ? 1 : 0) | ((f.pseudo_classes[1] & bit) ? 2 : 0);
        }
    }
    detail::mark_by_sides(element, which);
}

void StyleModule::on_tree_change(Element& parent) {
    // The update visits the parent's children; one that is new there (never styled, or styled
    // under another parent) is restyled then. Constant work per change, however many children.
    detail::mark_descendants_of(&parent);
}

} // namespace uikit
