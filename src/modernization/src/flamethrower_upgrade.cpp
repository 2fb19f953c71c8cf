#include "modernization/weapon_hooks.hpp"

#include "modernization/game_call.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_state.hpp"
#include "modernization/weapon_update.hpp"
#include "weapon_world.hpp"

#include <cmath>

namespace {

namespace guest = dwg::guest;
using namespace dwg::modernization::weapons;

using namespace dwg::modernization::weapons::world;

constexpr uint32_t flamethrower = 6;
constexpr uint32_t contact_extent = 0x6C;   // what a flame contact reads of its target
constexpr uint32_t data_hurt_kind = 0x0A;   // u8
constexpr uint32_t data_hurt_pose = 0x4B;   // u8
constexpr int32_t hurt_channel = 22;

// Puts `record` in place as this thread's flame contact and puts the previous one back on every
// way out, an exception from the game included.
class ContactScope {
public:
    explicit ContactScope(Ignition& record) : previous_(current_ignition()) { current_ignition() = &record; }
    ~ContactScope() { current_ignition() = previous_; }
    ContactScope(const ContactScope&) = delete;
    ContactScope& operator=(const ContactScope&) = delete;

private:
    Ignition* previous_;
};

int32_t hurt_animation(const uint8_t* rdram, uint32_t data) {
    const uint8_t kind = guest::read_u8(rdram, data + data_hurt_kind);
    return guest::read_u8(rdram, data + data_hurt_pose) == 8 && (kind == 0x0D || kind == 0x0F) ? 11 : 10;
}

} // namespace

extern "C" int dwg_flamethrower_upgrade_enabled() { return upgrade_enabled(Upgrade::flamethrower) ? 1 : 0; }

extern "C" void dwg_flame_contact(uint8_t* rdram, recomp_context* ctx, recomp_func_t* ignite, recomp_func_t* hurt) {
    const uint32_t target = low_word(ctx->r16);
    require_guest_span(target, contact_extent);
    require_call_stack(flame_call, low_word(ctx->r29));

    Ignition ignition{target, false};
    ContactScope scope(ignition);
    call_game(flame_call, ignite, rdram, *ctx, {GameArgument::address(target)});
    if (!ignition.accepted) return;
    mark_contact(target);

    const uint32_t data = guest::read_u32(rdram, target + object_data);
    const uint32_t hits = guest::read_u32(rdram, target + object_hits);
    require_guest_span(data, data_hurt_pose + 1);
    require_guest_span(hits, hit_health + 2);
    const bool living_enemy = guest::read_u16(rdram, target + object_type) == type_enemy &&
                              guest::read_u16(rdram, target + object_subtype) != excluded_enemy_subtype &&
                              guest::read_s16(rdram, hits + hit_health) > 0 &&
                              (guest::read_u32(rdram, data) & 0x8u) == 0;
    if (!living_enemy) return;
    call_game(flame_call, hurt, rdram, *ctx,
              {GameArgument::integer(hurt_animation(rdram, data)), GameArgument::integer(hurt_channel),
               GameArgument::integer(0), GameArgument::integer(0)});
}

extern "C" void dwg_accepted_ignition(uint32_t object) {
    Ignition* ignition = current_ignition();
    if (ignition != nullptr && ignition->target == object) ignition->accepted = true;
}

extern "C" void dwg_flame_debit(uint8_t* rdram, recomp_context* ctx) {
    if (!upgrade_enabled(Upgrade::flamethrower) || low_word(ctx->r25) != flamethrower) return;
    const uint32_t owner = low_word(ctx->r16);
    require_guest_span(owner, 2);
    const uint8_t port = guest::read_u8(rdram, owner);
    const uint8_t slot = guest::read_u8(rdram, owner + 1);
    if (port > 3 || slot > 7) invalid_weapon("invalid flame debit owner");
    uint8_t& carry = hook_state().debit_carry[port * 4u + (slot & 3u)];
    carry ^= 1u;
    if (carry == 1) ctx->r10 = ctx->r3;
}

extern "C" void dwg_flame_damage(uint8_t* rdram, recomp_context* ctx) {
    if (!upgrade_enabled(Upgrade::flamethrower)) return;
    const uint32_t holder = low_word(ctx->r18);
    require_guest_span(holder, 4);
    const uint32_t enemy = guest::read_u32(rdram, holder);
    require_guest_span(enemy, contact_extent);
    const float damage = ctx->f18.fl;
    if (!std::isfinite(damage) || damage < 0.0f) invalid_weapon("invalid native burning damage");
    if (contact_marked(enemy)) ctx->f18.fl = damage * 1.5f;
}
