/* The n32 reference program of the 64-bit and FR=1 snippets: runs them over fixed inputs and
 * prints each result word pair as "<snippet>.<index>=<high><low>" lines (two report lines). */
#include "fixture.h"

#include <stdint.h>

void wide_integer(const uint32_t* in, uint32_t* out);
void wide_fr1(const uint32_t* in, uint32_t* out);

/* Global, so the native test reads the same inputs from this program's symbol table. */
const uint32_t wide_integer_inputs[2][8] = {
    {0x12345678u, 0x9ABCDEF0u, 0xFFFFFFFFu, 0xFFFFFFF0u, 0x00000000u, 0x00000007u, 0x00000000u, 0x00000005u},
    {0x80000000u, 0x00000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000000u, 0x00000021u},
};

/* 1.5 and -0.25, 1.0e10 and 3.0, with the single 2.75 */
static const uint32_t float_inputs[][6] = {
    {0x3FF80000u, 0x00000000u, 0xBFD00000u, 0x00000000u, 0x40300000u, 0u},
    {0x4202A05Fu, 0x20000000u, 0x40080000u, 0x00000000u, 0xC0300000u, 0u},
};

static void report_pairs(const char* name, const uint32_t* out, uint32_t words) {
    char label[32];
    for (uint32_t i = 0; i < words; i += 2) {
        uint32_t n = 0;
        while (name[n] != '\0') {
            label[n] = name[n];
            n++;
        }
        label[n++] = '.';
        label[n++] = (char)('0' + i / 2 / 10);
        label[n++] = (char)('0' + i / 2 % 10);
        label[n] = '\0';
        fixture_report_wide(label, ((uint64_t)out[i] << 32) | out[i + 1]);
    }
}

void fixture_main(void) {
    static uint32_t out[42] __attribute__((aligned(8)));
    static uint32_t in[8] __attribute__((aligned(8)));
    for (uint32_t set = 0; set < 2; ++set) {
        for (uint32_t i = 0; i < 8; ++i) in[i] = wide_integer_inputs[set][i];
        for (uint32_t i = 0; i < 42; ++i) out[i] = 0;
        wide_integer(in, out);
        report_pairs(set == 0 ? "wide_integer_a" : "wide_integer_b", out, 42);
    }
    for (uint32_t set = 0; set < 2; ++set) {
        for (uint32_t i = 0; i < 6; ++i) in[i] = float_inputs[set][i];
        for (uint32_t i = 0; i < 18; ++i) out[i] = 0;
        wide_fr1(in, out);
        report_pairs(set == 0 ? "wide_fr1_a" : "wide_fr1_b", out, 18);
    }
}
