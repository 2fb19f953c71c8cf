// Writes the forwarder family of the test cartridge's profile, which is generated at build time and
// so is not among the profiles the glue generator knows.
#include "cart_profile.hpp"
#include "emit.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

void write_file(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: cart_forwarders <out.cpp> <out.hpp>\n");
        return 2;
    }
    try {
        write_file(argv[1], dwg::glue_gen::forwarders(dwg::test_cartridge::cart_profile()));
        write_file(argv[2], dwg::glue_gen::forwarders_header(dwg::test_cartridge::cart_profile()));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cart_forwarders: %s\n", error.what());
        return 1;
    }
    return 0;
}
