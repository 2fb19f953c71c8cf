/* Floating point with 32 doubleword registers (Status.FR = 1, as the n32 environment runs it):
 * odd registers hold whole doubles.
 *   void wide_fr1(const uint32_t* in, uint32_t* out)
 * in: doubles X, Y and single S as word pairs (S in the high word of the third); out: word pairs. */
    .text
    .set noreorder
    .set fp=64
    .globl wide_fr1
    .ent wide_fr1
wide_fr1:
    ldc1    $f1, 0($4)          /* X */
    ldc1    $f3, 8($4)          /* Y */
    lwc1    $f5, 16($4)         /* S */
    add.d   $f7, $f1, $f3
    sdc1    $f7, 0($5)
    mul.d   $f9, $f1, $f3
    sdc1    $f9, 8($5)
    div.d   $f11, $f1, $f3
    sdc1    $f11, 16($5)
    cvt.d.s $f13, $f5
    sdc1    $f13, 24($5)
    cvt.l.d $f15, $f1
    sdc1    $f15, 32($5)
    trunc.l.d $f17, $f3
    sdc1    $f17, 40($5)
    dmfc1   $12, $f1
    dsrl32  $12, $12, 0
    sd      $12, 48($5)
    mov.d   $f19, $f3
    sdc1    $f19, 56($5)
    /* Single precision in an odd register stays in its own register. */
    add.s   $f21, $f5, $f5
    swc1    $f21, 64($5)
    sw      $0, 68($5)
    jr      $31
    nop
    .end wide_fr1
