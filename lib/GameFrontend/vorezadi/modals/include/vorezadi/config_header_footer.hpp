#pragma once

// The bar at the top or bottom of a settings page and of every modal: a row with a left and a
// right container that callers fill. It handles no events of its own.

#include "vorezadi/container.hpp"
#include "vorezadi/element.hpp"

namespace vorezadi {

class ConfigHeaderFooter : public Element {
public:
    // `header` chooses the header form (border at the bottom) over the footer form (border at the
    // top, rounded bottom corners).
    ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool header);
    std::string_view get_type_name() const override { return "ConfigHeaderFooter"; }
    void show();
    void hide();

    Container* left = nullptr;  // owned by the context
    Container* right = nullptr; // owned by the context
};

} // namespace vorezadi
