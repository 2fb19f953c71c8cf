/* Relocation of a runlink module. Written over bytes, big-endian, so the very same source also
 * builds for the host tests. */
#include "runlink.h"

static uint32_t get_word(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

static void put_word(uint8_t* p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

uint32_t runlink_relocate(uint8_t* code, uint32_t size, const uint8_t* entries, uint32_t count, uint32_t from,
                          uint32_t to) {
    const uint32_t delta = to - from;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = get_word(entries + 4 * i);
        const uint32_t type = entry >> 24;
        const uint32_t offset = entry & 0xFFFFFFu;
        if (offset % 4 != 0 || offset > size - 4 || size < 4) return 1;
        uint8_t* at = code + offset;
        const uint32_t word = get_word(at);
        switch (type) {
        case 2:
            put_word(at, word + delta);
            break;
        case 4:
            put_word(at, (word & 0xFC000000u) | ((word + (delta >> 2)) & 0x03FFFFFFu));
            break;
        case 5: {
            /* The full address comes from this half and its low half, which is listed next and
             * relocated as its own entry. */
            if (i + 1 >= count) return 1;
            const uint32_t next = get_word(entries + 4 * (i + 1));
            const uint32_t lo_offset = next & 0xFFFFFFu;
            if ((next >> 24) != 6 || lo_offset % 4 != 0 || lo_offset > size - 4) return 1;
            const uint32_t lo = get_word(code + lo_offset) & 0xFFFFu;
            const uint32_t full = (word << 16) + (uint32_t)(int32_t)(int16_t)lo + delta;
            put_word(at, (word & 0xFFFF0000u) | (((full >> 16) + ((full >> 15) & 1u)) & 0xFFFFu));
            break;
        }
        case 6:
            put_word(at, (word & 0xFFFF0000u) | ((word + delta) & 0xFFFFu));
            break;
        default:
            return 1;
        }
    }
    return 0;
}
