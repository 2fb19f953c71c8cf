#include "RspXlat/translate.hpp"

#include "vector.hpp"

#include "mipsdecode/instruction.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace rspxlat {
namespace {

using mipsdecode::InstrId;
using mipsdecode::Instruction;

// Instruction memory addresses as the microcode sees them: 0x1000 | 12-bit offset.
uint32_t imem_pc(uint32_t offset) { return imem_size | (offset & (imem_size - 1)); }

std::string fmt(const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string reg(int n) { return n == 0 ? std::string("0u") : fmt("r[%d]", n); }

std::string exit_with(const char* reason) {
    return fmt("return static_cast<int>(RspExitReason::%s);", reason);
}

struct Program {
    std::vector<Instruction> code; // by text index
    std::map<uint32_t, size_t> index_of_pc;
    std::set<uint32_t> labels;
    std::set<uint32_t> dispatch_targets;
    bool has_dispatch = false;

    uint32_t pc(size_t i) const { return code[i].vram(); }
    bool has(uint32_t target) const { return index_of_pc.count(imem_pc(target)) != 0; }
};

bool is_control(const Instruction& in) {
    return in.has_delay_slot() || in.id() == InstrId::cpu_b;
}

// The scalar subset of the RSP.
bool is_scalar(const Instruction& in) {
    switch (in.id()) {
    case InstrId::cpu_nop: case InstrId::cpu_sll: case InstrId::cpu_srl: case InstrId::cpu_sra:
    case InstrId::cpu_sllv: case InstrId::cpu_srlv: case InstrId::cpu_srav: case InstrId::cpu_jr:
    case InstrId::cpu_jalr: case InstrId::cpu_break: case InstrId::cpu_add: case InstrId::cpu_addu:
    case InstrId::cpu_sub: case InstrId::cpu_subu: case InstrId::cpu_negu: case InstrId::cpu_and:
    case InstrId::cpu_or: case InstrId::cpu_xor: case InstrId::cpu_nor: case InstrId::cpu_slt:
    case InstrId::cpu_sltu: case InstrId::cpu_bltz: case InstrId::cpu_bgez: case InstrId::cpu_bltzal:
    case InstrId::cpu_bgezal: case InstrId::cpu_j: case InstrId::cpu_jal: case InstrId::cpu_b:
    case InstrId::cpu_beq: case InstrId::cpu_bne: case InstrId::cpu_blez: case InstrId::cpu_bgtz:
    case InstrId::cpu_addi: case InstrId::cpu_addiu: case InstrId::cpu_slti: case InstrId::cpu_sltiu:
    case InstrId::cpu_andi: case InstrId::cpu_ori: case InstrId::cpu_xori: case InstrId::cpu_lui:
    case InstrId::cpu_lb: case InstrId::cpu_lh: case InstrId::cpu_lw: case InstrId::cpu_lbu:
    case InstrId::cpu_lhu: case InstrId::cpu_sb: case InstrId::cpu_sh: case InstrId::cpu_sw:
        return true;
    case InstrId::cpu_mfc0: case InstrId::cpu_mtc0:
        return in.rd() < 8; // the SP registers; the DP ones are not reached by audio code
    default:
        return false;
    }
}

// The scalar subset and the vector unit; every other word is left to the Unsupported exit.
bool is_supported(const Instruction& in) {
    return is_scalar(in) || vector_statement(in.word()).has_value();
}

uint32_t target_of(const Instruction& in) {
    if (in.id() == InstrId::cpu_j || in.id() == InstrId::cpu_jal) {
        return imem_pc(in.jump_index() << 2);
    }
    return imem_pc(in.vram() + 4 + (static_cast<uint32_t>(in.immediate_signed()) << 2));
}

// The statement of a non-control instruction.
std::string statement(const Instruction& in) {
    const int rs = in.rs(), rt = in.rt(), rd = in.rd(), sa = in.sa();
    const std::string s = reg(rs), t = reg(rt);
    const uint32_t imm = in.immediate();
    const uint32_t simm = static_cast<uint32_t>(in.immediate_signed());
    auto set = [](int dest, const std::string& value) {
        return dest == 0 ? std::string() : fmt("r[%d] = %s;", dest, value.c_str());
    };
    const std::string address = fmt("%s + 0x%Xu", s.c_str(), simm);
    switch (in.id()) {
    case InstrId::cpu_nop: return "";
    case InstrId::cpu_sll: return set(rd, fmt("%s << %d", t.c_str(), sa));
    case InstrId::cpu_srl: return set(rd, fmt("%s >> %d", t.c_str(), sa));
    case InstrId::cpu_sra: return set(rd, fmt("static_cast<uint32_t>(static_cast<int32_t>(%s) >> %d)", t.c_str(), sa));
    case InstrId::cpu_sllv: return set(rd, t + " << (" + s + " & 31)");
    case InstrId::cpu_srlv: return set(rd, t + " >> (" + s + " & 31)");
    case InstrId::cpu_srav:
        return set(rd, "static_cast<uint32_t>(static_cast<int32_t>(" + t + ") >> (" + s + " & 31))");
    // The RSP has no overflow traps: the signed forms wrap like the unsigned ones.
    case InstrId::cpu_add: case InstrId::cpu_addu: return set(rd, s + " + " + t);
    case InstrId::cpu_sub: case InstrId::cpu_subu: return set(rd, s + " - " + t);
    case InstrId::cpu_negu: return set(rd, "0u - " + t);
    case InstrId::cpu_and: return set(rd, s + " & " + t);
    case InstrId::cpu_or: return set(rd, s + " | " + t);
    case InstrId::cpu_xor: return set(rd, s + " ^ " + t);
    case InstrId::cpu_nor: return set(rd, "~(" + s + " | " + t + ")");
    case InstrId::cpu_slt:
        return set(rd, "static_cast<uint32_t>(static_cast<int32_t>(" + s + ") < static_cast<int32_t>(" + t + "))");
    case InstrId::cpu_sltu: return set(rd, "static_cast<uint32_t>(" + s + " < " + t + ")");
    case InstrId::cpu_addi: case InstrId::cpu_addiu: return set(rt, fmt("%s + 0x%Xu", s.c_str(), simm));
    case InstrId::cpu_slti:
        return set(rt, fmt("static_cast<uint32_t>(static_cast<int32_t>(%s) < %d)", s.c_str(), in.immediate_signed()));
    case InstrId::cpu_sltiu: return set(rt, fmt("static_cast<uint32_t>(%s < 0x%Xu)", s.c_str(), simm));
    case InstrId::cpu_andi: return set(rt, fmt("%s & 0x%Xu", s.c_str(), imm));
    case InstrId::cpu_ori: return set(rt, fmt("%s | 0x%Xu", s.c_str(), imm));
    case InstrId::cpu_xori: return set(rt, fmt("%s ^ 0x%Xu", s.c_str(), imm));
    case InstrId::cpu_lui: return set(rt, fmt("0x%Xu", imm << 16));
    case InstrId::cpu_lb: return set(rt, "rsp::load_s8(" + address + ")");
    case InstrId::cpu_lbu: return set(rt, "rsp::load_u8(" + address + ")");
    case InstrId::cpu_lh: return set(rt, "rsp::load_s16(" + address + ")");
    case InstrId::cpu_lhu: return set(rt, "rsp::load_u16(" + address + ")");
    case InstrId::cpu_lw: return set(rt, "rsp::load_u32(" + address + ")");
    case InstrId::cpu_sb: return "rsp::store_u8(" + address + ", " + t + ");";
    case InstrId::cpu_sh: return "rsp::store_u16(" + address + ", " + t + ");";
    case InstrId::cpu_sw: return "rsp::store_u32(" + address + ", " + t + ");";
    case InstrId::cpu_mfc0: return set(rt, fmt("ctx.read_cop0(%d)", rd));
    case InstrId::cpu_mtc0: return fmt("ctx.write_cop0(%d, %s);", rd, t.c_str());
    case InstrId::cpu_break: return exit_with("Broke");
    default: return vector_statement(in.word()).value_or(exit_with("Unsupported"));
    }
}

std::string condition(const Instruction& in) {
    const std::string s = reg(in.rs()), t = reg(in.rt());
    const std::string signed_s = "static_cast<int32_t>(" + s + ")";
    switch (in.id()) {
    // A register against itself is decided here: clang warns on a self-comparison.
    case InstrId::cpu_beq: return in.rs() == in.rt() ? "true" : s + " == " + t;
    case InstrId::cpu_bne: return in.rs() == in.rt() ? "false" : s + " != " + t;
    case InstrId::cpu_blez: return signed_s + " <= 0";
    case InstrId::cpu_bgtz: return signed_s + " > 0";
    case InstrId::cpu_bltz: case InstrId::cpu_bltzal: return signed_s + " < 0";
    case InstrId::cpu_bgez: case InstrId::cpu_bgezal: return signed_s + " >= 0";
    default: return "true";
    }
}

void emit(std::string& out, const std::string& line) {
    if (!line.empty()) {
        out += "    " + line + "\n";
    }
}

std::string goto_or_exit(const Program& p, uint32_t target) {
    return p.has(target) ? fmt("goto L_%04X;", imem_pc(target)) : exit_with("UnhandledJumpTarget");
}

// A control instruction with its delay slot at `i + 1`.
void emit_control(std::string& out, const Program& p, size_t i) {
    const Instruction& in = p.code[i];
    if (i + 1 == p.code.size()) {
        emit(out, exit_with("ImemOverrun")); // the delay slot lies past the text
        return;
    }
    const Instruction& slot = p.code[i + 1];
    if (is_control(slot) || !is_supported(slot)) {
        emit(out, exit_with("Unsupported"));
        return;
    }
    const uint32_t link = (in.vram() + 8) & (imem_size - 1);
    const InstrId id = in.id();
    if (id == InstrId::cpu_jr || id == InstrId::cpu_jalr) {
        emit(out, "ctx.jump_target = " + reg(in.rs()) + ";");
        if (id == InstrId::cpu_jalr && in.rd() != 0) {
            emit(out, fmt("r[%d] = 0x%Xu;", in.rd(), link));
        }
        emit(out, statement(slot));
        emit(out, "goto dispatch;");
        return;
    }
    const bool links = id == InstrId::cpu_jal || id == InstrId::cpu_bltzal || id == InstrId::cpu_bgezal;
    const bool unconditional = id == InstrId::cpu_j || id == InstrId::cpu_jal || id == InstrId::cpu_b;
    if (!unconditional) {
        emit(out, "taken = " + condition(in) + ";");
    }
    if (links) {
        emit(out, fmt("r[31] = 0x%Xu;", link));
    }
    emit(out, statement(slot));
    const std::string jump = goto_or_exit(p, target_of(in));
    emit(out, unconditional ? jump : "if (taken) { " + jump + " }");
}

// A label whose only jump was replaced by an exit (an unsupported delay slot, say) is dropped, so
// the output stays free of unused-label warnings.
std::string drop_unused_labels(const std::string& text) {
    std::set<std::string> used;
    for (size_t at = text.find("goto L_"); at != std::string::npos; at = text.find("goto L_", at + 1)) {
        used.insert(text.substr(at + 5, 6));
    }
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        const bool label = line.size() == 8 && line.compare(0, 2, "L_") == 0 && line[6] == ':';
        if (!label || used.count(line.substr(0, 6)) != 0) {
            out += line;
        }
        start = end + 1;
    }
    return out;
}

} // namespace

