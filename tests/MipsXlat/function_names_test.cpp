#include "MipsXlat/function_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FunctionNames, OneExamplePerClass) {
    EXPECT_EQ(MipsXlat::main_function_name(0x80002764), "func_80002764");
    EXPECT_EQ(MipsXlat::main_function_name(0x8002B378), "func_8002B378");
    EXPECT_EQ(MipsXlat::main_function_name(0x80055260, 0x55E60), "func_80055260_55E60");
    EXPECT_EQ(MipsXlat::overlay_function_name(7, 0x007017E8, 0x1EFC910), "func_overlay_7_007017E8_1EFC910");
    EXPECT_EQ(MipsXlat::overlay_function_name(101, 0x06500000, 0x1FB81B8), "func_overlay_101_06500000_1FB81B8");
    EXPECT_EQ(MipsXlat::static_function_name(3, 0x80011E74), "static_3_80011E74");
    // Small values keep their leading zeros only where the form has a fixed width.
    EXPECT_EQ(MipsXlat::overlay_function_name(0, 0, 0), "func_overlay_0_00000000_0");
}

TEST(FunctionNames, ReservedAndRenamedNamesTakeSuffix) {
    const std::vector<std::string> renamed = {"_itoa"};
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"_itoa", "_itoa_recomp"},         {"memcpy", "memcpy_recomp"},   {"acosf", "acosf_recomp"},
        {"vsprintf", "vsprintf_recomp"},   {"inflate_block", "inflate_block_recomp"},
        {"huft_build", "huft_build_recomp"}, {"fontPrintXY", "fontPrintXY"}, {"memcpy2", "memcpy2"},
        {"itoa", "itoa"},                  {"recomp_entrypoint", "recomp_entrypoint"},
        {"main", "main_recomp"},           {"main2", "main2"},            {"_main", "_main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MipsXlat::generated_function_name(c.name, renamed), c.expected);
    }
    EXPECT_EQ(MipsXlat::generated_function_name("_itoa", {}), "_itoa");
}

} // namespace
