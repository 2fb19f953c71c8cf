/* Entry of a bare fixture: a stack at the top of the 4 MB of RDRAM, then the C start-up. The loop
 * at the end keeps the processor here once the fixture is done. */
    .section .text.start, "ax"
    .set noreorder
    .globl _start
    .ent _start
_start:
    lui $sp, 0x8040
    addiu $sp, $sp, -0x10
    jal fixture_bare_main
    nop
1:  b 1b
    nop
    .end _start
