// The glyph cells of the four native fonts, each loaded at TMEM address 0 as the game loads it.

#include <algorithm>

#include "re64/tmem_hasher.hpp"
#include "rom_reader.hpp"
#include "rom_walks.hpp"
#include "supported_rom.hpp"
#include "tmem_decode.hpp"

namespace dwg::textures {

namespace rom_walks {

void font_tiles(std::span<const uint8_t> rom, const FontTileVisitor& visitor) {
    using namespace rom_reader;
    const uint64_t definitions_start = table(rom, 58);
    const uint64_t glyphs_start = table(rom, 59);
    const uint64_t glyphs_end = table(rom, 60);
    if (glyphs_start < definitions_start || glyphs_end < glyphs_start) fail("Invalid native font resource boundaries");
    const std::span<const uint8_t> definitions = range(rom, definitions_start, glyphs_start);
    const std::span<const uint8_t> glyphs = range(rom, glyphs_start, glyphs_end);
    if (definitions.size() != 64) fail("Invalid native font definition count");

    TmemImage zero;
    TmemImage filled;
    for (uint32_t font = 0; font < 4; ++font) {
        std::array<uint8_t, 16> definition;
        std::copy_n(definitions.begin() + 16 * font, 16, definition.begin());
        const uint32_t width = definition[0];
        const uint32_t height = definition[1];
        const uint64_t offset = be32(definition, 4);
        const uint64_t stride = be16(definition, 8);
        const uint32_t format = be16(definition, 10);
        if (width < 1 || width > 16 || height < 1 || height > 16 || (format != 1 && format != 7) || stride < 16) {
            fail("Unsupported native font cell layout");
        }
        if (offset + 256 * stride > glyphs.size()) fail("Texture bank extent outside input");
        RE64::LoadTile tile;
        tile.fmt = format == 1 ? 3 : 4;
        tile.siz = format == 1 ? 1 : 0;
        tile.line = static_cast<uint16_t>((((width << tile.siz) >> 1) + 7) >> 3);
        const uint64_t texels = uint64_t{width} * height;
        const uint64_t load = (format == 1 ? (texels + 1) / 2 * 2 : 2 * ((texels + 3) / 4)) + 7 & ~uint64_t{7};
        for (uint32_t glyph = 0; glyph < 256; ++glyph) {
            const std::span<const uint8_t> record = glyphs.subspan(offset + glyph * stride, stride);
            const uint64_t data = be16(record, 0);
            if (data > stride || stride - data < load) fail("Texture bank extent outside input");
            const uint32_t left = record[4], top = record[5], right = record[6], bottom = record[7];
            if (left > right || top > bottom || right > width || bottom > height) {
                fail("Native glyph bounds exceed its cell");
            }
            const std::span<const uint8_t> cell = record.subspan(data, load);
            zero.fill(0x00);
            filled.fill(0xA7);
            std::copy(cell.begin(), cell.end(), zero.begin());
            std::copy(cell.begin(), cell.end(), filled.begin());
            const auto w = static_cast<uint16_t>(width);
            const auto h = static_cast<uint16_t>(height);
            const uint64_t hash = RE64::TMEMHasher::hash(zero.data(), tile, w, h, 0, 6);
            if (RE64::TMEMHasher::hash(filled.data(), tile, w, h, 0, 6) != hash) {
                fail("Native font cell depends on previous TMEM contents");
            }
            visitor(FontTile{font, glyph, hash, decode_tmem(zero, tile, width, height), definition, cell});
        }
    }
}

} // namespace rom_walks

void visit_font_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom, const FontTileVisitor& visitor) {
    require_supported_rom(game, rom, "Font textures require validated SMR US revision0 ROM");
    rom_walks::font_tiles(rom, visitor);
}

} // namespace dwg::textures
