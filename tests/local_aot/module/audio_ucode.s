# A small audio microcode for the test module: it fetches eight lanes from guest 0x100, squares them
# as fractions, takes the reciprocal of lane 0 through the host's tables, and sends the input and
# both results back to guest 0x200. Vector words are given as numbers: the assembler has no RSP mode.
        .set noreorder
        .set noat
        .text
        mtc0  $0, $0            # data memory 0
        addiu $1, $0, 0x100
        mtc0  $1, $1            # guest 0x100
        addiu $2, $0, 15
        mtc0  $2, $2            # sixteen bytes in
        .word 0xC8012000        # lqv   $v1[0], 0x00($0)
        .word 0x4A010880        # vmulf $v2, $v1, $v1
        .word 0x4B0100F0        # vrcp  $v3[0], $v1[0]
        .word 0x4B0108F2        # vrcph $v3[1], $v1[0]
        .word 0xE8022001        # sqv   $v2[0], 0x10($0)
        .word 0xE8032002        # sqv   $v3[0], 0x20($0)
        mtc0  $0, $0
        addiu $1, $0, 0x200
        mtc0  $1, $1            # guest 0x200
        addiu $2, $0, 0x2F
        mtc0  $2, $3            # 0x30 bytes out
        break
        .org  0x100             # a fixed text size for the configuration
