#include "uikit/context.hpp"
#include "uikit/document.hpp"
#include "uikit/engine.hpp"
#include "uikit/style.hpp"

#include "style_dirty.hpp"

#include <algorithm>

namespace uikit {
namespace {

const PropertyRegistry& fallback_registry() {
    static const PropertyRegistry registry;
    return registry;
}

bool compound_matches(const CompoundSelector& c, const Element& element) {
    if (element.is_text()) {
        return false;
    }
    if (!c.tag.empty() && c.tag != element.tag()) {
        return false;
    }
    if (!c.id.empty() && c.id != element.id()) {
        return false;
    }
    if (!c.classes.empty()) {
        const std::vector<std::string> names = class_names(element);
        for (const std::string& wanted : c.classes) {
            if (std::find(names.begin(), names.end(), wanted) == names.end()) {
                return false;
            }
        }
    }
    for (const CompoundSelector::AttributeTest& test : c.attributes) {
        const std::string* value = element.attribute(test.name);
        if (value == nullptr || (test.has_value && *value != test.value)) {
            return false;
        }
    }
    for (uint8_t bit = 1; bit != 0 && bit <= static_cast<uint8_t>(PseudoClass::disabled); bit <<= 1) {
        if ((c.pseudo_classes & bit) != 0 && !is_pseudo_class_set(element, static_cast<PseudoClass>(bit))) {
            return false;
        }
    }
    for (const CompoundSelector& negation : c.negations) {
        if (compound_matches(negation, element)) {
            return false;
        }
    }
    return true;
}

bool matches_from(const ComplexSelector& s, std::size_t index, const Element& element) {
    if (!compound_matches(s.parts[index], element)) {
        return false;
    }
    if (index + 1 == s.parts.size()) {
        return true;
    }
    if (s.combinators[index] == ComplexSelector::Combinator::child) {
        return element.parent_node() != nullptr && matches_from(s, index + 1, *element.parent_node());
    }
    for (const Element* a = element.parent_node(); a != nullptr; a = a->parent_node()) {
        if (matches_from(s, index + 1, *a)) {
            return true;
        }
    }
    return false;
}

using Values = std::array<Property, property_count>;

// Properties whose change needs no new layout, only painting (layout ignores transforms).
bool is_paint_only(PropertyId id) {
    switch (id) {
    case PropertyId::color:
    case PropertyId::background_color:
    case PropertyId::image_color:
    case PropertyId::border_top_color:
    case PropertyId::border_right_color:
    case PropertyId::border_bottom_color:
    case PropertyId::border_left_color:
    case PropertyId::opacity:
    case PropertyId::visibility:
    case PropertyId::cursor:
    case PropertyId::transform:
    case PropertyId::pointer_events:
    case PropertyId::focus:
    case PropertyId::tab_index:
    case PropertyId::drag:
    case PropertyId::nav_up:
    case PropertyId::nav_right:
    case PropertyId::nav_down:
    case PropertyId::nav_left:
        return true;
    default:
        return false;
    }
}

struct Restyler {
    const PropertyRegistry& registry;
    std::vector<const StyleRule*> rules; // in cascade order
    float ratio;
    uint64_t update;
    uint64_t laid_out_after; // changes of updates up to this one were taken by a layout
    std::size_t restyled = 0;

    // Restyles from `top` down. A loop over an explicit stack, not recursion: trees built by code
    // can be far deeper than the call stack holds.
    void walk(Element& top, bool force_all) {
        struct Pending {
            Element* element;
            const Values* parent;
            bool force;
        };
        std::vector<Pending> stack{{&top, nullptr, force_all}};
        while (!stack.empty()) {
            const Pending next = stack.back();
            stack.pop_back();
            visit(*next.element, next.parent, next.force, next.element == &top, stack);
        }
    }

