#include "native_hud/hud_draw.hpp"

#include "enhancements/display_list_cursor.hpp"
#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

#include <cstring>
#include <exception>

namespace dwg::hud {

namespace guest = dwg::guest;

namespace {

constexpr uint32_t private_stack_drop = 0x100u;
constexpr uint32_t scratch_drop = 0xC0u;
constexpr uint32_t stack_reach = 0x200u;
constexpr std::size_t scratch_capacity = 64;

// The renderer state the scope saves, pushed in this order and popped in the reverse.
constexpr std::array<uint32_t, 11> state_pushes = {23, 21, 29, 41, 25, 27, 31, 33, 35, 37, 39};
constexpr std::array<uint32_t, 11> state_pops = {40, 38, 36, 34, 32, 28, 26, 42, 30, 22, 24};

constexpr uint32_t extended(uint32_t sub_opcode) { return 0x64000000u | sub_opcode; }
constexpr uint32_t pipe_sync = 0xE7000000u;

// A whole-pixel coordinate as a 12-bit quarter-pixel field.
uint32_t quarter(int32_t pixels) { return static_cast<uint32_t>(pixels * 4) & 0xFFFu; }

void reaim_odd_floats(recomp_context& copy) {
    copy.f_odd = copy.mips3_float_mode ? &copy.f1.u32l : &copy.f0.u32h;
}

} // namespace

NativeHudDraw::NativeHudDraw(uint8_t* rdram, const recomp_context* ctx, const HudLayout& layout)
    : rdram_(rdram), context_(*ctx) {
    // Every routine a drawer may call is known before anything is written.
    for (GameRoutine needed : {GameRoutine::font_use_font, GameRoutine::font_background, GameRoutine::font_colour,
                               GameRoutine::font_print_xy, GameRoutine::font_string_width, GameRoutine::tex_dp_init,
                               GameRoutine::tex_dp_texture_x, GameRoutine::front_draw_obj}) {
        game_routine(needed);
    }
    reaim_odd_floats(context_);
    saved_font_byte_ = guest::read_u8(rdram_, hud_words::font_byte);

    const auto caller_stack = static_cast<uint32_t>(ctx->r29);
    const uint32_t reach = caller_stack - stack_reach;
    if (caller_stack < stack_reach || !guest::valid(reach, stack_reach, 8)) {
        game_hooks::fatal_exit("DWG HUD invalid native call stack\n");
    }
    stack_ = caller_stack - private_stack_drop;
    scratch_ = caller_stack - scratch_drop;
    context_.r29 = static_cast<int32_t>(stack_);

    std::memcpy(saved_font_state_.data(), rdram_ + guest::offset_of(hud_words::font_state), saved_font_state_.size());

    emit(0x00525464u, 0x50000064u);
    emit(extended(56), 1);
    for (uint32_t push : state_pushes) emit(extended(push), 0);
    emit(extended(51), 2);
    emit(extended(53), layout.draw_scale);
    emit(extended(6), layout.rect_align);
    emit(layout.rect_left, layout.rect_right);
    emit(extended(7), layout.viewport_align);
    emit(0, 0);
    emit(extended(8), 0x00400000u);
    emit(0, 0);
    emit(0, 0x7FFF7FFFu);
    emit(extended(5), 0x01000000u);
    emit(0, 0x000003C0u);

    try {
        call(GameRoutine::font_use_font, {2, 0, 0, 0});
        call(GameRoutine::font_background, {0, 0, 0, 0});
    } catch (...) {
        close();
        throw;
    }
}

NativeHudDraw::~NativeHudDraw() noexcept(false) {
    try {
        call(GameRoutine::tex_dp_init, {0, 0, 0, 0});
    } catch (...) {
        close();
        // An exception already on its way out of the hook wins; a new one leaves in its place.
        if (std::uncaught_exceptions() == 0) throw;
        return;
    }
    close();
}

void NativeHudDraw::close() {
    emit(pipe_sync, 0);
    for (uint32_t pop : state_pops) emit(extended(pop), 0);
    emit(extended(56), 0);
    emit(0x00525464u, 0x60000000u);
    std::memcpy(rdram_ + guest::offset_of(hud_words::font_state), saved_font_state_.data(), saved_font_state_.size());
    guest::write_u8(rdram_, hud_words::font_byte, saved_font_byte_);
}

void NativeHudDraw::emit(uint32_t w0, uint32_t w1) {
    const uint32_t cursor = guest::read_u32(rdram_, hud_words::cursor);
    const enhancements::NativeGfxCommand command{w0, w1};
    if (cursor % 8 != 0 || !enhancements::write_block_at(rdram_, hud_words::cursor, {&command, 1})) {
        game_hooks::fatal_exit("DWG HUD invalid display-list cursor %08X\n", cursor);
    }
}

uint32_t NativeHudDraw::call(GameRoutine routine, std::array<uint32_t, 4> a, std::optional<uint32_t> fifth) {
    recomp_func_t* function = game_routine(routine);
    context_.r29 = static_cast<int32_t>(stack_);
    context_.r4 = static_cast<int32_t>(a[0]);
    context_.r5 = static_cast<int32_t>(a[1]);
    context_.r6 = static_cast<int32_t>(a[2]);
    context_.r7 = static_cast<int32_t>(a[3]);
    if (fifth) guest::write_u32(rdram_, stack_ + 16, *fifth);
    function(rdram_, &context_);
    return static_cast<uint32_t>(context_.r2);
}

void NativeHudDraw::prepare_text(std::string_view text) {
    if (text.size() >= scratch_capacity) {
        game_hooks::fatal_exit("DWG HUD label exceeds native scratch capacity\n");
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        guest::write_u8(rdram_, scratch_ + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
    }
    guest::write_u8(rdram_, scratch_ + static_cast<uint32_t>(text.size()), 0);
}

void NativeHudDraw::text(std::string_view text, int32_t x, int32_t y, uint32_t flags, uint8_t r, uint8_t g,
                         uint8_t b) {
    prepare_text(text);
    call(GameRoutine::font_colour, {r, g, b, 255}, 255);
    call(GameRoutine::font_print_xy,
         {hud_words::cursor, static_cast<uint32_t>(x), static_cast<uint32_t>(y), scratch_}, flags);
}

int32_t NativeHudDraw::text_width(std::string_view text) {
    prepare_text(text);
    return static_cast<int32_t>(call(GameRoutine::font_string_width, {scratch_, 2, 1, 0}));
}

void NativeHudDraw::fill_rect(uint16_t colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    emit(pipe_sync, 0);
    emit(0xEF300000u, 0);
    emit(0xF7000000u, static_cast<uint32_t>(colour) << 16 | colour);
    emit(0xF6000000u | quarter(x1) << 12 | quarter(y1), quarter(x0) << 12 | quarter(y0));
}

void NativeHudDraw::load_texture(uint32_t texture) {
    call(GameRoutine::tex_dp_init, {0, 0, 0, 0});
    call(GameRoutine::tex_dp_texture_x, {hud_words::cursor, texture, 5, 0});
}

void NativeHudDraw::texture_rect(uint32_t width, uint32_t height, int32_t xl, int32_t xh, int32_t yl, int32_t yh) {
    emit(pipe_sync, 0);
    emit(0xEF002CF0u, 0x00504240u);
    emit(0xFCFFFFFFu, 0xFFFCF279u);
    emit(0xE4000000u | quarter(xh) << 12 | quarter(yh), quarter(xl) << 12 | quarter(yl));
    emit(0xB3000000u, 0);
    const auto step_s = static_cast<uint32_t>(static_cast<int32_t>(width * 1024) / (xh - xl));
    const auto step_t = static_cast<uint32_t>(static_cast<int32_t>(height * 1024) / (yh - yl));
    emit(0xB2000000u, (step_s & 0xFFFFu) << 16 | (step_t & 0xFFFFu));
}

} // namespace dwg::hud
