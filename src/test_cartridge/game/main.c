/* The test game: an idle thread and a main thread that walks every console service the host provides (queues,
 * timers, PI DMA, save media, display lists, audio tasks, controllers, VI), loads, calls, suspends,
 * resumes, frees and unloads its runlink module, and records the result table of its
 * computational functions where a native run can read it (cart_results). Then it takes the game's
 * thread shape: the main thread, an audio manager on a periodic timer and a scheduler on the VI
 * (the three root threads, each looping in root_loops.S), the idle thread and a thread that waits
 * on a queue for good. Each game frame leaves an entry in the frame log (cart_frame_log). */
#include "audio_stream.h"
#include "camera_pass.h"
#include "compute.h"
#include "console.h"
#include "cpu_effects.h"
#include "first_picture_list.h"
#include "fixture.h"
#include "font_list.h"
#include "frame_draw.h"
#include "frame_list.h"
#include "hud_frame.h"
#include "memory.h"
#include "player_control.h"
#include "runlink.h"

#include <stdint.h>

#define RESULT_LIMIT 1024u

/* Results in report order; the labels are those of the qemu reference table. */
uint32_t cart_result_count;
uint32_t cart_results[RESULT_LIMIT];
/* What the game thread saw, one word per step. */
uint32_t cart_log[32];

void wide_integer(const uint32_t* in, uint32_t* out);
uint32_t runlink_error_count(void);
uint32_t cart_patched_value(void);
uint32_t cart_fall_first(uint32_t x);
uint32_t cart_store_site(uint32_t value, uint32_t* where);
uint32_t mempool_slot_assign(uint32_t* slot, uint32_t size);
uint32_t mempool_slot_clear(uint32_t* slot);
void* bloodSpurtAdd(void* slot);
void cart_init_start_screen(void* logo);
uint32_t cart_save_game(uint32_t slot, uint8_t* record);
int32_t cart_change_level(int32_t level, int32_t character, int32_t region, int32_t mode);
uint32_t cart_complete_level_load(void);
extern uint32_t current_game;

/* Zero as built. A test may set it before the game starts: the guest address of a slot record that
 * the pool's first assignment is handed instead of the game's own. Kept in .data, which the boot
 * code does not clear. */
uint32_t cart_pool_slot_override __attribute__((section(".data"))) = 0;
/* The pool's one slot record and its memory, and two blood effect slots. */
uint8_t cart_pool_memory[0x100] __attribute__((aligned(16)));
uint32_t cart_pool_slot[2];
uint8_t cart_blood_slots[2][0x54] __attribute__((aligned(4)));

/* The title logo asset as the game loads it, its bytes a pattern outside the fields the title hook
 * tests: the object, the word pointing at the texture, the texture (a 32-byte header, then 32 x 13
 * pixels of 32 bits), the display list, four 10-byte vertices and two triangle records. */
struct cart_title_object {
    uint8_t kind;
    uint8_t unused_1;
    uint16_t type;
    uint16_t unused_4;
    uint16_t flags;
    uint32_t unused_8[2];
    uint32_t texture_pointer;
    uint32_t unused_20;
    uint32_t display_list;
    uint32_t unused_28;
};
struct cart_title_object cart_title_object __attribute__((aligned(8)));
uint32_t cart_title_texture_pointer;
uint8_t cart_title_texture[32 + 32 * 13 * 4] __attribute__((aligned(8)));
uint32_t cart_title_display_list[10] __attribute__((aligned(8)));
int16_t cart_title_vertices[20] __attribute__((aligned(8)));
uint8_t cart_title_triangles[32] __attribute__((aligned(8)));

static OSThread idle_thread_record, game_thread_record;
/* The threads the game started; none of them ends. */
uint32_t cart_threads_started;

