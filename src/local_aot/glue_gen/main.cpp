// dwg_glue_gen: writes the generated halves of the host/module boundary.
//   dwg_glue_gen imports <header> <imports.c> <list>...     hook declarations and the import glue
//   dwg_glue_gen host <table.cpp> <stubs.cpp> <list>...     the host table and the missing providers
//   dwg_glue_gen forwarders <out.cpp> <out.hpp> <profile>   the forwarder family of a game profile
//   dwg_glue_gen functions <out.inc> <profile>              the module's guest function table
#include "emit.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void write_file(const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::filesystem::path> lists_from(int argc, char** argv, int first) {
    if (first >= argc) {
        throw std::runtime_error("no import list given");
    }
    return {argv + first, argv + argc};
}

int run(int argc, char** argv) {
    using namespace dwg::glue_gen;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "imports" && argc >= 5) {
        auto imports = read_import_lists(lists_from(argc, argv, 4));
        write_file(argv[2], host_imports_header(imports));
        write_file(argv[3], import_glue(imports));
        return 0;
    }
    if (mode == "host" && argc >= 5) {
        auto imports = read_import_lists(lists_from(argc, argv, 4));
        write_file(argv[2], host_table(imports));
        write_file(argv[3], host_stubs(imports));
        return 0;
    }
    if (mode == "forwarders" && argc == 5) {
        const auto& profile = dwg::profile::find_profile(argv[4]);
        write_file(argv[2], forwarders(profile));
        write_file(argv[3], forwarders_header(profile));
        return 0;
    }
    if (mode == "functions" && argc == 4) {
        // The module's function table is the start of a module build: refuse an incomplete cpu.toml.
        const auto& profile = dwg::profile::find_profile(argv[3]);
        const std::string table = guest_function_list(profile);
        dwg::profile::check_cpu_hooks(profile);
        write_file(argv[2], table);
        return 0;
    }
    std::fprintf(stderr, "usage: dwg_glue_gen imports|host|forwarders|functions ...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dwg_glue_gen: %s\n", error.what());
        return 1;
    }
}
