#include "tmem_decode.hpp"

namespace dwg::textures {

Image decode_tmem(const TmemImage& tmem, const RE64::LoadTile& tile, uint32_t width, uint32_t height) {
    Image image{width, height, std::vector<uint8_t>(std::size_t{width} * height * 4)};
    uint8_t* out = image.pixels.data();
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t odd = (y & 1) ? 4 : 0;
        const uint32_t row = (y * tile.line + tile.tmem) * 8;
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            if (tile.siz == 3) {
                const uint32_t a = ((row + 2 * x) ^ odd) & 0x7FF;
                out[0] = tmem[a];
                out[1] = tmem[a + 1];
                out[2] = tmem[a + 2048];
                out[3] = tmem[a + 2049];
                continue;
            }
            const uint32_t a = ((row + ((x << tile.siz) >> 1)) ^ odd) & 0xFFF;
            const uint8_t b0 = tmem[a];
            const uint8_t b1 = tmem[(a + 1) & 0xFFF];
            if (tile.fmt == 0 && tile.siz == 2) { // RGBA16: 5 bits each, then one alpha bit
                const uint32_t v = b0 * 256u + b1;
                out[0] = static_cast<uint8_t>(((v >> 11) & 31) * 255 / 31);
                out[1] = static_cast<uint8_t>(((v >> 6) & 31) * 255 / 31);
                out[2] = static_cast<uint8_t>(((v >> 1) & 31) * 255 / 31);
                out[3] = (v & 1) ? 255 : 0;
            } else if (tile.siz == 2) { // IA16
                out[0] = out[1] = out[2] = b0;
                out[3] = b1;
            } else if (tile.fmt == 3 && tile.siz == 1) { // IA8
                out[0] = out[1] = out[2] = static_cast<uint8_t>((b0 >> 4) * 17);
                out[3] = static_cast<uint8_t>((b0 & 15) * 17);
            } else if (tile.siz == 1) { // I8
                out[0] = out[1] = out[2] = out[3] = b0;
            } else {
                const uint32_t n = (x & 1) ? (b0 & 15u) : (b0 >> 4);
                if (tile.fmt == 3) { // IA4: three bits of intensity, one of alpha
                    const uint32_t i = n >> 1;
                    out[0] = out[1] = out[2] = static_cast<uint8_t>((i << 5) | (i << 2) | (i >> 1));
                    out[3] = (n & 1) ? 255 : 0;
                } else { // I4
                    out[0] = out[1] = out[2] = out[3] = static_cast<uint8_t>(n * 17);
                }
            }
        }
    }
    return image;
}

} // namespace dwg::textures
