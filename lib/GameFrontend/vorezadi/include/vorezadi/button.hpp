#pragma once

// The menus' buttons: a text button and the round icon button, both focusable, coloured by a
// ButtonStyle, with a focus ring around them and pressed callbacks. Built in the context open on
// the calling thread.

#include "vorezadi/button_style.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"
#include "vorezadi/label.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorezadi {

// The nominal height in dp; the element is two border widths less.
enum class ButtonSize : uint32_t { Small = 32, Medium = 48, Large = 72 };
// The nominal diameter in dp.
enum class IconButtonSize : uint32_t { XSmall = 20, Small = 32, Medium = 56, Large = 72 };

class Button : public Element {
public:
    Button(ResourceId resource_id, Element* parent, const std::string& text, ButtonStyle style, ButtonSize size);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "Button"; }
    // Relabels the button.
    void set_text(std::string_view text) override;

    void add_pressed_callback(std::function<void()> callback);
    // Records the style; recolours for 0..6 only.
    void apply_button_style(ButtonStyle style);
    void apply_theme_style(theme::color colour, bool flat);

    ButtonStyle get_button_style() const { return style; }
    Label* get_label() const { return label; }

private:
    ButtonStyle style;
    ButtonSize size;
    ButtonStateStyles state_styles;
    PressedCallbacks pressed_callbacks;
    Label* label = nullptr;
};

class IconButton : public Element {
public:
    // `svg_path` names an SVG asset ("icons/Trash.svg").
    IconButton(ResourceId resource_id, Element* parent, const std::string& svg_path, ButtonStyle style,
               IconButtonSize size);
    // Besides the button's changes, the icon is bright while focused or hovered and dim otherwise.
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "IconButton"; }

    void add_pressed_callback(std::function<void()> callback);
    void apply_button_style(ButtonStyle style);
    // Like the button's, but a disabled icon button keeps its normal border and background and
    // shows itself by its opacity and dim icon.
    void apply_theme_style(theme::color colour, bool flat);

    ButtonStyle get_button_style() const { return style; }
    Svg* get_icon() const { return icon; }

private:
    ButtonStyle style;
    IconButtonSize size;
    ButtonStateStyles state_styles;
    PressedCallbacks pressed_callbacks;
    Svg* icon = nullptr;
};

} // namespace vorezadi
