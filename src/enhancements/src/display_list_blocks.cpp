#include "enhancements/display_list_blocks.hpp"

#include <stdexcept>

namespace dwg::enhancements {

namespace {

constexpr int16_t max_coordinate = 32767;

// A scissor whose left edge follows the left origin and right edge the right origin.
std::array<NativeGfxCommand, 2> scissor(uint32_t left, uint32_t right, int16_t lower_right_y) {
    return {extended(SubOpcode::set_scissor, origins(left, right, 2)), halves(0, 0, 0, lower_right_y)};
}

std::array<NativeGfxCommand, 3> scissor_align(uint32_t left, uint32_t right) {
    return {extended(SubOpcode::set_scissor_align, origins(left, right)), halves(0, 0, 0, 0),
            halves(0, 0, max_coordinate, max_coordinate)};
}

struct HudParameters {
    uint32_t draw_scale;
    uint32_t rect_origins;
    NativeGfxCommand rect_offsets;
    uint32_t viewport_origin;
    NativeGfxCommand viewport_offset;
};

HudParameters hud_parameters(HudVariant variant) {
    // The HUD's artwork sits 4 quarter pixels (one pixel) right of the left edge it is aligned to.
    const NativeGfxCommand one_pixel_right = halves(4, 0, 4, 0);
    switch (variant) {
    case HudVariant::single_player:
        return {draw_scale(256, left_origin, 0), origins(left_origin, left_origin), one_pixel_right, left_origin,
                halves(4, 0, 0, 0)};
    case HudVariant::health:
        return {draw_scale(256, left_origin, 2), origins(left_origin, left_origin), one_pixel_right, left_origin,
                halves(4, 0, 0, 0)};
    case HudVariant::companion:
        break;
    }
    return {draw_scale(256, centre_origin, 0), origins(unaligned_origin, unaligned_origin), halves(0, 0, 0, 0),
            unaligned_origin, halves(0, 0, 0, 0)};
}

template <size_t N>
void put(NativeGfxCommand*& out, const std::array<NativeGfxCommand, N>& commands) {
    for (const NativeGfxCommand& command : commands) {
        *out++ = command;
    }
}

} // namespace

std::array<NativeGfxCommand, 3> ui_alpha_scope_block(bool enter) {
    return {scope_open(), extended(SubOpcode::ui_alpha_scope, enter ? 1u : 0u), scope_close()};
}

std::array<NativeGfxCommand, 14> hud_layout_block(HudVariant variant, uint32_t viewport_index) {
    const HudParameters p = hud_parameters(variant);
    std::array<NativeGfxCommand, 14> block{};
    NativeGfxCommand* out = block.data();
    *out++ = scope_open();
    *out++ = extended(SubOpcode::push_scissor);
    put(out, scissor(left_origin, right_origin, 960));
    put(out, scissor_align(left_origin, right_origin));
    *out++ = extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::keep_artwork));
    *out++ = extended(SubOpcode::set_draw_scale, p.draw_scale);
    *out++ = extended(SubOpcode::set_rect_align, p.rect_origins);
    *out++ = p.rect_offsets;
    *out++ = extended(SubOpcode::set_viewport_align, p.viewport_origin);
    *out++ = p.viewport_offset;
    *out++ = {viewport_load_word, hud_viewports_physical + 16 * viewport_index};
    return block;
}

std::array<NativeGfxCommand, 11> layout_reset_block() {
    std::array<NativeGfxCommand, 11> block{};
    NativeGfxCommand* out = block.data();
    *out++ = extended(SubOpcode::set_draw_scale, draw_scale(256, unaligned_origin, 1));
    *out++ = extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::automatic));
    *out++ = extended(SubOpcode::set_viewport_align, unaligned_origin);
    *out++ = halves(0, 0, 0, 0);
    *out++ = extended(SubOpcode::set_rect_align, origins(unaligned_origin, unaligned_origin));
    *out++ = halves(0, 0, 0, 0);
    put(out, scissor_align(unaligned_origin, unaligned_origin));
    *out++ = extended(SubOpcode::pop_scissor);
    *out++ = scope_close();
    return block;
}

std::array<NativeGfxCommand, 5> transition_open_block(uint32_t screen_height, RectAspect aspect) {
    const auto rows = scissor(left_origin, right_origin, static_cast<int16_t>(4 * screen_height));
    return {scope_open(), extended(SubOpcode::push_scissor), rows[0], rows[1],
            extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(aspect))};
}

RectAspect transition_aspect(uint32_t kind) { return kind == 5 ? RectAspect::keep_artwork : RectAspect::cover_viewport; }

std::array<NativeGfxCommand, 3> transition_close_block() {
    return {extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::automatic)),
            extended(SubOpcode::pop_scissor), scope_close()};
}

std::array<NativeGfxCommand, 12> weapon_panel_open_block(uint32_t viewport_index) {
    const HudParameters p = hud_parameters(HudVariant::single_player);
    std::array<NativeGfxCommand, 12> block{};
    NativeGfxCommand* out = block.data();
    *out++ = scope_open();
    *out++ = extended(SubOpcode::push_scissor);
    *out++ = extended(SubOpcode::push_viewport);
    put(out, scissor(left_origin, right_origin, 960));
    *out++ = extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::keep_artwork));
    *out++ = extended(SubOpcode::set_draw_scale, p.draw_scale);
    *out++ = extended(SubOpcode::set_rect_align, p.rect_origins);
    *out++ = p.rect_offsets;
    *out++ = extended(SubOpcode::set_viewport_align, p.viewport_origin);
    *out++ = p.viewport_offset;
    *out++ = {viewport_load_word, hud_viewports_physical + 16 * viewport_index};
    return block;
}

std::array<NativeGfxCommand, 3> weapon_panel_close_block() {
    return {extended(SubOpcode::pop_viewport), extended(SubOpcode::pop_scissor), scope_close()};
}

std::array<NativeGfxCommand, 3> pickup_text_align_block() {
    const HudParameters p = hud_parameters(HudVariant::single_player);
    return {extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::keep_artwork)),
            extended(SubOpcode::set_rect_align, p.rect_origins), p.rect_offsets};
}

std::array<NativeGfxCommand, 5> weapon_selection_open_block() {
    const auto align = scissor_align(left_origin, left_origin);
    return {scope_open(), extended(SubOpcode::push_scissor), align[0], align[1], align[2]};
}

std::array<NativeGfxCommand, 5> weapon_selection_close_block() {
    const auto align = scissor_align(unaligned_origin, unaligned_origin);
    return {align[0], align[1], align[2], extended(SubOpcode::pop_scissor), scope_close()};
}

std::array<NativeGfxCommand, 11> guidance_open_block() {
    std::array<NativeGfxCommand, 11> block{};
    NativeGfxCommand* out = block.data();
    *out++ = scope_open();
    *out++ = extended(SubOpcode::push_scissor);
    *out++ = extended(SubOpcode::set_rect_aspect, static_cast<uint32_t>(RectAspect::keep_artwork));
    *out++ = extended(SubOpcode::set_draw_scale, draw_scale(256, left_origin, 2));
    *out++ = extended(SubOpcode::set_rect_align, origins(left_origin, left_origin));
    *out++ = halves(0, 0, 0, 0);
    put(out, scissor_align(left_origin, right_origin));
    put(out, scissor(left_origin, right_origin, 960));
    return block;
}

std::array<NativeGfxCommand, 2> guidance_close_block() { return {extended(SubOpcode::pop_scissor), scope_close()}; }

std::array<NativeGfxCommand, 2> starfield_open_block() { return {scope_open(), extended(SubOpcode::set_rect_batch, 1)}; }

std::array<NativeGfxCommand, 2> starfield_close_block() { return {extended(SubOpcode::set_rect_batch, 0), scope_close()}; }

std::array<NativeGfxCommand, 2> projection_enable_block(bool gameplay) {
    return {prefix_enable(), extended(SubOpcode::set_modern_lighting_scene, gameplay ? 1u : 0u)};
}

std::array<NativeGfxCommand, 4> frame_pacing_block(uint32_t cadence) {
    if (cadence < 1 || cadence > 3) {
        throw std::invalid_argument("Frame pacing cadence must be 1..3");
    }
    return {scope_open(), extended(SubOpcode::set_refresh_rate, 60 / cadence),
            extended(SubOpcode::set_near_clipping, 1), scope_close()};
}

} // namespace dwg::enhancements
