/* Start-up of a fixture on the bare console: the results stay in memory for whoever runs the code
 * (a recompiled build reads fixture_results after fixture_main returns). */
#include "fixture.h"

#define FIXTURE_MAX_RESULTS 1024

struct FixtureResult {
    const char* label;
    uint32_t value;
};

struct FixtureResult fixture_results[FIXTURE_MAX_RESULTS];
uint32_t fixture_result_count;

void fixture_report(const char* label, uint32_t value) {
    if (fixture_result_count < FIXTURE_MAX_RESULTS) {
        fixture_results[fixture_result_count].label = label;
        fixture_results[fixture_result_count].value = value;
    }
    fixture_result_count++;
}

/* The compiler may call these for struct copies and clears even with -fno-builtin. */
void* memcpy(void* dst, const void* src, unsigned int n) {
    unsigned char* d = dst;
    const unsigned char* s = src;
    while (n--) {
        *d++ = *s++;
    }
    return dst;
}

void* memset(void* dst, int c, unsigned int n) {
    unsigned char* d = dst;
    while (n--) {
        *d++ = (unsigned char)c;
    }
    return dst;
}

extern char __bss_start[], __bss_end[];

void fixture_bare_main(void) {
    for (char* p = __bss_start; p < __bss_end; ++p) {
        *p = 0;
    }
    fixture_main();
}
