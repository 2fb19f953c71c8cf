#include "vorezadi/config_page.hpp"

#include "vorezadi/create_element.hpp"
#include "vorezadi/theme.hpp"

namespace vorezadi {

ConfigBody::ConfigBody(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0u, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1);
    set_flex_shrink(1);
    set_flex_basis_auto();
    set_flex_direction(FlexDirection::Row);
    set_width(100, Unit::Percent);
    for (Element** pane : {&left, &right}) {
        *pane = create_div(this);
        (*pane)->set_flex_grow(1);
        (*pane)->set_flex_shrink(1);
        (*pane)->set_flex_basis(100, Unit::Percent);
        (*pane)->set_width_auto();
        (*pane)->set_height_auto();
        (*pane)->set_padding(16, Unit::Dp);
    }
}

ConfigPage::ConfigPage(ResourceId resource_id, Element* parent, uint32_t events_enabled)
    : Element(resource_id, parent, events_enabled, "div", false) {
    set_display(Display::Flex);
    set_position(Position::Relative);
    set_flex_grow(1);
    set_flex_shrink(1);
    set_flex_basis(100, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_justify_content(JustifyContent::SpaceBetween);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);

    header = create_element<ConfigHeaderFooter>(this, true);
    header->hide();
    body = create_element<ConfigBody>(this);
    set_bottom_radius(theme::border::radius_lg);
    footer = create_element<ConfigHeaderFooter>(this, false);
    footer->hide();
}

ConfigHeaderFooter* ConfigPage::add_header() {
    header->show();
    return header;
}

void ConfigPage::hide_header() { header->hide(); }

ConfigHeaderFooter* ConfigPage::add_footer() {
    footer->show();
    set_bottom_radius(0);
    return footer;
}

void ConfigPage::hide_footer() {
    footer->hide();
    set_bottom_radius(theme::border::radius_lg);
}

void ConfigPage::set_bottom_radius(float radius_dp) {
    set_border_bottom_left_radius(radius_dp, Unit::Dp);
    set_border_bottom_right_radius(radius_dp, Unit::Dp);
}

} // namespace vorezadi