static void start_thread(OSThread* thread) {
    ++cart_threads_started;
    osStartThread(thread);
}
static uint64_t idle_stack[0x100];
static uint64_t game_stack[0x800];
static OSMesgQueue timer_queue, si_queue, task_queue, vi_queue, pi_queue, flash_queue;
static OSMesg timer_messages[2], si_messages[2], task_messages[4], vi_messages[4], pi_messages[8], flash_messages[2];
static OSTimer timer;
static OSIoMesg flash_io;
static OSTask audio_task;
/* A scheduler record of a frame's graphics task, as the game's scheduler keeps one: the task 16 bytes
 * in, after the flags (0x23: needs the RSP and the RDP, last task of its frame) and the frame's colour
 * image. The first picture's is cart_gfx_record. */
struct cart_task_record {
    uint32_t next;
    uint32_t state;
    uint32_t flags;
    uint16_t* framebuffer;
    OSTask task;
};
struct cart_task_record cart_gfx_record __attribute__((aligned(8)));
static OSContStatus pad_status[4];
static OSContPad pads[4];
static uint16_t framebuffers[2][320 * 240] __attribute__((aligned(64)));
static uint32_t display_list[CART_PICTURE_WORDS] __attribute__((aligned(8)));
static uint16_t picture_texture[CART_TEXTURE_TEXELS] __attribute__((aligned(8)));
static uint32_t audio_data[16] __attribute__((aligned(8)));
static uint8_t save_out[128] __attribute__((aligned(8)));
static uint8_t save_in[128] __attribute__((aligned(8)));
static uint32_t wide_in[8] __attribute__((aligned(8))) = {0x12345678u, 0x9ABCDEF0u, 0xFFFFFFFFu, 0xFFFFFFF0u,
                                                          0x00000000u, 0x00000007u, 0x00000000u, 0x00000005u};
static uint32_t wide_out[42] __attribute__((aligned(8)));

extern char rsp_audio_ucode[];
extern char cart_gfx_ucode_text[], cart_gfx_ucode_text_end[], cart_gfx_ucode_data[], cart_gfx_ucode_data_end[];

void fixture_report(const char* label, uint32_t value) {
    (void)label;
    if (cart_result_count < RESULT_LIMIT) cart_results[cart_result_count++] = value;
}

static void run_runlink(void) {
    cart_log[0] = runlinkLoadOverlay(1);
    cart_log[1] = runlinkCallEntry(1, 5);
    cart_log[2] = runlinkCallResumeFunction(1, 7);
    runlinkSuspendCode(1);
    runlinkResumeCode(1);
    cart_log[3] = runlink_table_pointer[1].base;
    cart_log[4] = runlinkCallEntry(1, 6);
    runlinkFreeCode(1);
    cart_log[5] = runlinkLoadOverlay(1);
    cart_log[6] = runlinkCallEntry(1, 8);
    runlinkUnloadOverlay(1);
    cart_log[7] = runlink_table_pointer[1].base;
    cart_log[8] = runlink_error_count();
}

static void run_save_media(void) {
    for (uint32_t i = 0; i < sizeof save_out; ++i) save_out[i] = (uint8_t)(i * 7 + 1);
    osCreateMesgQueue(&flash_queue, flash_messages, 2);
    osFlashInit();
    osWritebackDCache(save_out, sizeof save_out);
    osFlashWriteBuffer(&flash_io, 0, save_out, &flash_queue);
    osRecvMesg(&flash_queue, 0, OS_MESG_BLOCK);
    osFlashWriteArray(3);
    osFlashReadArray(&flash_io, 0, 3, save_in, 1, &flash_queue);
    osRecvMesg(&flash_queue, 0, OS_MESG_BLOCK);
    uint32_t same = 0;
    for (uint32_t i = 0; i < sizeof save_in; ++i) same += save_in[i] == save_out[i];
    cart_log[9] = same;
}

/* The console's NTSC low-resolution anti-aliased mode: 320 x 240, 16-bit pixels. */
static OSViMode cart_vi_mode = {
    2,
    {0x311E, 320, 0x03E52239, 525, 0x0C15, 0x0C150C15, 0x006C02EC, 0x200, 0},
    {{0x280, 0x400, 0x002501FF, 0x000E0204, 2}, {0x280, 0x400, 0x002501FF, 0x000E0204, 2}},
};

