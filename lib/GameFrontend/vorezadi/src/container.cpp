#include "vorezadi/container.hpp"

namespace vorezadi {

Container::Container(ResourceId resource_id, Element* parent, FlexDirection direction, JustifyContent justify,
                     uint32_t events)
    : Element(resource_id, parent, events, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

} // namespace vorezadi
