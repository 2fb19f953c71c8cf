/* The test game's audio microcode: RSP scalar code that runs from instruction memory 0x04001080.
 * It DMAs the task's data (data_ptr and data_size of the task record at DMEM 0xFC0) to DMEM 0,
 * folds the words into a sum and a shifted xor, stores both through a handler reached by an
 * indirect jump (IMEM 0x1180), DMAs the eight result bytes back over the data and ends in break.
 * Only relative branches: the code does not run at its link address. */
    .section .rsp_audio, "a"
    .set noreorder
    .set noat
    .globl rsp_audio_ucode
    .type rsp_audio_ucode, @object
rsp_audio_ucode:
    lw      $8, 0xFF0($0)           /* data_ptr */
    lw      $9, 0xFF4($0)           /* data_size, at most 0x100 bytes */
    mtc0    $0, $0                  /* SP_MEM_ADDR */
    mtc0    $8, $1                  /* SP_DRAM_ADDR */
    addiu   $10, $9, -1
    mtc0    $10, $2                 /* SP_RD_LEN: bytes - 1 */
1:  mfc0    $11, $6                 /* SP_DMA_BUSY */
    bne     $11, $0, 1b
    nop
    addu    $16, $0, $0             /* sum */
    addu    $17, $0, $0             /* shifted xor */
    addu    $12, $0, $0             /* offset */
2:  lw      $13, 0($12)
    bgezal  $0, mix
    nop
    addiu   $12, $12, 4
    sltu    $14, $12, $9
    bne     $14, $0, 2b
    nop
    ori     $15, $0, 0x1180         /* store_results, through a register */
    jalr    $15
    nop
    ori     $24, $0, 0x100
    mtc0    $24, $0
    mtc0    $8, $1
    ori     $25, $0, 7
    mtc0    $25, $3                 /* SP_WR_LEN */
3:  mfc0    $11, $6
    bne     $11, $0, 3b
    nop
    break
mix:
    addu    $16, $16, $13
    sll     $14, $17, 1
    xor     $17, $14, $13
    jr      $31
    nop
    .org    0x100
store_results:                      /* IMEM 0x1180 */
    sw      $16, 0x100($0)
    sw      $17, 0x104($0)
    jr      $31
    nop
    .org    0x200
    .size rsp_audio_ucode, . - rsp_audio_ucode
