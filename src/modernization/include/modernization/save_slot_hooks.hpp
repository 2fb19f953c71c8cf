#pragma once

// The hooks that keep the save-slot metadata in step with the game's own save transactions: new
// game, load, the front end's copies, save, clear and erase. They neither return a value nor change
// guest registers or memory. A register or guest word that fails its check makes a hook do nothing,
// except where a hook below names its exception: those throw std::runtime_error with the fixed
// message and nothing changed; nothing in the game catches it, so it ends the program through the
// crash reporter.

#include <cstdint>

#include "recomp.h"

extern "C" {

// At the start of the game's default-game set-up: the record in a0 starts a new game with the empty
// metadata and no slot. Throws "Invalid new-game metadata owner" for an a0 that is no whole game
// record in guest memory, and "QoL save bindings exhausted by live unsaved owners".
void dwg_begin_default_game(uint8_t* rdram, recomp_context* ctx);

// In the game's load, once the record is filled: the frame words sp + 0x30 (slot) and sp + 0x34
// (record); a record whose slot byte names that slot works on a copy of the slot's metadata. Throws
// "QoL save bindings exhausted by live unsaved owners".
void dwg_finish_game_load(uint8_t* rdram, recomp_context* ctx);

// In the front end's Continue, copy and rename: the destination record (the current game) takes
// the source's working metadata when both are tied to the same kind of slot, else starts empty.
// Throws "Invalid native save selection copy" for unusable records or a destination that is not the
// current game, and "QoL save bindings exhausted by live unsaved owners".
void dwg_copy_game_binding(uint8_t* rdram, uint32_t source, uint32_t destination);

// At the start of the game's save: a0 slot, a1 record. Throws "QoL save bindings exhausted by live
// unsaved owners" (the pending save stays recorded).
void dwg_begin_game_save(uint8_t* rdram, recomp_context* ctx);
// Once the save is written: the record's metadata becomes the slot's and every live binding's of
// that slot, and the file is rewritten. Throws "QoL save bindings exhausted by live unsaved owners"
// (the pending save stays recorded).
void dwg_finish_game_save(uint8_t* rdram, recomp_context* ctx);
// On the save's way out: nothing is pending any more.
void dwg_end_game_save(uint8_t* rdram, recomp_context* ctx);

// At the start of the game's slot clear: a0 slot.
void dwg_begin_game_clear(uint8_t* rdram, recomp_context* ctx);
// Once the clear succeeded (s0 = 127): the slot's metadata and its bindings are discarded.
void dwg_finish_game_clear(uint8_t* rdram, recomp_context* ctx);
// Once the whole save memory was erased (s4 = 8): every slot and binding is discarded.
void dwg_finish_all_game_clear(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
