// Prints, per input size, the median time of reconstruct_material next to reconstruct at scale 9 of
// the same input (the refinement's cost as a ratio) and the peak heap bytes of one reconstruction in
// output-size images (at most four are alive at once); then make_dds of a 4095 x 4095 image next to
// a copy of its level-0 bytes.

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "new_counter.hpp"
#include "test_images.hpp"
#include "texture_packs/dds.hpp"
#include "texture_packs/material.hpp"

int main() {
    using dwg::textures::Image;
    for (uint32_t side : {32u, 64u, 455u}) {
        const Image input = texture_test::seeded(side, side, side);
        const int rounds = side > 100 ? 3 : 9;
        const double plain_ms = dwg::bench::median_ms(rounds, [&] {
            return dwg::textures::reconstruct(input, 9).width == side * 9;
        });
        const uint64_t before = dwg_bench::resetHeapPeak();
        const double material_ms = dwg::bench::median_ms(rounds, [&] {
            return dwg::textures::reconstruct_material(input).width == side * 9;
        });
        const double peak = double(dwg_bench::heapPeakBytes() - before);
        const double image_bytes = double(side * 9) * (side * 9) * 4;
        std::printf("reconstruct_material %3u^2: %10.2f ms   reconstruct x9: %9.2f ms   ratio %6.1f   "
                    "peak heap %.2f output images\n",
                    side, material_ms, plain_ms, material_ms / plain_ms, peak / image_bytes);
    }

    const Image large = texture_test::seeded(4095, 4095, 7);
    std::vector<uint8_t> copy(large.pixels.size());
    const double copy_ms = dwg::bench::median_ms(5, [&] {
        std::memcpy(copy.data(), large.pixels.data(), copy.size());
        return copy[12345] == large.pixels[12345];
    });
    const double dds_ms = dwg::bench::median_ms(5, [&] { return dwg::textures::make_dds(large).size() > copy.size(); });
    std::printf("make_dds 4095^2: %.2f ms   level-0 copy: %.2f ms   ratio %.1f\n", dds_ms, copy_ms, dds_ms / copy_ms);
    return 0;
}
