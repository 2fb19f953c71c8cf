#pragma once

// One of the rasteriser's eight tile descriptors: how a texture lies in TMEM and which part of it a
// draw samples. Shared by the RDP state, TMEM hashing and the texture maps; its JSON form uses the
// field names as keys.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>

namespace RE64 {

struct LoadTile {
    uint8_t fmt = 0;      // 0 RGBA, 1 YUV, 2 CI, 3 IA, 4 I
    uint8_t siz = 0;      // 0 = 4 bits, 1 = 8, 2 = 16, 3 = 32 bits per texel
    uint16_t line = 0;    // TMEM row stride in 64-bit words
    uint16_t tmem = 0;    // TMEM start in 64-bit words
    uint8_t palette = 0;  // palette of 4-bit colour-indexed textures
    uint8_t cms = 0;
    uint8_t cmt = 0;
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t shifts = 0;
    uint8_t shiftt = 0;
    // Tile rectangle in quarter texels; after a block load lrt holds the load's dxt.
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0;

    // RGBA with 32-bit texels, which TMEM keeps split into two halves.
    bool isRGBA32() const { return fmt == 0 && siz == 3; }

    bool operator==(const LoadTile&) const = default;
};

void to_json(nlohmann::json& json, const LoadTile& tile);
// Every field must be present as an integer that fits it; anything else throws the JSON library's
// type error or out-of-range error naming the key, and leaves the tile as it was.
void from_json(const nlohmann::json& json, LoadTile& tile);

} // namespace RE64
