#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

// What the supported instructions do on the processor, written from the instruction set rather
// than from the generator: 32-bit register file, $zero hard-wired, ADD/SUB taken as their
// non-trapping forms (the shader's uint arithmetic wraps).
namespace dwg::shader::test {

using Registers = std::array<std::uint32_t, 32>;

inline void execute(Registers& r, std::uint32_t w) {
    const std::uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31;
    const std::uint32_t sa = (w >> 6) & 31, funct = w & 63, imm = w & 0xFFFF;
    std::uint32_t result = 0;
    std::uint32_t destination = rd;
    if (op == 0) {
        switch (funct) {
        case 0: result = r[rt] << sa; break;
        case 2: result = r[rt] >> sa; break;
        case 4: result = r[rt] << (r[rs] & 31); break;
        case 6: result = r[rt] >> (r[rs] & 31); break;
        case 32: case 33: result = r[rs] + r[rt]; break;
        case 34: case 35: result = r[rs] - r[rt]; break;
        case 36: result = r[rs] & r[rt]; break;
        case 37: result = r[rs] | r[rt]; break;
        case 38: result = r[rs] ^ r[rt]; break;
        default: throw std::logic_error("reference: unsupported function");
        }
    } else {
        destination = rt;
        switch (op) {
        case 12: result = r[rs] & imm; break;
        case 13: result = r[rs] | imm; break;
        case 14: result = r[rs] ^ imm; break;
        default: throw std::logic_error("reference: unsupported opcode");
        }
    }
    r[destination] = result;
    r[0] = 0;
}

inline std::uint32_t run(Registers r, const std::vector<std::uint32_t>& words, unsigned result_register) {
    r[0] = 0;
    for (std::uint32_t w : words) execute(r, w);
    return r[result_register];
}

} // namespace dwg::shader::test
