#pragma once

// Decorative borders drawn by an absolutely placed, click-through element over or around its
// parent. The creator sets the colour and the radius.

#include "vorezadi/element.hpp"

namespace vorezadi {

class PseudoBorder : public Element {
public:
    // A width of 0 or less takes the theme's border width. Inside, the border lies within the
    // parent's edges (inset by the width); outside, it surrounds the parent at a gap of `offset`.
    PseudoBorder(ResourceId resource_id, Element* parent, bool inside, float width, float offset);
    std::string_view get_type_name() const override { return "PseudoBorder"; }
};

// The ring of a focusable widget: twice the theme border wide, outside the widget at a gap of
// twice the border width (four times when wide). It checks its parent's "focus" state at every
// Update and asks for the next one, so it follows the parent every UI frame: transparent while
// unfocused, the pulse colour of a 750 ms period while focused.
class FocusBorder : public PseudoBorder {
public:
    FocusBorder(ResourceId resource_id, Element* parent, bool wide);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "FocusBorder"; }
};

} // namespace vorezadi
