#include "vorezadi/label.hpp"

namespace vorezadi {

std::optional<theme::Typography> label_typography(LabelStyle style) {
    switch (style) {
    case LabelStyle::Small: return theme::Typography::LabelXS;
    case LabelStyle::Normal: return theme::Typography::Body;
    case LabelStyle::Large: return theme::Typography::LabelMD;
    case LabelStyle::Huge: return theme::Typography::Header3;
    }
    return std::nullopt;
}

Label::Label(ResourceId resource_id, Element* parent, LabelStyle style)
    : Element(resource_id, parent, 0u, "div", true) {
    if (const std::optional<theme::Typography> typography = label_typography(style)) {
        set_typography(*typography);
    }
}

Label::Label(ResourceId resource_id, Element* parent, theme::Typography typography)
    : Element(resource_id, parent, 0u, "div", true) {
    set_typography(typography);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, theme::Typography typography)
    : Label(resource_id, parent, typography) {
    set_text(text);
}

Label::Label(ResourceId resource_id, Element* parent, const std::string& text, LabelStyle style)
    : Label(resource_id, parent, style) {
    set_text(text);
}

Span::Span(ResourceId resource_id, Element* parent) : Element(resource_id, parent, 0u, "span", true) {
    set_font_style(FontStyle::Normal);
}

Span::Span(ResourceId resource_id, Element* parent, const std::string& text) : Span(resource_id, parent) {
    set_text(text);
}

} // namespace vorezadi
