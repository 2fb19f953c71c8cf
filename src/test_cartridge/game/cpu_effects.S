/* The test game's CPU framebuffer effects, drawn into a 16-bit framebuffer the way the game's own
 * routines draw them; the test configuration puts the capture's hooks at their stores.
 *   cart_fx_line(first, count, shift, color, step)   count pixels from first, step bytes apart:
 *       shift 0 writes color | 1 (opaque: t7 at the store), otherwise the game's blend of the pixel
 *       (the arithmetic of effect_spans.S: value t0, operation t7 and t8, shift a2, result t0)
 *   cart_fx_plot_add(pixel, r, g, b)                 adds the signed byte deltas a1..a3 to the
 *       pixel's channels, each clamped to 0..31, and sets its alpha bit
 *   cart_fx_refract(samples, destination, bytes, sources)   samples bytes / 2 pixels into the sample
 *       buffer (t9, the capture base; sample cursor t1), each the source pixel a0 (0: the literal
 *       in v1) plus the tint v0, then copies the buffer to the destination (t2), bytes in t4
 * Every store of a pixel or a sample is a halfword store with its own hook; none sits in a delay
 * slot. */
    .text
    .set noreorder

    .globl cart_fx_line
    .type cart_fx_line, @function
    .ent cart_fx_line
cart_fx_line:
    lw      $25, 16($29)          /* the step in bytes */
    or      $15, $7, $0
    beq     $5, $0, 9f
    or      $24, $7, $0
    bne     $6, $0, 2f            /* a non-zero shift blends */
    nop
    ori     $15, $15, 1           /* opaque pixels keep the alpha bit */
1:  sh      $15, 0($4)            /* +0x1C: the opaque store */
    addiu   $5, $5, -1
    bne     $5, $0, 1b
    addu    $4, $4, $25
    jr      $31
    nop
2:  lhu     $8, 0($4)
    andi    $9, $6, 0x1F          /* intensity */
    srl     $10, $8, 11           /* red plus the colour's low bits */
    andi    $11, $15, 0x1F
    addu    $10, $10, $11
    andi    $10, $10, 0x1F
    sll     $10, $10, 11
    srl     $12, $8, 6            /* green crossed with the intensity */
    andi    $12, $12, 0x1F
    xor     $12, $12, $9
    sll     $12, $12, 6
    srl     $13, $24, 5           /* blue from the colour's middle bits */
    andi    $13, $13, 0x3E
    or      $10, $10, $12
    or      $10, $10, $13
    andi    $14, $8, 1
    or      $8, $10, $14
    sh      $8, 0($4)             /* +0x78: the blended store */
    addiu   $5, $5, -1
    bne     $5, $0, 2b
    addu    $4, $4, $25
9:  jr      $31
    nop
    .end cart_fx_line
    .size cart_fx_line, . - cart_fx_line

/* reg = clamp(((t0 >> shift) & 31) + delta, 0, 31), with t2 as scratch. */
    .macro channel_add reg, shift, delta
    srl     \reg, $8, \shift
    andi    \reg, \reg, 0x1F
    addu    \reg, \reg, \delta
    bgez    \reg, 1f
    nop
    or      \reg, $0, $0
1:  slti    $10, \reg, 32
    bne     $10, $0, 2f
    nop
    addiu   \reg, $0, 31
2:
    .endm

    .globl cart_fx_plot_add
    .type cart_fx_plot_add, @function
    .ent cart_fx_plot_add
cart_fx_plot_add:
    sll     $5, $5, 24            /* the deltas are signed bytes */
    sra     $5, $5, 24
    sll     $6, $6, 24
    sra     $6, $6, 24
    sll     $7, $7, 24
    sra     $7, $7, 24
    lhu     $8, 0($4)
    channel_add $9, 11, $5        /* red */
    channel_add $11, 6, $6        /* green */
    channel_add $12, 1, $7        /* blue */
    sll     $9, $9, 11
    sll     $11, $11, 6
    sll     $12, $12, 1
    or      $2, $9, $11
    or      $2, $2, $12
    ori     $2, $2, 1
    sh      $2, 0($4)             /* +0xAC: the plot store */
    jr      $31
    nop
    .end cart_fx_plot_add
    .size cart_fx_plot_add, . - cart_fx_plot_add

    .globl cart_fx_refract
    .type cart_fx_refract, @function
    .ent cart_fx_refract
cart_fx_refract:
    or      $25, $4, $0           /* the sample buffer */
    or      $10, $5, $0           /* the destination */
    or      $12, $6, $0           /* bytes */
    or      $9, $25, $0           /* +0x0C: the refraction begin, after the span is known */
    or      $13, $7, $0
    beq     $12, $0, 8f
    addu    $14, $25, $12         /* the end of the samples */
1:  lw      $4, 0($13)            /* the source pixel, 0 for the literal */
    lw      $2, 4($13)
    beq     $4, $0, 2f
    srl     $3, $2, 16            /* the literal */
    lhu     $3, 0($4)             /* the sampled pixel */
2:  andi    $2, $2, 0xFFFF        /* the tint */
    addu    $11, $3, $2
    sh      $11, 0($9)            /* +0x38: the sample store */
    addiu   $9, $9, 2
    bne     $9, $14, 1b
    addiu   $13, $13, 8
    or      $9, $25, $0           /* +0x48: the copy */
    or      $15, $10, $0
3:  lw      $11, 0($9)
    sw      $11, 0($15)
    addiu   $9, $9, 4
    bne     $9, $14, 3b
    addiu   $15, $15, 4
8:  jr      $31
    nop
    .end cart_fx_refract
    .size cart_fx_refract, . - cart_fx_refract
