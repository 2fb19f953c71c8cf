/* Start-up and output of a fixture as a Linux program under qemu-user: raw system calls only. */
#include "fixture.h"

#if _MIPS_SIM == _ABIO32
#define SYS_write 4004
#define SYS_exit_group 4246
#elif _MIPS_SIM == _ABIN32
#define SYS_write 6001
#define SYS_exit_group 6205
#else
#error "unsupported MIPS ABI"
#endif

static long raw_syscall3(long number, long a0, long a1, long a2) {
    register long v0 __asm__("$2") = number;
    register long r4 __asm__("$4") = a0;
    register long r5 __asm__("$5") = a1;
    register long r6 __asm__("$6") = a2;
    register long r7 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(r7)
                     : "r"(r4), "r"(r5), "r"(r6)
                     : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
                       "memory");
    return r7 != 0 ? -v0 : v0;
}

static void put(const char* text, unsigned long size) {
    while (size > 0) {
        long written = raw_syscall3(SYS_write, 1, (long)text, (long)size);
        if (written <= 0) {
            raw_syscall3(SYS_exit_group, 2, 0, 0);
        }
        text += written;
        size -= (unsigned long)written;
    }
}

void fixture_report(const char* label, uint32_t value) {
    char line[128];
    unsigned long n = 0;
    while (*label != '\0' && n < sizeof line - 12) {
        line[n++] = *label++;
    }
    line[n++] = '=';
    for (int shift = 28; shift >= 0; shift -= 4) {
        line[n++] = "0123456789ABCDEF"[(value >> shift) & 15];
    }
    line[n++] = '\n';
    put(line, n);
}

void __start(void) {
    fixture_main();
    raw_syscall3(SYS_exit_group, 0, 0, 0);
}
