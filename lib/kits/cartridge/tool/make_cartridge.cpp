// make_cartridge <program.elf> <image> <internal name> [size] [z64|v64|n64]
// Wraps a linked program into a cartridge image (see cartridge.hpp).

#include "cartridge/cartridge.hpp"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: make_cartridge <program.elf> <image> <internal name> [size] [z64|v64|n64]\n");
        return 2;
    }
    try {
        cartridge::CartridgeOptions options;
        options.internal_name = argv[3];
        if (argc >= 5) {
            options.size = static_cast<uint32_t>(std::stoul(argv[4], nullptr, 0));
        }
        if (argc >= 6) {
            const std::string order = argv[5];
            if (order == "z64") {
                options.order = cartridge::ByteOrder::BigEndian;
            } else if (order == "v64") {
                options.order = cartridge::ByteOrder::ByteSwapped;
            } else if (order == "n64") {
                options.order = cartridge::ByteOrder::LittleEndian;
            } else {
                std::fprintf(stderr, "make_cartridge: unknown byte order %s (z64, v64 or n64)\n", argv[5]);
                return 2;
            }
        }
        const auto image = cartridge::build_cartridge(mipself::ElfFile::load(argv[1]), options);
        const std::string temp = std::string(argv[2]) + ".temp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "make_cartridge: cannot write %s\n", temp.c_str());
                return 1;
            }
        }
        if (std::rename(temp.c_str(), argv[2]) != 0) {
            std::fprintf(stderr, "make_cartridge: cannot replace %s\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_cartridge: %s\n", e.what());
        return 1;
    }
    return 0;
}
