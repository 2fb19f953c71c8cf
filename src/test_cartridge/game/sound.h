/* The sound player's voice allocation, as the native mapping self-check drives it. */
#ifndef CART_SOUND_H
#define CART_SOUND_H

#include <stdint.h>

typedef struct SndVoice {
    struct SndVoice* next;
    uint32_t sound;
    int32_t volume;
    int32_t pan;
} SndVoice;

typedef struct SndTable {
    uint32_t count;
    uint32_t* entries; /* per sound, its sample offset */
} SndTable;

typedef struct SndBank {
    uint32_t flags[4];
    SndTable* table; /* offset 0x10 */
} SndBank;

typedef struct SndPlayer {
    uint32_t state[3];
    SndBank* bank; /* offset 0x0C */
} SndPlayer;

/* Starts `sound` on a voice from the free list and stores the voice in *handle; with no free voice
 * it reports through the allocation warning callback, stores 0 and returns 0. */
int ad_sndp_play(SndPlayer* player, int sound, int volume, int pan, int priority, int flags, uint32_t* handle);

/* The allocation warning callback, at its fixed address inside the main code. */
void sndp_alloc_warning(const char* format, int sound);

#endif
