#pragma once

// The drawer every native HUD element uses inside the game's instrument drawing. Opening writes an
// extended scope that saves the renderer's draw state and places the element (its layout words);
// the drawer lends a private copy of the hook's guest context for calls into the game's font,
// texture and front-end routines, keeps a 64-byte text buffer on the guest stack and offers the
// drawing primitives; closing (the destructor, also when an exception leaves the hook) restores the
// renderer state and the game's font state. Coordinates are the game's 320 × 240 2D space. A broken
// stack, display-list cursor, label or counter texture ends the process with one line on stderr;
// missing resources throw std::runtime_error.

#include "dwg_hook_types.h"
#include "native_hud/game_routines.hpp"
#include "native_hud/native_data.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dwg::hud {

// The placement words of one element: setDrawScale S; setRectAlign R1, (R2, R3); setViewportAlign V1.
struct HudLayout {
    uint32_t draw_scale = 0;
    uint32_t rect_align = 0;
    uint32_t rect_left = 0;
    uint32_t rect_right = 0;
    uint32_t viewport_align = 0;
};

namespace layouts {
inline constexpr HudLayout grenade_counter{0x00400100u, 0, 0, 0, 0};
inline constexpr HudLayout modern_health{0x00000100u, 0, 0, 0, 0};
inline constexpr HudLayout weapon_shortcuts{0x00080100u, 0x00400400u, 0xFB000000u, 0xFB000000u, 0x400u};
inline constexpr HudLayout room_counters{0x00480100u, 0x00400400u, 0xFB000000u, 0xFB000000u, 0x400u};
inline constexpr HudLayout boss_target{0x00040100u, 0x00200200u, 0xFD800000u, 0xFD800000u, 0x200u};
} // namespace layouts

// Guest words the drawer reads and writes.
namespace hud_words {
inline constexpr uint32_t cursor = 0x800FF398u;
inline constexpr uint32_t font_state = 0x80103FA8u; // 40 bytes
inline constexpr uint32_t font_state_bytes = 40u;
inline constexpr uint32_t font_byte = 0x80103BA0u;
inline constexpr uint32_t item_loaded = 0x800FF6C8u;  // + item, u8
inline constexpr uint32_t item_objects = 0x800FF3F8u; // + 4 × item, u32
inline constexpr uint32_t item_types_pointer = 0x800A51D0u;
inline constexpr uint32_t draw_record = 0x800FFDC0u;
inline constexpr uint32_t model_icon_flag = 0x800A51CCu;
inline constexpr uint32_t viewport_index = 0x800FA634u;
inline constexpr uint32_t viewports_physical = 0x000A3008u;
inline constexpr uint32_t current_level = 0x800A323Cu;
inline constexpr uint32_t heap_end = 0x800FDDA8u;
inline constexpr uint32_t model_scale = 0x800F2E98u;
inline constexpr uint32_t current_matrix = 0x800FAB30u;
inline constexpr uint32_t matrix_a = 0x800FAAB0u;
inline constexpr uint32_t matrix_b = 0x800FAAF0u;
} // namespace hud_words

// Font flags of the game's text printing.
namespace text_flags {
inline constexpr uint32_t grenade_count = 8;
inline constexpr uint32_t counter = 9;
inline constexpr uint32_t shortcut = 12;
} // namespace text_flags

class NativeHudDraw {
public:
    // Copies the hook's context (stack pointer lowered by 0x100), checks the stack, saves the font
    // state, writes the opening block and selects the HUD font without a background.
    NativeHudDraw(uint8_t* rdram, const recomp_context* ctx, const HudLayout& layout);
    // Resets the texture state, writes the closing block and restores the font state.
    ~NativeHudDraw() noexcept(false);
    NativeHudDraw(const NativeHudDraw&) = delete;
    NativeHudDraw& operator=(const NativeHudDraw&) = delete;

    uint8_t* rdram() const { return rdram_; }
    uint32_t scratch() const { return scratch_; }

    // Copies text and its NUL into the scratch buffer; more than 63 characters end the process.
    void prepare_text(std::string_view text);
    // Prints text at (x, y) with the game's font flags and colour.
    void text(std::string_view text, int32_t x, int32_t y, uint32_t flags, uint8_t r, uint8_t g, uint8_t b);
    // The game's width of text, in pixels.
    int32_t text_width(std::string_view text);

    // A rectangle of RGBA 5-5-5-1 colour from (x0, y0) to (x1, y1), whole pixels.
    void fill_rect(uint16_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // Resets the game's texture state and loads the texture at guest address `texture`.
    void load_texture(uint32_t texture);
    // The loaded w × h texture stretched over [xl, xh) × [yl, yh).
    void texture_rect(uint32_t width, uint32_t height, int32_t xl, int32_t xh, int32_t yl, int32_t yh);

    // The model of front-end item `item` with `variant`, scaled to fit `width` × 16 pixels by its
    // bounds and placed by x and y.
    void model_icon(uint32_t item, uint32_t variant, const native_data::IconBounds& bounds, int32_t width, int32_t x,
                    int32_t y);
    // One row of the room counters: icon (the counter model of item 160, or texture `index` of item
    // 46), then the number right-aligned in its column, shrunk when wider.
    void counter(std::string_view text, int32_t y, bool model, uint32_t index);
    // The counter rows' number column width: the widest of "--" and "00".."99", measured once.
    int32_t counter_column();

    // Writes one command at the display-list cursor, or ends the process when the cursor is bad.
    void emit(uint32_t w0, uint32_t w1);
    // Calls the game's routine with a0..a3 and the fifth argument word; its v0.
    uint32_t call(GameRoutine routine, std::array<uint32_t, 4> a, std::optional<uint32_t> fifth = std::nullopt);

private:
    void close();

    uint8_t* rdram_ = nullptr;
    recomp_context context_{};
    std::array<uint8_t, hud_words::font_state_bytes> saved_font_state_{};
    uint8_t saved_font_byte_ = 0;
    uint32_t scratch_ = 0;
    uint32_t stack_ = 0; // the private stack pointer
};

// The guest address of weapon `weapon`'s icon texture, or 0 when it has none that can be read.
uint32_t read_weapon_icon(const uint8_t* rdram, uint32_t weapon);
// The weapon's icon centred on (x, y), its longer side 18 pixels; std::runtime_error "Invalid
// native weapon HUD icon" when it has none.
void draw_weapon_icon(NativeHudDraw& drawer, uint8_t* rdram, uint32_t weapon, int32_t x, int32_t y);

// The counter rows' measurements, kept across frames until the metadata is invalidated.
struct CounterMetrics {
    int32_t column_width = 0; // 0: not measured
    std::string measured_count;
    int32_t measured_count_width = 0;
};
CounterMetrics counter_metrics();
// Forgets the column width and the measured count.
void forget_counter_metrics();

// Forgets the traced objects and reads DWG_HUD_ICON_TRACE again at the next model icon.
void reset_icon_trace();

} // namespace dwg::hud
