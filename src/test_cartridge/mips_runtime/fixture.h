/* What a fixture program sees of its surroundings. The same fixture sources are built three ways:
 * for the bare console (results kept in memory), as a qemu-user Linux program (results printed)
 * and into host tests (the expected results). */
#ifndef FIXTURE_H
#define FIXTURE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Each fixture program defines this; it reports every result through fixture_report. */
void fixture_main(void);

void fixture_report(const char* label, uint32_t value);

static inline void fixture_report_wide(const char* label, uint64_t value) {
    fixture_report(label, (uint32_t)(value >> 32));
    fixture_report(label, (uint32_t)value);
}

#ifdef __cplusplus
}
#endif

#endif
