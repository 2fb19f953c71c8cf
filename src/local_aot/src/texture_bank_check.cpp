#include "local_aot/texture_bank_check.hpp"

#include "local_aot/module_loader.hpp"
#include "local_aot/prepare.hpp"
#include "texture_load_replay.hpp"

#include "filebytes/read_file.hpp"
#include "native_hud/title_logo.hpp"
#include "re64/tmem_hasher.hpp"
#include "recomp/config_path.hpp"
#include "texture_packs/rom_tiles.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace replay = dwg::local_aot::texture_replay;

constexpr uint64_t kBankRomSize = 0x2000000;
constexpr uint32_t kBankImageSize = 0x800000;
constexpr uint32_t kHeader = 0x80400000;
constexpr uint32_t kTexels = 0x80400020;
constexpr uint32_t kWriteCell = 0x80402000;
constexpr uint32_t kCommands = 0x80402100;
constexpr uint32_t kCommandRoom = 0x400;
constexpr uint32_t kBuilderStack = 0x807FF000;
constexpr uint32_t kHashVersion = 6;

// Guest memory holds words in host order at their offset from 0x80000000; halfwords flip bit 1 of
// the offset and bytes its low two bits.
void put_word(std::vector<uint8_t>& rdram, uint32_t address, uint32_t value) {
    std::memcpy(rdram.data() + (address - RECOMP_RDRAM_BASE), &value, 4);
}
void put_half(std::vector<uint8_t>& rdram, uint32_t address, uint16_t value) {
    std::memcpy(rdram.data() + ((address - RECOMP_RDRAM_BASE) ^ 2), &value, 2);
}
void put_byte(std::vector<uint8_t>& rdram, uint32_t address, uint8_t value) {
    rdram[(address - RECOMP_RDRAM_BASE) ^ 3] = value;
}
uint32_t get_word(const std::vector<uint8_t>& rdram, uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, rdram.data() + (address - RECOMP_RDRAM_BASE), 4);
    return value;
}
uint16_t get_half(const std::vector<uint8_t>& rdram, uint32_t address) {
    uint16_t value = 0;
    std::memcpy(&value, rdram.data() + ((address - RECOMP_RDRAM_BASE) ^ 2), 2);
    return value;
}
uint64_t sign_extended(uint32_t address) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address))); }

std::vector<uint8_t> read_bank_rom(const char* rom_path) {
    filebytes::FileRead read = filebytes::read_file_limited(rom_path, kBankRomSize);
    if (read.status == filebytes::FileRead::Status::unopenable || read.status == filebytes::FileRead::Status::too_large ||
        read.size != kBankRomSize) {
        throw std::runtime_error("Invalid texture-bank test ROM size");
    }
    if (read.status != filebytes::FileRead::Status::ok) throw std::runtime_error("Cannot read texture-bank test ROM");
    return std::move(read.bytes);
}

recomp_func_t* bank_forwarder(std::string_view name) {
    for (const auto& forwarder : dwg::local_aot::preparation_forwarders()) {
        if (forwarder.name == name) return forwarder.function;
    }
    throw std::runtime_error("The prepared game has no forwarder of " + std::string(name));
}

bool image_opaque(const dwg::textures::Image& image) {
    for (size_t i = 3; i < image.pixels.size(); i += 4) {
        if (image.pixels[i] != 0xFF) return false;
    }
    return true;
}

// Checks each tile the walk hands over; the first failing tile ends the run.
class BankTileCheck {
public:
    BankTileCheck(std::vector<uint8_t>& rdram, size_t& tiles, size_t& opaque)
        : rdram_(rdram), tiles_(tiles), opaque_(opaque), builder_(bank_forwarder("func_80057C50")),
          title_frame_(bank_forwarder("func_800577D8")) {}