/* Video as the game sets it up before its first picture: the VI manager, the mode, the framebuffer
 * the picture goes to, a message every retrace, the screen on. Two retraces later the VI shows that
 * framebuffer, so that the picture finished in it is shown as soon as it is drawn. */
static void start_video(void) {
    osCreateViManager(254);
    osCreateMesgQueue(&vi_queue, vi_messages, 4);
    osViSetMode(&cart_vi_mode);
    /* The picture's colours as drawn. */
    osViSetSpecialFeatures(OS_VI_GAMMA_OFF | OS_VI_GAMMA_DITHER_OFF);
    osViSwapBuffer(framebuffers[0]);
    osViSetEvent(&vi_queue, 0, 1);
    osViBlack(0);
    osRecvMesg(&vi_queue, 0, OS_MESG_BLOCK);
    osRecvMesg(&vi_queue, 0, OS_MESG_BLOCK);
}

static void run_tasks(void) {
    osCreateMesgQueue(&task_queue, task_messages, 4);
    osSetEventMesg(OS_EVENT_SP, &task_queue, (OSMesg)1);
    osSetEventMesg(OS_EVENT_DP, &task_queue, (OSMesg)2);

    for (uint32_t i = 0; i < 16; ++i) audio_data[i] = i * 0x01010101u + 3;
    osWritebackDCache(audio_data, sizeof audio_data);
    audio_task.type = M_AUDTASK;
    audio_task.ucode = (uint64_t*)rsp_audio_ucode;
    audio_task.ucode_size = 0x200;
    audio_task.data_ptr = (uint64_t*)audio_data;
    audio_task.data_size = sizeof audio_data;
    osSpTaskLoad(&audio_task);
    osSpTaskStartGo(&audio_task);
    OSMesg message = 0;
    osRecvMesg(&task_queue, &message, OS_MESG_BLOCK);
    osInvalDCache(audio_data, sizeof audio_data);
    cart_log[10] = audio_data[0];
    cart_log[11] = audio_data[1];

    /* The display list of the first picture, for the cartridge's own graphics microcode, and the
     * texture it draws; both written back for the RDP to read. */
    for (uint32_t y = 0; y < CART_TEXTURE_SIDE; ++y) {
        for (uint32_t x = 0; x < CART_TEXTURE_SIDE; ++x) {
            picture_texture[y * CART_TEXTURE_SIDE + x] = cart_picture_texel(x, y);
        }
    }
    osWritebackDCache(picture_texture, sizeof picture_texture);
    cart_first_picture_list(display_list, (uint32_t)framebuffers[0] & 0x1FFFFFFFu,
                            (uint32_t)picture_texture & 0x1FFFFFFFu);
    osWritebackDCache(display_list, sizeof display_list);
    cart_build_camera_frame(display_list, CART_PICTURE_COMMANDS);
    cart_gfx_record.flags = 0x23;
    cart_gfx_record.framebuffer = framebuffers[0];
    OSTask* const gfx_task = &cart_gfx_record.task;
    gfx_task->type = M_GFXTASK;
    gfx_task->ucode = (uint64_t*)cart_gfx_ucode_text;
    gfx_task->ucode_size = (uint32_t)(cart_gfx_ucode_text_end - cart_gfx_ucode_text);
    gfx_task->ucode_data = (uint64_t*)cart_gfx_ucode_data;
    gfx_task->ucode_data_size = (uint32_t)(cart_gfx_ucode_data_end - cart_gfx_ucode_data);
    gfx_task->data_ptr = (uint64_t*)display_list;
    gfx_task->data_size = CART_PICTURE_COMMANDS;
    osSpTaskLoad(gfx_task);
    osSpTaskStartGo(gfx_task);
    osRecvMesg(&task_queue, &message, OS_MESG_BLOCK);
    osRecvMesg(&task_queue, &message, OS_MESG_BLOCK);
    cart_log[12] = (uint32_t)message;
}

