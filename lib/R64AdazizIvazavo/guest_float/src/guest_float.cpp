// The guest float control register and the float-to-integer conversions that follow its rounding
// mode. One definition serves both kinds of translated code: live-generated code calls these
// directly, and a compiled game module reaches them through the host table it is lent.

#include "recomp.h"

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

// The rounding field lives in the thread's own floating-point environment, so every guest thread
// keeps its own mode and a read returns nothing but that field.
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

// Both kinds of translated code stop here (the C form through CHECK_FR): with the FR bit clear an
// odd register is the high half of a double and holds no value of its own for arithmetic.
extern "C" void recomp_check_fr_failed(recomp_context*, int reg) {
    std::printf("Odd float register %d used with the FR bit clear\n", reg);
    std::fflush(stdout);
    std::exit(EXIT_FAILURE);
}
