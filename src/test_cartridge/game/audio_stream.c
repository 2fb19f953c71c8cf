/* A square wave, queued a tick at a time as a game's audio manager queues its mixed buffers: it asks
 * the interface how much it still holds and hands it the next buffer when it runs low. */
#include "audio_stream.h"

#include "console.h"

/* A little over a 60th of a second at the output rate, a multiple of 8 frames as the interface's
 * DMA wants. */
#define CART_AUDIO_TICK_FRAMES 536u
/* 400 Hz between three sixteenths and five sixteenths of full scale, each half period at a height of
 * its own, so that any stretch of the output a few half periods long says where in the stream it
 * was; the tone at three eighths, so that its sign is the sum's. */
#define CART_AUDIO_HALF_PERIOD (CART_AUDIO_RATE / (2u * CART_STEADY_HZ))
#define CART_AUDIO_LEVEL 0x1800
#define CART_AUDIO_LEVEL_SPREAD 0xFFFu
#define CART_TONE_HALF_PERIOD (CART_AUDIO_RATE / (2u * CART_TONE_HZ))
#define CART_TONE_LEVEL 0x3000

static int16_t audio_buffers[3][2 * CART_AUDIO_TICK_FRAMES] __attribute__((aligned(16)));
static uint32_t next_buffer;
/* Frames into the wave's period, and into the tone's with the tone's frames still to play. */
static uint32_t wave_phase;
/* Half periods begun so far, and the height of the current one. */
static uint32_t half_periods;
static int16_t half_level = CART_AUDIO_LEVEL;
static uint32_t tone_phase, tone_left;
uint32_t cart_audio_frames_queued;
uint32_t cart_tone_first_frame;
static uint32_t tone_requested;

void cart_audio_start_tone(void) { tone_requested = 1; }

void cart_audio_start(void) { osAiSetFrequency(CART_AUDIO_RATE); }

void cart_audio_queue_tick(void) {
    if (osAiGetLength() / 4u >= 2u * CART_AUDIO_TICK_FRAMES) return;
    if (tone_requested) {
        tone_requested = 0;
        tone_left = CART_TONE_FRAMES;
        tone_phase = 0;
        cart_tone_first_frame = cart_audio_frames_queued;
    }
    int16_t* const out = audio_buffers[next_buffer];
    for (uint32_t i = 0; i < CART_AUDIO_TICK_FRAMES; ++i) {
        if (wave_phase % CART_AUDIO_HALF_PERIOD == 0) {
            /* Twelve bits of a multiplicative hash of the half period's number. */
            half_level = (int16_t)(CART_AUDIO_LEVEL + ((++half_periods * 2654435761u) >> 20 & CART_AUDIO_LEVEL_SPREAD));
        }
        int16_t level = wave_phase < CART_AUDIO_HALF_PERIOD ? half_level : (int16_t)-half_level;
        wave_phase = wave_phase + 1 < 2u * CART_AUDIO_HALF_PERIOD ? wave_phase + 1 : 0;
        if (tone_left != 0) {
            level = (int16_t)(level + (tone_phase < CART_TONE_HALF_PERIOD ? CART_TONE_LEVEL : -CART_TONE_LEVEL));
            tone_phase = tone_phase + 1 < 2u * CART_TONE_HALF_PERIOD ? tone_phase + 1 : 0;
            --tone_left;
        }
        out[2 * i] = level;
        out[2 * i + 1] = level;
    }
    cart_audio_frames_queued += CART_AUDIO_TICK_FRAMES;
    osWritebackDCache(out, sizeof audio_buffers[0]);
    osAiSetNextBuffer(out, sizeof audio_buffers[0]);
    next_buffer = next_buffer < 2u ? next_buffer + 1 : 0;
}
