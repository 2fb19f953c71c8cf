// The modernization payload: one field walk over the state serves writing and reading, so the
// order of fields cannot differ between saving and loading. Each schema appends blocks to the one
// before; a block the payload's schema lacks keeps the state's default.

#include <stdexcept>

#include "modernization/modernization_state.hpp"
#include "state_sections/field_io.hpp"

namespace dwg::state {

namespace {

namespace mod = dwg::modernization;
using dwg::state::field;

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Bytes that hold 0 or 1 travel as bool words.
void flag(Writer& w, uint8_t v) { w.u32(v); }
void flag(Reader& r, uint8_t& v) { v = r.scalar<bool>() ? 1 : 0; }

void field(Writer& w, mod::SequenceKind v) { w.u32(static_cast<uint32_t>(v)); }
void field(Reader& r, mod::SequenceKind& v) { v = static_cast<mod::SequenceKind>(static_cast<int>(r.u32())); }

// The words of one slot-state block the oldest schema already carries: rescue words 0..63, the
// sequence keys and the final gate.
template <class Stream, class Metadata>
void transfer_slot_state(Stream& s, Metadata& m) {
    for (int i = 0; i < mod::legacy_rescue_word_count; ++i) field(s, m.rescue_words[i]);
    field(s, m.landing_keys);
    field(s, m.travel_keys);
    field(s, m.final_gate_unlocked);
}

template <class Stream, class Route>
void transfer_route_state(Stream& s, Route& r) {
    field(s, r.current_level);
    field(s, r.current_character);
    field(s, r.current_region);
    field(s, r.current_group);
    field(s, r.transition_mode);
    field(s, r.next_level);
    field(s, r.next_character);
    field(s, r.next_region);
    field(s, r.next_group);
    field(s, r.next_mode);
    field(s, r.sequence_group);
}

// Slots 0..5, then bindings 0..7: the per-slot parts of blocks C, D and E follow this order.
template <class State, class Visit>
void each_metadata(State& state, Visit visit) {
    for (auto& slot : state.slots) visit(slot);
    for (auto& binding : state.bindings) visit(binding.metadata);
}

template <class Stream, class State>
void transfer_block_a(Stream& s, State& st) {
    for (auto& slot : st.slots) transfer_slot_state(s, slot);
    for (auto& binding : st.bindings) {
        field(s, binding.owner);
        field(s, binding.slot);
        transfer_slot_state(s, binding.metadata);
    }
    field(s, st.pending_save_slot);
    field(s, st.pending_save_game);
    field(s, st.pending_clear_slot);
    field(s, st.actions_initialized);
    field(s, st.previous_sprint_action);
    field(s, st.previous_quick_switch_action);
    field(s, st.sprint.toggled);
    field(s, st.sprint.previous_mode);
    field(s, st.sprint.player);
    field(s, st.sprint.object);
    field(s, st.sprint.multiplier);
    auto& q = st.sequence;
    field(s, q.previous_sequence_state);
    field(s, q.active_key);
    field(s, q.active_legacy_key);
    transfer_route_state(s, q.active_route);
    field(s, q.active_kind);
    field(s, q.pending_key);
    transfer_route_state(s, q.pending_route);
    field(s, q.pending_kind);
    field(s, q.seen_skip_applied);
    field(s, q.committed_transition.level);
    field(s, q.committed_transition.character);
    field(s, q.committed_transition.region);
    field(s, q.committed_transition.group);
    field(s, q.committed_transition.mode);
    field(s, q.committed_transition_valid);
    for (auto& part : st.scanner.tracked) {
        field(s, part.level);
        field(s, part.object);
        field(s, part.x);
        field(s, part.y);
        field(s, part.z);
        field(s, part.frame);
    }
    field(s, st.scanner.frame);
    field(s, st.scanner.level);
    field(s, st.scanner.audio_target);
    field(s, st.scanner.audio_countdown);
}

template <class Stream, class Recharge>
void transfer_block_b(Stream& s, Recharge& h) {
    field(s, h.object);
    field(s, h.stats);
    field(s, h.health_address);
    field(s, h.last_health);
    field(s, h.full_health);
    field(s, h.timer);
    field(s, h.step);
    flag(s, h.damaged);
}

template <class Stream, class State>
void transfer_block_c(Stream& s, State& st) {
    each_metadata(st, [&](auto& m) { field(s, m.weapon_shortcuts); });
    auto& g = st.quick_grenade;
    field(s, g.object);
    field(s, g.player);
    field(s, g.character_record);
    field(s, g.previous_weapon);
    field(s, g.state);
    flag(s, g.throw_seen);
    field(s, st.previous_weapon_actions);
    field(s, st.pressed_weapon_actions);
}

template <class Stream, class State>
void transfer_block_d(Stream& s, State& st) {
    each_metadata(st, [&](auto& m) { field(s, m.quick_throwables); });
    field(s, st.quick_grenade.quick_weapon);
}

template <class Stream, class State>
void transfer_block_e(Stream& s, State& st) {
    each_metadata(st, [&](auto& m) {
        for (int i = mod::legacy_rescue_word_count; i < mod::rescue_word_count; ++i) field(s, m.rescue_words[i]);
    });
}

template <class Stream, class Weapons>
void transfer_block_g(Stream& s, Weapons& w) {
    field(s, w.contact_bits);
    field(s, w.debit_carry);
    for (auto& shocker : w.shockers) {
        field(s, shocker.beam);
        field(s, shocker.owner);
        field(s, shocker.spawn);
        for (auto& arc : shocker.arcs) {
            field(s, arc.beam);
            field(s, arc.source);
            field(s, arc.target);
        }
    }
}

// Every block of `schema`, without the schema word. The state is const when writing.
template <class Stream, class State>
void transfer_modernization_state(Stream& s, State& st, uint32_t schema) {
    transfer_block_a(s, st);
    if (schema >= 2) transfer_block_b(s, st.health_recharge);
    if (schema >= 3) transfer_block_c(s, st);
    if (schema >= 4) transfer_block_d(s, st);
    if (schema >= 5) transfer_block_e(s, st);
    if (schema >= 6) field(s, st.completed_corpses);
    if (schema >= 7) transfer_block_g(s, st.weapons);
}

} // namespace

std::vector<uint8_t> write_modernization_payload(const ModernizationState& state) {
    Writer w;
    w.reserve(modernization_state_sizes[modernization_state_schema - 1]);
    w.u32(modernization_state_schema);
    transfer_modernization_state(w, state, modernization_state_schema);
    if (w.data().size() != modernization_state_sizes[modernization_state_schema - 1]) {
        fail("Modernization state layout does not match its schema");
    }
    return w.take();
}

std::unique_ptr<ModernizationState> parse_modernization_payload(std::span<const uint8_t> payload) {
    Reader r(payload);
    const uint32_t schema = r.u32();
    if (schema < 1 || schema > modernization_state_schema) fail("Unsupported modernization state schema");
    if (payload.size() != modernization_state_sizes[schema - 1]) fail("Invalid modernization state section length");
    auto state = std::make_unique<ModernizationState>();
    transfer_modernization_state(r, *state, schema);
    if (r.remaining() != 0) fail("Trailing save-state section data");
    return state;
}

} // namespace dwg::state
