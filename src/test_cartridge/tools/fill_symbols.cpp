// fill_symbols <program.elf> <template> <output>
// Copies the template, replacing each @symbol@ or @symbol+offset@ with the symbol's value plus the
// offset as 0x%08X. An unknown symbol or an unclosed @ fails, so no half-filled file is written.
#include "mipself/elf_file.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: fill_symbols <program.elf> <template> <output>\n");
        return 2;
    }
    try {
        const mipself::ElfFile program = mipself::ElfFile::load(argv[1]);
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) throw std::runtime_error(std::string("cannot read ") + argv[2]);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string out;
        size_t at = 0;
        while (true) {
            const size_t open = text.find('@', at);
            if (open == std::string::npos) break;
            const size_t close = text.find('@', open + 1);
            const size_t line_end = text.find('\n', open);
            if (close == std::string::npos || close > line_end) throw std::runtime_error("unclosed @ in the template");
            std::string name = text.substr(open + 1, close - open - 1);
            uint32_t offset = 0;
            if (const size_t plus = name.find('+'); plus != std::string::npos) {
                offset = static_cast<uint32_t>(std::stoul(name.substr(plus + 1), nullptr, 0));
                name.resize(plus);
            }
            const mipself::Symbol* symbol = program.find_symbol(name);
            if (symbol == nullptr) throw std::runtime_error("the program has no symbol " + name);
            char value[16];
            std::snprintf(value, sizeof value, "0x%08X", symbol->value + offset);
            out += text.substr(at, open - at);
            out += value;
            at = close + 1;
        }
        out += text.substr(at);
        const std::string temp = std::string(argv[3]) + ".temp";
        {
            std::ofstream file(temp, std::ios::binary | std::ios::trunc);
            file << out;
            if (!file.flush()) throw std::runtime_error("cannot write " + temp);
        }
        if (std::rename(temp.c_str(), argv[3]) != 0) throw std::runtime_error(std::string("cannot replace ") + argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fill_symbols: %s\n", e.what());
        return 1;
    }
    return 0;
}
