// Seen sequences, level loads and autosave over the game's level variables.

#include "modernization/sequence_hooks.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "modernization/game_bindings.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"

namespace dwg::modernization {

// Named apart: the modernization sources are compiled in unity batches.
namespace sequences {

namespace g = globals;

// The game's level variables, each an s16 a word apart.
constexpr uint32_t current_level_var = 0x800A323Cu;
constexpr uint32_t current_character_var = 0x800A3240u;
constexpr uint32_t current_region_var = 0x800A3244u;
constexpr uint32_t current_group_var = 0x800A3248u;
constexpr uint32_t transition_mode_var = 0x800A324Cu;
constexpr uint32_t next_level_var = 0x800A3250u;
constexpr uint32_t next_group_var = 0x800A3254u;
constexpr uint32_t next_region_var = 0x800A3258u;
constexpr uint32_t next_character_var = 0x800A3260u;
constexpr uint32_t next_mode_var = 0x800A3264u;
// The game's save flags: any of the refused bits blocks the autosave; with the slot bit set, bits
// 3..5 name the slot the game is tied to.
constexpr uint32_t save_flags_word = 0x800A32A8u;
constexpr uint32_t save_refused_bits = 0xBD000000u;
constexpr uint32_t save_slot_named_bit = 0x40000000u;
// Level record: u8 level id (255 = none).
constexpr uint32_t level_record_id = 0x103;
constexpr uint32_t level_record_bytes = 0x104;
constexpr uint8_t no_level_id = 255;
constexpr uint32_t autosave_record_bytes = 0x580;

thread_local SequenceTracking tracking;

int32_t var(const uint8_t* rdram, uint32_t address) { return guest::read_s16(rdram, address); }

struct LevelVariables {
    LevelTransition current;
    LevelTransition next;
};

LevelVariables level_variables(const uint8_t* rdram) {
    return {{var(rdram, current_level_var), var(rdram, current_character_var), var(rdram, current_region_var),
             var(rdram, current_group_var), var(rdram, transition_mode_var)},
            {var(rdram, next_level_var), var(rdram, next_character_var), var(rdram, next_region_var),
             var(rdram, next_group_var), var(rdram, next_mode_var)}};
}

uint32_t word(int32_t value) { return static_cast<uint32_t>(value); }

SequenceRoute route_between(const LevelTransition& from, const LevelTransition& to, uint32_t sequence_group) {
    return {word(from.level), word(from.character), word(from.region), word(from.group), word(from.mode),
            word(to.level),   word(to.character),   word(to.region),   word(to.group),   word(to.mode),
            sequence_group};
}

LevelTransition current_of(const SequenceRoute& r) {
    return {static_cast<int32_t>(r.current_level), static_cast<int32_t>(r.current_character),
            static_cast<int32_t>(r.current_region), static_cast<int32_t>(r.current_group),
            static_cast<int32_t>(r.transition_mode)};
}

LevelTransition next_of(const SequenceRoute& r) {
    return {static_cast<int32_t>(r.next_level), static_cast<int32_t>(r.next_character),
            static_cast<int32_t>(r.next_region), static_cast<int32_t>(r.next_group), static_cast<int32_t>(r.next_mode)};
}

// The level id of the current level record, 255 when the record cannot be read.
uint8_t current_level_id(const uint8_t* rdram) {
    const auto record = guest::read_pointer(rdram, g::current_level, level_record_bytes);
    return record ? guest::read_u8(rdram, *record + level_record_id) : no_level_id;
}

uint16_t legacy_key(uint8_t level_id, uint32_t group) {
    if (level_id == no_level_id || group > 255) return 0;
    return static_cast<uint16_t>(((uint32_t{level_id} << 8) | group) + 1);
}

void clear_pending() {
    tracking.pending_route = no_route;
    tracking.pending_key = 0;
    tracking.pending_kind = SequenceKind::none;
}

void set_pending(const SequenceRoute& route, uint64_t key, SequenceKind kind) {
    tracking.pending_route = route;
    tracking.pending_key = key;
    tracking.pending_kind = kind;
}

uint32_t sequence_state(const uint8_t* rdram) { return guest::read_u32(rdram, g::sequence_state); }

bool trace_cinematics() {
    static const bool on = [] {
        const char* value = std::getenv("DWG_TRACE_CINEMATICS");
        return value != nullptr && value[0] != '\0' && value[0] != '0';
    }();
    return on;
}

const char* kind_name(SequenceKind kind) {
    switch (kind) {
    case SequenceKind::none: return "none";
    case SequenceKind::landing: return "landing";
    case SequenceKind::travel: return "travel";
    }
    return "invalid";
}

// The level change a sequence asks for, as the transition event prints it.
struct RequestedLevel {
    int32_t level = 0;
    int32_t character = 0;
    int32_t region = 0;
    int32_t mode = 0;
};

// One cinematic trace line. The landing flags are printed only while a game is in play, and the
// requested level only by the events that have one: a field without a value is left out.
void trace(const uint8_t* rdram, const char* event, const std::optional<RequestedLevel>& requested = std::nullopt) {
    if (!trace_cinematics()) return;
    const LevelVariables v = level_variables(rdram);
    char flags[48] = "";
    if (const auto game = guest::read_pointer(rdram, g::current_game, 1)) {
        std::snprintf(flags, sizeof flags, " flag96=%d flag97=%d", game_flag(rdram, *game, g::flag_landing_sequence),
                      game_flag(rdram, *game, g::flag_landing_sequence_alt));
    }
    char destination[96] = "";
    if (requested) {
        std::snprintf(destination, sizeof destination, " destination=%d character=%d region=%d mode=%d",
                      requested->level, requested->character, requested->region, requested->mode);
    }
    std::fprintf(stderr,
                 "DWG_CINEMATIC event=%s key=%llu level=%u state=%d frontend=%u%s kind=%s "
                 "current_level=%d current_character=%d current_region=%d current_group=%d transition_mode=%d "
                 "next_level=%d next_character=%d next_region=%d next_group=%d next_mode=%d%s\n",
                 event, static_cast<unsigned long long>(tracking.active_key), unsigned{current_level_id(rdram)},
                 static_cast<int>(sequence_state(rdram)), unsigned{guest::read_u8(rdram, g::frontend_mode)}, flags,
                 kind_name(current_sequence_kind(rdram)), v.current.level, v.current.character, v.current.region,
                 v.current.group, v.current.mode, v.next.level, v.next.character, v.next.region, v.next.group,
                 v.next.mode, destination);
}

// Level, character, region, group and mode the game can have loaded, read as 16-bit values.
bool loadable(const LevelTransition& t, uint32_t max_character) {
    const auto u16 = [](int32_t value) { return static_cast<uint32_t>(static_cast<uint16_t>(value)); };
    return u16(t.level) <= 511 && u16(t.character) <= max_character && u16(t.region) <= 31 && u16(t.group) <= 255 &&
           u16(t.mode) <= 127;
}

SequenceKeys& keys_of(SlotMetadata& metadata, SequenceKind kind) {
    return kind == SequenceKind::landing ? metadata.landing_keys : metadata.travel_keys;
}

bool seen_in(const SequenceKeys& keys, uint64_t key, uint16_t legacy) {
    for (uint64_t stored : keys) {
        if (stored == 0) continue;
        if ((key != 0 && stored == key) || (legacy != 0 && stored == (legacy_sequence_key_bit | legacy))) return true;
    }
    return false;
}

} // namespace sequences

SequenceTracking& sequence_tracking() { return sequences::tracking; }

void record_seen_sequence(const uint8_t* rdram, SequenceKind kind, uint64_t key) {
    if (key == 0 || (kind != SequenceKind::landing && kind != SequenceKind::travel)) return;
    std::lock_guard lock(metadata_mutex);
    GameBinding* binding = active_binding(rdram);
    if (binding == nullptr || !insert_key(sequences::keys_of(binding->metadata, kind), key)) return;
    if (binding->slot >= 0 && binding->slot < save_slot_count) {
        save_metadata.slots[binding->slot] = binding->metadata;
        persist_locked();
    }
}

} // namespace dwg::modernization

namespace mod = dwg::modernization;
namespace seq = dwg::modernization::sequences;
namespace guest = dwg::guest;

extern "C" void dwg_begin_animseq_group(uint8_t* rdram, recomp_context* ctx) {
    mod::SequenceTracking& t = seq::tracking;
    const uint32_t group = static_cast<uint32_t>(ctx->r4);
    const seq::LevelVariables v = seq::level_variables(rdram);
    const mod::LevelTransition& from = t.committed_transition_valid ? t.committed_transition : v.current;
    t.active_route = seq::route_between(from, v.next, group);
    t.active_key = mod::sequence_identity_key(t.active_route);
    t.active_legacy_key = seq::legacy_key(seq::current_level_id(rdram), group);
    t.active_kind = mod::current_sequence_kind(rdram);
    seq::clear_pending();
    if (t.active_key != 0 && t.active_kind != mod::SequenceKind::none) {
        seq::set_pending(t.active_route, t.active_key, t.active_kind);
    }
    t.seen_skip_applied = false;
    t.previous_sequence_state = seq::sequence_state(rdram);
    seq::trace(rdram, "begin");
}

extern "C" void dwg_classify_animseq_transition(uint8_t* rdram, recomp_context* ctx) {
    mod::SequenceTracking& t = seq::tracking;
    const uint32_t level = static_cast<uint32_t>(ctx->r4);
    const uint32_t character = static_cast<uint32_t>(ctx->r5);
    const uint32_t region = static_cast<uint32_t>(ctx->r6);
    const uint32_t mode = static_cast<uint32_t>(ctx->r7);
    const uint32_t group = static_cast<uint32_t>(ctx->r20);
    const mod::SequenceKind kind =
        t.active_kind != mod::SequenceKind::none ? t.active_kind : mod::current_sequence_kind(rdram);
    seq::trace(rdram, "transition",
               seq::RequestedLevel{static_cast<int32_t>(level), static_cast<int32_t>(character),
                                   static_cast<int32_t>(region), static_cast<int32_t>(mode)});
    if (kind == mod::SequenceKind::none) return;
    if (level > 511 || character > 3 || region > 31 || mode > 127 || group > 255) return;
    mod::SequenceRoute route = t.active_route;
    route.next_level = level;
    route.next_character = character;
    route.next_region = region;
    route.next_group = group;
    route.next_mode = mode;
    const uint64_t key = mod::sequence_identity_key(route);
    if (key == 0) return;
    t.active_route = route;
    t.active_key = key;
    t.active_kind = kind;
    seq::set_pending(route, key, kind);
}

extern "C" int dwg_prepare_seen_animseq_skip(uint8_t* rdram, recomp_context*) {
    mod::SequenceTracking& t = seq::tracking;
    // A travel is keyed by where the committed level left from, which only the load knows.
    if (mod::current_sequence_kind(rdram) == mod::SequenceKind::travel && t.committed_transition_valid &&
        t.committed_transition.mode == mod::globals::frontend_travel && t.active_route.sequence_group <= 255 &&
        (t.active_kind == mod::SequenceKind::none || t.active_kind == mod::SequenceKind::travel)) {
        mod::LevelTransition from = t.committed_transition;
        t.active_kind = mod::SequenceKind::travel;
        t.active_route = seq::route_between(from, seq::level_variables(rdram).next, t.active_route.sequence_group);
        t.active_key = mod::sequence_identity_key(t.active_route);
        seq::clear_pending();
        if (t.active_key != 0) seq::set_pending(t.active_route, t.active_key, mod::SequenceKind::travel);
    }
    const uint32_t state = seq::sequence_state(rdram);
    t.previous_sequence_state = state;
    if (t.seen_skip_applied || state == 0 || t.active_kind == mod::SequenceKind::none ||
        (t.active_key == 0 && t.active_legacy_key == 0)) {
        return 0;
    }
    bool seen = false;
    {
        std::lock_guard lock(mod::metadata_mutex);
        mod::GameBinding* binding = mod::active_binding(rdram);
        if (binding == nullptr) return 0;
        const bool landing = t.active_kind == mod::SequenceKind::landing;
        if (!(landing ? mod::skip_seen_landings() : mod::skip_seen_character_travel())) return 0;
        seen = seq::seen_in(seq::keys_of(binding->metadata, t.active_kind), t.active_key, t.active_legacy_key);
    }
    t.seen_skip_applied = seen;
    if (seen) seq::trace(rdram, "seen-skip");
    return seen ? 1 : 0;
}

extern "C" void dwg_finish_animseq_update(uint8_t* rdram, recomp_context*) {
    mod::SequenceTracking& t = seq::tracking;
    const uint32_t state = seq::sequence_state(rdram);
    if (t.previous_sequence_state != 0 && state == 0 && t.pending_kind == mod::SequenceKind::landing &&
        t.pending_key != 0) {
        seq::trace(rdram, "complete");
        const uint64_t key = t.pending_key;
        seq::clear_pending();
        mod::record_seen_sequence(rdram, mod::SequenceKind::landing, key);
    }
    t.previous_sequence_state = state;
}

