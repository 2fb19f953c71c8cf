// The rules a modernization save state must meet: guest addresses usable, per-thread hook state in
// a shape the hooks can continue from, keys that match their routes.

#include <cmath>
#include <stdexcept>

#include "modernization/modernization_state.hpp"
#include "modernization/sequence_keys.hpp"

namespace dwg::state {

namespace {

namespace mod = dwg::modernization;

constexpr const char* owner_message = "Invalid save-state modernization owner address";
constexpr const char* slot_message = "Invalid save-state game slot";

[[noreturn]] void refuse(const char* message) { throw std::runtime_error(message); }

bool kseg0(uint32_t value, uint32_t max_offset) {
    return (value & 0xE0000000u) == 0x80000000u && (value & 0x1FFFFFFFu) <= max_offset;
}
// 0, or a 4-aligned KSEG0 address whose offset is at most `max_offset`.
bool word_address(uint32_t value, uint32_t max_offset) {
    return value == 0 || (kseg0(value, max_offset) && (value & 3u) == 0);
}
// A non-zero, 2-aligned KSEG0 address.
bool halfword_address(uint32_t value, uint32_t max_offset) {
    return value != 0 && kseg0(value, max_offset) && (value & 1u) == 0;
}
void check_owner(uint32_t value, uint32_t max_offset) {
    if (!word_address(value, max_offset)) refuse(owner_message);
}
bool valid_slot(int32_t slot) { return slot >= -1 && slot < mod::save_slot_count; }

void validate_quick_grenade(const ModernizationState& s) {
    const auto& g = s.quick_grenade;
    check_owner(g.object, 0x7FFF94);
    check_owner(g.player, 0x7FFA28);
    bool ok = g.state <= 3 && g.previous_weapon <= 15 && mod::valid_quick_throwable(g.quick_weapon) &&
              s.previous_weapon_actions <= 0x3FF && s.pressed_weapon_actions <= 0x3FF;
    if (ok && g.state == mod::QuickGrenade::idle) {
        ok = g.object == 0 && g.player == 0 && g.character_record == 0 && g.previous_weapon == 0 && g.throw_seen == 0;
    } else if (ok) {
        ok = g.object != 0 && g.player != 0 && halfword_address(g.character_record, 0x7FFF8A);
    }
    if (!ok) refuse("Invalid quick grenade continuation");
}

bool full_health_step(int32_t full) {
    for (int k = 0; k <= 12; ++k)
        if (full == 1024 + 1280 * k) return true;
    return false;
}

void validate_health_recharge(const mod::HealthRecharge& h) {
    if (h.object == 0) {
        if (h.stats != 0 || h.health_address != 0 || h.last_health != -1 || h.full_health != 0 || h.timer != 0 ||
            h.step != 0 || h.damaged != 0) {
            refuse("Invalid inactive health recharge state");
        }
        return;
    }
    check_owner(h.object, 0x7FFF94);
    const auto timer = static_cast<uint32_t>(h.timer);
    const bool ok = halfword_address(h.stats, 0x7FFFF8) && halfword_address(h.health_address, 0x7FFF8A) &&
                    h.last_health >= -32768 && h.last_health <= 32767 && full_health_step(h.full_health) &&
                    timer <= 5400 && h.step >= 0 && h.step < h.full_health - 255 &&
                    (timer < 1800 ? h.step == 0 : h.step != 0) && (h.damaged == 0 || timer == 0);
    if (!ok) refuse("Invalid health recharge state");
}

void validate_sequences(const mod::SequenceTracking& q) {
    const auto& t = q.committed_transition;
    const bool transition_ok = !q.committed_transition_valid ||
                               (static_cast<uint32_t>(t.level) <= 511 && static_cast<uint32_t>(t.character) <= 3 &&
                                static_cast<uint32_t>(t.region) <= 31 && static_cast<uint32_t>(t.group) <= 255 &&
                                static_cast<uint32_t>(t.mode) <= 127);
    const auto kind_ok = [](mod::SequenceKind k) { return static_cast<uint32_t>(k) <= 2; };
    if (!kind_ok(q.active_kind) || !kind_ok(q.pending_kind) ||
        q.active_key != mod::sequence_identity_key(q.active_route) ||
        q.pending_key != mod::sequence_identity_key(q.pending_route) || !transition_ok) {
        refuse("Invalid save-state cinematic route identity");
    }
}

} // namespace

void validate_slot_state(const mod::SlotMetadata& m) {
    for (uint8_t t : m.quick_throwables)
        if (!mod::valid_quick_throwable(t)) refuse("Invalid saved quick throwable");
    for (const auto& character : m.weapon_shortcuts)
        for (uint8_t e : character)
            if (!mod::valid_weapon_shortcut(e)) refuse("Invalid saved weapon shortcut");
    for (uint64_t k : m.landing_keys)
        if (!mod::valid_sequence_key(k)) refuse("Invalid saved landing identity");
    for (uint64_t k : m.travel_keys)
        if (!mod::valid_sequence_key(k)) refuse("Invalid saved travel identity");
}

void validate_modernization_state(const ModernizationState& s) {
    mod::weapons::validate_state(s.weapons);
    validate_quick_grenade(s);
    validate_health_recharge(s.health_recharge);
    for (const auto& slot : s.slots) validate_slot_state(slot);
    for (size_t i = 0; i < s.bindings.size(); ++i) {
        const auto& b = s.bindings[i];
        check_owner(b.owner, 0x7FFEA4);
        if (!valid_slot(b.slot)) refuse(slot_message);
        validate_slot_state(b.metadata);
        for (size_t j = 0; j < i && b.owner != 0; ++j)
            if (s.bindings[j].owner == b.owner) refuse("Duplicate save-state game binding");
    }
    if (!valid_slot(s.pending_save_slot) || !valid_slot(s.pending_clear_slot)) refuse(slot_message);
    check_owner(s.pending_save_game, 0x7FFEA4);
    check_owner(s.sprint.player, 0x7FFA3C);
    check_owner(s.sprint.object, 0x7FFFFC);
    const float multiplier = s.sprint.multiplier;
    if (static_cast<uint32_t>(s.sprint.previous_mode) > 2 || !std::isfinite(multiplier) || multiplier < 1.0f ||
        multiplier > 1.5f) {
        refuse("Invalid save-state sprint state");
    }
    validate_sequences(s.sequence);
    for (const auto& part : s.scanner.tracked) {
        check_owner(part.object, 0x7FFFFC);
        if (!std::isfinite(part.x) || !std::isfinite(part.y) || !std::isfinite(part.z)) {
            refuse("Invalid save-state scanner position");
        }
    }
    const uint8_t target = s.scanner.audio_target;
    if (s.scanner.frame == 0 || !(target == 255 || (target >= 32 && target <= 43))) {
        refuse("Invalid save-state scanner identity");
    }
}

} // namespace dwg::state