static void run_controllers(void) {
    uint8_t pattern = 0;
    osCreateMesgQueue(&si_queue, si_messages, 2);
    osSetEventMesg(OS_EVENT_SI, &si_queue, 0);
    osContInit(&si_queue, &pattern, pad_status);
    osContStartReadData(&si_queue);
    osRecvMesg(&si_queue, 0, OS_MESG_BLOCK);
    osContGetReadData(pads);
    cart_log[13] = pattern;
    cart_log[14] = pads[0].button;
    cart_frame_input_start(pads[0].button);
}

/* The pool and the effect slots, where the allocation hooks stamp their lifetimes. */
static void run_hook_zone(void) {
    cart_pool_slot[0] = (uint32_t)cart_pool_memory;
    cart_pool_slot[1] = sizeof cart_pool_memory;
    uint32_t* slot = cart_pool_slot_override != 0 ? (uint32_t*)cart_pool_slot_override : cart_pool_slot;
    cart_log[22] = mempool_slot_assign(slot, 0x40);
    cart_log[23] = (uint32_t)bloodSpurtAdd(cart_blood_slots[1]);
    cart_log[24] = mempool_slot_clear(cart_pool_slot);
    cart_log[25] = mempool_slot_assign(cart_pool_slot, 0x80);
}

/* A game record (the game's 0x538 bytes of one game in progress), played and saved into slot 1. */
uint8_t cart_game_record[0x538] __attribute__((aligned(8)));

static void run_save_slot(void) {
    current_game = (uint32_t)cart_game_record;
    cart_log[26] = cart_save_game(1, cart_game_record);
}

/* The game's level variables (halfwords a word apart), save flags and frontend mode, where the level
 * hooks read them; nothing else of the test game lives there (the boot copy leaves them all ones). */
#define CART_LEVEL_VARIABLE(n) (*(volatile int16_t*)(0x800A323Cu + 4u * (n)))
#define CART_SAVE_FLAGS (*(volatile uint32_t*)0x800A32A8u)
#define CART_FRONTEND_MODE (*(volatile uint8_t*)0x800A51B0u)

/* Two level requests from level 12, then the load of the first one's destination completes in
 * gameplay with the saved game in play: the loader's autosave saves slot 1 again. */
static void run_level_change(void) {
    static const int16_t source[5] = {12, 1, 3, 2, 16};
    static const int16_t destination[5] = {40, 1, 4, 0, 16};
    for (uint32_t i = 0; i < 5; ++i) CART_LEVEL_VARIABLE(i) = source[i];
    cart_log[27] = (uint32_t)cart_change_level(40, 1, 4, 16);
    cart_log[28] = (uint32_t)cart_change_level(12, 2, 3, 5);
    for (uint32_t i = 0; i < 5; ++i) CART_LEVEL_VARIABLE(i) = destination[i];
    CART_SAVE_FLAGS = 0;
    CART_FRONTEND_MODE = 16;
    cart_log[29] = cart_complete_level_load();
}

/* Loads the title logo asset, then builds the title screen over it. */
static void run_title_screen(void) {
    for (uint32_t i = 0; i < sizeof cart_title_texture; ++i) cart_title_texture[i] = (uint8_t)(0x5A ^ i);
    cart_title_texture[0] = 32;
    cart_title_texture[1] = 13;
    cart_title_texture[2] = 0x30;
    cart_title_texture[18] = 1;
    for (uint32_t i = 0; i < 20; ++i) cart_title_vertices[i] = (int16_t)(0x100 + i);
    static const uint8_t triangle_heads[2][4] = {{0x40, 3, 2, 1}, {0x40, 4, 3, 1}};
    for (uint32_t i = 0; i < sizeof cart_title_triangles; ++i) {
        cart_title_triangles[i] = (i & 15) < 4 ? triangle_heads[i / 16][i & 3] : (uint8_t)(0xC0 + i);
    }
    uint32_t list[10] = {
        0x07000040, 0x00000001,                                                       /* game's own */
        0x04300028, (uint32_t)cart_title_vertices & 0x1FFFFFFF,                       /* vertex load */
        0x05110020, (uint32_t)cart_title_triangles & 0x1FFFFFFF,                      /* triangles */
        0xBA001402, 0x00000000, 0xDF000000, 0x00000000,                               /* game's tail */
    };
    for (uint32_t i = 0; i < 10; ++i) cart_title_display_list[i] = list[i];
    cart_title_texture_pointer = (uint32_t)cart_title_texture;
    cart_title_object.kind = 1;
    cart_title_object.type = 17;
    cart_title_object.flags = 0xFFBF;
    cart_title_object.texture_pointer = (uint32_t)&cart_title_texture_pointer;
    cart_title_object.display_list = (uint32_t)cart_title_display_list;
    cart_init_start_screen(&cart_title_object);
}

