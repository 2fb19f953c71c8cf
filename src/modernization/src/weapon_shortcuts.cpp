#include "modernization/quick_actions.hpp"

#include "game_hooks/fatal_exit.hpp"
#include "modernization/economy_hooks.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/game_call.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/weapon_cycle_gate.hpp"
#include "modernization/weapon_fault.hpp"
#include "player_records.hpp"

#include <atomic>
#include <bit>
#include <mutex>

namespace dwg::modernization {

namespace shortcuts {
namespace {

thread_local QuickActionState actions;
std::atomic<recomp_func_t*> weapon_selector{nullptr};

constexpr weapons::CallFrame selection_call{32, 0x80, "insufficient weapon selection stack"};

constexpr uint32_t owner_player_readable = 0x5D8;
constexpr uint32_t frame_readable = 0x98;
constexpr uint32_t frame_object = 0x90;

// Player record bytes.
constexpr uint32_t pending_weapon = 0x538;
constexpr uint32_t weapon_change = 0x53D;
constexpr uint32_t throw_latch = 0x540; // bit 7: a throw is being held
constexpr uint32_t weapon_lock = 0x56B;
constexpr uint32_t throw_recovery = 0x577;
constexpr uint32_t selected_weapon = 0x585;
constexpr uint8_t throw_held_bit = 0x80;

// The first player's pad words and the active control table, whose first word is the fire mask.
constexpr std::array<uint32_t, 3> pad_words{0x800F6DA0u, 0x800F6DA4u, 0x800F6DA8u}; // held, pressed, released
constexpr uint32_t control_table = 0x800A18B0u;

constexpr uint32_t blocked_throwable = 13;
constexpr uint32_t first_throwable = 8;
constexpr uint32_t last_throwable = 14;

uint32_t word(gpr value) { return static_cast<uint32_t>(value); }

uint8_t current_weapon(const uint8_t* rdram, uint32_t record) {
    return guest::read_u8(rdram, record + globals::character_weapon);
}

bool owned(const uint8_t* rdram, uint32_t record, uint32_t weapon) {
    return weapon < globals::weapon_count &&
           (guest::read_u16(rdram, record + globals::character_owned_weapons) >> weapon & 1u) != 0;
}

// Whether the player's object plays one of its character's throw animations.
bool throwing(const uint8_t* rdram, uint32_t object, uint32_t player) {
    if (!guest::valid(object, globals::object_readable) || !guest::valid(player, owner_player_readable)) return false;
    return throw_animation(static_cast<int32_t>(players::player_character(rdram, player)),
                           guest::read_u8(rdram, object + globals::object_animation));
}

bool in_progress() { return actions.quick_grenade.state != QuickGrenade::idle; }

// Step 4 of the shortcut hook: the game is in ordinary play and the player may change weapon now.
bool may_change_weapon(uint8_t* rdram, uint32_t object, uint32_t player, uint32_t record) {
    if (guest::read_u8(rdram, globals::frontend_mode) != globals::frontend_gameplay) return false;
    if (guest::read_u8(rdram, globals::health_guard_byte) != 0 || !players::play_running(rdram)) return false;
    if (dwg_allow_player_weapon_cycle(rdram, player) == 0) return false;
    const auto stats = guest::read_pointer(rdram, object + globals::object_stats, globals::stats_readable, 2);
    if (!stats || guest::read_s16(rdram, *stats + globals::stats_health) <= 255) return false;
    for (const uint32_t byte : {weapon_change, throw_recovery, weapon_lock}) {
        if (guest::read_u8(rdram, player + byte) != 0) return false;
    }
    return !throwing(rdram, object, player) && current_weapon(rdram, record) < globals::weapon_count;
}

// Changes one byte of the active binding's metadata (and of its slot, persisted). When persisting
// cannot be queued both copies go back to their old values. The caller holds metadata_mutex.
template <typename Field>
void store_locked(GameBinding& binding, Field field, uint8_t value) {
    uint8_t& live = field(binding.metadata);
    if (live == value) return;
    const uint8_t old_live = live;
    live = value;
    if (binding.slot < 0 || binding.slot >= save_slot_count) return;
    uint8_t& committed = field(save_metadata.slots[static_cast<size_t>(binding.slot)]);
    const uint8_t old_committed = committed;
    committed = value;
    if (!persist_locked()) {
        field(binding.metadata) = old_live;
        field(save_metadata.slots[static_cast<size_t>(binding.slot)]) = old_committed;
    }
}

void assign_throwable(const uint8_t* rdram, uint32_t c, uint32_t record, uint32_t weapon) {
    if (weapon < first_throwable || weapon > last_throwable || weapon == blocked_throwable || !owned(rdram, record, weapon)) {
        return;
    }
    std::lock_guard lock(metadata_mutex);
    GameBinding* binding = active_binding(rdram);
    if (binding == nullptr) return;
    store_locked(*binding, [c](SlotMetadata& m) -> uint8_t& { return m.quick_throwables[c]; },
                 static_cast<uint8_t>(weapon));
}

void use_shortcut(uint8_t* rdram, const recomp_context& ctx, uint32_t object, uint32_t player, uint32_t c,
                  uint32_t record, uint32_t weapon, uint16_t pressed) {
    const bool assign = (pressed & weapon_action::assign_keys) != 0;
    const uint16_t keys = assign ? static_cast<uint16_t>((pressed & weapon_action::assign_keys) >> 4)
                                 : static_cast<uint16_t>(pressed & weapon_action::recall_keys);
    const auto key = static_cast<uint32_t>(std::countr_zero(keys));
    uint8_t entry = 0;
    {
        std::lock_guard lock(metadata_mutex);
        GameBinding* binding = active_binding(rdram);
        if (binding == nullptr) return;
        if (assign) {
            if (!owned(rdram, record, weapon)) return;
            store_locked(*binding, [c, key](SlotMetadata& m) -> uint8_t& { return m.weapon_shortcuts[c][key]; },
                         static_cast<uint8_t>(weapon + 1));
            return;
        }
        entry = binding->metadata.weapon_shortcuts[c][key];
    }
    // The game's weapon selection runs with metadata_mutex released: whatever it reaches may ask for
    // the shortcuts or the bindings again. Only this thread changes them, so the entry still holds.
    const int32_t recalled = int32_t{entry} - 1;
    if (recalled >= 0 && owned(rdram, record, static_cast<uint32_t>(recalled))) {
        select_weapon(rdram, ctx, object, player, static_cast<uint32_t>(recalled));
    }
}

void start_quick_throw(uint8_t* rdram, const recomp_context& ctx, uint32_t object, uint32_t player, uint32_t c,
                       uint32_t record, uint32_t weapon) {
    const uint32_t quick = weapon_shortcuts(rdram, c).quick_throwable;
    if (!owned(rdram, record, quick)) return;
    if (guest::read_s16(rdram, record + globals::character_ammo + 2 * quick) <= 0) return;
    if (guest::read_u8(rdram, player + pending_weapon) != 0 ||
        (guest::read_u8(rdram, player + throw_latch) & throw_held_bit) != 0) {
        return;
    }
    select_weapon(rdram, ctx, object, player, quick);
    if (current_weapon(rdram, record) != quick) return;
    actions.quick_grenade = {object, player, record, static_cast<uint8_t>(weapon), QuickGrenade::requested, 0,
                           static_cast<uint8_t>(quick)};
}

// Ends the quick throw; back to the previous weapon when the player still holds the quick weapon.
void finish_quick_throw(uint8_t* rdram, const recomp_context& ctx) {
    const QuickGrenade throw_ = actions.quick_grenade;
    actions.quick_grenade = QuickGrenade{};
    const auto record = shortcut_owner(rdram, throw_.object, throw_.player);
    if (!record || *record != throw_.character_record) return;
    if (current_weapon(rdram, *record) != throw_.quick_weapon || !owned(rdram, *record, throw_.previous_weapon)) return;
    select_weapon(rdram, ctx, throw_.object, throw_.player, throw_.previous_weapon);
}

} // namespace
} // namespace shortcuts

QuickActionState& quick_action_state() { return shortcuts::actions; }

void set_weapon_selector(recomp_func_t* routine) { shortcuts::weapon_selector.store(routine); }

std::optional<uint32_t> shortcut_owner(const uint8_t* rdram, uint32_t object, uint32_t player) {
    using namespace shortcuts;
    if (rdram == nullptr || !guest::valid(object, globals::object_readable, 4) ||
        !guest::valid(player, owner_player_readable, 4)) {
        return std::nullopt;
    }
    const auto game = players::current_game(rdram, 4);
    if (!game || guest::read_u32(rdram, object + globals::object_controller) != player ||
        guest::read_u8(rdram, player + globals::player_index) != 0) {
        return std::nullopt;
    }
    const uint32_t c = players::player_character(rdram, player);
    if (c > 2 || c != players::current_character(rdram)) return std::nullopt;
    return globals::character_record(*game, c);
}

bool select_weapon(uint8_t* rdram, const recomp_context& ctx, uint32_t object, uint32_t player, uint32_t weapon) {
    using namespace shortcuts;
    recomp_func_t* selector = weapon_selector.load();
    if (selector == nullptr) weapons::invalid_weapon("missing native weapon selection routine");
    const uint32_t accepted =
        weapons::call_game(selection_call, selector, rdram, ctx,
                           {weapons::GameArgument::address(object), weapons::GameArgument::address(player),
                            weapons::GameArgument::integer(static_cast<int32_t>(weapon))});
    if (accepted == 0) return false;
    guest::write_u8(rdram, player + selected_weapon, static_cast<uint8_t>(weapon));
    guest::write_u8(rdram, player + pending_weapon, 0);
    guest::write_u8(rdram, player + weapon_change, 0);
    guest::write_u8(rdram, player + throw_latch, guest::read_u8(rdram, player + throw_latch) & 0xCFu);
    return true;
}

} // namespace dwg::modernization

