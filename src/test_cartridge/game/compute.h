/* The test game's computational functions: the processor behaviour the recompiled code has to
 * reproduce. compute_table.c runs each over fixed inputs and reports the results; the same object
 * files go into the cartridge and into the qemu reference program. */
#ifndef CART_COMPUTE_H
#define CART_COMPUTE_H

#include <stdint.h>

uint32_t compute_add_edges(uint32_t a, uint32_t b);
uint32_t compute_sub_edges(uint32_t a, uint32_t b);
uint32_t compute_compare(int32_t a, int32_t b);
uint32_t compute_shift_left(uint32_t value, uint32_t amount);
uint32_t compute_shift_right_logical(uint32_t value, uint32_t amount);
int32_t compute_shift_right_arithmetic(int32_t value, uint32_t amount);
uint32_t compute_shift_constants(uint32_t value);
uint32_t compute_multiply_high(int32_t a, int32_t b);
uint32_t compute_multiply_high_unsigned(uint32_t a, uint32_t b);
uint32_t compute_multiply_low(uint32_t a, uint32_t b);
int32_t compute_divide(int32_t a, int32_t b);
int32_t compute_remainder(int32_t a, int32_t b);
uint32_t compute_divide_unsigned(uint32_t a, uint32_t b);
uint32_t compute_remainder_unsigned(uint32_t a, uint32_t b);
/* The divide instruction itself, for the pair C leaves undefined (INT32_MIN / -1). */
uint32_t compute_divide_raw(int32_t a, int32_t b, uint32_t want_remainder);
int32_t compute_load_byte(const uint8_t* bytes, uint32_t index);
uint32_t compute_load_byte_unsigned(const uint8_t* bytes, uint32_t index);
int32_t compute_load_half(const uint16_t* halves, uint32_t index);
uint32_t compute_load_half_unsigned(const uint16_t* halves, uint32_t index);
uint32_t compute_store_narrow(uint32_t word, uint32_t byte_value, uint32_t half_value);
uint32_t compute_load_unaligned(const uint8_t* bytes, uint32_t offset);
uint32_t compute_store_unaligned(uint32_t value, uint32_t offset, uint32_t word_index);
uint32_t compute_switch(uint32_t selector, uint32_t value);
uint32_t compute_call_pointer(uint32_t which, uint32_t value);
int32_t compute_convert_rounded(uint32_t mode, uint32_t float_bits);
int32_t compute_convert_truncated(uint32_t mode, uint32_t float_bits);

/* Runs every function over its inputs; results go to fixture_report (fixture.h). */
void compute_run_table(void);

#endif
