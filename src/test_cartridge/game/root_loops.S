/* The loops of the test game's three root threads, as the game's main thread, audio manager and
 * scheduler loop: each calls its frame routine for good. The save-state rendezvous hook stands at
 * +0x08 in each, between two frames, where nothing but the saved registers is live.
 *   cart_main_loop        root 0: cart_main_frame once a frame
 *   cart_audio_loop       root 1: cart_audio_frame once a tick of its periodic timer
 *   cart_scheduler_loop   root 2: cart_scheduler_frame once a VI */
    .text
    .set noreorder

    .macro root_loop name, frame
    .globl \name
    .type \name, @function
    .ent \name
\name:
    addiu   $29, $29, -24
    sw      $31, 20($29)
1:  nop                           /* +0x08: the rendezvous hook */
    jal     \frame
    nop
    b       1b
    nop
    .end \name
    .size \name, . - \name
    .endm

    root_loop cart_main_loop, cart_main_frame
    root_loop cart_audio_loop, cart_audio_frame
    root_loop cart_scheduler_loop, cart_scheduler_frame