namespace mod = dwg::modernization;

extern "C" void dwg_begin_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::shortcuts;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr) return;
    const uint32_t player = word(ctx->r16);
    const uint32_t sp = word(ctx->r29);
    if (!guest::valid(sp, frame_readable)) return;
    const uint32_t object = guest::read_u32(rdram, sp + frame_object);
    const auto record = mod::shortcut_owner(rdram, object, player);
    if (!record) return;
    const uint16_t pressed = actions.pressed_weapon_actions;
    actions.pressed_weapon_actions = 0;
    if (in_progress()) {
        const mod::QuickGrenade throw_ = actions.quick_grenade;
        if (throw_.object == object && throw_.player == player) return;
        // Another object or player took over: the old throw ends, the weapon goes back.
        actions.quick_grenade = mod::QuickGrenade{};
        if (throw_.character_record == *record && current_weapon(rdram, *record) == throw_.quick_weapon) {
            mod::select_weapon(rdram, *ctx, object, player, throw_.previous_weapon);
        }
        return;
    }
    if (pressed == 0 || !may_change_weapon(rdram, object, player, *record)) return;
    const uint32_t c = mod::players::player_character(rdram, player);
    const uint32_t weapon = current_weapon(rdram, *record);
    if ((pressed & mod::weapon_action::assign_throwable) != 0) {
        assign_throwable(rdram, c, *record, weapon);
    } else if ((pressed & (mod::weapon_action::assign_keys | mod::weapon_action::recall_keys)) != 0) {
        use_shortcut(rdram, *ctx, object, player, c, *record, weapon, pressed);
    } else if ((pressed & mod::weapon_action::quick_throw) != 0) {
        start_quick_throw(rdram, *ctx, object, player, c, *record, weapon);
    }
}

