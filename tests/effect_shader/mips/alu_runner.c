/* Runs MIPS instruction words given on standard input and reports the chosen result register, so
 * that the processor (here qemu-mips) is the reference for the shader's translated lines.
 *
 * Input, whitespace-separated hexadecimal: word count N, N instruction words, result register,
 * case count C, then per case the values of $6, $8, $15 and $24. Output: one report "r=" per case
 * with the result register's value after the words ran. */
#include "fixture.h"

#include <stdint.h>

/* In alu_trampoline.S: the buffer is writable and executable, run_code calls it. */
extern uint32_t code_buffer[1024];
void run_code(uint32_t regs[32], const void* code);

#define SYS_read 4003
#define SYS_exit_group 4246

static long raw_syscall3(long number, long a, long b, long c) {
    register long v0 __asm__("$2") = number;
    register long a0 __asm__("$4") = a;
    register long a1 __asm__("$5") = b;
    register long a2 __asm__("$6") = c;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2)
                     : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
                       "memory");
    return a3 != 0 ? -v0 : v0;
}

static char input[1 << 20];
static long input_size, input_at;

static void stop(uint32_t code) {
    fixture_report("error", code);
    raw_syscall3(SYS_exit_group, 2, 0, 0);
}

static uint32_t next_hex(void) {
    while (input_at < input_size && (input[input_at] == ' ' || input[input_at] == '\n')) input_at++;
    if (input_at >= input_size) stop(1);
    uint32_t value = 0;
    while (input_at < input_size && input[input_at] != ' ' && input[input_at] != '\n') {
        char c = input[input_at++];
        uint32_t digit = c >= '0' && c <= '9' ? (uint32_t)(c - '0') : c >= 'a' && c <= 'f' ? (uint32_t)(c - 'a' + 10) : 16u;
        if (digit == 16u) stop(2);
        value = value << 4 | digit;
    }
    return value;
}

void fixture_main(void) {
    for (long n; (n = raw_syscall3(SYS_read, 0, (long)(input + input_size), (long)sizeof input - input_size)) > 0;)
        input_size += n;
    uint32_t count = next_hex();
    if (count == 0 || count > 1000) stop(3);
    for (uint32_t i = 0; i < count; i++) code_buffer[i] = next_hex();
    code_buffer[count] = 0x03E00008u; /* jr $ra */
    code_buffer[count + 1] = 0;       /* nop in the delay slot */
    uint32_t result = next_hex() & 31u;
    uint32_t cases = next_hex();
    for (uint32_t c = 0; c < cases; c++) {
        uint32_t regs[32]; /* run_code reads only the four inputs and writes back all 32 */
        regs[6] = next_hex();
        regs[8] = next_hex();
        regs[15] = next_hex();
        regs[24] = next_hex();
        run_code(regs, code_buffer);
        fixture_report("r", regs[result]);
    }
}
