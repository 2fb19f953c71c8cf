/* The graphics tasks' microcode text and data segments. The renderer never runs them: it knows each
 * microcode by the digests of its bytes, which the cartridge's profile carries as a row of its
 * family: the first picture's of the F3DEX2 family, the HUD frame's of the game's own F3D-style
 * family (F3DQRN). Each text is a fixed word pattern; each data opens with a version line as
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

    .balign 16
    .globl cart_hud_ucode_text
    .type cart_hud_ucode_text, @object
cart_hud_ucode_text:
    .set .Lucode_word, 0x0F3D0A00
    .rept 64
    .word .Lucode_word
    .set .Lucode_word, (.Lucode_word * 7 + 0x76543211) & 0xFFFFFFFF
    .endr
    .size cart_hud_ucode_text, . - cart_hud_ucode_text
    .globl cart_hud_ucode_text_end
cart_hud_ucode_text_end:

    .balign 16
    .globl cart_hud_ucode_data
    .type cart_hud_ucode_data, @object
cart_hud_ucode_data:
    .ascii "RSP Gfx ucode F3DQRN cartridge HUD 1.00\n"
    .balign 8, 0
    .set .Lucode_word, 0x0D4A0D00
    .rept 24
    .word .Lucode_word
    .set .Lucode_word, (.Lucode_word * 5 + 0x13579BDF) & 0xFFFFFFFF
    .endr
    .balign 16, 0
    .size cart_hud_ucode_data, . - cart_hud_ucode_data
    .globl cart_hud_ucode_data_end
cart_hud_ucode_data_end:
