/* Routines of the hook zone that the culling and world tracer texts are inserted into, linked into
 * the cartridge and into the hook-call reference program (whose results are the routines' with no
 * text):
 *   cart_cull_vertex(apex, x, flag, z)   x (float bits) back in v0. Like the game's visibility
 *                                        builder: s3 holds whether the vertex is tested, a3 holds
 *                                        the apex depth before it holds the vertex depth, and the
 *                                        vertex text may replace a1 before it is read.
 *   cart_draw_tracer(list, vertices, _, block)
 *                                        1 after writing its vertex command (0x04000028, the vertex
 *                                        cursor) at the display-list cursor held at list, whose word
 *                                        it advances; its projection writes 0x55 at the vertex
 *                                        cursor held at vertices. Like the game's tracer routine it
 *                                        runs on a separate register context, returns at once
 *                                        when the prepare text answers 0, and its texts jump over
 *                                        the projection and mark the vertex command. */
    .text
    .set noreorder

    .globl cart_cull_vertex
    .type cart_cull_vertex, @function
    .ent cart_cull_vertex
cart_cull_vertex:                 /* entry: the culling locals */
    addiu   $29, $29, -8
    sw      $19, 0($29)
    or      $19, $6, $0           /* +0x08: the tangent text */
    or      $8, $7, $0
    or      $7, $4, $0            /* a3 = the apex depth */
    or      $7, $8, $0            /* +0x14: the apex text records a3; a3 = the vertex depth */
    or      $2, $5, $0            /* +0x18: the vertex text replaces a1 */
    lw      $19, 0($29)
    jr      $31
    addiu   $29, $29, 8
    .end cart_cull_vertex
    .size cart_cull_vertex, . - cart_cull_vertex

    .globl cart_draw_tracer
    .type cart_draw_tracer, @function
    .ent cart_draw_tracer
cart_draw_tracer:                 /* entry: the prepare text */
    lw      $8, 0($5)             /* t0 = the vertex cursor */
    addiu   $2, $0, 0x55          /* +0x04: the bypass jumps to +0x0C */
    sw      $2, 0($8)             /* the projection's vertex write */
    lw      $9, 0($4)             /* +0x0C: the label; t1 = the display-list cursor */
    lui     $14, 0x0400           /* +0x10: the buffer text checks t1 */
    ori     $14, $14, 0x0028
    or      $5, $8, $0
    sw      $14, 0($9)            /* +0x1C: the tracer mark on t6 and the mask on a1 */
    sw      $5, 4($9)
    addiu   $9, $9, 8
    sw      $9, 0($4)
    jr      $31
    addiu   $2, $0, 1
    .end cart_draw_tracer
    .size cart_draw_tracer, . - cart_draw_tracer
