# Vector kernel for the benchmark: for 1,000 vectors (cycling over 64 in data memory), out =
# clamp(in1 * gain0 + in2 * gain1) + bias, as fractions with VMULF, VMACF and VADD.
# Data memory: in1 at 0x000, in2 at 0x400, out at 0x800, gains and bias at 0xC00.
        .set noreorder
        .set noat
        .text
        addiu $7, $0, 0xC00
        .word 0xC8EA2000        # lqv   $v10[0], 0x00($7)   gains
        .word 0xC8EB2001        # lqv   $v11[0], 0x10($7)   bias
        addiu $1, $0, 1000
        addu  $2, $0, $0
        addiu $5, $0, 0x400
        addiu $6, $0, 0x800
loop:   .word 0xC8412000        # lqv   $v1[0], 0($2)
        .word 0xC8A22000        # lqv   $v2[0], 0($5)
        .word 0x4B0A08C0        # vmulf $v3, $v1, $v10[0]
        .word 0x4B2A10C8        # vmacf $v3, $v2, $v10[1]
        .word 0x4A0B18D0        # vadd  $v3, $v3, $v11
        .word 0xE8C32000        # sqv   $v3[0], 0($6)
        addiu $2, $2, 16
        andi  $2, $2, 0x3F0
        addiu $5, $2, 0x400
        addiu $1, $1, -1
        bne   $1, $0, loop
        addiu $6, $2, 0x800     # delay slot
        break
