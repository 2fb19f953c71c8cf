#include "local_aot/host_api.hpp"

#include "local_aot/module_loader.hpp"

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// x86-64 conversions give this for out-of-range values and NaN; the C library leaves them
// unspecified, so the helpers answer for themselves.
constexpr int64_t invalid_conversion = INT64_MIN;

template <typename Float>
bool fits_i64(Float value) {
    return value >= static_cast<Float>(-9223372036854775808.0) && value < static_cast<Float>(9223372036854775808.0);
}

} // namespace

extern "C" uint32_t get_cop1_cs() {
    switch (std::fegetround()) {
    case FE_TOWARDZERO:
        return 1;
    case FE_UPWARD:
        return 2;
    case FE_DOWNWARD:
        return 3;
    default:
        return 0;
    }
}

extern "C" void set_cop1_cs(uint32_t value) {
    static constexpr int modes[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_UPWARD, FE_DOWNWARD};
    std::fesetround(modes[value & 3u]);
}

extern "C" int64_t do_cvt_l_s(float value) {
    return fits_i64(value) ? std::llrintf(value) : invalid_conversion;
}

extern "C" int64_t do_cvt_l_d(double value) {
    return fits_i64(value) ? std::llrint(value) : invalid_conversion;
}

extern "C" int32_t do_cvt_w_s(float value) {
    return static_cast<int32_t>(static_cast<uint32_t>(fits_i64(value) ? std::lrintf(value) : invalid_conversion));
}

extern "C" int32_t do_cvt_w_d(double value) {
    return static_cast<int32_t>(static_cast<uint32_t>(fits_i64(value) ? std::lrint(value) : invalid_conversion));
}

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
