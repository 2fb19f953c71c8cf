#include "weapon_world.hpp"

#include "modernization/game_call.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_update.hpp"

#include <cmath>

namespace dwg::modernization::weapons::world {

namespace guest = dwg::guest;

uint32_t object_word(const uint8_t* rdram, uint32_t object, uint32_t offset) {
    require_guest_span(object, object_extent);
    return guest::read_u32(rdram, object + offset);
}

uint16_t object_half(const uint8_t* rdram, uint32_t object, uint32_t offset) {
    require_guest_span(object, object_extent);
    return guest::read_u16(rdram, object + offset);
}

uint8_t object_byte(const uint8_t* rdram, uint32_t object, uint32_t offset) {
    require_guest_span(object, object_extent);
    return guest::read_u8(rdram, object + offset);
}

uint32_t data_record(const uint8_t* rdram, uint32_t object, uint32_t extent) {
    const uint32_t data = object_word(rdram, object, object_data);
    require_guest_span(data, extent);
    return data;
}

uint32_t hit_record(const uint8_t* rdram, uint32_t object) {
    const uint32_t hits = object_word(rdram, object, object_hits);
    require_guest_span(hits, hit_extent);
    return hits;
}

bool enemy(const uint8_t* rdram, uint32_t object) {
    if (object == 0) return false;
    if (object_half(rdram, object, object_type) != type_enemy || object_half(rdram, object, object_subtype) == excluded_enemy_subtype ||
        object_byte(rdram, object, object_inactive) != 0)
        return false;
    if (object_word(rdram, object, object_data) == 0 || object_word(rdram, object, object_hits) == 0) return false;
    const uint32_t data = data_record(rdram, object, enemy_extent);
    const uint32_t hits = hit_record(rdram, object);
    return guest::read_s16(rdram, data + enemy_vitality) > 0 && guest::read_u8(rdram, data + enemy_stunned) == 0 &&
           (guest::read_u32(rdram, data + enemy_flags) & 0x8u) == 0 && guest::read_s16(rdram, hits + hit_health) > 0;
}

uint32_t beam_state(const uint8_t* rdram, uint32_t beam) {
    if (object_half(rdram, beam, object_type) != type_beam) invalid_weapon("chain object is not a native beam");
    return data_record(rdram, beam, beam_extent);
}

bool active(const uint8_t* rdram, const ShockerRecord& record) {
    if (record.beam == 0 || !upgrade_enabled(Upgrade::shocker)) return false;
    const uint32_t beam = beam_state(rdram, record.beam);
    if (object_byte(rdram, record.beam, object_inactive) != 0 || object_byte(rdram, record.owner, object_inactive) != 0 ||
        object_half(rdram, record.owner, object_type) != type_player)
        return false;
    const uint32_t owner = data_record(rdram, record.owner, player_extent);
    return guest::read_u32(rdram, owner + player_beam) == record.beam && guest::read_u8(rdram, beam + beam_on) != 0 &&
           guest::read_s16(rdram, beam + beam_length) > 0;
}

void silence(uint8_t* rdram, const Arc& arc) {
    if (arc.beam == 0) return;
    const uint32_t beam = beam_state(rdram, arc.beam);
    const uint32_t hits = hit_record(rdram, arc.beam);
    guest::write_u8(rdram, beam + beam_on, 0);
    guest::write_u16(rdram, beam + beam_length, 0);
    guest::write_u16(rdram, beam + beam_range, 0);
    guest::write_u16(rdram, hits + hit_health, 0);
}

void unlink_and_silence(uint8_t* rdram, Arc& arc) {
    arc.source = 0;
    arc.target = 0;
    silence(rdram, arc);
}

uint32_t chain_scratch(const recomp_context& ctx) {
    const uint32_t sp = low_word(ctx.r29);
    require_call_stack(chain_call, sp);
    return sp - scratch_below_sp;
}

namespace {

Point read_point(const uint8_t* rdram, uint32_t address) {
    return {guest::read_f32(rdram, address), guest::read_f32(rdram, address + 4), guest::read_f32(rdram, address + 8)};
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

Point hit_center(const uint8_t* rdram, uint32_t object) {
    const Point p = read_point(rdram, hit_record(rdram, object) + hit_position);
    if (!finite(p)) invalid_weapon("nonfinite hit position");
    return p;
}

Point center(uint8_t* rdram, const recomp_context& ctx, recomp_func_t* rotate, uint32_t object) {
    const uint32_t hits = hit_record(rdram, object);
    const uint32_t scratch = chain_scratch(ctx);
    for (uint32_t axis = 0; axis < 3; ++axis)
        guest::write_f32(rdram, scratch + 4 * axis, static_cast<float>(guest::read_s16(rdram, hits + hit_offset + 2 * axis)));
    call_game(chain_call, rotate, rdram, ctx,
              {GameArgument::integer(1), GameArgument::address(object), GameArgument::address(scratch),
               GameArgument::address(scratch)});
    const Point rotated = read_point(rdram, scratch);
    const float scale = guest::read_f32(rdram, object + object_scale);
    const Point position = read_point(rdram, object + object_position);
    const Point result{scale * rotated.x + position.x, scale * rotated.y + position.y, scale * rotated.z + position.z};
    if (!finite(result)) invalid_weapon("nonfinite chain position");
    return result;
}

bool clear_line(uint8_t* rdram, const recomp_context& ctx, recomp_func_t* visibility, uint32_t a, uint32_t b, Point p,
                Point q) {
    return call_game(chain_call, visibility, rdram, ctx,
                     {GameArgument::address(a), GameArgument::address(b), GameArgument::real(p.x),
                      GameArgument::real(p.y), GameArgument::real(p.z), GameArgument::real(q.x),
                      GameArgument::real(q.y), GameArgument::real(q.z)}) == 0;
}

bool find_arc(uint32_t beam, ArcSlot& slot) {
    if (beam == 0) return false;
    const State& live = hook_state();
    for (uint32_t port = 0; port < live.shockers.size(); ++port)
        for (uint32_t index = 0; index < 3; ++index)
            if (live.shockers[port].arcs[index].beam == beam) {
                slot = {port, index};
                return true;
            }
    return false;
}

} // namespace dwg::modernization::weapons::world
