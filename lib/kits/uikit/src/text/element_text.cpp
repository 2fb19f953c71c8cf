// Text styles from computed values, and the shaped text that a text node keeps in its text aspect.

#include "uikit/engine.hpp"
#include "uikit/style.hpp"
#include "uikit/text.hpp"

#include <algorithm>

namespace uikit {

namespace {

class TextAspect final : public ElementAspect {
public:
    std::string source;
    TextStyle style;
    bool after_space = false;
    bool shaped = false;
    ShapedText text;
};

const Element& styled(const Element& element) {
    return element.is_text() && element.parent_node() != nullptr ? *element.parent_node() : element;
}

float length_px(const Property& p) {
    return p.unit == Unit::px || p.unit == Unit::number || p.unit == Unit::none ? p.number : 0.0f;
}

} // namespace

TextStyle text_style_of(const Element& element) {
    const Element& e = styled(element);
    TextStyle style;
    style.family = computed_property(e, PropertyId::font_family).text;
    style.style = computed_property(e, PropertyId::font_style).keyword == 1 ? FontStyle::italic : FontStyle::normal;
    style.weight = static_cast<FontWeight>(std::clamp(computed_property(e, PropertyId::font_weight).number, 1.0f, 1000.0f));
    style.size = static_cast<float>(font_pixel_size(computed_property(e, PropertyId::font_size).number));
    const Property& spacing = computed_property(e, PropertyId::letter_spacing);
    style.letter_spacing = spacing.unit == Unit::keyword ? 0.0f : length_px(spacing);
    style.white_space = static_cast<WhiteSpace>(std::clamp(computed_property(e, PropertyId::white_space).keyword, 0, 4));
    style.transform = static_cast<TextTransform>(std::clamp(computed_property(e, PropertyId::text_transform).keyword, 0, 3));
    return style;
}

LineHeight line_height_of(const Element& element) {
    const Element& e = styled(element);
    const Property& p = computed_property(e, PropertyId::line_height);
    LineHeight out;
    switch (p.unit) {
    case Unit::number: out.kind = LineHeight::Kind::number; out.value = p.number; break;
    case Unit::px: out.kind = LineHeight::Kind::length; out.value = p.number; break;
    default: break; // normal (percentages are lengths once computed)
    }
    return out;
}

TextAlign text_align_of(const Element& element) {
    return static_cast<TextAlign>(std::clamp(computed_property(styled(element), PropertyId::text_align).keyword, 0, 3));
}

const ShapedText& element_shaped_text(Element& text_node, bool after_space) {
    auto* aspect = dynamic_cast<TextAspect*>(text_node.aspect(AspectSlot::text));
    if (aspect == nullptr) {
        auto made = std::make_unique<TextAspect>();
        aspect = made.get();
        text_node.set_aspect(AspectSlot::text, std::move(made));
    }
    const auto* as_text = dynamic_cast<const TextElement*>(&text_node);
    const std::string& source = as_text != nullptr ? as_text->text() : std::string();
    const TextStyle style = text_style_of(text_node);
    Engine* engine = text_node.engine();
    if (engine == nullptr) {
        aspect->text = ShapedText{};
        return aspect->text;
    }
    FontEngine& fonts = font_engine(*engine);
    const bool current = aspect->shaped && aspect->source == source && aspect->style == style &&
                         aspect->after_space == after_space && (aspect->text.primary == 0 || fonts.valid(aspect->text.primary));
    if (!current || aspect->text.primary == 0) {
        aspect->source = source;
        aspect->style = style;
        aspect->after_space = after_space;
        aspect->text = shape_text(fonts, source, style, after_space);
        aspect->shaped = true;
    }
    return aspect->text;
}

} // namespace uikit
