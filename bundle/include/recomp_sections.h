/* The section table of the compiled game module: one declaration for the runtime and the module,
 * so both agree on field order and sizes (the module checks the size of SectionTableEntry at load). */
#ifndef RECOMP_SECTIONS_H
#define RECOMP_SECTIONS_H

#include <stddef.h>
#include <stdint.h>

#include "recomp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One compiled function: where it starts inside its section and how much ROM its code covers. */
typedef struct {
    recomp_func_t* func;
    uint32_t offset;
    uint32_t rom_size;
} FuncEntry;

/* The MIPS ELF relocation numbers. */
typedef enum {
    R_MIPS_NONE = 0,
    R_MIPS_16 = 1,
    R_MIPS_32 = 2,
    R_MIPS_REL32 = 3,
    R_MIPS_26 = 4,
    R_MIPS_HI16 = 5,
    R_MIPS_LO16 = 6,
    R_MIPS_GPREL16 = 7
} RelocEntryType;

typedef struct {
    uint32_t offset;                /* word to relocate, from the section start */
    uint32_t target_section_offset; /* addend from the target section's address */
    uint16_t target_section;        /* index into section_addresses */
    RelocEntryType type;
} RelocEntry;

typedef struct {
    uint32_t rom_addr;
    uint32_t ram_addr; /* the address the section was compiled for */
    uint32_t size;
    FuncEntry* funcs;
    size_t num_funcs;
    RelocEntry* relocs;
    size_t num_relocs;
    size_t index; /* the section's slot in section_addresses */
} SectionTableEntry;

/* A named function of the patch code offered to mods; a list ends with a null name. */
typedef struct {
    const char* name;
    uint32_t ram_addr;
} FunctionExport;

/* A host function at a fixed guest address of the reserved range; a list ends with a null func. */
typedef struct {
    uint32_t ram_addr;
    recomp_func_t* func;
} ManualPatchSymbol;

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_SECTIONS_H */
