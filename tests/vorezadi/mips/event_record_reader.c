/* Reads one 16-byte mod UI event record, in the console's byte order, from standard input and reports
 * what mod code sees of it: the kind word, the word after it, and the bytes a flag read loads at + 4
 * and + 7. */
#include "fixture.h"

#include <stdint.h>

#define SYS_read 4003

static long raw_read(long fd, void* buffer, long size) {
    register long v0 __asm__("$2") = SYS_read;
    register long a0 __asm__("$4") = fd;
    register long a1 __asm__("$5") = (long)buffer;
    register long a2 __asm__("$6") = size;
    register long a3 __asm__("$7");
    __asm__ volatile("syscall"
                     : "+r"(v0), "=r"(a3)
                     : "r"(a0), "r"(a1), "r"(a2)
                     : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25", "hi", "lo",
                       "memory");
    return a3 != 0 ? -v0 : v0;
}

/* The record as a mod declares it: a kind, then the event's own words. */
typedef struct {
    uint32_t kind;
    uint32_t words[3];
} EventRecord;

static EventRecord record;

void fixture_main(void) {
    long have = 0;
    for (long n; have < (long)sizeof record && (n = raw_read(0, (char*)&record + have, (long)sizeof record - have)) > 0;)
        have += n;
    fixture_report("size", (uint32_t)have);
    const volatile uint8_t* bytes = (const volatile uint8_t*)&record;
    fixture_report("kind", record.kind);
    fixture_report("word1", record.words[0]);
    fixture_report("byte4", bytes[4]);
    fixture_report("byte7", bytes[7]);
}
