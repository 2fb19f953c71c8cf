/* Routines of the hook zone that the level request, completed-load and autosave texts are inserted
 * into, linked into the cartridge and into the hook-call reference program (whose results are the
 * routines' with no text):
 *   cart_change_level(level, character, region, mode)
 *                                        level + character + region + mode in v0. Like the game's
 *                                        level change: the request text at its entry sees a0..a3
 *                                        and ra as the caller passed them.
 *   cart_complete_level_load()           returns 0 after its frame, like the game's loader once the
 *                                        destination level is initialised: the committed-load text
 *                                        at +0x08, the autosave text right after it at +0x0C.
 *   cart_autosave_slot(slot)             the test game's save of a slot: stores slot into
 *                                        cart_autosaved_slot (all ones until then) and returns 1. */
    .text
    .set noreorder

    .globl cart_change_level
    .type cart_change_level, @function
    .ent cart_change_level
cart_change_level:                /* entry: the request text */
    addu    $2, $4, $5
    addu    $2, $2, $6
    jr      $31
    addu    $2, $2, $7
    .end cart_change_level
    .size cart_change_level, . - cart_change_level

    .globl cart_complete_level_load
    .type cart_complete_level_load, @function
    .ent cart_complete_level_load
cart_complete_level_load:
    addiu   $29, $29, -24
    sw      $31, 20($29)
    or      $2, $0, $0            /* +0x08: the committed-load text */
    nop                           /* +0x0C: the autosave text */
    lw      $31, 20($29)
    jr      $31
    addiu   $29, $29, 24
    .end cart_complete_level_load
    .size cart_complete_level_load, . - cart_complete_level_load

    .globl cart_autosave_slot
    .type cart_autosave_slot, @function
    .ent cart_autosave_slot
cart_autosave_slot:
    lui     $8, %hi(cart_autosaved_slot)
    sw      $4, %lo(cart_autosaved_slot)($8)
    jr      $31
    addiu   $2, $0, 1
    .end cart_autosave_slot
    .size cart_autosave_slot, . - cart_autosave_slot

    .data
    .align 2
    .globl cart_autosaved_slot
    .type cart_autosaved_slot, @object
cart_autosaved_slot:
    .word 0xFFFFFFFF
    .size cart_autosaved_slot, 4
