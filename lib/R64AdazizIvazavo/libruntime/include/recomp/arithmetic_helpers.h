/* Host replacements of the console compiler's 64-bit integer and conversion routines, called by
 * the game's code. A 64-bit operand is a register pair, high word in the lower register: the first
 * r4:r5, the second r6:r7. An integer result goes to r2 (high) and r3 (low), each sign-extended.
 * Division never traps: a zero divisor and the one overflowing signed division give the values the
 * processor's own divide leaves. */
#ifndef RECOMP_ARITHMETIC_HELPERS_H
#define RECOMP_ARITHMETIC_HELPERS_H

#include "recomp.h"

#ifdef __cplusplus
extern "C" {
#endif

void __udivdi3_recomp(uint8_t* rdram, recomp_context* ctx);
void __ull_div_recomp(uint8_t* rdram, recomp_context* ctx);
void __divdi3_recomp(uint8_t* rdram, recomp_context* ctx);
void __ll_div_recomp(uint8_t* rdram, recomp_context* ctx);
void __umoddi3_recomp(uint8_t* rdram, recomp_context* ctx);
void __ull_rem_recomp(uint8_t* rdram, recomp_context* ctx);
void __ll_mul_recomp(uint8_t* rdram, recomp_context* ctx);
void __ll_lshift_recomp(uint8_t* rdram, recomp_context* ctx);
void __ull_rshift_recomp(uint8_t* rdram, recomp_context* ctx);
void __ull_to_d_recomp(uint8_t* rdram, recomp_context* ctx);  /* result: f0 as a double */
void __ull_to_f_recomp(uint8_t* rdram, recomp_context* ctx);  /* result: low word of f0 */
void __ll_to_f_recomp(uint8_t* rdram, recomp_context* ctx);   /* result: low word of f0 */
void __f_to_ll_recomp(uint8_t* rdram, recomp_context* ctx);   /* argument: low word of f12 */

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_ARITHMETIC_HELPERS_H */
