// The diagnostic level transition. The variable is read once per process and the transition happens
// at most once, so every case runs the main loop's passes in a child process of its own: the values
// the variable accepts and refuses, 30 stable passes before the one injection, an unstable pass
// restarting the count, and the level table and stack checks.

#include <gtest/gtest.h>

#include "enhancements/diagnostic_level_hooks.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "test_support/child_process.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace diagnostic_level_hooks_test {

using namespace dwg::enhancements;
namespace words = diagnostic_level_words;

const std::string Usage = "DWG_DIAGNOSTIC_LEVEL requires level(0..411),character(0..2),arrival(0..31),"
                          "mode(0..31)[,group(0..254)]\n";
constexpr uint32_t Stack = 0x80100000u;
constexpr uint16_t SourceLevel = 40;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

void store_stable_gameplay() {
    memory().store_byte(words::frontend_mode, 16);
    memory().store_byte(words::level_loading, 0);
    memory().store_word(words::gameplay_mode, 0);
    memory().store_word(words::level_count, 412);
    memory().store_half(words::current_level, SourceLevel);
}

// The game's registers as the main loop leaves them: every register a marker of its own.
hook_harness::GuestContext game_context(uint32_t sp = Stack) {
    hook_harness::GuestContext ctx;
    for (int r = 1; r < 32; ++r) ctx.set("r" + std::to_string(r), 0x1000u * static_cast<uint32_t>(r) + 0x11u);
    ctx.set("sp", sp);
    return ctx;
}

void set_variable(const char* value) {
    if (value == nullptr) {
        unsetenv("DWG_DIAGNOSTIC_LEVEL");
    } else {
        setenv("DWG_DIAGNOSTIC_LEVEL", value, 1);
    }
}

// Runs `passes` main-loop passes on one copy of the game's context in a child with the variable set;
// before each pass `before(pass)` may change the game's words (passes count from 1). Prints
// "injected <pass>" for each pass that answered 1, then "ctx" and the registers the copy holds.
dwg::test::ChildResult run_passes(const char* value, int passes, hook_harness::GuestContext ctx,
                                  const std::function<void(int)>& before = [](int) {}) {
    return dwg::test::run_in_child([&] {
        set_variable(value);
        recomp_context untouched;
        for (int pass = 1; pass <= passes; ++pass) {
            before(pass);
            std::memcpy(&untouched, ctx.get(), sizeof untouched);
            if (dwg_prepare_diagnostic_level_transition(rdram(), ctx.get()) != 0) {
                std::printf("injected %d\n", pass);
            } else if (std::memcmp(&untouched, ctx.get(), sizeof untouched) != 0) {
                std::printf("pass %d changed the context\n", pass);
            }
        }
        std::printf("ctx a0=%llx a1=%llx a2=%llx a3=%llx t0=%llx\n", static_cast<unsigned long long>(ctx.get("a0")),
                    static_cast<unsigned long long>(ctx.get("a1")), static_cast<unsigned long long>(ctx.get("a2")),
                    static_cast<unsigned long long>(ctx.get("a3")), static_cast<unsigned long long>(ctx.get("t0")));
        // Nothing else of the copy changed.
        hook_harness::GuestContext expected = game_context(ctx.word("sp"));
        for (const char* name : {"a0", "a1", "a2", "a3", "t0"}) expected.set64(name, ctx.get(name));
        expected.get()->f_odd = ctx.get()->f_odd;
        std::printf("others %s\n", std::memcmp(expected.get(), ctx.get(), sizeof(recomp_context)) == 0 ? "kept" : "changed");
    });
}

class DiagnosticLevel : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        store_stable_gameplay();
    }
};

