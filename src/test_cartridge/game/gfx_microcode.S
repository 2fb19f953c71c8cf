/* The graphics task's microcode text and data segments. The renderer never runs them: it knows the
 * microcode by the digests of these bytes, which the cartridge's profile carries as a row of the
 * F3DEX2 family. The text is a fixed word pattern; the data opens with a version line as
 * microcode data does. */
    .section .rodata
    .balign 16
    .globl cart_gfx_ucode_text
    .type cart_gfx_ucode_text, @object
cart_gfx_ucode_text:
    .set .Lucode_word, 0x0F3DE200
    .rept 64
    .word .Lucode_word
    .set .Lucode_word, (.Lucode_word * 5 + 0x01234567) & 0xFFFFFFFF
    .endr
    .size cart_gfx_ucode_text, . - cart_gfx_ucode_text
    .globl cart_gfx_ucode_text_end
cart_gfx_ucode_text_end:

    .balign 16
    .globl cart_gfx_ucode_data
    .type cart_gfx_ucode_data, @object
cart_gfx_ucode_data:
    .ascii "RSP Gfx ucode F3DEX2 cartridge 1.00\n"
    .balign 8, 0
    .set .Lucode_word, 0x0D47A000
    .rept 24
    .word .Lucode_word
    .set .Lucode_word, (.Lucode_word * 3 + 0x89ABCDEF) & 0xFFFFFFFF
    .endr
    .balign 16, 0
    .size cart_gfx_ucode_data, . - cart_gfx_ucode_data
    .globl cart_gfx_ucode_data_end
cart_gfx_ucode_data_end:
