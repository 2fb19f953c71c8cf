#include "sound.h"

/* Where the game keeps the voice free list and the warning text; the callback is reached through
 * its address, as the game reaches it through a callback table. */
#define SNDP_FREE_LIST (*(SndVoice* volatile*)0x800A95A8u)
#define SNDP_WARNING_TEXT ((const char*)0x800AF4A4u)
#define SNDP_WARNING_CALLBACK 0x8009A710u

static uint32_t sndp_warnings;
static int sndp_last_warned;

int ad_sndp_play(SndPlayer* player, int sound, int volume, int pan, int priority, int flags, uint32_t* handle) {
    SndTable* table = player->bank->table;
    const uint32_t* entries = table->entries;
    SndVoice* voice = SNDP_FREE_LIST;
    (void)priority;
    (void)flags;
    if (voice == 0) {
        /* The compiler must not turn the call into a direct one: the address is only a value. */
        void (*warn)(const char*, int) = (void (*)(const char*, int))SNDP_WARNING_CALLBACK;
        __asm__("" : "+r"(warn));
        warn(SNDP_WARNING_TEXT, sound);
        *handle = 0;
        return 0;
    }
    SNDP_FREE_LIST = voice->next;
    voice->next = 0;
    voice->sound = entries[sound];
    voice->volume = volume;
    voice->pan = pan;
    *handle = (uint32_t)voice;
    return 1;
}

__attribute__((section(".sndp_warning"), noinline)) void sndp_alloc_warning(const char* format, int sound) {
    sndp_warnings += format != 0;
    sndp_last_warned = sound;
}
