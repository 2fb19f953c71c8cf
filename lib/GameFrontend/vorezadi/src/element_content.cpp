// What an element shows and holds: its text, attributes, input values and select options, and the
// engine's geometry and state queries on it. Every operation does nothing (or reads 0) once the
// engine element is gone.

#include "vorezadi/element.hpp"

#include "vorezadi/ui_context.hpp"

#include <uikit/layout.hpp>
#include <uikit/scroll.hpp>
#include <uikit/style.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace vorezadi {

namespace {

bool is_select(const uikit::Element* element) { return element != nullptr && element->tag() == "select"; }

// Toward zero through a signed 64-bit integer, whose low 32 bits are kept; NaN and values beyond
// that integer's range (whose conversion the language leaves undefined) give 0 and the clamped
// limits.
uint32_t truncate_to_u32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (value >= limit) {
        return static_cast<uint32_t>(std::numeric_limits<int64_t>::max());
    }
    if (value < -limit) {
        return static_cast<uint32_t>(std::numeric_limits<int64_t>::min());
    }
    return static_cast<uint32_t>(static_cast<int64_t>(value));
}

template <class T>
T widen(const ElementValue& value) {
    return std::visit(
        [](auto held) -> T {
            if constexpr (std::is_same_v<decltype(held), std::monostate>) {
                return T{0};
            } else {
                return static_cast<T>(held);
            }
        },
        value);
}

} // namespace

std::string escape_rml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\n': out += "<br/>"; break;
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void Element::set_text(std::string_view text) {
    if (can_set_text && get_base() != nullptr) {
        get_current_context().queue_set_text(this, escape_rml(text));
    }
}

void Element::set_text_unsafe(std::string_view text) {
    if (can_set_text && get_base() != nullptr) {
        get_current_context().queue_set_text(this, std::string(text));
    }
}

void Element::set_attribute(const std::string& name, const std::string& value) {
    if (uikit::Element* engine_element = get_base()) {
        engine_element->set_attribute(name, value);
    }
}

void Element::set_src(std::string_view src) {
    if (uikit::Element* engine_element = get_base()) {
        engine_element->set_attribute("src", src);
    }
}

void Element::set_input_text(std::string_view text) {
    if (uikit::Element* engine_element = get_base()) {
        engine_element->set_attribute("value", text);
    }
}

std::string Element::get_input_text() const {
    const uikit::Element* engine_element = get_base();
    return engine_element != nullptr ? engine_element->attribute_or("value", "") : std::string();
}

uint32_t Element::get_input_value_u32() const {
    return std::visit(
        [](auto held) -> uint32_t {
            using T = decltype(held);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, uint32_t>) {
                return held;
            } else {
                return truncate_to_u32(static_cast<double>(held));
            }
        },
        get_element_value());
}

float Element::get_input_value_float() const { return widen<float>(get_element_value()); }

double Element::get_input_value_double() const { return widen<double>(get_element_value()); }

void Element::select_set_selection(std::string_view value) {
    // The engine's select chooses the option whose value the attribute names.
    if (uikit::Element* engine_element = get_base(); is_select(engine_element)) {
        engine_element->set_attribute("value", value);
    }
}

Element* Element::select_add_option(std::string_view text, std::string_view value) {
    if (!is_select(get_base())) {
        return nullptr;
    }
    const ContextId context = get_current_context();
    const ResourceId id = context.create_resource_impl(true);
    // Appended as an option child; the engine's select moves it into its list.
    auto* option = static_cast<Element*>(
        context.add_resource_impl(id, std::make_unique<Element>(id, this, 0u, "option", true)));
    option->set_text(text);
    option->set_input_text(value);
    return option;
}

Element Element::get_element_with_tag_name(std::string_view tag) {
    if (uikit::Element* engine_element = get_base()) {
        const int count = engine_element->child_count(true);
        for (int i = 0; i < count; ++i) {
            uikit::Element* child = engine_element->child(i);
            if (child->tag() == tag) {
                return Element(ResourceId{0}, child);
            }
        }
    }
    throw std::runtime_error("Select element has no child with the specified tag name");
}

namespace {

template <class Query>
float query(const uikit::Element* element, Query q) {
    return element != nullptr ? q(*element) : 0.0f;
}

} // namespace

float Element::get_absolute_left() const {
    return query(get_base(), [](const uikit::Element& e) { return uikit::absolute_offset(e, uikit::BoxArea::border).x; });
}
float Element::get_absolute_top() const {
    return query(get_base(), [](const uikit::Element& e) { return uikit::absolute_offset(e, uikit::BoxArea::border).y; });
}
float Element::get_offset_left() const { return query(get_base(), uikit::offset_left); }
float Element::get_offset_top() const { return query(get_base(), uikit::offset_top); }
float Element::get_scroll_left() const { return query(get_base(), uikit::scroll_left); }
float Element::get_scroll_top() const { return query(get_base(), uikit::scroll_top); }
float Element::get_client_left() const { return query(get_base(), uikit::client_left); }
float Element::get_client_top() const { return query(get_base(), uikit::client_top); }
float Element::get_client_width() const { return query(get_base(), uikit::client_width); }
float Element::get_client_height() const { return query(get_base(), uikit::client_height); }
float Element::get_dp_to_pixel_ratio() const {
    const uikit::Element* engine_element = get_base();
    return engine_element != nullptr ? uikit::dp_ratio(*engine_element) : 1.0f;
}

bool Element::is_pseudo_class_set(const std::string& name) const {
    const uikit::Element* engine_element = get_base();
    uikit::PseudoClass state{};
    return engine_element != nullptr && uikit::pseudo_class_from_name(name, state) &&
           uikit::is_pseudo_class_set(*engine_element, state);
}

void Element::queue_update() { get_current_context().queue_element_update(get_resource_id()); }

} // namespace vorezadi
