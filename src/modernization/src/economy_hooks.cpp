#include "modernization/economy_hooks.hpp"

#include "modernization/options.hpp"
#include "modernization/weapon_hooks.hpp"
#include "player_records.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace dwg::modernization {

namespace economy {
namespace {

constexpr uint32_t refill_object_readable = 0x170;
constexpr uint32_t refill_player_readable = 0x543;
constexpr uint32_t player_mission_latch = 0x542; // u8 of the player record
constexpr uint32_t weapon_definition_readable = 0x36;
constexpr uint32_t weapon_definition_capacity = 0x34; // u16

constexpr int32_t first_throwable = 8;
constexpr int32_t last_throwable = 14;
constexpr uint32_t pistol_step_limit = 255;

// The two throw animations of characters 0, 1 and 2.
constexpr std::array<std::array<int32_t, 2>, 3> throw_animations{{{22, 49}, {21, 46}, {14, 27}}};

uint32_t word(gpr value) { return static_cast<uint32_t>(value); }
gpr extended(int32_t value) { return static_cast<gpr>(static_cast<int64_t>(value)); }

int16_t ammo_of(const uint8_t* rdram, uint32_t record, uint32_t weapon) {
    return guest::read_s16(rdram, record + globals::character_ammo + 2 * weapon);
}

void set_ammo(uint8_t* rdram, uint32_t record, uint32_t weapon, int64_t ammo) {
    guest::write_u16(rdram, record + globals::character_ammo + 2 * weapon, static_cast<uint16_t>(ammo));
}

uint32_t native_capacity(const uint8_t* rdram, uint32_t record, uint32_t weapon) {
    return guest::read_u16(rdram, record + globals::character_capacity + 2 * weapon);
}

bool owned(const uint8_t* rdram, uint32_t record, uint32_t weapon) {
    return (guest::read_u16(rdram, record + globals::character_owned_weapons) >> weapon & 1u) != 0;
}

// The pickup hooks: the amount register rewritten by the ammo rule.
void scale_pickup(recomp_context* ctx, gpr recomp_context::*capacity, gpr recomp_context::*held,
                  gpr recomp_context::*amount) {
    if (ctx == nullptr) return;
    const int32_t before = static_cast<int32_t>(word(ctx->*amount));
    ctx->*amount = extended(doubled_pickup_amount(word(ctx->*capacity), word(ctx->*held), before));
}

} // namespace
} // namespace economy

int32_t doubled_pickup_amount(uint32_t capacity, uint32_t held, int32_t amount) {
    if (!double_ammo_pickups() || amount <= 0 || (capacity | held) > 0xFFFFu || amount > 0x7FFF) return amount;
    if (held >= capacity) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(2u * static_cast<uint32_t>(amount), capacity - held));
}

bool throw_animation(int32_t character, int32_t animation) {
    if (character < 0 || character > 2) return false;
    const auto& pair = economy::throw_animations[static_cast<size_t>(character)];
    return animation == pair[0] || animation == pair[1];
}

} // namespace dwg::modernization

namespace mod = dwg::modernization;
namespace globals = mod::globals;
namespace guest = dwg::guest;

extern "C" int dwg_unlimited_lives_enabled() { return mod::unlimited_lives() ? 1 : 0; }

extern "C" void dwg_refill_after_mission(uint8_t* rdram) {
    using namespace mod::economy;
    if (rdram == nullptr || !mod::mission_complete_refill()) return;
    if (guest::read_u8(rdram, globals::health_guard_byte) != 0) return;
    const uint32_t c = mod::players::current_character(rdram);
    const auto game = mod::players::current_game(rdram, 2);
    if (c == 3 || !game) return;
    const uint32_t record = globals::character_record(*game, c);
    const int32_t containers = guest::read_s16(rdram, record + globals::character_containers);
    const uint32_t count = guest::read_u32(rdram, globals::player_count);
    if (containers > globals::max_containers || count < 1 || count > globals::max_players) return;
    const auto list = guest::read_pointer(rdram, globals::player_list, 4 * count, 4);
    if (!list) return;
    const uint32_t object = guest::read_u32(rdram, *list);
    if (!guest::valid(object, refill_object_readable, 4)) return;
    const auto stats = guest::read_pointer(rdram, object + globals::object_stats, globals::stats_readable, 2);
    const auto player = guest::read_pointer(rdram, object + globals::object_controller, refill_player_readable, 4);
    if (!stats || !player || mod::players::player_character(rdram, *player) != c) return;

    const auto full = static_cast<uint16_t>(globals::full_health(containers));
    guest::write_u16(rdram, record + globals::character_health, full);
    guest::write_u16(rdram, *stats + globals::stats_health, full);
    for (uint32_t w = 0; w < globals::weapon_count; ++w) {
        if (!owned(rdram, record, w)) continue;
        const int32_t held = std::max<int32_t>(ammo_of(rdram, record, w), 0);
        const uint32_t capacity = dwg_weapon_pickup_capacity(native_capacity(rdram, record, w), w, static_cast<uint32_t>(held));
        set_ammo(rdram, record, w, std::min<uint32_t>(capacity, 0x7FFF));
    }
    guest::write_u8(rdram, *player + player_mission_latch, 0);
}