/* The frame log: one entry per game frame, entry n at n % CART_FRAME_LOG_ENTRIES, holding only
 * values that follow from game state: the frame's index, the game's PRNG after its step, a
 * checksum of the ROM bytes the frame read by PI DMA (64 bytes where the PRNG points), one of the
 * FlashRAM page the frame read back (the game writes the page every 16th frame), and the runlink
 * module's base and answer to the frame's PRNG (the game loads it anew every 8th frame, at one of
 * two bases in turn), what the frame drew: the sprite's upper-left pixel and the shape's step, and the
 * guest clock (osGetTime) as the frame ends, high word first. */
#define CART_FRAME_LOG_ENTRIES 64u
#define CART_FLASH_PAGE 4u
struct cart_frame_entry {
    uint32_t index;
    uint32_t prng;
    uint32_t dma_sum;
    uint32_t flash_sum;
    uint32_t overlay_base;
    uint32_t overlay_answer;
    uint32_t sprite_x;
    uint32_t sprite_y;
    uint32_t shape_angle;
    uint32_t clock_high;
    uint32_t clock_low;
};
struct cart_frame_entry cart_frame_log[CART_FRAME_LOG_ENTRIES];
/* The next frame's index and the PRNG (xorshift32); the audio manager's timer ticks. */
uint32_t cart_frame_index;
uint32_t cart_prng = 0x2545F491u;
uint32_t cart_audio_ticks;

void cart_main_loop(void);
void cart_audio_loop(void);
void cart_scheduler_loop(void);

static OSThread audio_thread_record, scheduler_thread_record, waiting_thread_record;
static uint64_t audio_stack[0x200], scheduler_stack[0x200], waiting_stack[0x100];
static OSMesgQueue frame_queue, audio_queue, waiting_queue, frame_dma_queue;
static OSMesg frame_messages[4], audio_messages[4], waiting_messages[1], frame_dma_messages[1];
static OSTimer audio_timer;
static OSIoMesg frame_dma_io, frame_flash_io;
static uint8_t frame_dma_buffer[64] __attribute__((aligned(16)));
static uint8_t frame_flash_out[128] __attribute__((aligned(16)));
static uint8_t frame_flash_in[128] __attribute__((aligned(16)));

/* 64 KiB taken before every other load of the runlink module, so that it comes back one module
 * alignment further on; 0 while not taken. */
static void* overlay_spacer;

static void reload_overlay(void) {
    runlinkUnloadOverlay(1);
    if (overlay_spacer != 0) {
        mmFree(overlay_spacer, 0x10000u);
        overlay_spacer = 0;
    } else {
        overlay_spacer = mmAlloc(0x10000u);
    }
    runlinkLoadOverlay(1);
}

static uint32_t byte_sum(const uint8_t* bytes, uint32_t size) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum = sum * 31u + bytes[i];
    return sum;
}

/* The audio manager's messages: its timer's tick, and a press tone asked for by the main thread. */
#define CART_AUDIO_TICK_MESSAGE 5
#define CART_AUDIO_TONE_MESSAGE 6

/* The scheduler record of the loop's frames, their arena (the frame hook's pacing block, then the
 * list), and the framebuffer the VI shows (0 or 1: the first picture's is 0). */
struct cart_task_record cart_frame_record __attribute__((aligned(8)));
static uint32_t frame_list[2u * CART_FRAME_ARENA_COMMANDS] __attribute__((aligned(8)));
static uint32_t shown_framebuffer;
/* Set while a press tone could not be queued yet (the audio manager's queue was full). */
static uint32_t tone_pending;
/* The frames still to carry the CPU's effect, from a press of A on; kept in guest memory, so a
 * save state holds it. */
