#pragma once

// One recorded TMEM load: replayed into TMEM at the full sync, so that TMEM holds what it held when
// each draw call was made.

#include "re64/load_tile.hpp"
#include "re64/hle/rdp_records.hpp"

#include <cstdint>

namespace RE64 {

struct LoadOperation {
    enum class Type : int32_t {
        Tile = 0,
        Block = 1,
        TLUT = 2,
    };

    Type type = Type::Tile;
    LoadTile tile;       // the descriptor after the command set its size fields
    LoadTexture texture; // the texture image at the command
    uint8_t tileIndex = 0;
    uint16_t uls = 0;
    uint16_t ult = 0;
    uint16_t lrs = 0;
    uint16_t lrt = 0; // a block load's dxt
};

} // namespace RE64
