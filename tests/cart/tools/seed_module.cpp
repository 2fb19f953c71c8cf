// seed_module <folder>: builds the test cartridge's game module from the test kit with the module
// build, once at build time, into <folder>/game.so. The tests' fake compilers hand out copies of it
// so that every variant of the build ends in a module the loader accepts, without compiling again.
#include "cart_profile.hpp"
#include "sync_services.hpp"

#include "local_aot/build.hpp"
#include "local_aot/kit.hpp"

#include "test_support/files.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <cartridge>\n", argv[0]);
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::remove_all(folder);
        fs::create_directories(folder / "tools");
        fs::create_directories(folder / "pending");
        const std::vector<uint8_t> rom = dwg::test::read_file_bytes(argv[2]);
        cart_test::SyncServices services;
        dwg::local_aot::Progress progress(services);
        dwg::local_aot::extract(folder / "tools", progress, dwg::test_cartridge::cart_kit_archive(),
                                dwg::test_cartridge::cart_kit_identity());
        dwg::local_aot::compile(folder / "tools", folder / "pending", rom, progress);
        fs::rename(folder / "pending/game.so", folder / "game.so");
        fs::remove_all(folder / "pending");
        fs::remove_all(folder / "tools");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seed_module: %s\n", e.what());
        return 1;
    }
    return 0;
}
