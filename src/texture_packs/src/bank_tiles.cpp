// The texture banks' walk: each texture entry's frames loaded as the console's block load leaves
// them in TMEM, each mip level hashed and decoded; and the front end's number sheets picked out of it.

#include <algorithm>
#include <string>

#include "inflate/inflate.hpp"
#include "re64/tmem_hasher.hpp"
#include "rom_reader.hpp"
#include "rom_walks.hpp"
#include "supported_rom.hpp"
#include "tmem_decode.hpp"

namespace dwg::textures {

namespace {

using namespace rom_reader;

constexpr uint32_t max_load_units = 2048;  // a console block load
constexpr uint32_t max_inflated = 0x100000;
constexpr uint32_t hash_version = 6;

uint64_t round8(uint64_t v) { return (v + 7) & ~uint64_t{7}; }

// The two TMEM images every load goes into: one cleared, one filled, so a tile that reads a byte its
// own load did not write hashes differently over the two.
struct TmemPair {
    TmemImage zero;
    TmemImage filled;

    void reset() {
        zero.fill(0x00);
        filled.fill(0xA7);
    }
    void put(uint64_t address, uint8_t value) {
        zero[address] = value;
        filled[address] = value;
    }
};

void walk_texture(uint32_t bank, uint32_t number, std::span<const uint8_t> stored, TmemPair& tmem,
                  const BankTileVisitor& visitor) {
    std::vector<uint8_t> inflated; // a compressed entry's own entry, freed after its last frame
    std::span<const uint8_t> entry = stored;
    if (stored[25] != 0) {
        if (stored.size() < 36) fail("Truncated texture bank word");
        const uint32_t size = uint32_t{stored[32]} | uint32_t{stored[33]} << 8 | uint32_t{stored[34]} << 16 |
                              uint32_t{stored[35]} << 24;
        if (stored.size() < 37) fail("Texture bank extent outside input");
        if (size < 32 || size > max_inflated) fail("Invalid texture inflate size");
        std::optional<std::vector<uint8_t>> out = inflate::inflate_raw(stored.subspan(37), size);
        if (!out) fail("Invalid texture deflate stream");
        inflated = std::move(*out);
        entry = inflated;
    }
    std::array<uint8_t, 32> header;
    std::copy_n(entry.begin(), 32, header.begin());
    const uint32_t code = header[2] & 0xF;
    const uint32_t width = header[0];
    const uint32_t height = header[1];
    const uint32_t frames = header[18];
    const uint32_t levels = header[27] == 0 ? 1 : header[27];
    if (code > 6 || width == 0 || height == 0 || frames == 0 || levels > 8) {
        throw std::runtime_error("Unsupported original texture layout at " + std::to_string(bank) + ":" +
                                 std::to_string(number));
    }
    const uint64_t body = entry.size() - 32;
    const uint64_t stride = be16(header, 22) != 0 ? be16(header, 22) : body / frames;
    if (uint64_t{frames} * stride != body) fail("Texture animation extent mismatch");

    uint64_t texels = 0;
    for (uint32_t level = 0; level < levels; ++level) texels += uint64_t{width >> level} * (height >> level);
    const uint8_t fmt = formats[code];
    const uint8_t siz = sizes[code];
    const uint64_t units = std::min<uint64_t>(siz == 3 ? texels
                                              : siz == 2 ? texels
                                              : siz == 1 ? (texels + 1) / 2
                                                         : (texels + 3) / 4,
                                              max_load_units);
    const uint64_t load = round8(units * (siz == 3 ? 4 : 2));
    if (load > stride) fail("Native texture load exceeds original frame");
    const uint32_t row_bytes = siz == 3 ? width * 2 : (width << siz) >> 1;

    for (uint32_t frame = 0; frame < frames; ++frame) {
        const std::span<const uint8_t> source = entry.subspan(32 + frame * stride, stride);
        tmem.reset();
        if (siz == 3) {
            // 32-bit texels split: R and G in the low half, B and A in the high one, wrapping in each.
            for (uint64_t t = 0; t < load / 4; ++t) {
                const uint64_t a = (2 * t) % 2048;
                tmem.put(a, source[4 * t]);
                tmem.put(a + 1, source[4 * t + 1]);
                tmem.put(a + 2048, source[4 * t + 2]);
                tmem.put(a + 2049, source[4 * t + 3]);
            }
        } else {
            std::copy_n(source.begin(), load, tmem.zero.begin());
            std::copy_n(source.begin(), load, tmem.filled.begin());
        }
        uint64_t address = 0;
        for (uint32_t level = 0; level < levels; ++level) {
            const uint32_t level_width = width >> level;
            const uint32_t level_height = height >> level;
            if (level_width == 0 || level_height == 0) fail("Invalid authored mip extent");
            RE64::LoadTile tile;
            tile.fmt = fmt;
            tile.siz = siz;
            tile.line = static_cast<uint16_t>(((row_bytes >> level) + 7) >> 3);
            tile.tmem = static_cast<uint16_t>(address / 8);
            const auto w = static_cast<uint16_t>(level_width);
            const auto h = static_cast<uint16_t>(level_height);
            const uint64_t hash = RE64::TMEMHasher::hash(tmem.zero.data(), tile, w, h, 0, hash_version);
            const bool self_contained = RE64::TMEMHasher::hash(tmem.filled.data(), tile, w, h, 0, hash_version) == hash;
            if (level == 0 && !self_contained) fail("Original base texture is not self-contained");
            visitor(BankTile{bank, number, frame, level, hash, self_contained,
                             decode_tmem(tmem.zero, tile, level_width, level_height), header, source});
            address += uint64_t{tile.line} * level_height * 8;
        }
    }
}

void walk_bank(std::span<const uint8_t> rom, uint32_t bank, TmemPair& tmem, const BankTileVisitor& visitor) {
    const uint64_t d = table(rom, 2 * bank);
    const uint64_t i = table(rom, 2 * bank + 1);
    const uint64_t e = table(rom, 2 * bank + 2);
    if (!(d <= i && i <= e) || file_base + e > rom.size() || (e - i) % 4 != 0) {
        fail("Invalid original texture bank boundaries");
    }
    const std::span<const uint8_t> data = range(rom, d, i);
    const std::span<const uint8_t> index = range(rom, i, e);
    if (index.size() <= 4) return;
    auto word = [&](uint64_t k) {
        if (4 * k + 4 > index.size()) fail("Truncated texture bank word");
        return be32(index, 4 * k);
    };
    for (uint64_t k = 0;; ++k) {
        const uint64_t start = word(k);
        const uint64_t end = word(k + 1);
        if (end == 0xFFFFFFFF) return;
        if (!(start <= end && end <= data.size())) fail("Invalid original texture index extent");
        if (start != end) {
            if (file_base + d + end > rom.size()) fail("Texture bank extent outside input");
            if (end - start < 32) fail("Truncated original texture header");
            walk_texture(bank, static_cast<uint32_t>(k), data.subspan(start, end - start), tmem, visitor);
        }
        if (4 * (k + 2) >= index.size()) return;
    }
}

} // namespace

namespace rom_walks {

void bank_tiles(std::span<const uint8_t> rom, const BankTileVisitor& visitor) {
    TmemPair tmem;
    for (uint32_t bank = 0; bank < 2; ++bank) walk_bank(rom, bank, tmem, visitor);
}

void number_tiles(std::span<const uint8_t> rom, const NumberTileVisitor& visitor) {
    const uint64_t start = table(rom, 26);
    const uint64_t end = table(rom, 27);
    if (end < start) fail("Invalid frontend texture table");
    const std::span<const uint8_t> file = range(rom, start, end);
    if (file.size() < 18) fail("Truncated texture bank halfword");
    const uint32_t first = be16(file, 16);
    if (file.size() < 20) fail("Truncated texture bank halfword");
    const uint32_t references[2] = {first, be16(file, 18)};
    int accepted = 0;
    bank_tiles(rom, [&](BankTile&& tile) {
        if (tile.frame != 0 || tile.level != 0) return;
        for (uint32_t reference : references) {
            if (tile.bank != reference >> 15 || tile.texture != (reference & 0x3FFF)) continue;
            const uint32_t cell_width = tile.image.width / 10;
            if ((reference & 0xC000) != 0xC000 || cell_width < 1 || cell_width > 16 || tile.image.height > 16 ||
                !tile.self_contained) {
                fail("Unsupported native number sheet");
            }
            ++accepted;
            visitor(std::move(tile), cell_width);
            return;
        }
    });
    if (accepted != 2) fail("Missing native number sheet");
}

} // namespace rom_walks

void visit_bank_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom, const BankTileVisitor& visitor) {
    require_supported_rom(game, rom, "Texture bank requires validated SMR US revision0 ROM");
    rom_walks::bank_tiles(rom, visitor);
}

void visit_number_tiles(const profile::GameProfile& game, std::span<const uint8_t> rom,
                        const NumberTileVisitor& visitor) {
    require_supported_rom(game, rom, "Number textures require validated SMR US revision0 ROM");
    rom_walks::number_tiles(rom, visitor);
}

} // namespace dwg::textures
