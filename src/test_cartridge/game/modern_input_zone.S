/* The routine of the hook zone that the modern input routing text is inserted into:
 *   cart_read_joypad(controller, buttons, x, y)
 *                                        the pressed word of the joypad record (0x800F6DA0) after
 *                                        a read of `buttons` and the stick (x, y). Like the game's
 *                                        joypad read it derives pressed and released from the held
 *                                        word it replaces, writes the whole record, and keeps the
 *                                        controller in s0 where the routing text finds it; the text
 *                                        runs after the record is written, before its pressed word
 *                                        is loaded as the result. */
    .text
    .set noreorder

    .globl cart_read_joypad
    .type cart_read_joypad, @function
    .ent cart_read_joypad
cart_read_joypad:
    addiu   $29, $29, -8
    sw      $16, 0($29)
    or      $16, $4, $0           /* s0 = the controller */
    lui     $8, %hi(joypad)
    addiu   $8, $8, %lo(joypad)
    lw      $9, 0($8)             /* the held word of the previous read */
    nor     $10, $9, $0
    and     $10, $10, $5          /* pressed = buttons & ~previous */
    nor     $11, $5, $0
    and     $11, $11, $9          /* released = previous & ~buttons */
    sw      $5, 0($8)
    sw      $10, 4($8)
    sw      $11, 8($8)
    sw      $6, 12($8)            /* stick x and y, then their second copies */
    sw      $7, 16($8)
    sw      $6, 20($8)
    sw      $7, 24($8)
    lw      $2, 4($8)             /* +0x44: the routing text */
    lw      $16, 0($29)
    jr      $31
    addiu   $29, $29, 8
    .end cart_read_joypad
    .size cart_read_joypad, . - cart_read_joypad
