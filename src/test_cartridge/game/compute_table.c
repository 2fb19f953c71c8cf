/* The result table of the computational functions: one line per call, "<function>.<case>=<hex>".
 * The inputs sit in volatile data so the compiler cannot fold the calls away. */
#include "compute.h"
#include "fixture.h"

static volatile uint32_t edges[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x12345678u, 0xFFFF8000u};
static volatile uint32_t amounts[] = {0u, 1u, 15u, 31u, 32u, 33u, 63u};
static volatile int32_t dividends[] = {100, -100, 7, -7, 0x7FFFFFFF, -2147483647 - 1, 1};
static volatile int32_t divisors[] = {7, 7, -2, -2, 3, 3, -1};
static uint8_t bytes[16] = {0x01, 0x80, 0x7F, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x00, 0x11, 0x22, 0x33};
static uint16_t halves[4] = {0x0001u, 0x8000u, 0x7FFFu, 0xFFFFu};
/* 2.5, -2.5, 3.5, -0.5, 1.0e9, 0.75 */
static volatile uint32_t floats[] = {0x40200000u, 0xC0200000u, 0x40600000u, 0xBF000000u, 0x4E6E6B28u, 0x3F400000u};

#define COUNT(array) (sizeof(array) / sizeof((array)[0]))

static void report_indexed(const char* name, uint32_t index, uint32_t value) {
    char label[48];
    uint32_t n = 0;
    while (name[n] != '\0' && n < sizeof label - 5) {
        label[n] = name[n];
        n++;
    }
    label[n++] = '.';
    if (index >= 10) label[n++] = (char)('0' + index / 10 % 10);
    label[n++] = (char)('0' + index % 10);
    label[n] = '\0';
    fixture_report(label, value);
}

void compute_run_table(void) {
    uint32_t k = 0;
    for (uint32_t i = 0; i < COUNT(edges); ++i) {
        for (uint32_t j = 0; j < COUNT(edges); j += 3) {
            report_indexed("add", k, compute_add_edges(edges[i], edges[j]));
            report_indexed("sub", k, compute_sub_edges(edges[i], edges[j]));
            report_indexed("compare", k, compute_compare((int32_t)edges[i], (int32_t)edges[j]));
            ++k;
        }
    }
    for (uint32_t i = 0; i < COUNT(amounts); ++i) {
        report_indexed("sllv", i, compute_shift_left(0x89ABCDEFu, amounts[i]));
        report_indexed("srlv", i, compute_shift_right_logical(0x89ABCDEFu, amounts[i]));
        report_indexed("srav", i, (uint32_t)compute_shift_right_arithmetic((int32_t)0x89ABCDEFu, amounts[i]));
    }
    for (uint32_t i = 0; i < COUNT(edges); ++i) {
        report_indexed("shift_constants", i, compute_shift_constants(edges[i]));
        report_indexed("mult_hi", i, compute_multiply_high((int32_t)edges[i], (int32_t)edges[(i + 2) % COUNT(edges)]));
        report_indexed("multu_hi", i, compute_multiply_high_unsigned(edges[i], edges[(i + 2) % COUNT(edges)]));
        report_indexed("mult_lo", i, compute_multiply_low(edges[i], edges[(i + 3) % COUNT(edges)]));
    }
    for (uint32_t i = 0; i + 1 < COUNT(dividends); ++i) {
        report_indexed("div", i, (uint32_t)compute_divide(dividends[i], divisors[i]));
        report_indexed("rem", i, (uint32_t)compute_remainder(dividends[i], divisors[i]));
        report_indexed("divu", i, compute_divide_unsigned((uint32_t)dividends[i], (uint32_t)divisors[i]));
        report_indexed("remu", i, compute_remainder_unsigned((uint32_t)dividends[i], (uint32_t)divisors[i]));
    }
    report_indexed("div_raw", 0, compute_divide_raw(-2147483647 - 1, -1, 0));
    report_indexed("div_raw", 1, compute_divide_raw(-2147483647 - 1, -1, 1));
    for (uint32_t i = 0; i < 4; ++i) {
        report_indexed("lb", i, (uint32_t)compute_load_byte(bytes, i));
        report_indexed("lbu", i, compute_load_byte_unsigned(bytes, i));
        report_indexed("lh", i, (uint32_t)compute_load_half(halves, i));
        report_indexed("lhu", i, compute_load_half_unsigned(halves, i));
    }
    report_indexed("sb_sh", 0, compute_store_narrow(0xA1B2C3D4u, 0x5Eu, 0x6F70u));
    for (uint32_t offset = 0; offset < 8; ++offset) {
        report_indexed("lwl_lwr", offset, compute_load_unaligned(bytes, offset));
        report_indexed("swl_swr_first", offset, compute_store_unaligned(0xCAFEF00Du, offset, 0));
        report_indexed("swl_swr_second", offset, compute_store_unaligned(0xCAFEF00Du, offset, 1));
        report_indexed("swl_swr_third", offset, compute_store_unaligned(0xCAFEF00Du, offset, 2));
    }
    for (uint32_t selector = 0; selector < 11; ++selector) {
        report_indexed("switch", selector, compute_switch(selector, 0x01234567u));
    }
    for (uint32_t which = 0; which < 3; ++which) {
        report_indexed("call_pointer", which, compute_call_pointer(which, 0x00C0FFEEu));
    }
    k = 0;
    for (uint32_t mode = 0; mode < 4; ++mode) {
        for (uint32_t i = 0; i < COUNT(floats); ++i) {
            report_indexed("cvt_w_s", k, (uint32_t)compute_convert_rounded(mode, floats[i]));
            report_indexed("trunc_w_s", k, (uint32_t)compute_convert_truncated(mode, floats[i]));
            ++k;
        }
    }
}