extern "C" void dwg_end_weapon_shortcuts(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::shortcuts;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || !in_progress()) return;
    mod::QuickGrenade& throw_ = actions.quick_grenade;
    if (throw_.player != word(ctx->r16)) return;
    bool finished = false;
    if (throwing(rdram, throw_.object, throw_.player)) {
        throw_.throw_seen = 1;
        finished = throw_.state == mod::QuickGrenade::requested;
    } else if (throw_.state == mod::QuickGrenade::requested) {
        finished = true;
    } else if (throw_.state == mod::QuickGrenade::thrown && throw_.throw_seen != 0) {
        finished = guest::valid(throw_.player, owner_player_readable) &&
                   guest::read_u8(rdram, throw_.player + weapon_change) == 0 &&
                   guest::read_u8(rdram, throw_.player + throw_recovery) == 0;
    }
    if (finished) finish_quick_throw(rdram, *ctx);
}

extern "C" void dwg_begin_quick_grenade_input(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::shortcuts;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || !in_progress()) return;
    const mod::QuickGrenade& throw_ = actions.quick_grenade;
    if (throw_.object != word(ctx->r4) || throw_.player != word(ctx->r5)) return;
    const auto table = guest::read_pointer(rdram, control_table, 4, 4);
    if (!table) return;
    const uint32_t fire = guest::read_u32(rdram, *table);
    if (fire == 0 || fire > 0xFFFF) return;
    if (actions.grenade_input_scoped) {
        dwg::game_hooks::fatal_exit("DWG quick grenade: input scope opened twice\n");
    }
    actions.grenade_input_scoped = true;
    for (size_t i = 0; i < pad_words.size(); ++i) {
        actions.grenade_saved_input[i] = guest::read_u32(rdram, pad_words[i]);
        guest::write_u32(rdram, pad_words[i], actions.grenade_saved_input[i] & ~fire);
    }
    if (throw_.state == mod::QuickGrenade::requested) {
        // Fire pressed on the player's behalf: held and newly pressed.
        guest::write_u32(rdram, pad_words[0], guest::read_u32(rdram, pad_words[0]) | fire);
        guest::write_u32(rdram, pad_words[1], guest::read_u32(rdram, pad_words[1]) | fire);
    }
}

