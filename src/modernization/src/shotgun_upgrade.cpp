#include "modernization/weapon_hooks.hpp"

#include "modernization/game_call.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_state.hpp"

namespace {

namespace guest = dwg::guest;
using namespace dwg::modernization::weapons;

constexpr uint32_t latch = 0x540;           // u8 of the player weapon record
constexpr uint32_t charge = 0x53E;          // u16 of the player weapon record
constexpr uint32_t definition_slot = 0x5C;  // word of func_80038488's frame
constexpr uint32_t maximum_charge = 0x57;   // u8 of the weapon definition
constexpr uint32_t weapon_number = 0x70;    // u8 of the weapon definition
constexpr uint32_t input_pointer = 0x800A18B0u;
constexpr uint32_t fire_mask = 0x800F6DA4u;
constexpr uint32_t setup_record = 0x20;     // func_80038D54's frame
constexpr uint32_t setup_direction = 0x2C;  // u16, 65,536 per turn
constexpr uint32_t shotgun = 3;
constexpr int32_t companion_offsets[] = {-1024, 1024};

} // namespace

extern "C" int dwg_shotgun_upgrade_enabled() { return upgrade_enabled(Upgrade::shotgun) ? 1 : 0; }

extern "C" void dwg_shotgun_press(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t record = low_word(ctx->r16);
    require_guest_span(record, latch + 1);
    guest::write_u8(rdram, record + latch, guest::read_u8(rdram, record + latch) & 0x7Fu);
}

extern "C" void dwg_shotgun_edge(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t input = guest::read_u32(rdram, input_pointer);
    require_guest_span(input, 4);
    if ((guest::read_u32(rdram, input) & guest::read_u32(rdram, fire_mask)) == 0) ctx->r13 = 0;
}

extern "C" void dwg_shotgun_charge(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t sp = low_word(ctx->r29);
    const uint32_t record = low_word(ctx->r16);
    require_guest_span(sp, definition_slot + 4, 8);
    require_guest_span(record, charge + 2);
    const uint32_t definition = guest::read_u32(rdram, sp + definition_slot);
    require_guest_span(definition, weapon_number + 1, 2);
    if (guest::read_u8(rdram, definition + weapon_number) != shotgun)
        invalid_weapon("shotgun charge has another weapon owner");
    guest::write_u16(rdram, record + charge, static_cast<uint16_t>(guest::read_u8(rdram, definition + maximum_charge) * 32));
}

extern "C" void dwg_shotgun_spread(uint8_t* rdram, recomp_context* ctx, recomp_func_t* create) {
    if (low_word(ctx->r2) == 0) return;
    const uint32_t sp = low_word(ctx->r29);
    require_call_stack(projectile_call, sp);
    require_guest_span(sp, setup_direction + 2, 8);

    const uint16_t direction = guest::read_u16(rdram, sp + setup_direction);
    for (const int32_t offset : companion_offsets) {
        guest::write_u16(rdram, sp + setup_direction, static_cast<uint16_t>(direction + offset));
        const uint32_t companion = call_game(projectile_call, create, rdram, *ctx,
                                             {GameArgument::address(sp + setup_record), GameArgument::integer(1)});
        if (companion == 0) continue;
        require_guest_span(companion, 0x40);
        guest::write_u32(rdram, companion + 0x3C, 0);
    }
    guest::write_u16(rdram, sp + setup_direction, direction);
}
