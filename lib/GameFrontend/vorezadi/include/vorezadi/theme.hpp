#pragma once

#include "vorezadi/color.hpp"
#include "vorezadi/style_values.hpp"

#include <cstddef>
#include <cstdint>

// The theme fixes the look of the whole UI: 93 named colours, the border width and three corner
// radii, and 8 typography presets. All of it is process-wide data that no lock guards: it is only
// changed while no other thread builds UI. Styles copy a colour or preset into the property they
// write, so a later change reaches only later setter calls.
namespace vorezadi::theme {

// Indexes the colour table, in table order.
enum class color : std::size_t {
    Background1,
    Background2,
    Background3,
    BGOverlay,
    ModalOverlay,
    BGShadow,
    BGShadow2,
    Text,
    TextActive,
    TextDim,
    TextInactive,
    TextA5,
    TextA20,
    TextA30,
    TextA50,
    TextA80,
    Primary,
    PrimaryL,
    PrimaryD,
    PrimaryA5,
    PrimaryA20,
    PrimaryA30,
    PrimaryA50,
    PrimaryA80,
    Secondary,
    SecondaryL,
    SecondaryD,
    SecondaryA5,
    SecondaryA20,
    SecondaryA30,
    SecondaryA50,
    SecondaryA80,
    Warning,
    WarningL,
    WarningD,
    WarningA5,
    WarningA20,
    WarningA30,
    WarningA50,
    WarningA80,
    Danger,
    DangerL,
    DangerD,
    DangerA5,
    DangerA20,
    DangerA30,
    DangerA50,
    DangerA80,
    Success,
    SuccessL,
    SuccessD,
    SuccessA5,
    SuccessA20,
    SuccessA30,
    SuccessA50,
    SuccessA80,
    Border,
    BorderSoft,
    BorderHard,
    BorderSolid,
    Elevated,
    ElevatedSoft,
    ElevatedBorder,
    ElevatedBorderHard,
    Transparent,
    A,
    AL,
    AD,
    AA5,
    AA20,
    AA30,
    AA50,
    AA80,
    White,
    WhiteA5,
    WhiteA20,
    WhiteA30,
    WhiteA50,
    WhiteA80,
    BW05,
    BW10,
    BW25,
    BW50,
    BW75,
    BW90,
    Player1,
    Player2,
    Player3,
    Player4,
    Player5,
    Player6,
    Player7,
    Player8,
};

inline constexpr std::size_t color_count = 93;

// The entry of that colour; the reference stays valid for the process's life and sees later changes.
// No operation here checks its index: a colour lies in 0..92, a preset in 0..7.
const Color& get_theme_color(color which);
void set_theme_color(color which, const Color& value);
// The colour's name as the table spells it ("Primary"), owned by the table.
const char* get_theme_color_name(color which);

// Border metrics in dp, read directly by the widgets when they build or restyle.
namespace border {
extern float width;
extern float radius_sm;
extern float radius_md;
extern float radius_lg;
} // namespace border

void set_border_width(float value);
void set_border_radius_sm(float value);
void set_border_radius_md(float value);
void set_border_radius_lg(float value);

// The typography presets, by index.
enum class Typography : std::size_t {
    Header1,
    Header2,
    Header3,
    LabelLG,
    LabelMD,
    LabelSM,
    LabelXS,
    Body,
};

inline constexpr std::size_t typography_count = 8;

// Lengths in dp. The line height equals the font size and the letter spacing is the font size times
// a factor; `set_typography_preset` keeps both rules.
struct TypographyPreset {
    float font_size = 0.0f;
    float line_height = 0.0f;
    float letter_spacing = 0.0f;
    uint32_t font_weight = 400; // 400 normal, 700 bold
    FontStyle font_style = FontStyle::Normal;
};

void set_typography_preset(Typography which, float size, float letter_spacing_factor, unsigned int weight,
                           FontStyle style);
const TypographyPreset& get_typography_preset(Typography which);

} // namespace vorezadi::theme
