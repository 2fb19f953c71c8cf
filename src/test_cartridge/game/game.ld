/* The test game's layout. The main code runs where the boot copy puts it (0x80000400 from ROM
 * 0x1000, one megabyte); the data the host reads at fixed addresses, the audio microcode and the
 * effect-shader spans lie inside that copy at the addresses the host expects. As in the game, the
 * main code section reaches up to the sound allocation warning callback at its fixed address, with
 * the effect-shader spans inside it. The hook zone's globals follow at their fixed addresses and
 * .bss after them. The overlay is linked at 0x00F00000 and stored, unrelocated,
 * at ROM 0x200000, its relocation list after it. The module's data begins with its descriptor: the
 * addresses of its entry and resume functions. */
OUTPUT_ARCH(mips)
ENTRY(_start)

SECTIONS
{
    . = 0x80000400;
    .main : AT(0x1000)
    {
        *(.text.boot) *(EXCLUDE_FILE(*overlay.o) .text .text.*)
        *(EXCLUDE_FILE(*overlay.o) .rodata .rodata.*)
        *(EXCLUDE_FILE(*overlay.o) .data .data.* .sdata .sdata.*)
        __main_data_end = .;
        /* Offsets from the section's start (0x80000400). */
        . = 0x80023658 - 0x80000400;
        KEEP(*(.effect_spans))
        . = 0x8009A710 - 0x80000400;
        KEEP(*(.sndp_warning))
    }
    .rsp_audio 0x8009DA10 : AT(0x9E610) { KEEP(*(.rsp_audio)) }
    .heap_mode 0x800A33F0 : AT(0xA3FF0) { KEEP(*(.heap_mode)) }
    /* The hook zone (hook_zone.S): globals the hooks find at fixed addresses, from the joypad record
     * to the title logo object; nothing else is placed between them. */
    .hook_joypad 0x800F6DA0 : AT(0xF79A0) { KEEP(*(.hook_joypad)) }
    .hook_arenas 0x800FB400 : AT(0xFC000) { KEEP(*(.hook_arenas)) }
    .hook_modes 0x800FD7C0 : AT(0xFE3C0) { KEEP(*(.hook_modes)) }
    .runlink_globals 0x800FEAA0 : AT(0xFF6A0) { KEEP(*(.runlink_globals)) }
    .hook_cursor 0x800FF398 : AT(0xFFF98) { KEEP(*(.hook_cursor)) }
    .hook_title 0x800FF648 : AT(0x100248) { KEEP(*(.hook_title)) }

    .bss (NOLOAD) : ALIGN(16)
    {
        __bss_start = .;
        *(EXCLUDE_FILE(*overlay.o) .sbss .sbss.* .scommon .bss .bss.* COMMON)
        . = ALIGN(16);
        __bss_end = .;
    }

    /* OVERLAY_LINK (--defsym) links the overlay elsewhere, for the relocation tests. */
    .overlay_001 (DEFINED(OVERLAY_LINK) ? OVERLAY_LINK : 0x00F00000) : AT(0x200000)
    {
        *overlay.o(.text .text.*)
        __overlay_001_text_end = .;
        KEEP(*overlay.o(.runlink_descriptor))
        *overlay.o(.rodata .rodata.* .data .data.* .sdata .sdata.*)
        . = ALIGN(16);
    }
    __overlay_001_rom = LOADADDR(.overlay_001);
    __overlay_001_link = ABSOLUTE(ADDR(.overlay_001));
    __overlay_001_text = __overlay_001_text_end - ADDR(.overlay_001);
    __overlay_001_data = SIZEOF(.overlay_001) - __overlay_001_text;
    __overlay_001_relocs = ALIGN(LOADADDR(.overlay_001) + SIZEOF(.overlay_001), 16);

    /DISCARD/ : { *(.MIPS.abiflags) *(.reginfo) *(.pdr) *(.comment) *(.gnu.attributes) *(.note .note.*) }
}
ASSERT(__main_data_end <= 0x80023658, "the main code and data run into the effect-shader spans")
ASSERT(sndp_alloc_warning == 0x8009A710, "the sound allocation warning callback is not at its fixed address")
ASSERT(__bss_end <= 0x80200000, "the game's .bss leaves no room for the heap")
ASSERT(ADDR(.main) + SIZEOF(.main) <= 0x800F6DA0, "the main code and data run into the hook zone")
ASSERT(__bss_start >= 0x800FF64C, "the game's .bss starts inside the hook zone")
