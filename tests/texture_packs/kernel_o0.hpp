#pragma once

// The texture kernels compiled a second time, at -O0, into the same test program under another
// namespace: their results must not depend on the optimisation level.

#include <cstdint>
#include <vector>

namespace texture_kernel_o0 {

struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
};

Pixels reconstruct_material(const Pixels& image);
std::vector<uint8_t> make_dds(const Pixels& image);

} // namespace texture_kernel_o0
