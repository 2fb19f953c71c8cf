/* The game's memory manager: one heap after .bss, up to 0x80400000, or 0x80600000 when the
 * heap-mode byte at 0x800A33F0 selects the extended heap before mmInit runs. */
#ifndef CART_MEMORY_H
#define CART_MEMORY_H

#include <stdint.h>

extern uint8_t heap_mode;

void mmInit(void);
void* mmAlloc(uint32_t size);
/* `alignment` a power of two. */
void* mmAllocAligned(uint32_t size, uint32_t alignment);
/* Only the most recent allocation is given back; others stay in use. */
void mmFree(void* block, uint32_t size);
uint32_t mmHeapEnd(void);

#endif
