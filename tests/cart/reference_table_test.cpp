// The qemu reference programs built from the cartridge's own objects print the result tables that
// the recompiled game is compared against. Here the tables are checked against the host's own
// computation of the same functions and against a model of the 64-bit and FR=1 instructions.
#include "cart_files.hpp"
#include "host_report.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <sstream>

namespace cart_test {
namespace {

std::string run_reference(const char* emulator, const char* program) {
    const auto result = dwg::test::run_program({emulator, (cart_dir() / program).string()});
    EXPECT_TRUE(result.exited) << program;
    EXPECT_EQ(result.status, 0) << program << ": " << result.err;
    return result.out;
}

TEST(TestCartridgeReference, ComputeTableMatchesTheHostsComputation) {
    const std::string table = run_reference(DWG_QEMU_MIPS, "compute.qemu");
    const std::string expected = host_compute_table();
    ASSERT_GT(std::count(expected.begin(), expected.end(), '\n'), 200);
    EXPECT_EQ(table, expected);
    // The build keeps the same table beside the cartridge for the native comparisons.
    EXPECT_EQ(read_text(cart_dir() / "compute.table"), table);
}

// Lines of "<label>.<row>=<hex>", two per 64-bit row (high word first).
std::map<std::string, std::uint64_t> wide_rows(const std::string& text) {
    std::map<std::string, std::uint64_t> rows;
    std::istringstream lines(text);
    std::string high, low;
    while (std::getline(lines, high) && std::getline(lines, low)) {
        const auto equals = high.find('=');
        EXPECT_EQ(high.substr(0, equals), low.substr(0, low.find('=')));
        rows[high.substr(0, equals)] =
            (std::stoull(high.substr(equals + 1), nullptr, 16) << 32) | std::stoull(low.substr(equals + 1), nullptr, 16);
    }
    return rows;
}

std::string row(const char* set, int index) {
    char name[40];
    std::snprintf(name, sizeof name, "%s.%02d", set, index);
    return name;
}

std::uint64_t bytes_of(std::uint64_t a, std::uint64_t b, int start) { // big-endian bytes a||b from `start`
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const int k = start + i;
        const std::uint64_t source = k < 8 ? a : b;
        value = (value << 8) | ((source >> (8 * (7 - k % 8))) & 0xFF);
    }
    return value;
}

TEST(TestCartridgeReference, WideIntegerTableMatchesTheModel) {
    const auto rows = wide_rows(run_reference(DWG_QEMU_MIPSN32, "wide.qemu"));
    struct Inputs {
        const char* set;
        std::uint64_t a, b, c, d;
    };
    const Inputs inputs[] = {
        {"wide_integer_a", 0x123456789ABCDEF0ull, 0xFFFFFFFFFFFFFFF0ull, 7, 5},
        {"wide_integer_b", 0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull, 0x21},
    };
    for (const Inputs& in : inputs) {
        SCOPED_TRACE(in.set);
        auto s = [](std::uint64_t v) { return static_cast<std::int64_t>(v); };
        auto sext32 = [](std::uint64_t v) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v))); };
        const unsigned __int128 unsigned_product = static_cast<unsigned __int128>(in.a) * in.b;
        const __int128 signed_product = static_cast<__int128>(s(in.b)) * s(in.c);
        const bool overflow = in.a == 0x8000000000000000ull && s(in.c) == -1;
        const std::uint64_t expected[] = {
            in.a + in.b,
            in.a - in.b,
            in.a << 7,
            in.a >> 35,
            static_cast<std::uint64_t>(s(in.b) >> 33),
            in.c << (in.d & 63),
            static_cast<std::uint64_t>(s(in.b) >> (in.d & 63)),
            static_cast<std::uint64_t>(unsigned_product),
            static_cast<std::uint64_t>(unsigned_product >> 64),
            static_cast<std::uint64_t>(signed_product),
            static_cast<std::uint64_t>(signed_product >> 64),
            overflow ? in.a : static_cast<std::uint64_t>(s(in.a) / s(in.c)),
            overflow ? 0 : static_cast<std::uint64_t>(s(in.a) % s(in.c)),
            in.b / in.c,
            in.b % in.c,
            in.a - 32768,
            bytes_of(in.a, in.b, 3),
            in.b >> 24, // bytes 136..143: zeros, then B's first five (sdl at 139)
            in.b << 40, // bytes 144..151: B's last three (sdr at 146), then zeros
            sext32(in.a + in.b),
            sext32(in.b),
        };
        for (int i = 0; i < 21; ++i) {
            ASSERT_TRUE(rows.contains(row(in.set, i))) << i;
            EXPECT_EQ(rows.at(row(in.set, i)), expected[i]) << "row " << i;
        }
    }
}

TEST(TestCartridgeReference, WideFloatTableMatchesTheModel) {
    const auto rows = wide_rows(run_reference(DWG_QEMU_MIPSN32, "wide.qemu"));
    struct Inputs {
        const char* set;
        double x, y;
        float s;
    };
    const Inputs inputs[] = {{"wide_fr1_a", 1.5, -0.25, 2.75f}, {"wide_fr1_b", 1.0e10, 3.0, -2.75f}};
    for (const Inputs& in : inputs) {
        SCOPED_TRACE(in.set);
        auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
        const std::uint64_t expected[] = {
            bits(in.x + in.y),
            bits(in.x * in.y),
            bits(in.x / in.y),
            bits(static_cast<double>(in.s)),
            static_cast<std::uint64_t>(std::llrint(in.x)),
            static_cast<std::uint64_t>(static_cast<std::int64_t>(std::trunc(in.y))),
            bits(in.x) >> 32,
            bits(in.y),
            static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(in.s + in.s)) << 32,
        };
        for (int i = 0; i < 9; ++i) {
            ASSERT_TRUE(rows.contains(row(in.set, i))) << i;
            EXPECT_EQ(rows.at(row(in.set, i)), expected[i]) << "row " << i;
        }
    }
    EXPECT_EQ(read_text(cart_dir() / "wide.table"), run_reference(DWG_QEMU_MIPSN32, "wide.qemu"));
}

} // namespace
} // namespace cart_test
