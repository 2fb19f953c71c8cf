#include "native_hud/hud_draw.hpp"

#include "guest_memory/guest_memory.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t traced_items = 161;
constexpr uint32_t object_bytes = 0x4C; // up to the type at +0x48
constexpr uint32_t saved_object_bytes = 64;
constexpr uint32_t saved_record_bytes = 32;
constexpr uint32_t front_draw_record = 50;
constexpr uint32_t traced_commands = 128;
constexpr uint32_t traced_child_commands = 96;

// The icon trace: read from the environment at first use, guest thread only.
std::optional<bool> trace;
std::array<uint32_t, traced_items> traced_objects{};

// The guest bytes a model icon borrows, put back after the draw whatever happens.
class BorrowedBytes {
public:
    BorrowedBytes(uint8_t* rdram, uint32_t object) : rdram_(rdram), object_(object) {
        std::memcpy(record_.data(), at(hud_words::draw_record), record_.size());
        std::memcpy(object_bytes_.data(), at(object_), object_bytes_.size());
        flag_ = guest::read_u32(rdram_, hud_words::model_icon_flag);
    }
    void restore() {
        guest::write_u32(rdram_, hud_words::model_icon_flag, flag_);
        std::memcpy(at(hud_words::draw_record), record_.data(), record_.size());
        std::memcpy(at(object_), object_bytes_.data(), object_bytes_.size());
    }

private:
    uint8_t* at(uint32_t address) { return rdram_ + guest::offset_of(address); }
    uint8_t* rdram_;
    uint32_t object_;
    std::array<uint8_t, saved_record_bytes> record_{};
    std::array<uint8_t, saved_object_bytes> object_bytes_{};
    uint32_t flag_ = 0;
};

bool tracing() {
    if (!trace) trace = std::getenv("DWG_HUD_ICON_TRACE") != nullptr;
    return *trace;
}

bool list_target(uint32_t w1, uint32_t& target) {
    target = 0x80000000u | (w1 & 0xFFFFFFu);
    return target % 8 == 0 && (target & 0xFFFFFFu) <= 0x7FFFF8u;
}

void trace_icon(const uint8_t* rdram, uint32_t item, uint32_t object, uint32_t viewport, uint32_t first,
                uint32_t end) {
    const uint32_t commands = (end - first) / 8;
    std::fprintf(stderr,
                 "DWG_HUD_ICON item=%d variant=%u object=%08X flags=%04X type=%04X commands=%u viewport=%u "
                 "model_scale=%g matrix=%08X\n",
                 static_cast<int>(item), guest::read_u8(rdram, object + 0x3A), object,
                 guest::read_u16(rdram, object + 6), guest::read_u16(rdram, object + 0x48), commands, viewport,
                 static_cast<double>(guest::read_f32(rdram, hud_words::model_scale)),
                 guest::read_u32(rdram, hud_words::current_matrix));
    const uint32_t shown = std::min(commands, traced_commands);
    for (uint32_t i = 0; i < shown; ++i) {
        std::fprintf(stderr, "DWG_HUD_ICON command=%08X %08X\n", guest::read_u32(rdram, first + 8 * i),
                     guest::read_u32(rdram, first + 8 * i + 4));
    }
    for (uint32_t row = 0; row < 4; ++row) {
        std::fprintf(stderr, "DWG_HUD_ICON matrices row=%u", row);
        for (uint32_t matrix : {hud_words::matrix_a, hud_words::matrix_b}) {
            for (uint32_t column = 0; column < 4; ++column) {
                std::fprintf(stderr, " %g", static_cast<double>(guest::read_f32(rdram, matrix + 16 * row + 4 * column)));
            }
        }
        std::fputc('\n', stderr);
    }
    for (uint32_t i = 0; i < commands; ++i) {
        const uint32_t w0 = guest::read_u32(rdram, first + 8 * i);
        uint32_t child = 0;
        if (w0 >> 24 != 0x06 || !list_target(guest::read_u32(rdram, first + 8 * i + 4), child)) continue;
        for (uint32_t n = 0; n < traced_child_commands; ++n) {
            const uint32_t c0 = guest::read_u32(rdram, child);
            std::fprintf(stderr, "DWG_HUD_ICON child=%08X %08X\n", c0, guest::read_u32(rdram, child + 4));
            if (c0 >> 24 == 0xB8 || (child & 0xFFFFFFu) + 8 > 0x7FFFF8u) break;
            child += 8;
        }
    }
}

} // namespace