    void operator()(dwg::textures::BankTile&& tile) {
        const uint32_t offset = kHeader - RECOMP_RDRAM_BASE;
        for (size_t i = 0; i < tile.header.size(); i++) rdram_[(offset + i) ^ 3] = tile.header[i];
        // Texels that cannot be placed lie past the image, where no load may read.
        const size_t room = rdram_.size() - (kTexels - RECOMP_RDRAM_BASE);
        const size_t placed = std::min(tile.source.size(), room);
        for (size_t i = 0; i < placed; i++) rdram_[(kTexels - RECOMP_RDRAM_BASE + i) ^ 3] = tile.source[i];

        recomp_context ctx{};
        ctx.r4 = sign_extended(kWriteCell);
        ctx.r5 = sign_extended(kHeader);
        ctx.r29 = sign_extended(kBuilderStack);
        put_word(rdram_, kWriteCell, kCommands);
        builder_(rdram_.data(), &ctx);
        const uint32_t end = get_word(rdram_, kWriteCell);
        const uint32_t extent = end - kCommands;
        if (extent > kCommandRoom || end % 8 != 0) throw std::runtime_error("Native texture command extent invalid");

        replay::Replay loaded;
        replay::replay_commands(rdram_, kCommands, end, loaded);
        const RE64::LoadTile& descriptor = loaded.tiles[tile.level & 7];
        const uint32_t width = replay::tile_width(descriptor);
        const uint32_t height = replay::tile_height(descriptor);
        const auto w = static_cast<uint16_t>(width);
        const auto h = static_cast<uint16_t>(height);
        const uint64_t filled_hash = RE64::TMEMHasher::hash(loaded.tmem.filled.data(), descriptor, w, h, 0, kHashVersion);
        const uint64_t zero_hash = RE64::TMEMHasher::hash(loaded.tmem.zero.data(), descriptor, w, h, 0, kHashVersion);
        const bool self_contained = filled_hash == zero_hash;

        if (width != tile.image.width || height != tile.image.height || zero_hash != tile.hash ||
            self_contained != tile.self_contained) {
            mismatch(tile, width, height, filled_hash);
        }
        if (tile.self_contained) {
            const bool native = replay::native_opaque(loaded.tmem.filled, descriptor, width, height);
            const bool expected = image_opaque(tile.image) && replay::fits_tmem(descriptor, width, height);
            if (native != expected) throw std::runtime_error("Native opacity classification disagrees with original image");
            if (native) opaque_++;
        } else if (tile.level == 0) {
            // A first mip level must never depend on what TMEM held before.
            mismatch(tile, width, height, filled_hash);
        }
        if (tile.bank == 1 && tile.texture == 0x27D && tile.frame == 0 && tile.level == 0) {
            check_title(ctx, loaded, descriptor, width, height, extent / 8);
        }
        tiles_++;
    }

private:
    [[noreturn]] static void mismatch(const dwg::textures::BankTile& tile, uint32_t width, uint32_t height,
                                      uint64_t hash) {
        std::fprintf(stderr,
                     "DWG-27-A16 native mismatch bank=%u index=%u frame=%u mip=%u size=%ux%u hash=%016llx "
                     "expected=%016llx\n",
                     tile.bank, tile.texture, tile.frame, tile.level, width, height,
                     static_cast<unsigned long long>(hash), static_cast<unsigned long long>(tile.hash));
        std::fflush(stderr);
        throw std::runtime_error("Original command builder disagrees with reconstruction mapping");
    }