    template <typename Stack>
    void visit(Element& element, const Values* parent, bool force, bool root, Stack& stack) {
        if (element.is_text()) {
            return;
        }
        ElementStyle& style = element_style(element);
        bool force_children = force || style.subtree_dirty;
        if (force || style.dirty || style.subtree_dirty || !style.computed_ready ||
            style.styled_parent != element.parent_node()) {
            const bool first = !style.computed_ready;
            const Values before = style.computed;
            compute(element, style, parent, root);
            ++restyled;
            if (style.restyled_in <= laid_out_after) {
                style.change = StyleChange::none; // the last change was laid out
            }
            style.restyled_in = update;
            for (std::size_t i = 1; i < property_count; ++i) {
                if (first || !(before[i] == style.computed[i])) {
                    const auto id = static_cast<PropertyId>(i);
                    style.change = (first || !is_paint_only(id)) ? StyleChange::layout
                                   : style.change == StyleChange::none ? StyleChange::paint
                                                                       : style.change;
                    force_children = force_children || registry.definition(id).inherited ||
                                     id == PropertyId::font_size; // percentages of it below
                }
            }
            style.seen_classes = class_names(element);
            style.seen_id = std::string(element.id());
            style.styled_parent = element.parent_node();
        }
        const bool visit_children = force_children || style.descendant_dirty;
        style.dirty = style.subtree_dirty = style.descendant_dirty = false;
        if (visit_children) {
            // Last child first onto the stack, so that children are styled in document order.
            for (int i = element.child_count(true) - 1; i >= 0; --i) {
                stack.push_back({element.child(i), &style.computed, force_children});
            }
        }
    }

    void compute(Element& element, ElementStyle& style, const Values* parent, bool root) {
        Values& values = style.computed;
        for (std::size_t i = 1; i < property_count; ++i) {
            const PropertyDefinition& d = registry.definition(static_cast<PropertyId>(i));
            values[i] = (d.inherited && parent != nullptr) ? (*parent)[i] : d.initial;
        }
        // The root, and a textarea (a box of text, not a run in a line), are blocks unless a sheet
        // says otherwise.
        if (root || element.tag() == "textarea") {
            values[static_cast<std::size_t>(PropertyId::display)] = Property::make_keyword(1); // block
        }
        struct Match {
            uint32_t specificity;
            std::size_t order;
        };
        std::vector<Match> matched;
        for (std::size_t r = 0; r < rules.size(); ++r) {
            uint32_t best = 0;
            bool any = false;
            for (const ComplexSelector& selector : rules[r]->selectors) {
                if (matches_from(selector, 0, element)) {
                    best = any ? std::max(best, selector.specificity) : selector.specificity;
                    any = true;
                }
            }
            if (any) {
                matched.push_back({best, r});
            }
        }
        std::stable_sort(matched.begin(), matched.end(),
                         [](const Match& a, const Match& b) { return a.specificity < b.specificity; });
        for (const Match& m : matched) {
            for (const auto& [id, value] : rules[m.order]->declarations) {
                values[static_cast<std::size_t>(id)] = value;
            }
        }
        for (const auto& [id, value] : style.inline_properties) {
            values[static_cast<std::size_t>(id)] = value;
        }
        resolve(values, parent);
        style.computed_ready = true;
    }

