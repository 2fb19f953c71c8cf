#include "vorezadi/config_header_footer.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/theme.hpp"

namespace vorezadi {

namespace {

Container* bar_container(Element* parent, JustifyContent justify) {
    auto* c = create_element<Container>(parent, FlexDirection::Row, justify, 0u);
    c->set_align_items(AlignItems::Center);
    c->set_width_auto();
    c->set_height_auto();
    c->set_flex_basis_auto();
    c->set_gap(8, Unit::Dp);
    c->set_as_navigation_container(NavigationType::HorizontalList);
    return c;
}

} // namespace

ConfigHeaderFooter::ConfigHeaderFooter(ResourceId resource_id, Element* parent, bool header)
    : Element(resource_id, parent, 0, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_direction(FlexDirection::Row);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height_auto();
    set_as_navigation_container(NavigationType::HorizontalList);
    set_padding(20, Unit::Dp);
    set_background_color(theme::color::BGShadow);
    if (header) {
        set_border_bottom_width(theme::border::width, Unit::Dp);
        set_border_bottom_color(theme::color::BorderSoft);
    } else {
        set_border_top_width(theme::border::width, Unit::Dp);
        set_border_top_color(theme::color::BorderSoft);
        set_border_bottom_left_radius(theme::border::radius_lg, Unit::Dp);
        set_border_bottom_right_radius(theme::border::radius_lg, Unit::Dp);
    }
    left = bar_container(this, JustifyContent::FlexStart);
    right = bar_container(this, JustifyContent::FlexEnd);
}

void ConfigHeaderFooter::show() { set_display(Display::Flex); }

void ConfigHeaderFooter::hide() { set_display(Display::None); }

} // namespace vorezadi
