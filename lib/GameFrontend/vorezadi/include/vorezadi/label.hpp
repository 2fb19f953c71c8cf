#pragma once

// Text elements: a label, a block of text in one of the theme's typography presets, and a span,
// inline text. Both take their text escaped (Element::set_text), shown from the context's next
// processing of its updates; neither hears events.

#include "vorezadi/element.hpp"
#include "vorezadi/theme.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vorezadi {

// The label sizes the widgets use, each a typography preset of the theme.
enum class LabelStyle : uint32_t {
    Small = 0,  // LabelXS
    Normal = 1, // Body
    Large = 2,  // LabelMD
    Huge = 3,   // Header3
};

// The preset of a label style; none for a value outside 0..3, whose label inherits its fonts.
std::optional<theme::Typography> label_typography(LabelStyle style);

class Label : public Element {
public:
    Label(ResourceId resource_id, Element* parent, LabelStyle style);
    Label(ResourceId resource_id, Element* parent, theme::Typography typography);
    Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography);
    Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style);
    std::string_view get_type_name() const override { return "Label"; }
};

class Span : public Element {
public:
    Span(ResourceId resource_id, Element* parent);
    Span(ResourceId resource_id, Element* parent, const std::string& text);
    std::string_view get_type_name() const override { return "Span"; }
};

} // namespace vorezadi
