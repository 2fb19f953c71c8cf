#pragma once

// Matrix tags: the game's matrix commands carry the identity of the object that owns the matrix, and
// the display-list bank being built records the owner's allocation generation under the matrix's
// RDRAM address, so the renderer matches transforms between frames and never blends two lifetimes
// of the same memory. Four producers: model matrices pushed by the game's matrix routine, skeletal
// bone banks loaded by one DMA command, sprite matrices of a known owner, and effect matrices that
// native code records. The procedural sky's vertex command gets a mark of its own.
//
// Owner tag t = (owner >> 2) AND 0x1FFFFF, the owner's RDRAM word index; in a tagged matrix load
// (opcode 0x01) t bits 0..15 sit in w0 bits 0..15, bits 16..17 in w0 bits 20..21 and bits 18..20 in
// w1 bits 0..2; w0 bit 22 says the command is tagged, bit 23 that the matrix was converted here, and
// w1 bit 28 that the owner is the primary object.

#include <cstdint>

#include "enhancements/render_metadata.hpp"
#include "recomp.h"

namespace dwg::enhancements {

// The game's words the tag hooks read.
namespace matrix_words {
inline constexpr uint32_t primary_object = 0x800F2F88u; // the object the tags single out, 0 none
inline constexpr uint32_t model_matrix = 0x800FAAB0u;   // f32 x 16, the game's float model matrix
} // namespace matrix_words

// A guest thread's tag state between its hooks (the game's main thread's is the one save states
// carry): the owner tag for the next model matrix (1 for no owner), whether that matrix was
// converted by dwg_use_model_matrix, and the object whose sprite is being drawn (0 none).
struct PendingMatrixTags {
    uint32_t tag = 1;
    bool multiply = false;
    uint32_t sprite_owner = 0;
};

PendingMatrixTags& pending_matrix_tags();

// Records, in the current bank, the allocation generation found at `owner` under the matrix at
// `matrix` (a guest address or RDRAM offset; its low three bits are ignored), over an entry with
// the same address. Holds both metadata mutexes. Throws std::runtime_error "Invalid matrix
// generation producer" for a matrix past 0x7FFFC0 or a bank word other than 0 or 1.
void capture_matrix_generation(const uint8_t* rdram, uint32_t matrix, uint32_t owner);

// The owner's generation under an effect matrix that native code writes. Throws "Invalid effect
// matrix owner" unless the matrix is a usable multiple of 8 at most 0x7FFFC0 and the owner usable
// at most 0x7FFF94.
void record_effect_matrix(const uint8_t* rdram, uint32_t matrix, uint32_t owner);

// Checks and tags a bone-bank DMA command (opcode 0xBF) for the instance's bone banks: the bone
// count rides in w0 bit 0 and w1 bits 24..29, the selected bank in w0 bit 1, the tag in w1 bit 30
// and the primary object's current instance in w1 bit 31. The reason of a refusal, or null (also
// when the model is not skeletal and nothing is tagged); a refusal writes nothing.
const char* try_tag_model_bone_dma(uint8_t* rdram, uint32_t command, uint32_t instance, uint32_t model);

} // namespace dwg::enhancements

extern "C" {

// Before the game pushes a model matrix: its owner `id` becomes the pending tag (1 for none).
void dwg_prepare_matrix_tag(uint32_t id);

// The game's float model matrix converted to the fixed-point matrix whose address is in the guest
// word at s0, rounding to nearest even; nothing is written when an element leaves the 32-bit range
// or the destination is not a usable matrix. Never fails.
void dwg_use_model_matrix(uint8_t* rdram, recomp_context* ctx);

// Tags the matrix load just written before the display-list cursor held at guest a0 with the
// pending tag and records its generation. A list whose last command is not a numbered matrix load
// is left alone. Throws only as capture_matrix_generation does, before anything is written.
void dwg_tag_last_matrix(uint8_t* rdram, recomp_context* ctx);

// Tags a skeletal model's bone-bank DMA command and records the instance's generation under every
// bone of the selected bank. A refusal prints "SMR model DMA: <reason> (command=XXXXXXXX
// instance=XXXXXXXX model=XXXXXXXX)" and exits with status 1.
void dwg_tag_model_bone_dma(uint8_t* rdram, uint32_t command, uint32_t instance, uint32_t model);

// The object whose sprite is drawn next, or 0 when the sprite draw ends.
void dwg_set_sprite_owner(uint32_t object);

// Tags the sprite's matrix load at v1 with the sprite owner when s1 is that owner and the command
// has the sprite matrix's exact shape; otherwise leaves it alone. Throws only as
// capture_matrix_generation does, before anything is written.
void dwg_tag_owned_sprite_matrix(uint8_t* rdram, recomp_context* ctx);

// Marks the procedural sky's vertex command at v1 (w0 bit 14). Throws "Procedural sky vertex
// command is outside RDRAM" and "Procedural sky vertex command shape changed".
void dwg_tag_procedural_sky(uint8_t* rdram, recomp_context* ctx);

} // extern "C"
