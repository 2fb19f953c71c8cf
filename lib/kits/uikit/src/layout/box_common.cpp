// The layout aspect and the readings of computed values that every layout file shares.

#include "layout_box.hpp"

#include "uikit/element.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace uikit::layout_detail {

LayoutBox* find_box(const Element& element) {
    return dynamic_cast<LayoutBox*>(element.aspect(AspectSlot::layout));
}

LayoutBox& box_of(Element& element) {
    if (LayoutBox* box = find_box(element)) {
        return *box;
    }
    auto made = std::make_unique<LayoutBox>();
    LayoutBox& box = *made;
    element.set_aspect(AspectSlot::layout, std::move(made));
    return box;
}

bool is_replaced(const Element& element) {
    return element.tag() == "img" || element.tag() == "svg";
}

Display display_of(const Element& element) {
    if (element.is_text()) {
        return Display::inline_;
    }
    const int display = computed_property(element, PropertyId::display).keyword;
    if (display == 0 || is_generated_bar(element)) {
        return Display::none;
    }
    // The items of a flex container are blocks.
    if (const Element* parent = element.parent_node()) {
        const int parent_display = computed_property(*parent, PropertyId::display).keyword;
        if (parent_display == 5 || parent_display == 6) {
            return Display::block;
        }
    }
    switch (display) {
    case 2: return is_replaced(element) ? Display::inline_block : Display::inline_;
    case 3: // inline-block
    case 6: // inline-flex
    case 8: // inline-table
        return Display::inline_block;
    default: return Display::block; // block, flow-root, flex and the table family
    }
}

Position position_of(const Element& element) {
    if (element.is_text()) {
        return Position::static_;
    }
    return static_cast<Position>(std::clamp(computed_property(element, PropertyId::position).keyword, 0, 3));
}

// Lengths beyond this are taken as this: boxes stay finite and sums cannot overflow.
constexpr float length_limit = 1.0e7f;

float clamp_length(float v) {
    if (!std::isfinite(v)) {
        return std::isnan(v) ? 0.0f : (v > 0 ? length_limit : -length_limit);
    }
    return std::clamp(v, -length_limit, length_limit);
}

bool is_auto(const Property& p) {
    return p.unit == Unit::keyword || p.unit == Unit::none;
}

float resolve_length(const Property& p, float base, float fallback) {
    switch (p.unit) {
    case Unit::px:
    case Unit::number: return clamp_length(p.number);
    case Unit::percent: return base < 0.0f ? fallback : clamp_length(p.number / 100.0f * base);
    default: return fallback;
    }
}

} // namespace uikit::layout_detail
