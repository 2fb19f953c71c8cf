// Built with the kernels at -O0 and their namespace renamed (see CMakeLists.txt), so the unoptimised
// copy links beside the library's own.

#include "kernel_o0.hpp"

#include "texture_packs/dds.hpp"
#include "texture_packs/material.hpp"

namespace texture_kernel_o0 {

Pixels reconstruct_material(const Pixels& image) {
    const dwg::textures::Image out = dwg::textures::reconstruct_material({image.width, image.height, image.bytes});
    return {out.width, out.height, out.pixels};
}

std::vector<uint8_t> make_dds(const Pixels& image) {
    return dwg::textures::make_dds({image.width, image.height, image.bytes});
}

} // namespace texture_kernel_o0
