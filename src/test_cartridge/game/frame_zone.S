/* Routines that the frame hook's and the diagnostic level hook's texts are inserted into:
 *   cart_frame_start(arena, commands, cadence)
 *                                the test game's frame routine: describes bank 0's arena as the
 *                                `commands` commands at `arena`, its cursor at the arena's start and
 *                                bank 0 as the one being built, a frame interval of 2 VI ticks and
 *                                the presentation cadence; the frame hook's text at +0x34; returns
 *                                the arena cursor.
 *   cart_effects_begin(image, width, height)
 *                                the test game's CPU effects routine, before its first effect: the
 *                                effect capture's text at its entry opens the image.
 *   cart_frame_finish()          the end of the test game's frame: the completion text at its entry
 *                                hands the finished image (the word at 0x800FECB0) to the renderer.
 *   cart_main_loop_pass()        one pass of the test game's main loop: the diagnostic hook's text at
 *                                +0x04, on a copy of the context; returns 1.
 *   cart_level_change_standin    the stand-ins for the game's level change and animation group
 *   cart_anim_group_standin      routines that the diagnostic text calls: they record a0..a3, t0,
 *                                the stack words at sp + 0x10 and sp + 0x14 and sp, then the group
 *                                (a0), into cart_level_record. */
    .text
    .set noreorder

    .globl cart_frame_start
    .type cart_frame_start, @function
    .ent cart_frame_start
cart_frame_start:
    lui     $8, %hi(display_list_arenas)
    sw      $4, %lo(display_list_arenas)($8)
    lui     $8, %hi(display_list_arena_cursor)
    sw      $4, %lo(display_list_arena_cursor)($8)
    lui     $8, %hi(display_list_arena_capacity)
    sw      $5, %lo(display_list_arena_capacity)($8)
    lui     $8, %hi(display_list_bank)
    sw      $0, %lo(display_list_bank)($8)
    lui     $8, 0x800A
    addiu   $9, $0, 2
    sw      $9, 0x3374($8)        /* 0x800A3374: the frame interval */
    lui     $8, 0x8010
    sb      $6, -0x1354($8)       /* 0x800FECAC: the presentation cadence */
    nop                           /* +0x34: the frame hook */
    lui     $8, %hi(display_list_arena_cursor)
    lw      $2, %lo(display_list_arena_cursor)($8)
    jr      $31
    nop
    .end cart_frame_start
    .size cart_frame_start, . - cart_frame_start

    .globl cart_effects_begin
    .type cart_effects_begin, @function
    .ent cart_effects_begin
cart_effects_begin:               /* entry: the capture opens the image */
    jr      $31
    nop
    .end cart_effects_begin
    .size cart_effects_begin, . - cart_effects_begin

    .globl cart_frame_finish
    .type cart_frame_finish, @function
    .ent cart_frame_finish
cart_frame_finish:                /* entry: the finished image goes to the renderer */
    jr      $31
    nop
    .end cart_frame_finish
    .size cart_frame_finish, . - cart_frame_finish

    .globl cart_main_loop_pass
    .type cart_main_loop_pass, @function
    .ent cart_main_loop_pass
cart_main_loop_pass:
    addiu   $2, $0, 1
    nop                           /* +0x04: the diagnostic level hook */
    jr      $31
    nop
    .end cart_main_loop_pass
    .size cart_main_loop_pass, . - cart_main_loop_pass

    .globl cart_level_change_standin
    .type cart_level_change_standin, @function
    .ent cart_level_change_standin
cart_level_change_standin:
    lui     $9, %hi(cart_level_record)
    addiu   $9, $9, %lo(cart_level_record)
    sw      $4, 0($9)
    sw      $5, 4($9)
    sw      $6, 8($9)
    sw      $7, 12($9)
    sw      $8, 16($9)
    lw      $10, 16($29)
    sw      $10, 20($9)
    lw      $10, 20($29)
    sw      $10, 24($9)
    jr      $31
    sw      $29, 28($9)
    .end cart_level_change_standin
    .size cart_level_change_standin, . - cart_level_change_standin

    .globl cart_anim_group_standin
    .type cart_anim_group_standin, @function
    .ent cart_anim_group_standin
cart_anim_group_standin:
    lui     $9, %hi(cart_level_record)
    addiu   $9, $9, %lo(cart_level_record)
    jr      $31
    sw      $4, 32($9)
    .end cart_anim_group_standin
    .size cart_anim_group_standin, . - cart_anim_group_standin

    .data
    .align 2
    .globl cart_level_record
    .type cart_level_record, @object
cart_level_record:                /* a0..a3, t0, sp + 0x10, sp + 0x14, sp; the group */
    .word 0, 0, 0, 0, 0, 0, 0, 0, 0
    .size cart_level_record, . - cart_level_record