extern "C" void dwg_log_level_request(uint8_t* rdram, recomp_context* ctx) {
    const seq::LevelVariables v = seq::level_variables(rdram);
    std::fprintf(stderr,
                 "DWG_LEVEL_REQUEST source_level=%d source_character=%d source_region=%d source_group=%d "
                 "source_mode=%d requested_level=%d requested_character=%d requested_region=%d requested_mode=%d "
                 "guest_ra=0x%08X\n",
                 v.current.level, v.current.character, v.current.region, v.current.group, v.current.mode,
                 static_cast<int32_t>(ctx->r4), static_cast<int32_t>(ctx->r5), static_cast<int32_t>(ctx->r6),
                 static_cast<int32_t>(ctx->r7), static_cast<uint32_t>(ctx->r31));
    std::fflush(stderr);
}

extern "C" void dwg_observe_completed_level_load(uint8_t* rdram, recomp_context*) {
    mod::SequenceTracking& t = seq::tracking;
    const mod::LevelTransition loaded = seq::level_variables(rdram).current;
    const uint8_t frontend = guest::read_u8(rdram, mod::globals::frontend_mode);
    std::fprintf(stderr, "DWG_LEVEL_COMMITTED level=%d character=%d region=%d group=%d mode=%d frontend_mode=%u\n",
                 loaded.level, loaded.character, loaded.region, loaded.group, loaded.mode, unsigned{frontend});
    std::fflush(stderr);
    seq::trace(rdram, "level-load-complete");

    const bool consistent = seq::loadable(loaded, 3) && static_cast<uint16_t>(loaded.mode) == frontend;
    if (!consistent) {
        if (t.pending_kind == mod::SequenceKind::travel) {
            seq::trace(rdram, "travel-load-invalid");
            seq::clear_pending();
        }
        t.committed_transition = {};
        t.committed_transition_valid = false;
        return;
    }
    if (t.pending_kind == mod::SequenceKind::travel) {
        const mod::LevelTransition source = seq::current_of(t.pending_route);
        const mod::LevelTransition destination = seq::next_of(t.pending_route);
        const bool from_committed = t.committed_transition_valid && t.committed_transition == source;
        if (from_committed && loaded == destination && loaded.mode != mod::globals::frontend_travel &&
            source.mode == mod::globals::frontend_travel) {
            seq::trace(rdram, "travel-complete");
            const uint64_t key = t.pending_key;
            seq::clear_pending();
            mod::record_seen_sequence(rdram, mod::SequenceKind::travel, key);
        } else if (from_committed && loaded == source) {
            // The travel screen itself reloaded: the travel is still to come.
        } else {
            seq::trace(rdram, "travel-interrupted");
            seq::clear_pending();
        }
    }
    t.committed_transition = loaded;
    t.committed_transition_valid = true;
}

extern "C" void dwg_autosave_completed_level_load(uint8_t* rdram, recomp_context* ctx, recomp_func_t* request_save) {
    const mod::LevelTransition loaded = seq::level_variables(rdram).current;
    const uint8_t frontend = guest::read_u8(rdram, mod::globals::frontend_mode);
    const auto mode = static_cast<uint16_t>(loaded.mode);
    if (!seq::loadable(loaded, 2) || (mode != mod::globals::frontend_travel && mode != mod::globals::frontend_gameplay) ||
        mode != frontend || guest::read_u32(rdram, mod::globals::gameplay_mode_word) != 0) {
        return;
    }
    const auto game = guest::read_pointer(rdram, mod::globals::current_game, seq::autosave_record_bytes, 4);
    if (!game) return;
    int32_t slot = -1;
    {
        std::lock_guard lock(mod::metadata_mutex);
        const mod::GameBinding* binding = mod::binding_of(*game);
        if (binding == nullptr || binding->slot < 0 || binding->slot >= mod::save_slot_count ||
            mod::game_record_slot(rdram, *game) != binding->slot) {
            return;
        }
        slot = binding->slot;
    }
    const uint32_t flags = guest::read_u32(rdram, seq::save_flags_word);
    if ((flags & seq::save_refused_bits) != 0) return;
    if ((flags & seq::save_slot_named_bit) != 0 && static_cast<int32_t>((flags >> 3) & 7u) != slot) return;
    if (request_save == nullptr) {
        throw std::runtime_error("Missing native transition save request");
    }
    recomp_context call = *ctx;
    call.f_odd = call.mips3_float_mode ? &call.f1.u32l : &call.f0.u32h;
    call.r4 = slot;
    request_save(rdram, &call);
}
