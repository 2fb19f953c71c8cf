// The module glue, compiled into every game module beside the generated code: the module side of
// the host/module boundary. Everything in a module is hidden except dwg_local_module_init.
//
// It expects from the same build:
//  - the import glue (imports.c): dwg_aot_host and dwg_import_count;
//  - the guest function table list "dwg_guest_functions.inc" (DWG_GUEST_FUNCTION(name) lines);
//  - the recompiled audio microcode smr_audio;
//  - the per-build tables below (section table, overlay index table);
//  - "local_shader.h" beside this file: the effects shader's SPIR-V as the array effect_spirv.
#include "dwg_recomp.h"
#include "local_shader.h"

#include <string.h>

extern "C" {

#define DWG_GUEST_FUNCTION(name) void name(uint8_t* rdram, recomp_context* ctx);
#include "dwg_guest_functions.inc"
#undef DWG_GUEST_FUNCTION

extern const size_t dwg_import_count;
int smr_audio(uint8_t* rdram, uint32_t ucode_addr);

extern SectionTableEntry dwg_section_table[];
extern const size_t dwg_section_table_count;
extern const size_t dwg_total_section_count;
extern int dwg_overlay_sections_by_index[];
extern const size_t dwg_overlay_count;

// The recompiled RSP code works on the host's data memory and tables.
uint8_t* dmem;
uint16_t* rspReciprocals;
uint16_t* rspInverseSquareRoots;

} // extern "C"

namespace {

recomp_func_t* const functions[] = {
#define DWG_GUEST_FUNCTION(name) name,
#include "dwg_guest_functions.inc"
#undef DWG_GUEST_FUNCTION
};

int audio(uint8_t* rdram, uint32_t ucode_addr) {
    return smr_audio(rdram, ucode_addr);
}

bool host_matches(const DwgAotHost& host) {
    return host.version == DWG_LOCAL_AOT_HOST_VERSION && host.function_count == dwg_import_count &&
           host.context_size == sizeof(recomp_context) &&
           host.context_status_offset == offsetof(recomp_context, status_reg) &&
           host.section_entry_size == sizeof(SectionTableEntry) && host.section_addresses_owner != nullptr &&
           host.functions != nullptr && host.rsp_dmem != nullptr && host.rsp_reciprocals != nullptr &&
           host.rsp_inverse_roots != nullptr && host.read_cop1 != nullptr && host.write_cop1 != nullptr &&
           host.cvt_w_s != nullptr && host.cvt_w_d != nullptr && host.cvt_l_s != nullptr &&
           host.cvt_l_d != nullptr && host.identity != nullptr &&
           strcmp(host.identity, DWG_LOCAL_AOT_ABI_IDENTITY) == 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int dwg_local_module_init(const DwgAotHost* host,
                                                                            DwgAotModule* out) {
    if (host == nullptr || out == nullptr || !host_matches(*host)) {
        return 0;
    }
    dwg_aot_host = host;
    dmem = host->rsp_dmem;
    rspReciprocals = host->rsp_reciprocals;
    rspInverseSquareRoots = host->rsp_inverse_roots;
    *out = DwgAotModule{
        dwg_section_table,
        dwg_section_table_count,
        dwg_total_section_count,
        dwg_overlay_sections_by_index,
        dwg_overlay_count,
        functions,
        sizeof(functions) / sizeof(functions[0]),
        audio,
        effect_spirv,
        sizeof(effect_spirv),
        nullptr,
        0,
    };
    return 1;
}