std::string translate(const Config& config, std::span<const uint32_t> words) {
    Program p;
    const uint32_t start = config.text_address - imem_base;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t pc = imem_pc(start + static_cast<uint32_t>(i) * 4);
        p.code.emplace_back(words[i], pc);
        p.index_of_pc.emplace(pc, i);
    }
    for (size_t i = 0; i < p.code.size(); ++i) {
        const Instruction& in = p.code[i];
        if (!is_scalar(in)) {
            continue;
        }
        if (in.has_target() || in.id() == InstrId::cpu_b) {
            p.labels.insert(target_of(in));
        }
        if (in.is_link()) {
            p.dispatch_targets.insert(imem_pc(in.vram() + 8));
        }
        p.has_dispatch = p.has_dispatch || in.id() == InstrId::cpu_jr || in.id() == InstrId::cpu_jalr;
    }
    for (uint32_t target : config.extra_indirect_branch_targets) {
        p.dispatch_targets.insert(imem_pc(target));
    }
    if (p.has_dispatch) {
        p.labels.insert(p.dispatch_targets.begin(), p.dispatch_targets.end());
    }
    for (size_t i = 0; i + 2 < p.code.size(); ++i) {
        if (is_scalar(p.code[i]) && is_control(p.code[i]) && p.labels.count(p.code[i + 1].vram()) != 0) {
            p.labels.insert(p.code[i + 2].vram());
        }
    }

    std::string out;
    out += "// Generated by RspXlat from " + config.rom_file_path.filename().string() + "; do not edit.\n";
    out += "#include \"libruntime/rsp_vu_impl.hpp\"\n\n";
    out += "extern \"C\" int " + config.output_function_name + "(uint8_t* rdram, uint32_t ucode_addr) {\n";
    out += "    (void)ucode_addr;\n";
    out += "    RspContext ctx;\n";
    out += "    ctx.rdram = rdram;\n";
    out += "    uint32_t* const r = ctx.r;\n";
    out += "    bool taken = false;\n";
    out += "    (void)r;\n    (void)taken;\n";
    for (size_t i = 0; i < p.code.size(); ++i) {
        const Instruction& in = p.code[i];
        if (p.labels.count(in.vram()) != 0) {
            out += fmt("L_%04X:\n", in.vram());
        }
        if (!is_supported(in)) {
            emit(out, exit_with("Unsupported"));
        } else if (is_control(in)) {
            emit_control(out, p, i);
            if (i + 1 < p.code.size()) {
                if (p.labels.count(p.code[i + 1].vram()) == 0) {
                    ++i; // the slot ran inside the control instruction
                } else {
                    // The slot is a target of its own, so it stays in place: skip over it here.
                    emit(out, i + 2 < p.code.size() ? fmt("goto L_%04X;", p.code[i + 2].vram())
                                                    : exit_with("ImemOverrun"));
                }
            }
        } else {
            emit(out, statement(in));
        }
    }
    emit(out, exit_with("ImemOverrun"));
    if (p.has_dispatch) {
        out += "dispatch:\n";
        out += "    switch (0x1000u | (ctx.jump_target & 0xFFCu)) {\n";
        for (uint32_t target : p.dispatch_targets) {
            out += fmt("    case 0x%04Xu: %s\n", target, goto_or_exit(p, target).c_str());
        }
        out += "    default: " + exit_with("UnhandledJumpTarget") + "\n";
        out += "    }\n";
    }
    out += "}\n";
    return drop_unused_labels(out);
}

} // namespace rspxlat
