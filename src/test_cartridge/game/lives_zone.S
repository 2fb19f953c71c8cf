/* A routine of the hook zone that the unlimited-lives texts are inserted into:
 *   cart_restart_after_death(counter)  the restart after a death: t9 = the lives left (the word at
 *                                      a0), t8 = whether one is left, t0 = the count after using
 *                                      one; when t8 is set the count is stored and v0 = 1 (the game
 *                                      restarts), else v0 = 0. Between reading the count and
 *                                      deciding, a0 = 6 asks the pause menu's Options screen, where
 *                                      a text lets the settings open (and the player change them). */
    .text
    .set noreorder

    .globl cart_restart_after_death
    .type cart_restart_after_death, @function
    .ent cart_restart_after_death
cart_restart_after_death:
    or      $7, $4, $0            /* +0x00: a3 = the counter's address */
    lw      $25, 0($7)            /* +0x04: t9 = lives left */
    addiu   $4, $0, 6             /* +0x08: a0 = the Options screen */
    sltu    $24, $0, $25          /* +0x0C: the settings text runs before this; t8 = a life is left */
    addiu   $8, $25, -1           /* +0x10: the eligibility text runs before this; t0 = one used */
    beq     $24, $0, 1f           /* +0x14: the consumption text runs before this */
    nop
    sw      $8, 0($7)             /* +0x1C: the count is stored */
    jr      $31
    addiu   $2, $0, 1
1:  jr      $31
    or      $2, $0, $0
    .end cart_restart_after_death
    .size cart_restart_after_death, . - cart_restart_after_death
