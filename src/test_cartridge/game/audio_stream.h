/* The game's sound output as its audio manager feeds the audio interface (audio_stream.c). */
#ifndef CART_AUDIO_STREAM_H
#define CART_AUDIO_STREAM_H

#include <stdint.h>

/* The output rate, in stereo frames a second. */
#define CART_AUDIO_RATE 32000u

/* Sets the interface's rate; once, before the first buffer. */
void cart_audio_start(void);

/* One tick of the audio manager: the next tick's worth of a square wave, queued from the next of
 * three buffers unless the interface still holds two ticks' worth or more. */
void cart_audio_queue_tick(void);

/* The press tone: a quarter second of a 1,000 Hz square wave over the steady 400 Hz one, louder than
 * it, from the next buffer queued on. */
#define CART_TONE_HZ 1000u
#define CART_STEADY_HZ 400u
#define CART_TONE_FRAMES (CART_AUDIO_RATE / 4u)
void cart_audio_start_tone(void);

/* Stereo frames queued so far, and where the last press tone began among them (0 before any). */
extern uint32_t cart_audio_frames_queued;
extern uint32_t cart_tone_first_frame;

#endif
