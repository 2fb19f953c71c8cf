// Writes the forwarder family of the test cartridge's profile, which is generated at build time and
// so is not among the profiles the glue generator knows.
#include "cart_profile.hpp"
#include "emit.hpp"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cart_forwarders <out.cpp>\n");
        return 2;
    }
    try {
        const std::string text = dwg::glue_gen::forwarders(cart_test::cart_profile());
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            std::fprintf(stderr, "cart_forwarders: cannot write %s\n", argv[1]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cart_forwarders: %s\n", error.what());
        return 1;
    }
    return 0;
}
