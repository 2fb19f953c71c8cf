/* The hook header of a game module: the guest calling convention, every host function that
 * generated code calls by name (declared by the generated dwg_host_imports.h; each one is a
 * trampoline of the module's import glue), and four redirections of recomp.h to the host table
 * that the module received at load: section_addresses, the float control register and the
 * float-to-integer conversions. Compiled into module code only; the host uses recomp.h. */
#ifndef DWG_RECOMP_H
#define DWG_RECOMP_H

#include "recomp.h"
#include "mipsxlat_kit.h"
#include "dwg_hook_types.h"
#include "dwg_host_imports.h"
#include "local_aot_abi.h"
#include "local_aot_numeric.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Null until dwg_local_module_init accepts a host; nothing in the module runs before that. */
extern const DwgAotHost* dwg_aot_host;

/* The host's RSP data memory and tables, for the recompiled RSP code; set with dwg_aot_host. */
extern uint8_t* dmem;
extern uint16_t* rspReciprocals;
extern uint16_t* rspInverseSquareRoots;

#ifdef __cplusplus
}
#endif

/* The runtime replaces its section address array when overlays are reset, so read it each time. */
#undef section_addresses
#define section_addresses (*dwg_aot_host->section_addresses_owner)

#define get_cop1_cs() (dwg_aot_host->read_cop1())
#define set_cop1_cs(value) (dwg_aot_host->write_cop1(value))

#undef CVT_W_S
#undef CVT_W_D
#undef CVT_L_S
#undef CVT_L_D
#define CVT_W_S(val) dwg_local_cvt_w_s(dwg_aot_host, (val))
#define CVT_W_D(val) dwg_local_cvt_w_d(dwg_aot_host, (val))
#define CVT_L_S(val) dwg_local_cvt_l_s(dwg_aot_host, (val))
#define CVT_L_D(val) dwg_local_cvt_l_d(dwg_aot_host, (val))

#endif /* DWG_RECOMP_H */
