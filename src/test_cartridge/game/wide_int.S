/* 64-bit integer instructions over doublewords in memory, so one source serves both the game (o32,
 * whose registers the VR4300 still keeps 64 bits wide) and the n32 reference program.
 *   void wide_integer(const uint32_t* in, uint32_t* out)
 * in: four doublewords A, B, C, D as big-endian word pairs; out: the results listed below, each a
 * word pair. Only caller-saved registers of both ABIs are used. */
    .text
    .set noreorder
    .set gp=64
    .globl wide_integer
    .ent wide_integer
wide_integer:
    ld      $8, 0($4)           /* A */
    ld      $9, 8($4)           /* B */
    ld      $10, 16($4)         /* C */
    ld      $11, 24($4)         /* D: small positive shift amounts */
    daddu   $12, $8, $9
    sd      $12, 0($5)
    dsubu   $12, $8, $9
    sd      $12, 8($5)
    dsll    $12, $8, 7
    sd      $12, 16($5)
    dsrl32  $12, $8, 3
    sd      $12, 24($5)
    dsra32  $12, $9, 1
    sd      $12, 32($5)
    dsllv   $12, $10, $11
    sd      $12, 40($5)
    dsrav   $12, $9, $11
    sd      $12, 48($5)
    dmultu  $8, $9
    mflo    $12
    mfhi    $13
    sd      $12, 56($5)
    sd      $13, 64($5)
    dmult   $9, $10
    mflo    $12
    mfhi    $13
    sd      $12, 72($5)
    sd      $13, 80($5)
    ddiv    $0, $8, $10
    mflo    $12
    mfhi    $13
    sd      $12, 88($5)
    sd      $13, 96($5)
    ddivu   $0, $9, $10
    mflo    $12
    mfhi    $13
    sd      $12, 104($5)
    sd      $13, 112($5)
    daddiu  $12, $8, -32768
    sd      $12, 120($5)
    /* Unaligned doubleword load and store at byte 3 of the input. */
    ldl     $12, 3($4)
    ldr     $12, 10($4)
    sd      $12, 128($5)
    sd      $0, 136($5)
    sd      $0, 144($5)
    sdl     $9, 139($5)
    sdr     $9, 146($5)
    /* 32-bit results sign-extended into 64-bit registers. */
    addu    $12, $8, $9
    sd      $12, 152($5)
    sll     $12, $9, 0
    sd      $12, 160($5)
    jr      $31
    nop
    .end wide_integer
