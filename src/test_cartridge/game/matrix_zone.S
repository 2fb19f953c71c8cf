/* The routine of the hook zone that the matrix-tag texts are inserted into:
 *   cart_push_matrix(cursor, matrix, owner)  the test game's model matrix routine: the owner's tag is
 *                                            prepared at +0x04 (owner in a2); writes a model matrix
 *                                            load at the list cursor held in the word at `cursor`,
 *                                            w0 0x01010040 and w1 the matrix's RDRAM offset, and
 *                                            advances the cursor; the last command is tagged right
 *                                            after the cursor's store at +0x24 */
    .text
    .set noreorder

    .globl cart_push_matrix
    .type cart_push_matrix, @function
    .ent cart_push_matrix
cart_push_matrix:
    lw      $8, 0($4)
    lui     $9, 0x0101            /* +0x04: the owner's tag */
    ori     $9, $9, 0x0040
    sw      $9, 0($8)
    lui     $10, 0x1FFF
    ori     $10, $10, 0xFFFF
    and     $10, $5, $10
    sw      $10, 4($8)
    addiu   $8, $8, 8
    sw      $8, 0($4)             /* +0x24: the cursor's store, the tag right after it */
    jr      $31
    nop
    .end cart_push_matrix
    .size cart_push_matrix, . - cart_push_matrix
