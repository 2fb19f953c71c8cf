/* The runlink entry points whose inner positions the host's hooks address. Each keeps its layout
 * fixed (noreorder); the hook sites are named in the comments with their offsets, which the test
 * configuration uses and the layout tests check.
 *   runlinkFreeCode      +0x10: after the work, module cleared (the shared exit)
 *   runlinkUnloadOverlay +0x10: the same for an unload
 *   runlinkResumeCode    +0x18: after the module is back, s7 = module
 *   runlinkCallResumeFunction +0x1C: a0 = module, before the header is read
 *                             +0x40: a1 = module, a2 = base, a3 = header, t0 = resume offset,
 *                                    t9 = target, ra = the caller's return address */
    .text
    .set noreorder
    .set noat

    .globl runlinkFreeCode
    .ent runlinkFreeCode
runlinkFreeCode:
    addiu   $sp, $sp, -24
    sw      $31, 20($sp)
    jal     runlink_free_work
    nop
    lw      $31, 20($sp)            /* +0x10 */
    jr      $31
    addiu   $sp, $sp, 24
    .end runlinkFreeCode

    .globl runlinkUnloadOverlay
    .ent runlinkUnloadOverlay
runlinkUnloadOverlay:
    addiu   $sp, $sp, -24
    sw      $31, 20($sp)
    jal     runlink_unload_work
    nop
    lw      $31, 20($sp)            /* +0x10 */
    jr      $31
    addiu   $sp, $sp, 24
    .end runlinkUnloadOverlay

    .globl runlinkResumeCode
    .ent runlinkResumeCode
runlinkResumeCode:
    addiu   $sp, $sp, -24
    sw      $31, 20($sp)
    sw      $23, 16($sp)
    or      $23, $4, $0
    jal     runlink_resume_work
    nop
    lw      $23, 16($sp)            /* +0x18 */
    lw      $31, 20($sp)
    jr      $31
    addiu   $sp, $sp, 24
    .end runlinkResumeCode

    .globl runlinkCallResumeFunction
    .ent runlinkCallResumeFunction
runlinkCallResumeFunction:
    addiu   $sp, $sp, -32
    sw      $31, 28($sp)
    sw      $16, 24($sp)
    sw      $17, 20($sp)
    or      $16, $4, $0             /* module */
    or      $17, $5, $0             /* argument */
    nop
    lui     $9, %hi(runlink_table_pointer) /* +0x1C */
    lw      $9, %lo(runlink_table_pointer)($9)
    sll     $10, $16, 5
    addu    $7, $9, $10             /* header */
    lw      $6, 0($7)               /* base */
    lw      $8, 28($7)              /* resume offset */
    addu    $25, $6, $8             /* target */
    or      $5, $16, $0
    or      $4, $17, $0
    jalr    $25                     /* +0x40 */
    nop
    lw      $17, 20($sp)
    lw      $16, 24($sp)
    lw      $31, 28($sp)
    jr      $31
    addiu   $sp, $sp, 32
    .end runlinkCallResumeFunction
