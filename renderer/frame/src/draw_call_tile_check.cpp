#include "re64/frame/draw_call_tile_check.hpp"

#include "re64/frame/draw_state_tiles.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

namespace RE64 {

namespace {

constexpr uint32_t LargestFastSide = 4096;

struct Axis {
    uint16_t ul, lr;
    uint8_t shift, mask, cm;
};

Axis axisOf(const LoadTile& t, uint32_t axis) {
    return axis == 0 ? Axis{t.uls, t.lrs, t.shifts, t.masks, t.cms} : Axis{t.ult, t.lrt, t.shiftt, t.maskt, t.cmt};
}

bool clamped(const Axis& a) { return (a.cm & DrawStateTiles::ClampBit) != 0 || a.mask == 0; }

void warnTile(std::vector<CommandWarning>& warnings, CommandWarning warning, uint32_t index) {
    warning.kind = CommandWarning::TextureTile;
    warning.indices[0] = index;
    warnings.push_back(std::move(warning));
}

} // namespace

int32_t sampledExtent(const DrawCallTile& tile, uint32_t axis) {
    const Axis a = axisOf(tile.tile, axis);
    const float scale = ShiftScaleMap[a.shift & 15u];
    const int32_t origin = a.ul >> 2;
    const int32_t minimum = tile.minTexcoord[axis];
    const int32_t maximum = tile.maxTexcoord[axis];
    int64_t start = INT32_MIN;
    int64_t end = INT32_MAX;
    if (minimum <= maximum) {
        start = int64_t(std::trunc(float(minimum) * scale)) - origin;
        end = int64_t(std::ceil(float(maximum) * scale)) - origin;
    }
    if (clamped(a)) {
        start = std::max<int64_t>(start, 0);
        end = std::min<int64_t>(end, (int32_t(a.lr) - int32_t(a.ul) + 3) >> 2);
    }
    if (a.mask == 0) {
        return static_cast<int32_t>(end);
    }
    const int64_t masked = int64_t(1) << a.mask;
    return static_cast<int32_t>(start < 0 ? masked : std::min(end, masked));
}

void checkDrawCallTiles(std::vector<DrawCallTile>& tiles, bool developerMode, std::vector<CommandWarning>& warnings) {
    for (uint32_t t = 0; t < tiles.size(); ++t) {
        DrawCallTile& tile = tiles[t];
        if (!tile.valid) {
            continue;
        }
        const LoadTile& desc = tile.tile;
        if (developerMode) {
            if (clamped(axisOf(desc, 0)) && desc.lrs < desc.uls) {
                warnTile(warnings,
                         CommandWarning::format("Texture tile #%u: The tile uses horizontal clamp, but the left coordinate "
                                                "is a higher value than the right coordinate. Only one column of pixels "
                                                "can be used.",
                                                t),
                         t);
            }
            if (clamped(axisOf(desc, 1)) && desc.lrt < desc.ult) {
                warnTile(warnings,
                         CommandWarning::format("Texture tile #%u: The tile uses vertical clamp, but the top coordinate "
                                                "is a higher value than the bottom coordinate. Only one row of pixels "
                                                "can be used.",
                                                t),
                         t);
            }
        }
        if (!tile.fromFramebuffer && !tile.exceedsTMEM) {
            continue;
        }
        const int32_t extentS = sampledExtent(tile, 0);
        const int32_t extentT = sampledExtent(tile, 1);
        if (tile.fromFramebuffer) {
            if (int64_t(tile.framebufferTile[0]) >= extentS && int64_t(tile.framebufferTile[1]) >= extentT) {
                tile.exceedsTMEM = false;
                continue;
            }
            // The copy does not cover what is sampled: the texels come from TMEM after all.
            tile.fromFramebuffer = false;
        }
        if (tile.exceedsTMEM && (tile.width > LargestFastSide || tile.height > LargestFastSide)) {
            tile.width = static_cast<uint16_t>(extentS);
            tile.height = static_cast<uint16_t>(extentT);
            tile.exceedsTMEM =
                DrawStateTiles::exceedsTMEM(desc, tile.tlutMode, uint32_t(extentS), uint32_t(extentT));
        }
        if (developerMode && tile.exceedsTMEM) {
            warnTile(warnings,
                     CommandWarning::format("Texture tile #%u: The tile can sample more bytes than what TMEM can hold "
                                            "due to using a big mask or big clamp coordinates. Unable to provide a fast "
                                            "path for texture sampling.",
                                            t),
                     t);
        }
    }
}

} // namespace RE64
