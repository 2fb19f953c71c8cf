/* Routines of the hook zone that the camera-sample texts are inserted into:
 *   cart_draw_part(command, matrix)   a producer site: begins a camera pass at +0x04 (its own address
 *                                     is the producer), then calls the camera routine
 *   cart_set_camera(command, matrix)  the camera routine: its float matrices are ready when it is
 *                                     called and are captured (role 0) at +0x04; writes the camera's
 *                                     matrix load at command, w0 0x01000040 and w1 the matrix's
 *                                     RDRAM offset, and is tagged right after the store of w1 */
    .text
    .set noreorder

    .globl cart_draw_part
    .type cart_draw_part, @function
    .ent cart_draw_part
cart_draw_part:
    addiu   $29, $29, -0x18
    sw      $31, 0x14($29)        /* +0x04: the producer site */
    jal     cart_set_camera
    nop
    lw      $31, 0x14($29)
    jr      $31
    addiu   $29, $29, 0x18
    .end cart_draw_part
    .size cart_draw_part, . - cart_draw_part

    .globl cart_set_camera
    .type cart_set_camera, @function
    .ent cart_set_camera
cart_set_camera:
    lui     $8, 0x0100
    ori     $8, $8, 0x0040        /* +0x04: the capture */
    sw      $8, 0($4)
    lui     $9, 0x1FFF
    ori     $9, $9, 0xFFFF
    and     $9, $5, $9
    sw      $9, 4($4)             /* +0x18: the store of w1, the tag right after it */
    jr      $31
    nop
    .end cart_set_camera
    .size cart_set_camera, . - cart_set_camera
