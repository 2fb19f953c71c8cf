#include "effect_shader/effect_shader.hpp"

#include <stdexcept>

namespace dwg::shader {
namespace {

[[noreturn]] void unsupported() { throw std::runtime_error("Unsupported scalar shader instruction"); }

class Translator {
public:
    explicit Translator(const RegisterNames& names) : names_(names) { names_[0] = "0u"; }

    // Appends the line for one instruction word.
    void translate(std::uint32_t word) {
        const std::uint32_t opcode = word >> 26;
        const std::uint32_t rs = (word >> 21) & 31;
        const std::uint32_t rt = (word >> 16) & 31;
        const std::uint32_t rd = (word >> 11) & 31;
        const std::uint32_t sa = (word >> 6) & 31;
        const std::uint32_t funct = word & 63;
        const std::uint32_t immediate = word & 0xFFFF;

        std::string expression;
        std::uint32_t destination = 0;
        if (opcode == 0) {
            destination = rd;
            switch (funct) {
            case 0: // SLL
            case 2: // SRL
                if (rs != 0) unsupported();
                expression = read(rt) + (funct == 0 ? " << " : " >> ") + std::to_string(sa) + "u";
                break;
            case 4: // SLLV
            case 6: // SRLV
                if (sa != 0) unsupported();
                expression = read(rt) + (funct == 4 ? " << (" : " >> (") + read(rs) + " & 31u)";
                break;
            case 32: case 33: // ADD, ADDU: uint arithmetic wraps like ADDU
            case 34: case 35: // SUB, SUBU
            case 36: case 37: case 38: { // AND, OR, XOR
                if (sa != 0) unsupported();
                static constexpr const char* kOperators[] = {" + ", " + ", " - ", " - ", " & ", " | ", " ^ "};
                expression = read(rs) + kOperators[funct - 32] + read(rt);
                break;
            }
            default: unsupported();
            }
        } else if (opcode >= 12 && opcode <= 14) { // ANDI, ORI, XORI
            static constexpr const char* kOperators[] = {" & ", " | ", " ^ "};
            destination = rt;
            expression = read(rs) + kOperators[opcode - 12] + std::to_string(immediate) + "u";
        } else {
            unsupported();
        }

        const std::string temporary = "v" + std::to_string(counter_);
        text_ += "    uint " + temporary + " = " + expression + ";\n";
        // Register 0 keeps reading "0u", but its line stays, as a no-operation does.
        if (destination != 0) names_[destination] = temporary;
        ++counter_;
    }

    std::string finish(unsigned result_register) {
        text_ += "    return " + read(result_register) + ";\n";
        return std::move(text_);
    }

    std::size_t counter() const { return counter_; }

private:
    const std::string& read(std::uint32_t reg) const {
        if (names_[reg].empty()) throw std::runtime_error("Scalar shader reads an undefined register");
        return names_[reg];
    }

    RegisterNames names_;
    std::string text_;
    std::size_t counter_ = 0;
};

} // namespace

std::string scalar_block(std::span<const std::uint8_t> rom, std::span<const CodeSpan> spans, const RegisterNames& names,
                         unsigned result_register) {
    if (spans.empty() || spans.size() > kMaxBlockSpans || result_register > 31)
        throw std::invalid_argument("Invalid scalar shader block metadata");
    Translator translator(names);
    for (const CodeSpan& span : spans) {
        // Checked when reached: the lines of earlier spans exist, but the caller never sees them.
        if (span.length == 0 || span.offset % 4 != 0 || span.length % 4 != 0 || span.offset > rom.size() ||
            span.length > rom.size() - span.offset || span.length / 4 > kMaxBlockInstructions - translator.counter())
            throw std::runtime_error("Scalar shader block exceeds input bounds");
        for (std::uint64_t at = span.offset; at < span.offset + span.length; at += 4) {
            const std::uint32_t word = static_cast<std::uint32_t>(rom[at]) << 24 |
                                       static_cast<std::uint32_t>(rom[at + 1]) << 16 |
                                       static_cast<std::uint32_t>(rom[at + 2]) << 8 | static_cast<std::uint32_t>(rom[at + 3]);
            translator.translate(word);
        }
    }
    return translator.finish(result_register);
}

} // namespace dwg::shader
