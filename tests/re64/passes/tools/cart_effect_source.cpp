// Writes the CPU-effects shader source of a cartridge image: cart_effect_source <rom> <template> <out>.
// The test cartridge's shader is compiled once at build time from what this prints.
#include "effect_shader/effect_shader.hpp"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <rom> <template> <out.hlsl>\n", argv[0]);
        return 2;
    }
    try {
        std::ifstream romFile(argv[1], std::ios::binary);
        const std::vector<std::uint8_t> rom((std::istreambuf_iterator<char>(romFile)), std::istreambuf_iterator<char>());
        std::ifstream templateFile(argv[2], std::ios::binary);
        std::stringstream shaderTemplate;
        shaderTemplate << templateFile.rdbuf();
        if (!romFile || !templateFile) {
            std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
            return 1;
        }
        std::ofstream(argv[3], std::ios::binary) << dwg::shader::cpu_effect_source(rom, shaderTemplate.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
