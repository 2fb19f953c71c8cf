#include "vorezadi/pseudo_border.hpp"

#include "vorezadi/pulse_color.hpp"

namespace vorezadi {

PseudoBorder::PseudoBorder(ResourceId resource_id, Element* parent, bool inside, float width, float offset)
    : Element(resource_id, parent, 0u, "div", false) {
    if (width <= 0.0f) {
        width = theme::border::width;
    }
    set_border_width(width, Unit::Dp);
    set_position(Position::Absolute);
    set_pointer_events(PointerEvents::None);
    set_inset(inside ? width : -(width + offset), Unit::Dp);
}

FocusBorder::FocusBorder(ResourceId resource_id, Element* parent, bool wide)
    : PseudoBorder(resource_id, parent, false, 2.0f * theme::border::width,
                   (wide ? 4.0f : 2.0f) * theme::border::width) {
    set_border_color(theme::color::PrimaryL, 0);
}

void FocusBorder::process_event(const Event& event) {
    if (event.type != EventType::Update) {
        return;
    }
    const Element* owner = get_parent();
    if (owner != nullptr && owner->is_style_enabled(focus_state)) {
        set_border_color(get_pulse_color(focus_pulse_period_ms));
    } else {
        set_border_color(theme::color::PrimaryL, 0);
    }
    queue_update();
}

} // namespace vorezadi
