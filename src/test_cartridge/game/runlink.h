/* The game's runlink modules: code loaded from the cartridge to a free address, relocated, and
 * recorded in the header table whose address is the word at 0x800FEAA0 (count at 0x800FEAAC). */
#ifndef CART_RUNLINK_H
#define CART_RUNLINK_H

#include <stdint.h>

typedef struct {
    uint32_t base;        /* load address; 0 while not loaded */
    uint32_t rom;         /* ROM offset of code and data */
    uint32_t text;        /* code bytes */
    uint32_t data;        /* data bytes after the code */
    uint32_t rodata;      /* read-only bytes (kept inside data here) */
    uint32_t relocations; /* ROM offset of the relocation list */
    uint32_t init;        /* entry offset from base */
    uint32_t resume;      /* resume callback offset from base */
} RunlinkHeader;

extern RunlinkHeader* runlink_table_pointer;
extern uint32_t runlink_module_count;
extern RunlinkHeader runlink_headers[];

/* Loads module m (DMA, relocation, header, instruction-cache invalidation); returns its base. */
uint32_t runlinkLoadOverlay(uint32_t m);
/* Calls the module's entry through a pointer. */
uint32_t runlinkCallEntry(uint32_t m, uint32_t argument);
/* Runs the resume callback, releases the memory, clears the module, restores its link-time words. */
void runlinkFreeCode(uint32_t m);
/* Clears the module and releases its memory without calling into it. */
void runlinkUnloadOverlay(uint32_t m);
/* Moves a loaded module's bytes aside (at link-time addresses) and releases its memory. */
void runlinkSuspendCode(uint32_t m);
/* Brings a suspended module back at a new address; no instruction-cache invalidation. */
void runlinkResumeCode(uint32_t m);
/* Calls the resume callback of a loaded module with `argument`. */
uint32_t runlinkCallResumeFunction(uint32_t m, uint32_t argument);

/* The C halves of the assembly entry points above. */
void runlink_free_work(uint32_t m);
void runlink_unload_work(uint32_t m);
void runlink_resume_work(uint32_t m);

/* The relocation list format (big-endian words in the ROM, after the module's bytes):
 *   word 0: the magic "DRL1"; word 1: entry count; then one word per entry,
 *   (type << 24) | offset of the relocated word from the module's start.
 * Types are the MIPS ELF numbers 2 (word), 4 (jump), 5 (high half) and 6 (low half); a high half
 * is always followed by the low half it pairs with. Only references inside the module are listed. */
#define RUNLINK_LIST_MAGIC 0x44524C31u
#define RUNLINK_LIST_HEADER 8u

/* Moves `code` (size bytes, big-endian words) from link address `from` to `to` using the list's
 * entries. Returns 0, or 1 when an entry is malformed (then the code is left partly changed). */
uint32_t runlink_relocate(uint8_t* code, uint32_t size, const uint8_t* entries, uint32_t count, uint32_t from,
                          uint32_t to);

#endif
