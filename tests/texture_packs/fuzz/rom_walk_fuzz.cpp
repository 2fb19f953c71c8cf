// libFuzzer entry: the synthetic game image with its file table and the start of its files (from ROM
// offset 0xB1754 on) replaced by the input, walked by all three walks past the supported-ROM check.
// Every input must be walked or refused with a runtime error; the sanitizers report anything else.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "rom_walks.hpp"

namespace {

constexpr std::size_t mutable_start = 0xB1754;

std::vector<uint8_t>& image() {
    static std::vector<uint8_t> rom = [] {
        std::ifstream file(DWG_NATIVE_ROM_DIR "/native_rom.bin", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
    }();
    return rom;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<uint8_t>& rom = image();
    if (rom.size() != 0x2000000) __builtin_trap(); // the generator's image is missing
    const std::size_t length = std::min(size, rom.size() - mutable_start);
    const std::vector<uint8_t> saved(rom.begin() + mutable_start, rom.begin() + long(mutable_start + length));
    std::copy_n(data, length, rom.begin() + mutable_start);
    namespace walks = dwg::textures::rom_walks;
    const auto attempt = [](auto&& walk) {
        try {
            walk();
        } catch (const std::runtime_error&) {
        }
    };
    attempt([&] { walks::bank_tiles(rom, [](dwg::textures::BankTile&&) {}); });
    attempt([&] { walks::number_tiles(rom, [](dwg::textures::BankTile&&, uint32_t) {}); });
    attempt([&] { walks::font_tiles(rom, [](dwg::textures::FontTile&&) {}); });
    std::copy(saved.begin(), saved.end(), rom.begin() + mutable_start);
    return 0;
}
