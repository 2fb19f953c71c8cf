#pragma once

#include "vorezadi/element.hpp"

#include <cstdint>

namespace vorezadi {

// A plain flex box. Layout-only boxes take the event mask 0.
class Container : public Element {
public:
    Container(ResourceId resource_id, Element* parent, FlexDirection direction, JustifyContent justify,
              uint32_t events_enabled);
    std::string_view get_type_name() const override { return "Container"; }
};

} // namespace vorezadi
