#pragma once

// The vector unit's reciprocal and inverse-square-root tables, 512 entries each, that its divide
// instructions look up: reciprocals[k] = (2^34 / (512 + k) + 1) >> 8 (entry 0 is 0xFFFF), and
// inverse_square_roots[j] the largest r with (r + 1)^2 * ((512 + j) >> (j & 1)) < 2^44, halved.

#include <cstdint>

namespace recomp::rsp {

inline void fill_divide_tables(uint16_t* reciprocals, uint16_t* inverse_square_roots) {
    reciprocals[0] = 0xFFFF;
    for (uint64_t k = 1; k < 512; ++k) {
        uint64_t value = ((uint64_t{1} << 34) / (512 + k) + 1) >> 8;
        reciprocals[k] = static_cast<uint16_t>(value);
    }
    for (uint64_t j = 0; j < 512; ++j) {
        uint64_t a = (512 + j) >> (j & 1);
        uint64_t r = 0x20000;
        while ((r + 1) * (r + 1) * a < (uint64_t{1} << 44)) {
            ++r;
        }
        inverse_square_roots[j] = static_cast<uint16_t>(r >> 1);
    }
}

} // namespace recomp::rsp
