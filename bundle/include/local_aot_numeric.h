/* The guest's float-to-integer conversions inside a game module: every in-range value converts
 * inline with the SSE 64-bit conversion under the current rounding mode; only out-of-range values
 * and NaN go to the host's helpers, which give the x86-64 answers. */
#ifndef LOCAL_AOT_NUMERIC_H
#define LOCAL_AOT_NUMERIC_H

#include <stdint.h>
#include <xmmintrin.h>
#include <emmintrin.h>

#include "local_aot_abi.h"

/* [-2^63, 2^63): the range of the 64-bit conversion. NaN fails both comparisons. */
#define DWG_LOCAL_AOT_I64_LOW (-9223372036854775808.0)
#define DWG_LOCAL_AOT_I64_END (9223372036854775808.0)

static inline int dwg_local_in_i64_range_s(float value) {
    return value >= (float)DWG_LOCAL_AOT_I64_LOW && value < (float)DWG_LOCAL_AOT_I64_END;
}

static inline int dwg_local_in_i64_range_d(double value) {
    return value >= DWG_LOCAL_AOT_I64_LOW && value < DWG_LOCAL_AOT_I64_END;
}

/* 32-bit results keep the low word of the 64-bit conversion (two's complement wrap). */
static inline int32_t dwg_local_cvt_w_s(const DwgAotHost* host, float value) {
    if (dwg_local_in_i64_range_s(value)) {
        return (int32_t)(uint32_t)(uint64_t)_mm_cvtss_si64(_mm_set_ss(value));
    }
    return host->cvt_w_s(value);
}

static inline int32_t dwg_local_cvt_w_d(const DwgAotHost* host, double value) {
    if (dwg_local_in_i64_range_d(value)) {
        return (int32_t)(uint32_t)(uint64_t)_mm_cvtsd_si64(_mm_set_sd(value));
    }
    return host->cvt_w_d(value);
}

static inline int64_t dwg_local_cvt_l_s(const DwgAotHost* host, float value) {
    if (dwg_local_in_i64_range_s(value)) {
        return _mm_cvtss_si64(_mm_set_ss(value));
    }
    return host->cvt_l_s(value);
}

static inline int64_t dwg_local_cvt_l_d(const DwgAotHost* host, double value) {
    if (dwg_local_in_i64_range_d(value)) {
        return _mm_cvtsd_si64(_mm_set_sd(value));
    }
    return host->cvt_l_d(value);
}

#endif /* LOCAL_AOT_NUMERIC_H */
