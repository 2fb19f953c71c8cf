// test_mod_builder: the build steps of a test mod.
//   test_mod_builder script <description.json> <game.elf> <out.ld>
//   test_mod_builder package <description.json> <mod.elf|-> <game.elf> <game.z64|-> <out.nrm>
//   test_mod_builder folder <description.json> <mod.elf|-> <game.elf> <game.z64|-> <out-folder>
// Any fault prints one line and exits with 1 before anything is written.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "test_mod.hpp"

namespace {

std::filesystem::path optional_path(const char* argument) {
    return std::strcmp(argument, "-") == 0 ? std::filesystem::path() : std::filesystem::path(argument);
}

} // namespace

int main(int argc, char** argv) {
    using namespace dwg::test_mods;
    try {
        if (argc == 5 && std::strcmp(argv[1], "script") == 0) {
            const std::string script = linker_script(ModDescription::load(argv[2]), argv[3]);
            std::ofstream out(argv[4], std::ios::trunc);
            out << script;
            if (!out.flush()) throw TestModError(std::string("cannot write ") + argv[4]);
            return 0;
        }
        if (argc == 7 && (std::strcmp(argv[1], "package") == 0 || std::strcmp(argv[1], "folder") == 0)) {
            const BuiltMod mod =
                build_mod(ModDescription::load(argv[2]), optional_path(argv[3]), argv[4], optional_path(argv[5]));
            if (std::strcmp(argv[1], "package") == 0) write_package(mod, argv[6]);
            else write_folder(mod, argv[6]);
            return 0;
        }
        std::fprintf(stderr, "usage: %s script|package|folder ...\n", argv[0]);
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
