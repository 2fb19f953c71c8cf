# run_code(uint32_t regs[32], const void* code): loads the block inputs ($6, $8, $15, $24) from
# regs, calls code (which ends in "jr $ra"), then stores every register back into regs.
# The code may write any register but $sp and $ra; the callee-saved ones are restored here.
    .text
    .set noreorder
    .set noat
    .globl run_code
    .ent run_code
run_code:
    addiu $sp, $sp, -192
    sw $ra, 60($sp)
    sw $fp, 56($sp)
    sw $s7, 52($sp)
    sw $s6, 48($sp)
    sw $s5, 44($sp)
    sw $s4, 40($sp)
    sw $s3, 36($sp)
    sw $s2, 32($sp)
    sw $s1, 28($sp)
    sw $s0, 24($sp)
    sw $gp, 20($sp)
    sw $a0, 16($sp)
    move $t9, $a1
    lw $6, 24($a0)
    lw $8, 32($a0)
    lw $15, 60($a0)
    lw $24, 96($a0)
    jalr $t9
    nop
    # Every register as the code left it, into the frame at 64 + 4 * number.
    sw $1, 68($sp)
    sw $2, 72($sp)
    sw $3, 76($sp)
    sw $4, 80($sp)
    sw $5, 84($sp)
    sw $6, 88($sp)
    sw $7, 92($sp)
    sw $8, 96($sp)
    sw $9, 100($sp)
    sw $10, 104($sp)
    sw $11, 108($sp)
    sw $12, 112($sp)
    sw $13, 116($sp)
    sw $14, 120($sp)
    sw $15, 124($sp)
    sw $16, 128($sp)
    sw $17, 132($sp)
    sw $18, 136($sp)
    sw $19, 140($sp)
    sw $20, 144($sp)
    sw $21, 148($sp)
    sw $22, 152($sp)
    sw $23, 156($sp)
    sw $24, 160($sp)
    sw $25, 164($sp)
    sw $26, 168($sp)
    sw $27, 172($sp)
    sw $28, 176($sp)
    sw $30, 184($sp)
    lw $a0, 16($sp)
    sw $0, 0($a0)
    li $t0, 1
1:  sll $t1, $t0, 2
    addu $t2, $sp, $t1
    lw $t3, 64($t2)
    addu $t2, $a0, $t1
    sw $t3, 0($t2)
    addiu $t0, $t0, 1
    slti $t4, $t0, 32
    bnez $t4, 1b
    nop
    lw $gp, 20($sp)
    lw $s0, 24($sp)
    lw $s1, 28($sp)
    lw $s2, 32($sp)
    lw $s3, 36($sp)
    lw $s4, 40($sp)
    lw $s5, 44($sp)
    lw $s6, 48($sp)
    lw $s7, 52($sp)
    lw $fp, 56($sp)
    lw $ra, 60($sp)
    jr $ra
    addiu $sp, $sp, 192
    .end run_code

# Filled with the words under test at run time, so it must be both writable and executable.
    .section .alu_code, "awx", @progbits
    .align 4
    .globl code_buffer
code_buffer:
    .space 4096