    void resolve(Values& values, const Values* parent) {
        for (Property& p : values) {
            if (p.unit == Unit::dp) {
                p = Property::px(p.number * ratio);
            }
            for (TransformPrimitive& t : p.transform) {
                if (t.x_unit == Unit::dp) {
                    t.x *= ratio;
                    t.x_unit = Unit::px;
                }
                if (t.y_unit == Unit::dp) {
                    t.y *= ratio;
                    t.y_unit = Unit::px;
                }
            }
        }
        Property& font_size = values[static_cast<std::size_t>(PropertyId::font_size)];
        if (font_size.unit == Unit::percent) {
            const float base = parent != nullptr ? (*parent)[static_cast<std::size_t>(PropertyId::font_size)].number
                                                 : registry.definition(PropertyId::font_size).initial.number;
            font_size = Property::px(base * font_size.number / 100.0f);
        }
        // A percentage line-height is a length of this element's font: children inherit the length.
        Property& line_height = values[static_cast<std::size_t>(PropertyId::line_height)];
        if (line_height.unit == Unit::percent) {
            line_height = Property::px(font_size.number * line_height.number / 100.0f);
        }
        const Property colour = values[static_cast<std::size_t>(PropertyId::color)];
        for (PropertyId id : {PropertyId::border_top_color, PropertyId::border_right_color,
                              PropertyId::border_bottom_color, PropertyId::border_left_color}) {
            if (values[static_cast<std::size_t>(id)].unit == Unit::none) {
                values[static_cast<std::size_t>(id)] = colour;
            }
        }
    }
};

void collect_rules(const StyleSheetContainer* container, std::vector<const StyleRule*>& out) {
    if (container == nullptr) {
        return;
    }
    for (const auto& sheet : container->sheets) {
        for (const StyleRule& rule : sheet->rules) {
            out.push_back(&rule);
        }
    }
}

} // namespace

bool selector_matches(const ComplexSelector& selector, const Element& element) {
    return !selector.parts.empty() && matches_from(selector, 0, element);
}

void StyleModule::OnDocumentLoad(Document* document) {
    Engine* engine = document->engine();
    std::shared_ptr<StyleSheetContainer> container;
    for (const DocumentHeader::StyleSheet& entry : document->header().style_sheets) {
        std::vector<Diagnostic> diagnostics;
        StyleSheet sheet;
        if (!entry.href.empty()) {
            std::string text;
            if (engine == nullptr || !engine->file_interface().load_file(entry.href, text)) {
                if (engine != nullptr) {
                    engine->log(LogLevel::error, entry.href, 0, 0, "the style sheet cannot be read");
                }
                continue;
            }
            sheet = parse_style_sheet(text, entry.href, registry_, diagnostics);
        } else {
            sheet = parse_style_sheet(entry.text, entry.source, registry_, diagnostics, std::max(entry.line, 1));
        }
        for (const Diagnostic& d : diagnostics) {
            if (engine != nullptr) {
                engine->log(d);
            }
        }
        if (!container) {
            container = std::make_shared<StyleSheetContainer>();
        }
        container->sheets.push_back(std::make_shared<const StyleSheet>(std::move(sheet)));
    }
    if (container) {
        set_style_sheet_container(*document, std::move(container));
    }
}

StyleModule& style_module(Engine& engine) {
    if (auto* held = dynamic_cast<StyleModule*>(engine.module(ModuleSlot::style))) {
        return *held;
    }
    auto made = std::make_unique<StyleModule>();
    StyleModule& module = *made;
    engine.install_module(ModuleSlot::style, std::move(made));
    return module;
}

std::size_t update_style(Document& document) {
    const PropertyRegistry& registry =
        document.engine() != nullptr ? style_module(*document.engine()).registry() : fallback_registry();
    ElementStyle& root_style = element_style(document);
    Restyler restyler{registry, {}, 1.0f, ++root_style.updates, root_style.laid_out_after};
    if (const Context* context = document.context()) {
        restyler.ratio = context->density_independent_pixel_ratio();
    }
    // New sheets or another ratio can change anything.
    const bool full = root_style.sheets_changed || !root_style.computed_ready ||
                      root_style.features_of != root_style.sheets.get() || root_style.seen_ratio != restyler.ratio;
    root_style.sheets_changed = false;
    root_style.seen_ratio = restyler.ratio;
    detail::features_of(document);
    collect_rules(root_style.sheets.get(), restyler.rules);
    restyler.walk(document, full);
    root_style.restyled_since_layout += restyler.restyled;
    return restyler.restyled;
}

std::size_t restyle(Document& document) {
    detail::mark_for_restyle(document, true);
    return update_style(document);
}

StyleChange style_change(const Element& element) {
    const ElementStyle* style = find_element_style(element);
    const Document* document = element.owner_document();
    const ElementStyle* root = document != nullptr ? find_element_style(*document) : nullptr;
    if (style == nullptr || root == nullptr || style->restyled_in <= root->laid_out_after) {
        return StyleChange::none;
    }
    return style->change;
}

std::size_t restyled_since_layout(const Document& document) {
    const ElementStyle* root = find_element_style(document);
    return root != nullptr ? root->restyled_since_layout : 0;
}

void mark_style_changes_laid_out(Document& document) {
    ElementStyle& root = element_style(document);
    root.laid_out_after = root.updates;
    root.restyled_since_layout = 0;
}

const Property& computed_property(const Element& element, PropertyId id) {
    const auto index = static_cast<std::size_t>(id) < property_count ? static_cast<std::size_t>(id) : 0;
    const Element* holder = element.is_text() ? element.parent_node() : &element;
    if (holder != nullptr) {
        const ElementStyle* style = find_element_style(*holder);
        if (style != nullptr && style->computed_ready) {
            return style->computed[index];
        }
    }
    return fallback_registry().definition(static_cast<PropertyId>(index)).initial;
}

} // namespace uikit