extern "C" void dwg_end_quick_grenade_input(uint8_t* rdram, recomp_context* ctx) {
    using namespace mod::shortcuts;
    namespace guest = dwg::guest;
    if (rdram == nullptr || ctx == nullptr || !actions.grenade_input_scoped) return;
    for (size_t i = 0; i < pad_words.size(); ++i) guest::write_u32(rdram, pad_words[i], actions.grenade_saved_input[i]);
    actions.grenade_input_scoped = false;
    actions.grenade_saved_input = {};
    mod::QuickGrenade& throw_ = actions.quick_grenade;
    const bool quick_result = word(ctx->r2) == throw_.quick_weapon;
    if (throw_.state == mod::QuickGrenade::requested) {
        if (quick_result) {
            throw_.state = mod::QuickGrenade::thrown;
        } else if (guest::valid(throw_.player, owner_player_readable) &&
                   (guest::read_u8(rdram, throw_.player + throw_latch) & throw_held_bit) != 0) {
            throw_.state = mod::QuickGrenade::holding;
        }
    } else if (throw_.state == mod::QuickGrenade::holding) {
        throw_.state = quick_result ? mod::QuickGrenade::thrown : mod::QuickGrenade::requested;
    }
}

extern "C" int dwg_weapon_shortcut_busy(uint32_t player) {
    const mod::QuickGrenade& throw_ = mod::shortcuts::actions.quick_grenade;
    return throw_.state != mod::QuickGrenade::idle && throw_.player == player ? 1 : 0;
}