uint32_t cart_effect_frames;

/* The frame routine of the frame zone, the CPU effects routine's opening and the frame's end. */
uint32_t cart_frame_start(uint32_t* arena, uint32_t commands, uint32_t cadence);
void cart_effects_begin(uint16_t* image, uint32_t width, uint32_t height);
void cart_frame_finish(void);

/* The game's words the frame hook and the effect capture read where the game keeps them: the TV type
 * the boot code leaves (NTSC), the video mode (0) and mode 0's size, and the image being finished. */
#define CART_TV_TYPE (*(volatile uint32_t*)0x80000300u)
#define CART_VIDEO_MODE (*(volatile uint8_t*)0x800FECA8u)
#define CART_VIDEO_MODE_WIDTH (*(volatile uint32_t*)0x800A392Cu)
#define CART_VIDEO_MODE_HEIGHT (*(volatile uint32_t*)0x800A3930u)
#define CART_FINISHING_IMAGE (*(volatile uint32_t*)0x800FECB0u)

/* The frames whose arena the frame hook opened with its pacing block. */
uint32_t cart_paced_frames;

static void lay_out_frame_words(void) {
    CART_TV_TYPE = 1;
    CART_VIDEO_MODE = 0;
    CART_VIDEO_MODE_WIDTH = CART_PICTURE_WIDTH;
    CART_VIDEO_MODE_HEIGHT = CART_PICTURE_HEIGHT;
}

/* The CPU's effect over the finished picture, through the game's effect routines. */
static void draw_frame_effect(uint16_t* framebuffer) {
    cart_effects_begin(framebuffer, CART_PICTURE_WIDTH, CART_PICTURE_HEIGHT);
    cart_fx_line(framebuffer + CART_EFFECT_Y * CART_PICTURE_WIDTH + CART_EFFECT_X, CART_EFFECT_LENGTH,
                 CART_EFFECT_SHIFT, CART_EFFECT_COLOUR, 2);
    cart_fx_plot_add(framebuffer + CART_EFFECT_GLOW_Y * CART_PICTURE_WIDTH + CART_EFFECT_X, 40, 0, 0);
}

/* The frame's picture into the framebuffer the VI is not showing: the frame routine opens the frame
 * (its hook writes the pacing block at the arena's start), the camera pass files its sample, the
 * list follows the block through the RSP and the RDP, on a frame after a press the CPU draws its
 * effect over the picture, and the finished image is handed over, then shown from the next retrace
 * on. Every frame the frame routine opened is handed over, with or without an effect. */
static void draw_frame(void) {
    uint16_t* const framebuffer = framebuffers[shown_framebuffer ^ 1u];
    CART_FINISHING_IMAGE = (uint32_t)framebuffer;
    uint32_t* const list = (uint32_t*)cart_frame_start(frame_list, CART_FRAME_ARENA_COMMANDS, CART_FRAME_CADENCE);
    cart_paced_frames += list == frame_list + 2u * CART_FRAME_PACING_COMMANDS;
    cart_camera_frame(cart_shape_angle);
    const uint32_t commands =
        cart_frame_list(list, (uint32_t)framebuffer & 0x1FFFFFFFu, (uint32_t)picture_texture & 0x1FFFFFFFu);
    cart_frame_record.flags = 0x23;
    cart_frame_record.framebuffer = framebuffer;
    OSTask* const task = &cart_frame_record.task;
    *task = cart_gfx_record.task;
    task->data_ptr = (uint64_t*)list;
    task->data_size = commands;
    osSpTaskLoad(task);
    osSpTaskStartGo(task);
    osRecvMesg(&task_queue, 0, OS_MESG_BLOCK);
    osRecvMesg(&task_queue, 0, OS_MESG_BLOCK);
    if (cart_effect_frames != 0) {
        --cart_effect_frames;
        draw_frame_effect(framebuffer);
    }
    cart_frame_finish();
    osViSwapBuffer(framebuffer);
    shown_framebuffer ^= 1u;
}

