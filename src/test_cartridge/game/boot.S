/* Entry of the test game at 0x80000400: a stack, a cleared .bss, then main. The boot code of the
 * console has already copied the first megabyte of the cartridge here. */
    .section .text.boot, "ax"
    .set noreorder
    .globl _start
    .ent _start
_start:
    move    $16, $31
    lui     $sp, %hi(boot_stack + 0x1000)
    addiu   $sp, $sp, %lo(boot_stack + 0x1000)
    lui     $8, %hi(__bss_start)
    addiu   $8, $8, %lo(__bss_start)
    lui     $9, %hi(__bss_end)
    addiu   $9, $9, %lo(__bss_end)
1:  beq     $8, $9, 2f
    nop
    sw      $0, 0($8)
    b       1b
    addiu   $8, $8, 4
2:  jal     main
    nop
    /* The console never comes back here: starting the idle thread leaves the boot code for good.
     * The host's thread start returns instead, and so does the entry, ending the game-start call. */
    move    $31, $16
    jr      $31
    nop
    .end _start
