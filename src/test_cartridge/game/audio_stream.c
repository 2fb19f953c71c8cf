/* A square wave, queued a tick at a time as a game's audio manager queues its mixed buffers: it asks
 * the interface how much it still holds and hands it the next buffer when it runs low. */
#include "audio_stream.h"

#include "console.h"

/* A little over a 60th of a second at the output rate, a multiple of 8 frames as the interface's
 * DMA wants. */
#define CART_AUDIO_TICK_FRAMES 536u
/* 400 Hz at a quarter of full scale. */
#define CART_AUDIO_HALF_PERIOD (CART_AUDIO_RATE / 800u)
#define CART_AUDIO_LEVEL 0x2000

static int16_t audio_buffers[3][2 * CART_AUDIO_TICK_FRAMES] __attribute__((aligned(16)));
static uint32_t next_buffer;
/* Frames into the wave's period. */
static uint32_t wave_phase;

void cart_audio_start(void) { osAiSetFrequency(CART_AUDIO_RATE); }

void cart_audio_queue_tick(void) {
    if (osAiGetLength() / 4u >= 2u * CART_AUDIO_TICK_FRAMES) return;
    int16_t* const out = audio_buffers[next_buffer];
    for (uint32_t i = 0; i < CART_AUDIO_TICK_FRAMES; ++i) {
        const int16_t level = wave_phase < CART_AUDIO_HALF_PERIOD ? CART_AUDIO_LEVEL : -CART_AUDIO_LEVEL;
        out[2 * i] = level;
        out[2 * i + 1] = level;
        wave_phase = wave_phase + 1 < 2u * CART_AUDIO_HALF_PERIOD ? wave_phase + 1 : 0;
    }
    osWritebackDCache(out, sizeof audio_buffers[0]);
    osAiSetNextBuffer(out, sizeof audio_buffers[0]);
    next_buffer = next_buffer < 2u ? next_buffer + 1 : 0;
}