    // The title frame set up by the game's routine around the loaded logo tile, then replaced by the
    // port's logo: the frame's words, the load and the replaced texture's hash.
    void check_title(recomp_context& ctx, replay::Replay& loaded, const RE64::LoadTile& descriptor, uint32_t width,
                     uint32_t height, uint32_t commands) {
        put_byte(rdram_, 0x80403014, 0x00);
        put_byte(rdram_, 0x80403015, 0x11);
        put_half(rdram_, 0x80403002, 1);
        put_word(rdram_, 0x80403004, 0x007E0026);
        put_byte(rdram_, 0x80404000, 0x01);
        put_half(rdram_, 0x80404002, 0x0011);
        put_half(rdram_, 0x8040000A, static_cast<uint16_t>(commands));
        put_word(rdram_, 0x8040000C, kCommands);
        put_word(rdram_, 0x80404010, 0x80404200);
        put_word(rdram_, 0x80404018, 0x80404400);
        for (uint32_t i = 0; i < 16; i++) put_word(rdram_, 0x80404200 + 4 * i, kHeader);
        put_word(rdram_, 0x80404240, kHeader);
        put_word(rdram_, 0x800FED20, 0x80405000);
        put_word(rdram_, 0x800FED24, 0x80404400);
        put_word(rdram_, 0x800FED28, 0x80406000);

        ctx.r4 = sign_extended(0x80403000);
        ctx.r5 = sign_extended(0x80404000);
        ctx.r6 = 0;
        title_frame_(rdram_.data(), &ctx);
        put_word(rdram_, 0x800FF648, 0x80404000);
        dwg_install_title_logo(rdram_.data());

        if (get_word(rdram_, 0x80404408) != 0x04200230 || get_word(rdram_, 0x80404420) != 0xB8000000 ||
            get_half(rdram_, 0x80405000) != 0xFF82 || get_half(rdram_, 0x80405002) != 0x002A ||
            get_half(rdram_, 0x80405014) != 0x007E || get_half(rdram_, 0x80405016) != 0xFFD6 ||
            get_half(rdram_, 0x80404002) != 0x0011 || get_word(rdram_, 0x80404010) != 0x80404200) {
            throw std::runtime_error("Native title frame replacement/ownership mismatch");
        }
        if (loaded.load.size != 3 || loaded.load.address != (kTexels & 0x1FFFFFFF) ||
            width != dwg::branding::logo_width || height != dwg::branding::logo_height) {
            throw std::runtime_error("Native title texture load changed");
        }
        for (uint32_t i = 0; i < dwg::branding::logo_bytes; i++) {
            loaded.tmem.filled[replay::rgba32_tmem_address(0, i)] = rdram_[(kTexels - RECOMP_RDRAM_BASE + i) ^ 3];
        }
        const uint64_t hash = RE64::TMEMHasher::hash(loaded.tmem.filled.data(), descriptor, dwg::branding::logo_width,
                                                     dwg::branding::logo_height, 0, kHashVersion);
        if (hash != dwg::branding::title_texture_hash) {
            throw std::runtime_error("Native title texture disagrees with the high-resolution pack");
        }
        std::fputs("DWG-56-A1 native title frame/texture hash/ownership PASS\n", stderr);
        std::fflush(stderr);
    }

    std::vector<uint8_t>& rdram_;
    size_t& tiles_;
    size_t& opaque_;
    recomp_func_t* builder_;
    recomp_func_t* title_frame_;
};

} // namespace

int dwg_check_native_texture_bank(const char* rom_path) {
    return dwg_check_native_texture_bank(rom_path, [](std::span<const uint8_t> rom, const auto& visit) {
        const dwg::profile::GameProfile* profile = dwg::local_aot::preparation_profile();
        dwg::textures::visit_bank_tiles(profile != nullptr ? *profile : dwg::profile::production_profile(), rom, visit);
    });
}

int dwg_check_native_texture_bank(const char* rom_path, const dwg::local_aot::TextureBankWalk& walk) {
    const std::vector<uint8_t> rom = read_bank_rom(rom_path);

    const fs::path app_folder = dwg::local_aot::preparation_application_folder();
    if (app_folder.empty()) throw std::runtime_error("No application folder is configured");
    fs::create_directories(app_folder);
    recomp::register_config_path(app_folder);

    if (!dwg::local_aot::prepare(rom)) throw std::runtime_error("Cannot prepare native texture test module");

    std::vector<uint8_t> rdram(kBankImageSize, 0);
    size_t tiles = 0;
    size_t opaque = 0;
    walk(rom, BankTileCheck(rdram, tiles, opaque));
    std::fprintf(stderr, "DWG-27-A16 native_texture_commands=%zu PASS\n", tiles);
    std::fprintf(stderr, "DWG-27-A19 native_opaque_variants=%zu PASS\n", opaque);
    std::fflush(stderr);
    return 0;
}
