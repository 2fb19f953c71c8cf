#pragma once

// The landing and character-travel sequences a save slot has seen, the level loads that complete
// them, and the autosave after a completed load. A landing counts as seen when it plays to its end;
// a travel when its destination level has loaded. With the matching skip option on, a sequence this
// slot has seen is ended by the cutscene-skip hook. Every level request and every completed level
// load prints one line on stderr, with or without any option.
//
// The tracking state belongs to the game thread (thread-local); the slot metadata is taken under
// metadata_mutex. With DWG_TRACE_CINEMATICS set to a value that does not start with '0' (read once),
// every tracking event prints one "DWG_CINEMATIC ..." line on stderr.

#include <cstdint>

#include "modernization/game_state.hpp"
#include "modernization/sequence_keys.hpp"
#include "recomp.h"

namespace dwg::modernization {

// A level transition as the game's level variables describe it; all -1 for none.
struct LevelTransition {
    int32_t level = -1;
    int32_t character = -1;
    int32_t region = -1;
    int32_t group = -1;
    int32_t mode = -1;

    friend bool operator==(const LevelTransition&, const LevelTransition&) = default;
};

// The route words of a sequence nobody tracks: all ones, so its identity is 0.
inline constexpr SequenceRoute no_route{~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};

struct SequenceTracking {
    // The last level load that completed in a consistent state: the source of the next travel.
    LevelTransition committed_transition;
    bool committed_transition_valid = false;
    // The sequence being played.
    SequenceRoute active_route = no_route;
    uint64_t active_key = 0;
    SequenceKind active_kind = SequenceKind::none;
    uint16_t active_legacy_key = 0;
    // The sequence waiting to be recorded as seen.
    SequenceRoute pending_route = no_route;
    uint64_t pending_key = 0;
    SequenceKind pending_kind = SequenceKind::none;
    // A seen-skip was already granted for the running sequence.
    bool seen_skip_applied = false;
    // The sequence state word at the previous update.
    uint32_t previous_sequence_state = 0;
};

// The calling thread's tracking state (the game thread's, for the hooks).
SequenceTracking& sequence_tracking();

// Records a seen sequence in the active binding's landing (kind 1) or travel (kind 2) keys and,
// when the binding has a slot, in the slot, persisting the file. Nothing for key 0 or kind none; a
// full history prints its line and records nothing.
void record_seen_sequence(const uint8_t* rdram, SequenceKind kind, uint64_t key);

} // namespace dwg::modernization

extern "C" {

// animseqSetupGroup, a0 = the group: starts tracking the sequence.
void dwg_begin_animseq_group(uint8_t* rdram, recomp_context* ctx);
// animseqProcessCommandList: a0 level, a1 character, a2 region, a3 mode, s4 group of the level
// change the sequence requests; completes the route.
void dwg_classify_animseq_transition(uint8_t* rdram, recomp_context* ctx);
// Asked by the cutscene-skip hook in animseqUpdate: non-zero ends a sequence this slot has seen.
int dwg_prepare_seen_animseq_skip(uint8_t* rdram, recomp_context* ctx);
// animseqUpdate, once the sequence advanced: records a landing that just ended.
void dwg_finish_animseq_update(uint8_t* rdram, recomp_context* ctx);
// Entry of mainChangeLevel: one "DWG_LEVEL_REQUEST ..." line.
void dwg_log_level_request(uint8_t* rdram, recomp_context* ctx);
// Once the loader initialised the destination level: one "DWG_LEVEL_COMMITTED ..." line, travel
// completion and the committed transition.
void dwg_observe_completed_level_load(uint8_t* rdram, recomp_context* ctx);
// Right after the previous hook: saves the bound slot through the game's save routine, run on a
// copy of the context with a0 = the slot. Throws std::runtime_error "Missing native transition save
// request" when the save is due and no routine was given.
void dwg_autosave_completed_level_load(uint8_t* rdram, recomp_context* ctx, recomp_func_t* request_save);

} // extern "C"
