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

#endif