/* The game's joypad read (modern_input_zone.S), whose routing hook may change what the record holds,
 * and the record it writes: held, pressed, released, stick x and y. */
uint32_t cart_read_joypad(uint32_t controller, uint32_t buttons, int32_t x, int32_t y);
extern uint32_t joypad[7];

/* Root 0's frame: waits for the scheduler's frame message, reads the controller, controls the
 * player, draws the frame and logs it. */
void cart_main_frame(void) {
    osRecvMesg(&frame_queue, 0, OS_MESG_BLOCK);
    const uint32_t frame = cart_frame_index;

    osContStartReadData(&si_queue);
    osRecvMesg(&si_queue, 0, OS_MESG_BLOCK);
    osContGetReadData(pads);
    /* The frame's input is the joypad record as the read leaves it, routed. */
    cart_read_joypad(0, pads[0].button, pads[0].stick_x, pads[0].stick_y);
    const volatile uint32_t* const record = joypad;
    const OSContPad routed = {(uint16_t)record[0], (int8_t)record[3], (int8_t)record[4], 0};
    /* The sprite goes where the player's control moves the player, from the same read. */
    int32_t dx = 0, dy = 0;
    cart_player_control(&pads[0], &dx, &dy);
    const uint32_t pressed = cart_frame_input(&routed, dx, dy);
    tone_pending |= pressed;
    if (pressed) cart_effect_frames = CART_EFFECT_FRAMES;
    if (tone_pending && osSendMesg(&audio_queue, (OSMesg)CART_AUDIO_TONE_MESSAGE, OS_MESG_NOBLOCK) == 0) {
        tone_pending = 0;
    }
    draw_frame();

    uint32_t x = cart_prng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    cart_prng = x;

    osInvalDCache(frame_dma_buffer, sizeof frame_dma_buffer);
    osPiStartDma(&frame_dma_io, 0, OS_READ, 0x1000u + ((x >> 8) & 0x1FC0u), frame_dma_buffer, sizeof frame_dma_buffer,
                 &frame_dma_queue);
    osRecvMesg(&frame_dma_queue, 0, OS_MESG_BLOCK);

    if ((frame & 15u) == 0) {
        for (uint32_t i = 0; i < sizeof frame_flash_out; ++i) frame_flash_out[i] = (uint8_t)(x >> (i & 24)) ^ (uint8_t)i;
        osWritebackDCache(frame_flash_out, sizeof frame_flash_out);
        osFlashWriteBuffer(&frame_flash_io, 0, frame_flash_out, &flash_queue);
        osRecvMesg(&flash_queue, 0, OS_MESG_BLOCK);
        osFlashWriteArray(CART_FLASH_PAGE);
    }
    osInvalDCache(frame_flash_in, sizeof frame_flash_in);
    osFlashReadArray(&frame_flash_io, 0, CART_FLASH_PAGE, frame_flash_in, 1, &flash_queue);
    osRecvMesg(&flash_queue, 0, OS_MESG_BLOCK);

    if ((frame & 7u) == 0) reload_overlay();
    const uint32_t overlay_answer = runlinkCallEntry(1, x);

    struct cart_frame_entry* entry = &cart_frame_log[frame % CART_FRAME_LOG_ENTRIES];
    entry->index = frame;
    entry->prng = x;
    entry->dma_sum = byte_sum(frame_dma_buffer, sizeof frame_dma_buffer);
    entry->flash_sum = byte_sum(frame_flash_in, sizeof frame_flash_in);
    entry->overlay_base = runlink_table_pointer[1].base;
    entry->overlay_answer = overlay_answer;
    entry->sprite_x = cart_sprite_x;
    entry->sprite_y = cart_sprite_y;
    entry->shape_angle = cart_shape_angle;
    const OSTime clock = osGetTime();
    entry->clock_high = (uint32_t)(clock >> 32);
    entry->clock_low = (uint32_t)clock;
    cart_frame_index = frame + 1;
    cart_log[18] = frame;
}

/* Root 1's tick: one message; for its periodic timer's, the sound it queues, and for a press, the
 * tone from the next buffer on. */
