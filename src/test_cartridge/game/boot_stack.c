/* The boot stack, in .bss above the code. */
#include <stdint.h>

uint64_t boot_stack[0x200];
