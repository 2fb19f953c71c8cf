#include "modernization/weapon_hooks.hpp"

#include "modernization/game_call.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_update.hpp"
#include "weapon_world.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

namespace guest = dwg::guest;
using namespace dwg::modernization::weapons;
using namespace dwg::modernization::weapons::world;

constexpr uint32_t shocker_weapon = 4;
constexpr uint32_t upgraded_capacity = 100;
constexpr int16_t upgraded_range = 1600;
constexpr int16_t native_range = 400;
constexpr uint32_t created_owner = 0x34; // word of the creating routine's frame
constexpr uint32_t created_setup = 0x24; // the 44 setup bytes in the same frame
constexpr float angle_units = 10430.378f; // 65,536 per turn

// The port of a player object; a fault above 3.
uint32_t player_port_of(const uint8_t* rdram, uint32_t owner) {
    const uint32_t data = data_record(rdram, owner, player_port + 1);
    const uint8_t port = guest::read_u8(rdram, data + player_port);
    if (port > 3) invalid_weapon("invalid shocker player port");
    return port;
}

// The setup record of a beam the game created without the creation hook seeing it.
std::array<uint8_t, 44> spawn_template(const uint8_t* rdram, uint32_t beam_data, uint32_t owner) {
    std::array<uint8_t, 44> spawn{};
    spawn[1] = 0xB6;
    spawn[2] = 0x2C;
    for (uint32_t i = 0; i < 4; ++i) spawn[16 + i] = static_cast<uint8_t>(owner >> (24 - 8 * i));
    for (uint32_t i = 0; i < 18; ++i) spawn[20 + i] = guest::read_u8(rdram, beam_data + beam_setup + i);
    const uint16_t range = guest::read_u16(rdram, beam_data + beam_range);
    spawn[38] = static_cast<uint8_t>(range >> 8);
    spawn[39] = static_cast<uint8_t>(range);
    spawn[40] = guest::read_u8(rdram, beam_data + beam_style);
    spawn[41] = guest::read_u8(rdram, beam_data + beam_extra);
    spawn[42] = guest::read_u8(rdram, beam_data + beam_extra + 1);
    return spawn;
}

uint16_t angle(float radians) { return static_cast<uint16_t>(static_cast<uint32_t>(std::lround(radians * angle_units))); }

} // namespace

extern "C" uint32_t dwg_weapon_capacity(uint32_t native_capacity, uint32_t weapon) {
    if (weapon != shocker_weapon || !upgrade_enabled(Upgrade::shocker)) return native_capacity;
    return std::max(native_capacity, upgraded_capacity);
}

extern "C" uint32_t dwg_weapon_pickup_capacity(uint32_t native_capacity, uint32_t weapon, uint32_t held) {
    if (weapon != shocker_weapon) return native_capacity;
    return std::max(dwg_weapon_capacity(native_capacity, weapon), held);
}

extern "C" void dwg_shocker_created(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t beam = low_word(ctx->r2);
    if (beam == 0) return;
    const uint32_t sp = low_word(ctx->r29);
    require_guest_span(sp, created_setup + 44, 8);
    const uint32_t owner = guest::read_u32(rdram, sp + created_owner);
    ShockerRecord& record = hook_state().shockers[player_port_of(rdram, owner)];
    if (record.beam != 0) invalid_weapon("native shocker replaced without releasing its previous beam");
    record = ShockerRecord{};
    record.beam = beam;
    record.owner = owner;
    for (uint32_t i = 0; i < record.spawn.size(); ++i) record.spawn[i] = guest::read_u8(rdram, sp + created_setup + i);
}

extern "C" void dwg_shocker_range(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t beam = low_word(ctx->r4);
    const uint32_t data = data_record(rdram, beam, beam_extent);
    const uint32_t owner = guest::read_u32(rdram, data + beam_owner);
    if (owner == 0 || object_half(rdram, owner, object_type) != type_player) return;
    if (guest::read_u32(rdram, data_record(rdram, owner, player_extent) + player_beam) != beam) return;

    ShockerRecord& record = hook_state().shockers[player_port_of(rdram, owner)];
    if (record.beam == 0) {
        record = ShockerRecord{};
        record.beam = beam;
        record.owner = owner;
        record.spawn = spawn_template(rdram, data, owner);
    } else if (record.beam != beam || record.owner != owner) {
        invalid_weapon("conflicting native shocker owner");
    }
    const int16_t range = upgrade_enabled(Upgrade::shocker) ? upgraded_range : native_range;
    guest::write_u16(rdram, data + beam_range, static_cast<uint16_t>(range));
    if (guest::read_s16(rdram, data + beam_length) > range)
        guest::write_u16(rdram, data + beam_length, static_cast<uint16_t>(range));
}

extern "C" void dwg_shocker_free(uint8_t* rdram, recomp_context* ctx, recomp_func_t* release) {
    const uint32_t object = low_word(ctx->r4);
    if (object == 0) return;
    State& live = hook_state();
    for (ShockerRecord& record : live.shockers) {
        if (object == record.beam || object == record.owner) {
            std::array<uint32_t, 3> arc_beams{};
            for (size_t k = 0; k < 3; ++k) arc_beams[k] = record.arcs[k].beam;
            record = ShockerRecord{};
            // The game's free re-enters this hook for each arc beam; the record is already empty.
            for (const uint32_t arc_beam : arc_beams)
                if (arc_beam != 0 && arc_beam != object)
                    call_game(chain_call, release, rdram, *ctx, {GameArgument::address(arc_beam)});
            continue;
        }
        bool broken = false;
        for (Arc& arc : record.arcs) {
            if (arc.beam == object) {
                arc = Arc{};
                broken = true;
            } else if (broken || arc.source == object || arc.target == object) {
                unlink_and_silence(rdram, arc);
                broken = true;
            }
        }
    }
}

extern "C" void dwg_shocker_pose(uint8_t* rdram, recomp_context* ctx, recomp_func_t* rotate) {
    const uint32_t beam = low_word(ctx->r4);
    ArcSlot slot;
    if (!find_arc(beam, slot)) return;
    const ShockerRecord& record = hook_state().shockers[slot.port];
    const Arc arc = record.arcs[slot.index];

    bool posed = active(rdram, record) && enemy(rdram, arc.source) && enemy(rdram, arc.target);
    Point source, target;
    float reach = 0;
    if (posed) {
        source = center(rdram, *ctx, rotate, arc.source);
        target = center(rdram, *ctx, rotate, arc.target);
        reach = squared_distance(source, target);
        posed = reach >= 1.0f && reach <= chain_reach_squared;
    }
    if (!posed) {
        silence(rdram, arc);
        return;
    }
    const Point d = target - source;
    const uint32_t data = beam_state(rdram, beam);
    guest::write_u16(rdram, beam + object_angles, angle(std::atan2(-d.x, -d.z)));
    guest::write_u16(rdram, beam + object_angles + 2, angle(std::atan2(d.y, std::hypot(d.x, d.z))));
    guest::write_u16(rdram, beam + object_angles + 4, 0);
    guest::write_f32(rdram, beam + object_scale, 1.0f);
    guest::write_f32(rdram, beam + object_position, source.x);
    guest::write_f32(rdram, beam + object_position + 4, source.y);
    guest::write_f32(rdram, beam + object_position + 8, source.z);
    const auto length = static_cast<uint16_t>(std::ceil(std::sqrt(reach)));
    guest::write_u16(rdram, data + beam_length, length);
    guest::write_u16(rdram, data + beam_range, length);
    guest::write_u8(rdram, data + beam_on, 1);
}
