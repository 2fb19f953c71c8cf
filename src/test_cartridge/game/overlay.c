/* Runlink module 1, linked at 0x00F00000 and moved by the game's loader. Every kind of reference
 * the loader has to fix: address halves (long calls and data), pointer words in data, a jump table,
 * and references into the main code that stay as they are. */
#include "compute.h"
#include "runlink.h"

#include <stdint.h>

static uint32_t overlay_counter = 3;
static const uint32_t overlay_weights[4] = {5, 7, 11, 13};

static __attribute__((noinline)) uint32_t overlay_twist(uint32_t x) { return (x << 5) ^ (x >> 3); }
static __attribute__((noinline)) uint32_t overlay_fold(uint32_t x) { return x + overlay_weights[x & 3]; }

static uint32_t (*const overlay_steps[2])(uint32_t) = {overlay_twist, overlay_fold};
/* A pointer into the main code: the loader must leave it alone. */
static uint32_t (*const overlay_main_step)(uint32_t, uint32_t) = compute_multiply_low;

static __attribute__((noinline)) uint32_t overlay_select(uint32_t selector, uint32_t x) {
    switch (selector) {
    case 0: return x + 17;
    case 1: return x ^ 0xF0F0u;
    case 2: return x * 3;
    case 3: return x - 9;
    case 4: return x >> 1;
    case 5: return x | 0x100u;
    default: return x;
    }
}

uint32_t overlay_entry(uint32_t argument) {
    uint32_t value = overlay_select(argument % 7, argument);
    value = overlay_steps[argument & 1](value);
    value += overlay_main_step(argument, overlay_counter);
    return value + compute_switch(argument % 9, overlay_counter);
}

/* The resume callback: runs when the game frees the module and when it calls the module back. */
uint32_t overlay_resume(uint32_t argument) {
    overlay_counter += argument;
    return overlay_counter;
}

/* The module's descriptor, first in its data: entry and resume callback, relocated with the rest. */
__attribute__((section(".runlink_descriptor"), used)) static uint32_t (*const overlay_descriptor[2])(uint32_t) = {
    overlay_entry, overlay_resume};
