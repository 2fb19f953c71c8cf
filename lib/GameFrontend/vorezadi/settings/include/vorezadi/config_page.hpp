#pragma once

// The frame every settings page shares: an optional header bar, a body split into a left and a right
// pane, and an optional footer bar. Pages derive from ConfigPage and fill its parts; the classes here
// only build element trees and set styles, and handle no events of their own.

#include "vorezadi/config_header_footer.hpp"
#include "vorezadi/element.hpp"

#include <cstdint>
#include <string_view>

namespace vorezadi {

// Two equal panes side by side.
class ConfigBody : public Element {
public:
    ConfigBody(ResourceId resource_id, Element* parent);
    std::string_view get_type_name() const override { return "ConfigBody"; }

    Element* left = nullptr;  // owned by the context
    Element* right = nullptr; // owned by the context
};

class ConfigPage : public Element {
public:
    // `events_enabled` is the page element's event mask.
    ConfigPage(ResourceId resource_id, Element* parent, uint32_t events_enabled);
    std::string_view get_type_name() const override { return "ConfigPage"; }

    ConfigHeaderFooter* add_header();
    void hide_header();
    // While the footer shows, the page's bottom corners are square: the footer's own round ones close
    // the page.
    ConfigHeaderFooter* add_footer();
    void hide_footer();

    // Owned by the context; header and footer exist from the start, hidden.
    ConfigHeaderFooter* header = nullptr;
    ConfigBody* body = nullptr;
    ConfigHeaderFooter* footer = nullptr;

private:
    void set_bottom_radius(float radius_dp);
};

} // namespace vorezadi
