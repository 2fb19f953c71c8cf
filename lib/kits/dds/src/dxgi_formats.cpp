// Sizes of the DXGI formats a DDS file may name.

#include "dds/dds.hpp"

namespace dds {

bool dxgi_layout(uint32_t format, FormatLayout& layout) {
    layout = {};
    auto texel = [&](uint32_t bits) {
        layout.bits = bits;
        return true;
    };
    auto block = [&](uint32_t bits) {
        layout = {bits, 4, 4, true};
        return true;
    };
    if (format >= 1 && format <= 4) return texel(128);   // R32G32B32A32
    if (format >= 5 && format <= 8) return texel(96);    // R32G32B32
    if (format >= 9 && format <= 22) return texel(64);   // R16G16B16A16, R32G32, R32G8X24 and its views
    if (format >= 23 && format <= 47) return texel(32);  // 10/11-bit packs, R8G8B8A8, R16G16, R32, R24G8
    if (format >= 48 && format <= 59) return texel(16);  // R8G8, R16
    if (format >= 60 && format <= 65) return texel(8);   // R8, A8
    if (format == 66) return texel(1);                   // R1_UNORM
    if (format == 67) return texel(32);                  // R9G9B9E5
    if (format == 68 || format == 69) {                  // R8G8_B8G8, G8R8_G8B8: 2 x 1 blocks
        layout = {32, 2, 1, false};
        return true;
    }
    if ((format >= 70 && format <= 72) || (format >= 79 && format <= 81)) return block(64);  // BC1, BC4
    if ((format >= 73 && format <= 78) || (format >= 82 && format <= 84)) return block(128); // BC2, BC3, BC5
    if (format == 85 || format == 86) return texel(16);  // B5G6R5, B5G5R5A1
    if (format >= 87 && format <= 93) return texel(32);  // B8G8R8A8, B8G8R8X8 and their views
    if (format >= 94 && format <= 99) return block(128); // BC6H, BC7
    if (format == 115) return texel(16);                 // B4G4R4A4
    return false;
}

} // namespace dds
