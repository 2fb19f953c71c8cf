#include "uikit/document.hpp"
#include "uikit/style.hpp"

#include "style_dirty.hpp"

#include <algorithm>

namespace uikit {

const ElementStyle* find_element_style(const Element& element) {
    return static_cast<const ElementStyle*>(element.aspect(AspectSlot::style));
}

ElementStyle& element_style(Element& element) {
    if (ElementAspect* held = element.aspect(AspectSlot::style)) {
        return static_cast<ElementStyle&>(*held);
    }
    auto made = std::make_unique<ElementStyle>();
    ElementStyle& style = *made;
    element.set_aspect(AspectSlot::style, std::move(made));
    return style;
}

namespace {

// The names of the attribute "class", split at white space.
std::vector<std::string> listed_classes(const Element& element) {
    std::vector<std::string> names;
    if (const std::string* value = element.attribute("class")) {
        std::size_t pos = 0;
        while (pos < value->size()) {
            const std::size_t start = value->find_first_not_of(" \t\n\r\f", pos);
            if (start == std::string::npos) {
                break;
            }
            const std::size_t end = std::min(value->find_first_of(" \t\n\r\f", start), value->size());
            names.push_back(value->substr(start, end - start));
            pos = end;
        }
    }
    return names;
}

} // namespace

std::vector<std::string> class_names(const Element& element) {
    std::vector<std::string> names = listed_classes(element);
    if (element.tag() == "input") {
        names.push_back(element.attribute_or("type", "text"));
    }
    return names;
}

bool is_class_set(const Element& element, std::string_view name) {
    const std::vector<std::string> names = class_names(element);
    return std::find(names.begin(), names.end(), name) != names.end();
}

void set_class(Element& element, std::string_view name, bool on) {
    std::vector<std::string> names = listed_classes(element);
    const auto found = std::find(names.begin(), names.end(), name);
    if (on == (found != names.end())) {
        return;
    }
    if (on) {
        names.emplace_back(name);
    } else {
        names.erase(found);
    }
    std::string joined;
    for (const std::string& n : names) {
        joined += (joined.empty() ? "" : " ") + n;
    }
    element.set_attribute("class", joined);
}

void set_pseudo_class(Element& element, PseudoClass state, bool on) {
    ElementStyle& style = element_style(element);
    const auto bit = static_cast<uint8_t>(state);
    const uint8_t now = on ? (style.pseudo_classes | bit) : (style.pseudo_classes & ~bit);
    if (now != style.pseudo_classes) {
        style.pseudo_classes = now;
        detail::note_pseudo_class_change(element, bit);
    }
}

bool is_pseudo_class_set(const Element& element, PseudoClass state) {
    if (state == PseudoClass::disabled && element.has_attribute("disabled")) {
        return true;
    }
    const ElementStyle* style = find_element_style(element);
    return style != nullptr && (style->pseudo_classes & static_cast<uint8_t>(state)) != 0;
}

bool pseudo_class_from_name(std::string_view name, PseudoClass& state) {
    static constexpr std::pair<std::string_view, PseudoClass> names[] = {
        {"hover", PseudoClass::hover},     {"active", PseudoClass::active},    {"focus", PseudoClass::focus},
        {"checked", PseudoClass::checked}, {"disabled", PseudoClass::disabled}};
    for (const auto& [known, value] : names) {
        if (name == known) {
            state = value;
            return true;
        }
    }
    return false;
}

void set_property(Element& element, PropertyId id, const Property& value) {
    if (id == PropertyId::invalid || static_cast<std::size_t>(id) >= property_count) {
        return;
    }
    element_style(element).inline_properties[id] = value;
    detail::mark_for_restyle(element, false);
}

void remove_property(Element& element, PropertyId id) {
    if (ElementAspect* held = element.aspect(AspectSlot::style)) {
        if (static_cast<ElementStyle*>(held)->inline_properties.erase(id) != 0) {
            detail::mark_for_restyle(element, false);
        }
    }
}

const Property* local_property(const Element& element, PropertyId id) {
    const ElementStyle* style = find_element_style(element);
    if (style == nullptr) {
        return nullptr;
    }
    const auto found = style->inline_properties.find(id);
    return found == style->inline_properties.end() ? nullptr : &found->second;
}

std::shared_ptr<StyleSheetContainer> style_sheet_container(const Document& document) {
    const ElementStyle* style = find_element_style(document);
    return style != nullptr ? style->sheets : nullptr;
}

void set_style_sheet_container(Document& document, std::shared_ptr<StyleSheetContainer> container) {
    ElementStyle& style = element_style(document);
    style.sheets = std::move(container);
    style.sheets_changed = true;
}

} // namespace uikit
