// State-dependent styles of an element: which added styles are active, and applying them.

#include "vorezadi/element.hpp"

#include <uikit/style.hpp>

namespace vorezadi {

void Element::add_style(Style* style, std::initializer_list<std::string_view> states) {
    const auto index = static_cast<uint32_t>(styles.size());
    uint32_t missing = 0;
    for (std::string_view state : states) {
        style_name_index_map.emplace(state, index);
        // A name listed twice counts twice, and is taken away twice when it is enabled.
        if (!style_active_set.contains(state)) {
            ++missing;
        }
    }
    styles.push_back(style);
    styles_counter.push_back(missing);
}

void Element::add_style(Style* style, std::string_view state) { add_style(style, {state}); }

bool Element::is_style_enabled(std::string_view state) const { return style_active_set.contains(state); }

void Element::set_style_enabled(std::string_view state, bool enable) {
    const bool enabled_now = style_active_set.contains(state);
    if (enabled_now == enable) {
        return;
    }
    if (enable) {
        style_active_set.insert(state);
    } else {
        style_active_set.erase(state);
    }
    const auto [first, last] = style_name_index_map.equal_range(state);
    for (auto it = first; it != last; ++it) {
        uint32_t& counter = styles_counter[it->second];
        counter = enable ? counter - 1 : counter + 1;
    }
    apply_styles();
}

void Element::apply_styles() {
    apply_style(this);
    for (std::size_t i = 0; i < styles.size(); ++i) {
        if (styles_counter[i] == 0) {
            apply_style(styles[i]);
        }
    }
}

void Element::apply_style(Style* style) {
    uikit::Element* engine_element = get_base();
    if (engine_element == nullptr) {
        return;
    }
    // Only what differs is set, so an unchanged state costs no restyle of the element.
    for (const auto& [id, property] : style->get_properties()) {
        const uikit::Property* local = uikit::local_property(*engine_element, id);
        if (local == nullptr || !(*local == property)) {
            uikit::set_property(*engine_element, id, property);
        }
    }
}

} // namespace vorezadi
