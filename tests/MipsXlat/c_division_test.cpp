// Multiply and divide through the generated C: every division form by zero and the overflowing
// signed divisions give the processor's results without a trap, under UBSan.

#include "MipsXlat/c_generator.hpp"
#include "mips_asm.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace mipsxlat_test;
namespace fs = std::filesystem;

using enc::ddiv;
using enc::ddivu;
using enc::div_;
using enc::divu;
using enc::dmult;
using enc::mfhi;
using enc::mflo;

uint64_t sext32(uint64_t v) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))); }

struct Inputs {
    uint64_t a0, a1, a2, a3, t4, t5, t6, t7, s2, s3;
};

// What the processor leaves in lo and hi: div a0/a1, divu a2/a3, ddiv t4/t5, ddivu t6/t7, dmult s2*s3.
std::string expected(const Inputs& in) {
    uint64_t r[10];
    {
        const int64_t a = static_cast<int32_t>(in.a0), b = static_cast<int32_t>(in.a1);
        r[0] = b == 0 ? static_cast<uint64_t>(a >= 0 ? -1 : 1) : sext32(static_cast<uint64_t>(a / b));
        r[1] = b == 0 ? static_cast<uint64_t>(a) : sext32(static_cast<uint64_t>(a % b));
    }
    {
        const uint32_t a = static_cast<uint32_t>(in.a2), b = static_cast<uint32_t>(in.a3);
        r[2] = b == 0 ? ~uint64_t{0} : sext32(a / b);
        r[3] = b == 0 ? sext32(a) : sext32(a % b);
    }
    {
        const int64_t a = static_cast<int64_t>(in.t4), b = static_cast<int64_t>(in.t5);
        if (b == 0) {
            r[4] = static_cast<uint64_t>(a >= 0 ? -1 : 1);
            r[5] = static_cast<uint64_t>(a);
        } else if (a == INT64_MIN && b == -1) {
            r[4] = static_cast<uint64_t>(a);
            r[5] = 0;
        } else {
            r[4] = static_cast<uint64_t>(a / b);
            r[5] = static_cast<uint64_t>(a % b);
        }
    }
    r[6] = in.t7 == 0 ? ~uint64_t{0} : in.t6 / in.t7;
    r[7] = in.t7 == 0 ? in.t6 : in.t6 % in.t7;
    const __int128 product = static_cast<__int128>(static_cast<int64_t>(in.s2)) * static_cast<int64_t>(in.s3);
    r[8] = static_cast<uint64_t>(product);
    r[9] = static_cast<uint64_t>(static_cast<unsigned __int128>(product) >> 64);
    std::string line;
    for (uint64_t v : r) {
        char text[20];
        std::snprintf(text, sizeof text, "%016" PRIX64 " ", v);
        line += text;
    }
    return line + "\n";
}

TEST(CDivision, ZeroDivisorsAndOverflowGiveTheProcessorResults) {
    MipsXlat::Context context;
    add_function(context, "divide_all", kBase + 0x100,
                 {div_(4, 5), mflo(2), mfhi(3), divu(6, 7), mflo(8), mfhi(9), ddiv(12, 13), mflo(10), mfhi(11),
                  ddivu(14, 15), mflo(16), mfhi(17), dmult(18, 19), mflo(20), mfhi(21), enc::jr(31), enc::nop});
    const uint64_t min64 = 0x8000000000000000ull;
    const Inputs inputs[] = {
        {7, 0, 5, 0, 9, 0, 3, 0, 3, 5},
        {sext32(0xFFFFFFF9u), 0, sext32(0x80000000u), 0, min64, ~uint64_t{0}, 10, 3, min64, ~uint64_t{0}},
        {sext32(0x80000000u), ~uint64_t{0}, 7, 2, static_cast<uint64_t>(-9), 2, ~uint64_t{0}, 2, ~uint64_t{0}, 7},
        {sext32(0xFFFFFFF9u), 2, 0xFFFFFFFFull, 0xFFFFFFFFull, min64, 0, 0, 0, 0x123456789ull, 0x987654321ull},
    };

    const fs::path dir = fs::path(DWG_C_PROGRAM_DIR) / "division";
    fs::create_directories(dir);
    std::ofstream code(dir / "division.c");
    code << "#include \"recomp.h\"\n#include <inttypes.h>\n#include <stdio.h>\n\n";
    std::vector<std::vector<uint32_t>> statics(1);
    ASSERT_TRUE(MipsXlat::recompile_function(context, 0, code, statics, false));
    code << "\nint main(void) {\n    static const uint64_t inputs[][10] = {\n";
    std::string want;
    for (const auto& in : inputs) {
        char row[400];
        std::snprintf(row, sizeof row,
                      "        {0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64
                      "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u, 0x%" PRIX64 "u},\n",
                      in.a0, in.a1, in.a2, in.a3, in.t4, in.t5, in.t6, in.t7, in.s2, in.s3);
        code << row;
        want += expected(in);
    }
    code << "    };\n"
            "    for (size_t i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {\n"
            "        recomp_context ctx = {0};\n"
            "        ctx.r4 = inputs[i][0]; ctx.r5 = inputs[i][1]; ctx.r6 = inputs[i][2]; ctx.r7 = inputs[i][3];\n"
            "        ctx.r12 = inputs[i][4]; ctx.r13 = inputs[i][5]; ctx.r14 = inputs[i][6]; ctx.r15 = inputs[i][7];\n"
            "        ctx.r18 = inputs[i][8]; ctx.r19 = inputs[i][9];\n"
            "        divide_all(NULL, &ctx);\n"
            "        const uint64_t out[] = {ctx.r2, ctx.r3, ctx.r8, ctx.r9, ctx.r10, ctx.r11, ctx.r16, ctx.r17,\n"
            "                                ctx.r20, ctx.r21};\n"
            "        for (size_t k = 0; k < 10; ++k) printf(\"%016\" PRIX64 \" \", out[k]);\n"
            "        printf(\"\\n\");\n"
            "    }\n"
            "    return 0;\n"
            "}\n";
    code.close();

    const auto compiled = dwg::test::run_program({DWG_CLANG, "-std=c17", "-O2", "-frounding-math", "-ffp-contract=off",
                                                  "-fsanitize=undefined", "-fno-sanitize-recover=undefined", "-Werror",
                                                  "-I", DWG_GUEST_ABI_DIR, (dir / "division.c").string(), "-lm", "-o",
                                                  (dir / "division").string()});
    ASSERT_EQ(compiled.status, 0) << compiled.err;
    const auto run = dwg::test::run_program({(dir / "division").string()});
    ASSERT_TRUE(run.exited) << "ended by signal " << run.status;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, want);
}

} // namespace
