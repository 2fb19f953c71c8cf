/* The hook zone: the game's globals that hooks read and write at fixed addresses, and small routines
 * that the test configuration inserts hook texts into (its pool, its effect slots, and one routine
 * for each form a hook text takes). The linker script places each global section at its address and
 * keeps the rest of the zone free.
 *   mempool_slot_assign(slot, size)   base of the slot record's memory when its capacity holds size,
 *                                     else 0; the allocation hook sees slot in t0, size in a2 and
 *                                     whether it was taken in a3
 *   mempool_slot_clear(slot)          the slot's capacity; the release hook sees slot in a3
 *   bloodSpurtAdd(slot)               slot, after clearing its first word; the birth hook sees it in v1
 *   cart_timer_step(weapon, timer)    timer - 1, or what the step hook makes of it: the weapon is a byte
 *                                     of the routine's frame (sp + 0x47), before in v0, after in t5
 *   cart_kill_object(object)          clears the object's first word and returns 1, unless the hook
 *                                     at its entry answers non-zero: then it returns at once
 *   cart_pay_reward(object, counter)  counter + 1, stored back, unless the hook answers non-zero:
 *                                     then the increment and store are jumped over
 *   cart_init_start_screen(logo)      keeps logo as the title logo object the title screen loaded,
 *                                     then returns through the title hook
 *   cart_save_game(slot, record)      writes slot into the record's slot byte (+3) and returns 1; the
 *                                     save hooks see slot in a0 and record in a1 when it begins, and
 *                                     the pending save when it finishes
 * The routine the weapon hooks' game-call helper is tested on is C, in hook_calls.c. */
    .section .hook_joypad, "aw"
    .globl joypad
    .type joypad, @object
joypad:                           /* 0x800F6DA0 */
    .word 0, 0, 0                 /* held, pressed and released buttons */
    .word 0, 0, 0, 0              /* stick x and y, and their second copies */
    .size joypad, . - joypad

    .section .hook_arenas, "aw"
    .globl display_list_arenas
    .type display_list_arenas, @object
display_list_arenas:              /* 0x800FB400: one arena per display-list bank */
    .word 0, 0
    .size display_list_arenas, . - display_list_arenas
    .globl display_list_arena_cursor
    .type display_list_arena_cursor, @object
display_list_arena_cursor:        /* 0x800FB408 */
    .word 0
    .size display_list_arena_cursor, 4

    .section .hook_modes, "aw"
    .globl display_list_bank
    .type display_list_bank, @object
display_list_bank:                /* 0x800FD7C0: the bank being built */
    .word 0
    .size display_list_bank, 4
    .globl gameplay_mode
    .type gameplay_mode, @object
gameplay_mode:                    /* 0x800FD7C4: 0 in ordinary gameplay */
    .word 0
    .size gameplay_mode, 4
    .space 0xC
    .globl current_game
    .type current_game, @object
current_game:                     /* 0x800FD7D4: the game record in play */
    .word 0
    .size current_game, 4
    .space 4
    .globl display_list_arena_capacity
    .type display_list_arena_capacity, @object
display_list_arena_capacity:      /* 0x800FD7DC: commands per arena */
    .word 0
    .size display_list_arena_capacity, 4

    .section .hook_cursor, "aw"
    .globl display_list_cursor
    .type display_list_cursor, @object
display_list_cursor:              /* 0x800FF398: the game's global display-list cursor */
    .word 0
    .size display_list_cursor, 4

    .section .hook_title, "aw"
    .globl title_logo_object
    .type title_logo_object, @object
title_logo_object:                /* 0x800FF648: the title screen's logo object */
    .word 0
    .size title_logo_object, 4

    .text
    .set noreorder

    .globl mempool_slot_assign
    .type mempool_slot_assign, @function
    .ent mempool_slot_assign
mempool_slot_assign:
    or      $8, $4, $0
    or      $6, $5, $0
    lw      $9, 4($8)
    sltu    $7, $9, $6
    xori    $7, $7, 1
    or      $2, $0, $0            /* +0x14: the allocation hook */
    beq     $7, $0, 1f
    nop
    lw      $2, 0($8)
1:  jr      $31
    nop
    .end mempool_slot_assign
    .size mempool_slot_assign, . - mempool_slot_assign

    .globl mempool_slot_clear
    .type mempool_slot_clear, @function
    .ent mempool_slot_clear
mempool_slot_clear:
    or      $7, $4, $0
    lw      $2, 4($7)             /* +0x04: the release hook */
    jr      $31
    nop
    .end mempool_slot_clear
    .size mempool_slot_clear, . - mempool_slot_clear

    .globl bloodSpurtAdd
    .type bloodSpurtAdd, @function
    .ent bloodSpurtAdd
bloodSpurtAdd:
    or      $3, $4, $0
    sw      $0, 0($3)             /* +0x04: the birth hook */
    jr      $31
    or      $2, $3, $0
    .end bloodSpurtAdd
    .size bloodSpurtAdd, . - bloodSpurtAdd

    .globl cart_timer_step
    .type cart_timer_step, @function
    .ent cart_timer_step
cart_timer_step:
    addiu   $29, $29, -0x48
    sb      $4, 0x47($29)
    or      $2, $5, $0
    addiu   $13, $5, -1
    or      $2, $13, $0           /* +0x10: the step hook replaces t5 */
    jr      $31
    addiu   $29, $29, 0x48
    .end cart_timer_step
    .size cart_timer_step, . - cart_timer_step

    .globl cart_kill_object
    .type cart_kill_object, @function
    .ent cart_kill_object
cart_kill_object:                 /* entry: the protection hook */
    sw      $0, 0($4)
    jr      $31
    addiu   $2, $0, 1
    .end cart_kill_object
    .size cart_kill_object, . - cart_kill_object

    .globl cart_pay_reward
    .type cart_pay_reward, @function
    .ent cart_pay_reward
cart_pay_reward:
    lw      $8, 0($5)
    addiu   $8, $8, 1             /* +0x04: the reward hook, jumping to the label at +0x0C */
    sw      $8, 0($5)
    or      $2, $8, $0            /* +0x0C: the label */
    jr      $31
    nop
    .end cart_pay_reward
    .size cart_pay_reward, . - cart_pay_reward

    .globl cart_init_start_screen
    .type cart_init_start_screen, @function
    .ent cart_init_start_screen
cart_init_start_screen:
    lui     $8, %hi(title_logo_object)
    sw      $4, %lo(title_logo_object)($8)
    jr      $31                   /* +0x08: the title hook */
    nop
    .end cart_init_start_screen
    .size cart_init_start_screen, . - cart_init_start_screen

    .globl cart_save_game
    .type cart_save_game, @function
    .ent cart_save_game
cart_save_game:
    sb      $4, 3($5)
    or      $2, $0, $0            /* +0x04: the save's begin hook */
    addiu   $2, $2, 1
    or      $3, $2, $0            /* +0x0C: the save's finish hook */
    jr      $31
    nop
    .end cart_save_game
    .size cart_save_game, . - cart_save_game
