#include "native_hud/hud_draw.hpp"

#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr int32_t widest_text = 320;
constexpr uint32_t counter_model_item = 160;
constexpr uint32_t counter_texture_item = 46;
constexpr std::size_t kept_count_characters = 5;
constexpr uint8_t count_r = 128, count_g = 255, count_b = 192;
constexpr uint32_t unscaled_bottom_right = 0x00480100u;

// Guest thread only; kept across frames until the metadata is invalidated.
int32_t counter_column_width = 0;
std::array<char, kept_count_characters + 1> measured_count{};
int32_t measured_count_width = 0;

int32_t checked_width(int32_t width) {
    if (width > widest_text) throw std::runtime_error("Invalid native HUD text width");
    return width;
}

// Texture `index` of front-end item 46, or 0 when anything on the way is unreadable.
uint32_t counter_texture(const uint8_t* rdram, uint32_t index) {
    if (guest::read_u8(rdram, hud_words::item_loaded + counter_texture_item) == 0) return 0;
    const uint32_t object = guest::read_u32(rdram, hud_words::item_objects + 4 * counter_texture_item);
    if (!guest::valid(object, 0x14, 4)) return 0;
    const int16_t count = guest::read_s16(rdram, object + 2);
    if (static_cast<int32_t>(index) >= count) return 0;
    const uint32_t list = guest::read_u32(rdram, object + 16);
    if (!guest::valid(list, 4 * (index + 1), 4)) return 0;
    const uint32_t entry = guest::read_u32(rdram, list + 4 * index);
    if (!guest::valid(entry, 0x20, 4)) return 0;
    if (guest::read_u8(rdram, entry) == 0 || guest::read_u8(rdram, entry + 1) == 0) return 0;
    return entry;
}

} // namespace

CounterMetrics counter_metrics() {
    return {counter_column_width, std::string(measured_count.data()), measured_count_width};
}

void forget_counter_metrics() {
    counter_column_width = 0;
    measured_count[0] = '\0';
}

int32_t NativeHudDraw::counter_column() {
    if (counter_column_width == 0) {
        int32_t widest = checked_width(text_width("--"));
        for (char digit = '0'; digit <= '9'; ++digit) {
            const char pair[] = {digit, digit};
            widest = std::max(widest, checked_width(text_width({pair, 2})));
        }
        counter_column_width = widest;
    }
    return counter_column_width;
}

void NativeHudDraw::counter(std::string_view text, int32_t y, bool model, uint32_t index) {
    const int32_t column = counter_column();

    if (model) {
        model_icon(counter_model_item, 0, native_data::get().counter_icon, 16, 302 - column, y);
    } else {
        const uint32_t texture = counter_texture(rdram_, index);
        if (texture == 0) game_hooks::fatal_exit("DWG HUD: invalid native counter texture\n");
        load_texture(texture);
        texture_rect(guest::read_u8(rdram_, texture), guest::read_u8(rdram_, texture + 1), 282 - column, 306 - column,
                     y - 5, y + 5);
    }

    const auto print_plain = [&] { this->text(text, 309, y, text_flags::counter, count_r, count_g, count_b); };
    if (text.size() <= 2) {
        print_plain();
        return;
    }
    if (text != std::string_view(measured_count.data())) {
        measured_count_width = checked_width(text_width(text));
        const std::size_t kept = std::min(text.size(), kept_count_characters);
        std::copy_n(text.begin(), kept, measured_count.begin());
        measured_count[kept] = '\0';
    }
    if (measured_count_width <= column) {
        print_plain();
        return;
    }
    // A column measured at 0 would give scale 0 and divide by it below: the smallest scale instead.
    const int32_t s = std::max(column * 256 / measured_count_width, 1);
    if (s == 256) {
        print_plain();
        return;
    }
    emit(0x64000035u, 0x00480000u | static_cast<uint32_t>(s));
    this->text(text, 320 - (s / 2 + 2816) / s, 240 - ((240 - y) * 256 + s / 2) / s, text_flags::counter, count_r,
               count_g, count_b);
    emit(0x64000035u, unscaled_bottom_right);
}

} // namespace dwg::hud
