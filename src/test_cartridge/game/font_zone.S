/* fontCreateDisplayList(font): builds the font's tile list (font_list.c), then holds the definition
 * in a2 and returns; the test configuration's font-tile hook stands before the return address is
 * reloaded, at +0x18, with the definition in a2 as the game's own routine has it there. */
    .set noreorder
    .text

    .globl fontCreateDisplayList
    .type fontCreateDisplayList, @function
    .ent fontCreateDisplayList
fontCreateDisplayList:
    addiu   $29, $29, -24
    sw      $31, 20($29)
    sw      $4, 16($29)
    jal     cart_font_build_list
    nop
    lw      $6, 16($29)
    lw      $31, 20($29)          /* +0x18: the font-tile hook */
    jr      $31
    addiu   $29, $29, 24
    .end fontCreateDisplayList
    .size fontCreateDisplayList, . - fontCreateDisplayList
