/* Bare fixtures: linked at 0x80000400, the code placed at ROM offset 0x1000 of a cartridge. */
OUTPUT_ARCH(mips)
ENTRY(_start)

SECTIONS
{
    . = 0x80000400;
    .text : AT(0x1000) { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) *(.sdata .sdata.*) }
    . = ALIGN(8);
    __bss_start = .;
    .bss (NOLOAD) : { *(.sbss .sbss.*) *(.scommon) *(.bss .bss.*) *(COMMON) }
    . = ALIGN(8);
    __bss_end = .;
    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note .note.*) }
}
