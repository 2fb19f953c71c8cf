// texture_pack_identity <rom> <pack out> [<identity out>]
// Writes the enhanced texture pack of a ROM with this build's pack writer, builds its native font
// pack in memory, and prints the identity of each as a line "<size in bytes> <XXH3-64 as 16
// lowercase hex digits>", the enhanced pack's first (also into the identity file when one is named).
// The ROM is taken as the supported one of a profile built around it; the preload list is the real
// game's. A profile records these values for its packs.

#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <filebytes/read_file.hpp>

#include "game_profile/game_profile.hpp"
#include "texture_packs/font_pack.hpp"
#include "texture_packs/pack_writer.hpp"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The size and XXH3-64 of a whole file, read in 64 KiB blocks.
dwg::profile::PackIdentity measure(const char* path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file) throw std::runtime_error(std::string("cannot read back ") + path);
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), XXH3_freeState);
    XXH3_64bits_reset(state.get());
    std::vector<char> block(65536);
    uint64_t size = 0;
    for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), file.get())) > 0;) {
        XXH3_64bits_update(state.get(), block.data(), n);
        size += n;
    }
    if (std::ferror(file.get())) throw std::runtime_error(std::string("cannot read back ") + path);
    return {size, XXH3_64bits_digest(state.get())};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: texture_pack_identity <rom> <pack out> [<identity out>]\n");
        return 2;
    }
    try {
        filebytes::FileRead rom = filebytes::read_file_limited(argv[1], 0x4000000);
        if (rom.status != filebytes::FileRead::Status::ok) throw std::runtime_error(std::string("cannot read ") + argv[1]);
        dwg::profile::GameProfile game = dwg::profile::test_profile();
        game.rom_size = rom.bytes.size();
        game.rom_xxh3 = XXH3_64bits(rom.bytes.data(), rom.bytes.size());
        game.texture_preload_hashes = dwg::profile::production_profile().texture_preload_hashes;
        {
            std::unique_ptr<std::FILE, FileCloser> pack(std::fopen(argv[2], "wb"));
            if (!pack) throw std::runtime_error(std::string("cannot create ") + argv[2]);
            dwg::textures::write_pack(game, rom.bytes, pack.get(), {}, {});
            std::FILE* done = pack.release();
            if (std::fclose(done) != 0) throw std::runtime_error(std::string("cannot write ") + argv[2]);
        }
        const dwg::profile::PackIdentity identity = measure(argv[2]);
        const std::vector<uint8_t> fonts = dwg::textures::make_font_pack(game, rom.bytes);
        char line[128];
        std::snprintf(line, sizeof line, "%" PRIu64 " %016" PRIx64 "\n%zu %016" PRIx64 "\n", identity.size,
                      identity.xxh3, fonts.size(), static_cast<uint64_t>(XXH3_64bits(fonts.data(), fonts.size())));
        std::fputs(line, stdout);
        if (argc == 4) {
            const std::string temp = std::string(argv[3]) + ".temp";
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << line;
            if (!out.flush()) throw std::runtime_error("cannot write " + temp);
            out.close();
            if (std::rename(temp.c_str(), argv[3]) != 0) throw std::runtime_error(std::string("cannot replace ") + argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "texture_pack_identity: %s\n", e.what());
        return 1;
    }
    return 0;
}
