#include "replacement_pack.hpp"

#include "first_picture_list.h"
#include "tmem_hash_support.hpp"
#include "tmem_loads.hpp"

#include "test_support/run_program.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace cart_test {

namespace {

// The cartridge texture's TMEM image as the list's block load leaves it, written by the RDP's own
// load from the cartridge's texels.
std::vector<uint8_t> cart_texture_tmem() {
    constexpr uint32_t address = 0x1000;
    re64_test::TMEMLoads loads;
    for (uint32_t y = 0; y < CART_TEXTURE_SIDE; y++) {
        for (uint32_t x = 0; x < CART_TEXTURE_SIDE; x++) {
            loads.image().storeHalf(address + (y * CART_TEXTURE_SIDE + x) * 2, cart_picture_texel(x, y));
        }
    }
    RE64::LoadTile tile = re64_test::TMEMLoads::tileLoad(CART_TEXTURE_FORMAT_RGBA, CART_TEXTURE_SIZE_16, 0, 0, 1, 1);
    tile.lrs = CART_TEXTURE_TEXELS - 1;
    tile.lrt = CART_TEXTURE_DXT;
    loads.loadBlock(tile, {address, CART_TEXTURE_FORMAT_RGBA, CART_TEXTURE_SIZE_16, 1});
    return {loads.tmem().begin(), loads.tmem().end()};
}

} // namespace

uint64_t cart_texture_key() {
    const tmem_hash_test::ModelCase load{
        cart_texture_tmem(),
        tmem_hash_test::tileOf(CART_TEXTURE_FORMAT_RGBA, CART_TEXTURE_SIZE_16, CART_TEXTURE_LINE, 0),
        CART_TEXTURE_SIDE, CART_TEXTURE_SIDE, 0, 6};
    const std::vector<uint64_t> hashes = tmem_hash_test::modelHashes({load});
    if (hashes.size() != 1) {
        throw std::runtime_error("the TMEM hash model gave no hash");
    }
    return hashes[0];
}

Rgba8 replacement_texel(uint32_t x, uint32_t y) {
    return widen_5551(uint16_t(cart_picture_texel(x, y) ^ 0xFFFEu));
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.good()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void run_python(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {DWG_PYTHON3};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("python failed: " + result.err);
    }
}

void write_replacement_pack(const std::filesystem::path& pack, uint64_t key) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    write_text(pack / "re64.json",
               std::string(R"({"configuration": {"autoPath": "re64", "configurationVersion": 3, "hashVersion": 6, )"
                           R"("defaultOperation": "stream", "defaultShift": "none"}, "textures": [)"
                           R"({"hashes": {"re64": ")") +
                   hex + R"("}, "path": "cart/texture", "operation": "stall", "shift": "none"}]})");
    std::string texels;
    for (uint32_t y = 0; y < CART_TEXTURE_SIDE; y++) {
        for (uint32_t x = 0; x < CART_TEXTURE_SIDE; x++) {
            const Rgba8 texel = replacement_texel(x, y);
            texels += {char(texel.r), char(texel.g), char(texel.b), char(texel.a)};
        }
    }
    write_text(pack / "cart" / "texture.rgba", texels);
    run_python({"-c",
                "import sys; from PIL import Image; "
                "Image.frombytes('RGBA', (16, 16), open(sys.argv[1], 'rb').read()).save(sys.argv[2])",
                (pack / "cart" / "texture.rgba").string(), (pack / "cart" / "texture.png").string()});
    std::filesystem::remove(pack / "cart" / "texture.rgba");
}

} // namespace cart_test