TEST_F(DiagnosticLevel, AValidValueInjectsOnceAfterThirtyStablePasses) {
    struct Row {
        std::string value;
        const char* registers;
        const char* line;
    };
    const Row rows[] = {
        {"1,0,2,3", "a0=1 a1=0 a2=2 a3=3 t0=0", "level=1 character=0 arrival=2 mode=3 group=0"},
        {"411,2,31,31,254", "a0=19b a1=2 a2=1f a3=1f t0=fe", "level=411 character=2 arrival=31 mode=31 group=254"},
        {"0,0,0,0,0", "a0=0 a1=0 a2=0 a3=0 t0=0", "level=0 character=0 arrival=0 mode=0 group=0"},
        {std::string(25, '0') + "1,0,2,3", "a0=1 a1=0 a2=2 a3=3 t0=0", "level=1 character=0 arrival=2 mode=3 group=0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const dwg::test::ChildResult child = run_passes(row.value.c_str(), 70, game_context());
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;
        EXPECT_EQ(child.out, "injected 30\nctx " + std::string(row.registers) + "\nothers kept\n");
        EXPECT_EQ(child.err, "DWG_A7_NATIVE_LEVEL_REQUEST source=40 " + std::string(row.line) + "\n");
    }
}

TEST_F(DiagnosticLevel, WithoutTheVariableNothingHappens) {
    const dwg::test::ChildResult child = run_passes(nullptr, 40, game_context());
    ASSERT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(child.out, "ctx a0=4011 a1=5011 a2=6011 a3=7011 t0=8011\nothers kept\n");
    EXPECT_EQ(child.err, "");
}

TEST_F(DiagnosticLevel, AMalformedValueEndsTheProgramOnTheFirstPass) {
    // Unstable gameplay: the value is checked before the game's state.
    memory().store_byte(words::frontend_mode, 5);
    const std::string values[] = {
        "1,0,2,3,255", "1,0,2", "1,0,2,3,", "1,0,2,3,4,5", "a,0,2,3", "4294967296,0,2,3", "", "412,0,2,3",
        "1,3,2,3", "1,0,32,3", "1,0,2,32", "-1,0,2,3", "+1,0,2,3", "1,,2,3", " 1,0,2,3", ",1,0,2,3", "1;0;2;3",
        std::string(26, '0') + "1,0,2,3", "99999999999999999999,0,2,3",
    };
    for (const std::string& value : values) {
        SCOPED_TRACE("'" + value + "'");
        EXPECT_TRUE(hook_harness::exits_with_line(
            [&] {
                set_variable(value.c_str());
                hook_harness::GuestContext ctx = game_context();
                dwg_prepare_diagnostic_level_transition(rdram(), ctx.get());
            },
            Usage));
    }
}

TEST_F(DiagnosticLevel, AnUnstablePassRestartsTheCount) {
    struct Row {
        const char* name;
        std::function<void(bool)> make_stable;
    };
    const Row rows[] = {
        {"front-end mode 5", [](bool stable) { memory().store_byte(words::frontend_mode, stable ? 16 : 5); }},
        {"level loading", [](bool stable) { memory().store_byte(words::level_loading, stable ? 0 : 1); }},
        {"gameplay mode word", [](bool stable) { memory().store_word(words::gameplay_mode, stable ? 0 : 2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Pass 20 of the first 40 is unstable: the 30 stable passes end at pass 50.
        const dwg::test::ChildResult child =
            run_passes("1,0,2,3", 60, game_context(), [&](int pass) { row.make_stable(pass != 20); });
        ASSERT_TRUE(child.exited && child.status == 0) << child.err;
        EXPECT_EQ(child.out, "injected 50\nctx a0=1 a1=0 a2=2 a3=3 t0=0\nothers kept\n");
    }
}

TEST_F(DiagnosticLevel, TheLevelTableAndTheStackAreCheckedOnTheThirtiethPass) {
    struct Row {
        uint32_t count;
        uint32_t sp;
        bool passes;
    };
    const Row rows[] = {
        {412, 0x80000080u, true},  // sp - 128 at the start of guest memory
        {412, 0x80800000u, true},  // sp - 128 at offset 0x7FFF80
        {412, 0xA0100000u, true},  // KSEG1
        {411, Stack, false},        {413, Stack, false},       {0, Stack, false},
        {412, 0x80000040u, false}, // sp - 128 below KSEG0
        {412, 0x80800008u, false}, // sp - 128 at offset 0x7FFF88
        {412, 0xC0100000u, false}, // mapped
        {412, 0x00100000u, false}, // physical
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "count " << row.count << " sp " << std::hex << row.sp);
        memory().store_word(words::level_count, row.count);
        if (row.passes) {
            const dwg::test::ChildResult child = run_passes("1,0,2,3", 30, game_context(row.sp));
            ASSERT_TRUE(child.exited && child.status == 0) << child.err;
            EXPECT_EQ(child.out, "injected 30\nctx a0=1 a1=0 a2=2 a3=3 t0=0\nothers kept\n");
            continue;
        }
        char line[128];
        std::snprintf(line, sizeof line,
                      "DWG_DIAGNOSTIC_LEVEL invalid native level table or stack (count=%d stack=%08X)\n",
                      static_cast<int>(row.count), row.sp);
        EXPECT_TRUE(hook_harness::exits_with_line(
            [&] {
                set_variable("1,0,2,3");
                hook_harness::GuestContext ctx = game_context(row.sp);
                for (int pass = 1; pass <= 30; ++pass) {
                    if (dwg_prepare_diagnostic_level_transition(rdram(), ctx.get()) != 0) return;
                }
            },
            line));
    }
}

} // namespace diagnostic_level_hooks_test