void reset_icon_trace() {
    trace.reset();
    traced_objects.fill(0);
}

void NativeHudDraw::model_icon(uint32_t item, uint32_t variant, const native_data::IconBounds& bounds, int32_t width,
                               int32_t x, int32_t y) {
    const uint32_t object = item < traced_items ? guest::read_u32(rdram_, hud_words::item_objects + 4 * item) : 0;
    if (item >= traced_items || !guest::valid(object, object_bytes, 4)) {
        char text[192];
        std::snprintf(text, sizeof text,
                      "Invalid native HUD model: item=%d variant=%d object=%08X loaded=%u level=%u heap_end=%08X",
                      static_cast<int>(item), static_cast<int>(variant), object,
                      item < traced_items ? guest::read_u8(rdram_, hud_words::item_loaded + item) : 0u,
                      guest::read_u16(rdram_, hud_words::current_level), guest::read_u32(rdram_, hud_words::heap_end));
        std::fprintf(stderr, "DWG_HUD_RESOURCE_FAILURE %s\n", text);
        throw std::runtime_error(text);
    }
    BorrowedBytes borrowed(rdram_, object);
    const uint32_t viewport = guest::read_u32(rdram_, hud_words::viewport_index);
    if (viewport > 3) throw std::runtime_error("Invalid native HUD viewport index");

    emit(0x64000007u, 0x400u);
    emit(0xFB000000u, 0);
    emit(0x03800010u, hud_words::viewports_physical + 16 * viewport);

    const uint32_t record = hud_words::draw_record;
    guest::write_u32(rdram_, record, 0x80000000u);
    guest::write_u16(rdram_, record + 4, 0);
    guest::write_u16(rdram_, record + 6, static_cast<uint16_t>(item));
    guest::write_u8(rdram_, object + 0x3A, static_cast<uint8_t>(variant));
    guest::write_u32(rdram_, hud_words::model_icon_flag, 0xFF);
    const float scale = std::min(16.0f / static_cast<float>(bounds.max_y - bounds.min_y),
                                 static_cast<float>(width) / static_cast<float>(bounds.max_x - bounds.min_x));
    guest::write_f32(rdram_, record + 8, scale);
    guest::write_f32(rdram_, record + 0xC,
                     static_cast<float>(x) - 160.0f - static_cast<float>(width) * 0.5f +
                         static_cast<float>(bounds.min_x + bounds.max_x) * 0.5f * scale);
    guest::write_f32(rdram_, record + 0x10,
                     120.0f - static_cast<float>(y) - static_cast<float>(bounds.min_y + bounds.max_y) * 0.5f * scale);
    guest::write_u32(rdram_, record + 0x14, 0);

    const uint32_t first = guest::read_u32(rdram_, hud_words::cursor);
    try {
        call(GameRoutine::front_draw_obj, {front_draw_record, 0, 0, 0});
    } catch (...) {
        borrowed.restore();
        throw;
    }
    if (tracing() && traced_objects[item] != object) {
        traced_objects[item] = object;
        const uint32_t end = guest::read_u32(rdram_, hud_words::cursor);
        if (end >= first && guest::valid(first, end - first)) trace_icon(rdram_, item, object, viewport, first, end);
    }
    borrowed.restore();
}

} // namespace dwg::hud