extern "C" void dwg_refill_boss_phase_ammo(uint8_t* rdram) {
    using namespace mod::economy;
    if (rdram == nullptr || guest::read_u8(rdram, globals::health_guard_byte) != 0) return;
    const uint32_t c = mod::players::current_character(rdram);
    const auto game = mod::players::current_game(rdram, 2);
    if (c == 3 || !game) return;
    const uint32_t record = globals::character_record(*game, c);
    for (uint32_t w = 0; w < globals::weapon_count; ++w) {
        if (!owned(rdram, record, w)) continue;
        const int64_t capacity = dwg_weapon_capacity(native_capacity(rdram, record, w), w);
        const int64_t ammo = ammo_of(rdram, record, w);
        if (ammo < capacity) set_ammo(rdram, record, w, std::min(capacity, ammo + (capacity + 3) / 4));
    }
}

extern "C" void dwg_scale_enemy_drop_roll(recomp_context* ctx) {
    // Drops on rolls 1 and 2 of 1..3: two in three.
    if (ctx != nullptr && mod::double_enemy_drops() && static_cast<int32_t>(ctx->r2) == 2) ctx->r2 = 1;
}

extern "C" void dwg_scale_pistol_recharge(recomp_context* ctx) {
    using namespace mod::economy;
    if (ctx == nullptr || !mod::double_pistol_recharge()) return;
    const uint32_t step = word(ctx->r25);
    if (step < pistol_step_limit) ctx->r25 = extended(static_cast<int32_t>(std::min(2 * step, pistol_step_limit)));
}

extern "C" void dwg_scale_small_ammo_pickup(recomp_context* ctx) {
    mod::economy::scale_pickup(ctx, &recomp_context::r4, &recomp_context::r11, &recomp_context::r12);
}

extern "C" void dwg_scale_large_ammo_pickup(recomp_context* ctx) {
    mod::economy::scale_pickup(ctx, &recomp_context::r4, &recomp_context::r25, &recomp_context::r10);
}

extern "C" void dwg_scale_dropped_ammo_pickup(recomp_context* ctx) {
    mod::economy::scale_pickup(ctx, &recomp_context::r4, &recomp_context::r15, &recomp_context::r24);
}

extern "C" void dwg_scale_duplicate_weapon_ammo(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::economy;
    if (rdram == nullptr || ctx == nullptr || !mod::double_ammo_pickups()) return;
    const uint32_t definition = word(ctx->r5);
    const uint32_t weapon_address = word(ctx->r6);
    if (!guest::valid(definition, weapon_definition_readable, 2) || !guest::valid(weapon_address, 2, 2)) return;
    const uint32_t weapon = guest::read_u16(rdram, weapon_address);
    const uint32_t capacity = dwg_weapon_capacity(guest::read_u16(rdram, definition + weapon_definition_capacity), weapon);
    const int32_t amount = static_cast<int32_t>(word(ctx->r25));
    ctx->r25 = extended(mod::doubled_pickup_amount(capacity, word(ctx->r24), amount));
}

extern "C" int32_t dwg_throw_timer_step(int32_t weapon, int32_t before, int32_t after) {
    using namespace mod::economy;
    if (!mod::fast_throws() || weapon < first_throwable || weapon > last_throwable || before <= std::max(after, 0)) {
        return after;
    }
    return static_cast<int32_t>(std::max<int64_t>(2 * int64_t{after} - before, 0));
}

extern "C" float dwg_throw_animation_rate(int32_t character, int32_t animation, float rate) {
    if (!mod::fast_throws() || !mod::throw_animation(character, animation) || !std::isfinite(rate) || rate <= 0) {
        return rate;
    }
    return rate * 2;
}
