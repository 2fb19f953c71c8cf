/* The kernels built for the host: reports printed in the format of the qemu build. */
#include "fixture.h"

#include <stdio.h>

void fixture_report(const char* label, uint32_t value) { printf("%s=%08X\n", label, value); }

int main(void) {
    fixture_main();
    return 0;
}
