#include "memory.h"

extern char __bss_end[];

static uint32_t heap_next;
static uint32_t heap_end;

void mmInit(void) {
    heap_next = ((uint32_t)__bss_end + 15u) & ~15u;
    heap_end = heap_mode == 1 ? 0x80600000u : 0x80400000u;
}

void* mmAllocAligned(uint32_t size, uint32_t alignment) {
    const uint32_t start = (heap_next + alignment - 1u) & ~(alignment - 1u);
    const uint32_t rounded = (size + 15u) & ~15u;
    if (start < heap_next || start > heap_end || rounded < size || heap_end - start < rounded) return 0;
    heap_next = start + rounded;
    return (void*)start;
}

void* mmAlloc(uint32_t size) { return mmAllocAligned(size, 16u); }

void mmFree(void* block, uint32_t size) {
    if ((uint32_t)block + ((size + 15u) & ~15u) == heap_next) heap_next = (uint32_t)block;
}

uint32_t mmHeapEnd(void) { return heap_end; }
