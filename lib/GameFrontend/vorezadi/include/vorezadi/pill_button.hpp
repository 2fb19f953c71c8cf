#pragma once

// A fully rounded button with an optional SVG icon and an optional text, coloured by a
// ButtonStyle and sized by its outer height.

#include "vorezadi/button_style.hpp"
#include "vorezadi/element.hpp"
#include "vorezadi/image.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace vorezadi {

// The outer height in dp. 20, 32 and 72 have paddings and icons of their own; every other value
// takes those of 56.
enum class PillButtonSize : uint32_t { XSmall = 20, Small = 32, Medium = 56, Large = 72 };

// Lengths in dp for a size, from the theme's border width b at the call.
struct PillGeometry {
    float height;         // also min-height, max-height and min-width: s - 2b
    float border_radius;  // (s - 2b) / 2
    float padding;        // left and right
    float icon_height;
    float focus_radius;   // 4b + (s - 2b) / 2
};
PillGeometry pill_geometry(PillButtonSize size);

// The gap between the icon and a label that follows it.
inline constexpr float pill_label_gap_dp = 8.0f;

class PillButton : public Element {
public:
    // An empty path gives no icon, an empty text no label.
    PillButton(ResourceId resource_id, Element* parent, const std::string& text, const std::string& icon_path,
               ButtonStyle style, PillButtonSize size = PillButtonSize::Medium);
    void process_event(const Event& event) override;
    std::string_view get_type_name() const override { return "PillButton"; }

    void add_pressed_callback(std::function<void()> callback);
    // Records the style and applies its colour untinted; 0..6 only.
    void apply_button_style(ButtonStyle style);
    // Tinted, the text and the icon take the colour too (the pill's own styles never ask for it).
    void apply_theme_style(theme::color colour, bool flat, bool tinted);

    Svg* get_icon() const { return icon; }

private:
    void set_icon_colour(theme::color colour);

    ButtonStyle style;
    PillButtonSize size;
    ButtonStateStyles state_styles;
    PressedCallbacks pressed_callbacks;
    Svg* icon = nullptr;
    bool tinted = false;
};

} // namespace vorezadi
