// Scalar blocks run twice: recompiled as microcode, and as the same instruction words in a small
// Linux program under qemu-mips. Registers 1 to 27 must end equal. The blocks avoid memory and
// signed overflow (which traps on the CPU but wraps on the RSP) and leave $28 to $31 alone: $28
// holds the qemu program's buffer, $31 link addresses differ between the two memories.
#include "microcode_runner.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

std::string clear_registers() {
    std::string text;
    for (int k = 1; k <= 27; ++k) {
        text += "        or $" + std::to_string(k) + ", $0, $0\n";
    }
    return text;
}

std::string store_registers(const char* base) {
    std::string text;
    for (int k = 1; k <= 27; ++k) {
        text += "        sw $" + std::to_string(k) + ", " + std::to_string(4 * k) + "(" + base + ")\n";
    }
    return text;
}

std::vector<std::string> under_qemu(const std::string& name, const std::string& block) {
    const fs::path dir = fs::path(dwg::test::microcode_dir(name + "_qemu"));
    fs::create_directories(dir);
    std::ofstream(dir / "block.s") << ".set noreorder\n.set noat\n.globl __start\n.text\n__start:\n"
                                   << "        lui $28, %hi(buffer)\n        addiu $28, $28, %lo(buffer)\n"
                                   << clear_registers() << block << "\n" << store_registers("$28")
                                   << "        addiu $4, $0, 1\n        or $5, $28, $0\n        addiu $6, $0, 112\n"
                                   << "        addiu $2, $0, 4004\n        syscall\n"  // write
                                   << "        addiu $4, $0, 0\n        addiu $2, $0, 4001\n        syscall\n" // exit
                                   << ".data\nbuffer: .space 112\n";
    auto step = [](const dwg::test::ProgramResult& r, const char* what) {
        EXPECT_TRUE(r.exited && r.status == 0) << what << ": " << r.err;
    };
    step(dwg::test::run_program({"mips-linux-gnu-as", "-EB", "-mips1", "-o", (dir / "block.o").string(),
                                 (dir / "block.s").string()}),
         "assemble");
    step(dwg::test::run_program({"mips-linux-gnu-ld", "-static", "-e", "__start", "-o", (dir / "block").string(),
                                 (dir / "block.o").string()}),
         "link");
    const auto run = dwg::test::run_program({"qemu-mips", (dir / "block").string()});
    step(run, "qemu");
    std::vector<std::string> words;
    for (size_t at = 4; at + 4 <= run.out.size(); at += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(run.out.data()) + at;
        char text[16];
        std::snprintf(text, sizeof text, "%02X%02X%02X%02X", b[0], b[1], b[2], b[3]);
        words.push_back(text);
    }
    return words;
}

std::vector<std::string> as_microcode(const std::string& name, const std::string& block) {
    const dwg::test::UcodeRun run =
        dwg::test::run_microcode(name, clear_registers() + block + "\n" + store_registers("$0") + "        break\n",
                                 0x04001000, "", 28);
    EXPECT_EQ(run.reason, 1);
    if (run.words.size() < 28) {
        return {};
    }
    return std::vector<std::string>(run.words.begin() + 1, run.words.begin() + 28);
}

struct Block {
    std::string name;
    std::string source;
};

TEST(RspQemuComparison, ScalarBlocksLeaveTheSameRegisters) {
    const std::vector<Block> blocks{
        {"alu_shifts", R"(
        lui   $1, 0x8765
        ori   $1, $1, 0x4321
        addiu $2, $0, -5
        addu  $3, $1, $2
        subu  $4, $2, $1
        and   $5, $1, $2
        or    $6, $1, $2
        xor   $7, $1, $2
        nor   $8, $1, $2
        slt   $9, $1, $2
        sltu  $10, $1, $2
        slti  $11, $2, -4
        sltiu $12, $2, 5
        andi  $13, $1, 0xF0F0
        xori  $14, $1, 0xFFFF
        sll   $15, $1, 7
        srl   $16, $1, 9
        sra   $17, $1, 13
        addiu $18, $0, 35       # variable shifts use the low five bits: 3
        sllv  $19, $1, $18
        srlv  $20, $1, $18
        srav  $21, $1, $18
        subu  $22, $0, $1
        addi  $23, $2, 100
        add   $24, $2, $2
        sub   $25, $2, $3
        lui   $26, 0xFFFF
        sra   $27, $26, 31)"},
        {"loops_and_branches", R"(
        addiu $2, $0, 7
outer:  addiu $3, $0, 5
inner:  addu  $1, $1, $3
        addiu $3, $3, -1
        bgtz  $3, inner
        sll   $4, $1, 1         # delay slot, every pass
        addiu $2, $2, -1
        bne   $2, $0, outer
        xor   $5, $5, $1        # delay slot
        addiu $6, $0, -3
count:  addiu $6, $6, 1
        bltz  $6, count
        addiu $7, $7, 2         # delay slot runs on the way out too
        blez  $6, skip
        addiu $8, $0, 11        # delay slot of a taken branch
        addiu $8, $0, 99
skip:   bgez  $8, over
        nop
        addiu $9, $0, 1
over:   beq   $1, $1, next
        ori   $10, $0, 0x55
        ori   $10, $0, 0x66
next:   j     far
        addiu $11, $0, 3
        addiu $11, $0, 4
far:    bgezal $0, sub
        addiu $12, $0, 9
        beq   $0, $0, done
        addiu $14, $13, 2
sub:    jr    $31
        addiu $13, $12, 1
done:   bltzal $12, sub         # not taken
        addiu $15, $0, 8
        bne   $15, $15, done    # not taken: the slot still runs
        addiu $16, $15, 1
        slt   $17, $16, $15
        beq   $17, $0, tail
        sllv  $18, $16, $16
        addiu $19, $0, 1
tail:   srav  $20, $18, $15)"},
    };
    for (const Block& block : blocks) {
        SCOPED_TRACE(block.name);
        const std::vector<std::string> want = under_qemu(block.name, block.source);
        ASSERT_EQ(want.size(), 27u);
        EXPECT_EQ(as_microcode(block.name, block.source), want);
        EXPECT_NE(want, std::vector<std::string>(27, "00000000"));
    }
}

} // namespace
