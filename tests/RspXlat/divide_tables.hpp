#pragma once

// The vector unit's reciprocal and inverse-square-root tables filled as the runtime core fills
// them: for the tests in this process and for the harness of the microcode programs.

#include <cstdint>

inline void fill_divide_tables(uint16_t* reciprocals, uint16_t* inverse_square_roots) {
    reciprocals[0] = 0xFFFF;
    for (uint64_t k = 1; k < 512; ++k) {
        reciprocals[k] = static_cast<uint16_t>((((uint64_t{1} << 34) / (512 + k)) + 1) >> 8);
    }
    for (uint64_t j = 0; j < 512; ++j) {
        const uint64_t a = (512 + j) >> (j & 1);
        uint64_t r = 0x20000;
        while ((r + 1) * (r + 1) * a < (uint64_t{1} << 44)) {
            ++r;
        }
        inverse_square_roots[j] = static_cast<uint16_t>(r >> 1);
    }
}
