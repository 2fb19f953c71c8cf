/* What every C harness of the translated fixture programs and blocks shares: the host routines the
 * generated C calls (float control register, conversions, the traps), loading a program image into
 * guest memory and printing the program's result table. harness_common.c goes on the compile line
 * next to the harness. */
#ifndef HARNESS_COMMON_H
#define HARNESS_COMMON_H

#include <stdint.h>

#define RDRAM_SIZE 0x800000u

/* Guest memory of RDRAM_SIZE bytes with the image at `base`, or the process ends with status 2. */
uint8_t* harness_load_image(const char* path, uint32_t base);

/* Prints the result table as "label=XXXXXXXX" lines, in the format of the fixture's qemu build. */
void harness_print_results(const uint8_t* memory, uint32_t results, uint32_t count_address);

#endif /* HARNESS_COMMON_H */
