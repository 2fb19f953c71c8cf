// make_image_recipe <program.elf> <cartridge> <out.recipe>
// Writes the "DWGELF1" recipe that rebuilds the program's ELF file from the cartridge.
#include "elf_recipe.hpp"

#include "filebytes/read_file.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_image_recipe <program.elf> <cartridge> <out.recipe>\n");
        return 2;
    }
    try {
        const mipself::ElfFile program = mipself::ElfFile::load(argv[1]);
        filebytes::FileRead read = filebytes::read_file_limited(argv[2]);
        if (read.status != filebytes::FileRead::Status::ok || read.bytes.empty()) {
            throw std::runtime_error(std::string("cannot read ") + argv[2]);
        }
        const std::vector<std::uint8_t> cartridge = std::move(read.bytes);
        const std::vector<std::uint8_t> recipe = dwg::local_aot::recipe_from_program(program, cartridge);

        // Written beside the target and renamed, so a failed run leaves no half recipe behind.
        const std::string temp = std::string(argv[3]) + ".temp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(recipe.data()), static_cast<std::streamsize>(recipe.size()));
            if (!out.flush()) {
                std::remove(temp.c_str());
                throw std::runtime_error("cannot write " + temp);
            }
        }
        if (std::rename(temp.c_str(), argv[3]) != 0) {
            std::remove(temp.c_str());
            throw std::runtime_error(std::string("cannot replace ") + argv[3]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_image_recipe: %s\n", e.what());
        return 1;
    }
    return 0;
}
