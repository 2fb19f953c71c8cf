/* The boundary between the executable (the host) and a compiled game module: the host table that
 * the host lends the module and the module table that the module fills, both exchanged once by the
 * module's entry point dwg_local_module_init. Both sides compile this header; any change to the
 * layout or meaning of these records changes DWG_LOCAL_AOT_ABI_IDENTITY. */
#ifndef LOCAL_AOT_ABI_H
#define LOCAL_AOT_ABI_H

#include <stddef.h>
#include <stdint.h>

#include "recomp.h"
#include "recomp_sections.h"

#ifdef __cplusplus
extern "C" {
#endif

#define DWG_LOCAL_AOT_HOST_VERSION 2u
#define DWG_LOCAL_AOT_ABI_IDENTITY "4703c9aeb40544d6a2e6d0c42e0fea9d932b640c73c3a8b896b1afe90bce77fb"

/* A host import as stored in the table; each side converts it to the entry's own signature. */
typedef void (*DwgAotCallback)(void);

typedef struct DwgAotHost {
    uint32_t version;
    uint32_t context_size;
    uint32_t context_status_offset;
    uint32_t section_entry_size;
    const char* identity;
    const DwgAotCallback* functions; /* the host import table, in strcmp order of the names */
    size_t function_count;
    uint8_t* rsp_dmem;                /* 4,096 bytes */
    uint16_t* rsp_reciprocals;        /* 512 entries */
    uint16_t* rsp_inverse_roots;      /* 512 entries */
    int32_t** section_addresses_owner; /* read at every use: the runtime replaces the array */
    uint32_t (*read_cop1)(void);
    void (*write_cop1)(uint32_t value);
    int32_t (*cvt_w_s)(float value);
    int32_t (*cvt_w_d)(double value);
    int64_t (*cvt_l_s)(float value);
    int64_t (*cvt_l_d)(double value);
} DwgAotHost;

typedef struct DwgAotModule {
    SectionTableEntry* sections; /* writable: the runtime sorts it in place */
    size_t section_count;
    size_t total_sections;
    int* overlays; /* overlay index to section index */
    size_t overlay_count;
    recomp_func_t* const* functions; /* the guest function table, in strcmp order of the names */
    size_t function_count;
    int (*audio)(uint8_t* rdram, uint32_t ucode_addr); /* returns the RSP exit reason */
    const uint8_t* effect_spirv;
    size_t effect_spirv_size;
    const uint8_t* effect_dxil; /* never filled on this platform */
    size_t effect_dxil_size;
} DwgAotModule;

typedef int (*DwgAotInitialize)(const DwgAotHost* host, DwgAotModule* out);

#define DWG_LOCAL_AOT_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#ifdef __cplusplus
#undef DWG_LOCAL_AOT_STATIC_ASSERT
#define DWG_LOCAL_AOT_STATIC_ASSERT(condition, message) static_assert(condition, message)
#endif

#if defined(__x86_64__)
DWG_LOCAL_AOT_STATIC_ASSERT(sizeof(recomp_context) == 544, "recomp_context layout changed");
DWG_LOCAL_AOT_STATIC_ASSERT(offsetof(recomp_context, status_reg) == 536, "status_reg moved");
DWG_LOCAL_AOT_STATIC_ASSERT(sizeof(SectionTableEntry) == 56, "SectionTableEntry layout changed");
DWG_LOCAL_AOT_STATIC_ASSERT(offsetof(DwgAotModule, functions) == 40, "the forwarders read this field");
DWG_LOCAL_AOT_STATIC_ASSERT(offsetof(DwgAotModule, audio) == 56, "smr_audio reads this field");
#endif

#ifdef __cplusplus
}
#endif

#endif /* LOCAL_AOT_ABI_H */
