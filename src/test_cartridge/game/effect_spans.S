/* The arithmetic of the CPU framebuffer effects that the host turns into shader code: the blend
 * block (ROM 0x24258, 0x24260 and 0x2437C..0x243B4) reads value (r8), operation (r15, r24) and
 * operation >> 16 (r6) and leaves its result in r8; the opaque block (ROM 0x24340) reads and
 * writes r15. The words between the spans are not code. The section starts at ROM 0x24258. */
    .section .effect_spans, "a"
    .set noreorder
    .set noat
    .globl effect_spans
    .type effect_spans, @object
effect_spans:
    andi    $9, $6, 0x1F            /* 0x24258: intensity */
    .word   0x0BADC0DE
    srl     $10, $8, 11             /* 0x24260: red */
    .org    0x24340 - 0x24258
    ori     $15, $15, 1             /* 0x24340: opaque pixels keep the alpha bit */
    .org    0x2437C - 0x24258
    andi    $11, $15, 0x1F
    addu    $10, $10, $11
    andi    $10, $10, 0x1F
    sll     $10, $10, 11
    srl     $12, $8, 6
    andi    $12, $12, 0x1F
    xor     $12, $12, $9
    sll     $12, $12, 6
    srl     $13, $24, 5
    andi    $13, $13, 0x3E
    or      $10, $10, $12
    or      $10, $10, $13
    andi    $14, $8, 1
    or      $8, $10, $14            /* 0x243B0: the blended pixel */
    .size effect_spans, . - effect_spans
