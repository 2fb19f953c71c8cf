#include "local_aot/host_api.hpp"

#include "local_aot/module_loader.hpp"

#include <cstdio>
#include <cstdlib>

// get_cop1_cs, set_cop1_cs and do_cvt_* come from the guest float helpers (guest_float): the same
// definitions serve live-generated mod code.

namespace dwg::local_aot {

const DwgAotHost& host_api() {
    static const DwgAotHost host{
        .version = DWG_LOCAL_AOT_HOST_VERSION,
        .context_size = sizeof(recomp_context),
        .context_status_offset = offsetof(recomp_context, status_reg),
        .section_entry_size = sizeof(SectionTableEntry),
        .identity = kAbiIdentity.data(),
        .functions = callbacks,
        .function_count = callback_count,
        .rsp_dmem = dmem,
        .rsp_reciprocals = rspReciprocals,
        .rsp_inverse_roots = rspInverseSquareRoots,
        .section_addresses_owner = &section_addresses,
        .read_cop1 = get_cop1_cs,
        .write_cop1 = set_cop1_cs,
        .cvt_w_s = do_cvt_w_s,
        .cvt_w_d = do_cvt_w_d,
        .cvt_l_s = do_cvt_l_s,
        .cvt_l_d = do_cvt_l_d,
    };
    return host;
}

void missing_host_import(const char* name, const char* provider) {
    std::fprintf(stderr, "Host import %s has no provider in this build (%s)\n", name, provider);
    std::fflush(stderr);
    std::abort();
}

} // namespace dwg::local_aot
