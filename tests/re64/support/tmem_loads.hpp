#pragma once

// TMEM images written by the RDP's own load operations, exactly as the full sync's replay writes
// them, from texels the test stores into a guest image. Texture tests lay out their TMEM through it
// rather than by hand, so what they decode is what the console's loads leave.

#include "guest_image.hpp"

#include "re64/load_tile.hpp"
#include "re64/hle/rdp_records.hpp"

#include <array>
#include <cstdint>
#include <memory>

namespace RE64 {
struct State;
}

namespace re64_test {

class TMEMLoads {
public:
    // A fresh frame state over its own guest image; TMEM starts as `fill`.
    explicit TMEMLoads(uint8_t fill = 0);
    ~TMEMLoads();
    TMEMLoads(const TMEMLoads&) = delete;
    TMEMLoads& operator=(const TMEMLoads&) = delete;

    GuestImage& image() { return image_; }
    void fillTMEM(uint8_t value);

    // The three loads with check false. `tile` carries the load's size fields (uls, ult, lrs, lrt,
    // the last being dxt for a block load) as the load commands set them.
    void loadTile(const RE64::LoadTile& tile, const RE64::LoadTexture& texture);
    void loadBlock(const RE64::LoadTile& tile, const RE64::LoadTexture& texture);
    void loadTLUT(const RE64::LoadTile& tile, const RE64::LoadTexture& texture);

    const std::array<uint8_t, 4096>& tmem() const;

    // The descriptor of a tile load of a width x height image of `siz` at texture address
    // `address`, whose rows sit `line` TMEM words apart from word `tmem` on.
    static RE64::LoadTile tileLoad(uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint32_t width,
                                   uint32_t height);
    // A palette load of `entries` 16-bit entries from TMEM word `tmem` (256 and above) on.
    static RE64::LoadTile tlutLoad(uint16_t tmem, uint32_t entries);

private:
    GuestImage image_;
    std::unique_ptr<RE64::State> state_;
};

} // namespace re64_test
