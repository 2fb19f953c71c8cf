#include "tmem_loads.hpp"

#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"

namespace re64_test {

TMEMLoads::TMEMLoads(uint8_t fill) : state_(std::make_unique<RE64::State>(image_.data(), nullptr, nullptr)) {
    fillTMEM(fill);
}

TMEMLoads::~TMEMLoads() = default;

void TMEMLoads::fillTMEM(uint8_t value) { state_->rdp->tmem.fill(value); }

void TMEMLoads::loadTile(const RE64::LoadTile& tile, const RE64::LoadTexture& texture) {
    state_->rdp->loadTileOperation(tile, texture, false);
}

void TMEMLoads::loadBlock(const RE64::LoadTile& tile, const RE64::LoadTexture& texture) {
    state_->rdp->loadBlockOperation(tile, texture, false);
}

void TMEMLoads::loadTLUT(const RE64::LoadTile& tile, const RE64::LoadTexture& texture) {
    state_->rdp->loadTLUTOperation(tile, texture, false);
}

const std::array<uint8_t, 4096>& TMEMLoads::tmem() const { return state_->rdp->tmem; }

RE64::LoadTile TMEMLoads::tileLoad(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint32_t width,
                                   uint32_t height) {
    RE64::LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    tile.uls = 0;
    tile.ult = 0;
    tile.lrs = uint16_t((width - 1) << 2);
    tile.lrt = uint16_t((height - 1) << 2);
    return tile;
}

RE64::LoadTile TMEMLoads::tlutLoad(uint16_t tmem, uint32_t entries) {
    RE64::LoadTile tile;
    tile.fmt = 0;
    tile.siz = 2;
    tile.tmem = tmem;
    tile.lrs = uint16_t((entries - 1) << 2);
    return tile;
}

} // namespace re64_test
