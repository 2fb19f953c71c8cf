/* The player control's zone, shaped as the game's controlPlayer and a character controller's
 * state-zero dispatch, where the modern player control's hooks stand:
 *   cart_control_player(player, object)      the player in s0 and its object in the frame at
 *                                            sp + 0x90, as controlPlayer keeps them. +0x14: the
 *                                            control's opening; then the player's read and the
 *                                            dispatch; +0x2C: its end, where the dispatch returns.
 *   cart_player_dispatch(object, player)     a0 the object, a1 the player (also s2 and s0), a2 the
 *                                            movement delta (0), a3 the heading (player + 0x11C),
 *                                            the timestep (1.0) at sp + 0x10. +0x28: the borrowed
 *                                            fine-aim pass; then the state-zero handler
 *                                            (cart_state_zero, object and player); +0x34: the
 *                                            commit after it. */
    .text
    .set noreorder

    .globl cart_control_player
    .type cart_control_player, @function
    .ent cart_control_player
cart_control_player:
    addiu   $29, $29, -0xA0
    sw      $31, 0x9C($29)
    sw      $16, 0x98($29)
    or      $16, $4, $0           /* s0 = the player */
    sw      $5, 0x90($29)         /* the object's slot */
    nop                           /* +0x14: the control's opening */
    jal     cart_player_read
    or      $4, $16, $0
    lw      $4, 0x90($29)
    jal     cart_player_dispatch
    or      $5, $16, $0
    nop                           /* +0x2C: the control's end */
    lw      $16, 0x98($29)
    lw      $31, 0x9C($29)
    jr      $31
    addiu   $29, $29, 0xA0
    .end cart_control_player
    .size cart_control_player, . - cart_control_player

    .globl cart_player_dispatch
    .type cart_player_dispatch, @function
    .ent cart_player_dispatch
cart_player_dispatch:
    addiu   $29, $29, -0x28
    sw      $31, 0x24($29)
    sw      $16, 0x20($29)
    sw      $18, 0x1C($29)
    or      $16, $5, $0           /* s0 = the player */
    or      $18, $4, $0           /* s2 = the object */
    lui     $8, 0x3F80            /* the timestep, 1.0 */
    sw      $8, 0x10($29)
    or      $6, $0, $0            /* no movement delta */
    lh      $7, 0x11C($16)        /* the heading */
    nop                           /* +0x28: the borrowed fine-aim pass */
    jal     cart_state_zero
    nop
    nop                           /* +0x34: the commit */
    lw      $18, 0x1C($29)
    lw      $16, 0x20($29)
    lw      $31, 0x24($29)
    jr      $31
    addiu   $29, $29, 0x28
    .end cart_player_dispatch
    .size cart_player_dispatch, . - cart_player_dispatch
