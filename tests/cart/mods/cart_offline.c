/* The MIPS side of an offline-compiled cartridge mod: a replacement of compute_multiply_low. The
 * host library (cart_offline_host.c) is what runs. */
#include <stdint.h>

uint32_t cart_offline_mul(uint32_t a, uint32_t b) { return a * b + 2; }