void cart_audio_frame(void) {
    OSMesg message = 0;
    osRecvMesg(&audio_queue, &message, OS_MESG_BLOCK);
    if ((uint32_t)message == CART_AUDIO_TONE_MESSAGE) {
        cart_audio_start_tone();
        return;
    }
    ++cart_audio_ticks;
    cart_audio_queue_tick();
}

/* Root 2's frame: one VI, then a frame message for the main thread (dropped while it is behind). */
void cart_scheduler_frame(void) {
    osRecvMesg(&vi_queue, 0, OS_MESG_BLOCK);
    osSendMesg(&frame_queue, 0, OS_MESG_NOBLOCK);
}

static void audio_thread(void* argument) {
    (void)argument;
    cart_audio_loop();
}

static void scheduler_thread(void* argument) {
    (void)argument;
    cart_scheduler_loop();
}

static void waiting_thread(void* argument) {
    (void)argument;
    osRecvMesg(&waiting_queue, 0, OS_MESG_BLOCK);
}

static void start_frame_threads(void) {
    lay_out_frame_words();
    cart_player_start();
    osCreateMesgQueue(&frame_queue, frame_messages, 4);
    osCreateMesgQueue(&audio_queue, audio_messages, 4);
    osCreateMesgQueue(&waiting_queue, waiting_messages, 1);
    osCreateMesgQueue(&frame_dma_queue, frame_dma_messages, 1);
    osCreateThread(&waiting_thread_record, 4, waiting_thread, 0, &waiting_stack[0x100], 8);
    start_thread(&waiting_thread_record);
    cart_audio_start();
    osCreateThread(&audio_thread_record, 5, audio_thread, 0, &audio_stack[0x200], 12);
    start_thread(&audio_thread_record);
    osCreateThread(&scheduler_thread_record, 6, scheduler_thread, 0, &scheduler_stack[0x200], 14);
    start_thread(&scheduler_thread_record);
    /* About one tick a VI. */
    osSetTimer(&audio_timer, 781250, 781250, &audio_queue, (OSMesg)CART_AUDIO_TICK_MESSAGE);
}

static void game_thread(void* argument) {
    (void)argument;
    osCreateMesgQueue(&pi_queue, pi_messages, 8);
    osCreatePiManager(150, &pi_queue, pi_messages, 8);
    osCartRomInit();
    mmInit();
    cart_log[15] = mmHeapEnd();

    osCreateMesgQueue(&timer_queue, timer_messages, 2);
    osSetTimer(&timer, 46875, 0, &timer_queue, (OSMesg)7);
    OSMesg fired = 0;
    osRecvMesg(&timer_queue, &fired, OS_MESG_BLOCK);
    cart_log[16] = (uint32_t)fired;
    cart_log[17] = (uint32_t)osGetTime();

    run_runlink();
    run_save_media();
    start_video();
    run_tasks();
    run_controllers();
    run_hook_zone();
    run_save_slot();
    run_level_change();
    run_title_screen();
    fontCreateDisplayList(&cart_font_definition);
    cart_draw_hud_frame(&task_queue);

    static uint32_t stored;
    cart_log[19] = cart_patched_value();
    cart_log[20] = cart_fall_first(20);
    cart_log[21] = cart_store_site(0x5EED5EEDu, &stored);

    compute_run_table();
    wide_integer(wide_in, wide_out);
    for (uint32_t i = 0; i < 42; ++i) fixture_report("wide", wide_out[i]);

    start_frame_threads();
    cart_main_loop();
}

/* The idle thread, at the lowest priority: starts the game thread, then stays runnable for good so
 * that a blocked game thread always has something to hand the processor to. Its branch to itself
 * is what the host turns into parking the thread. */
static void idle_thread(void* argument) {
    (void)argument;
    osCreateThread(&game_thread_record, 3, game_thread, 0, &game_stack[0x800], 10);
    start_thread(&game_thread_record);
    for (;;) {
    }
}

int main(void) {
    osInitialize();
    osCreateThread(&idle_thread_record, 1, idle_thread, 0, &idle_stack[0x100], 1);
    start_thread(&idle_thread_record);
    return 0;
}
