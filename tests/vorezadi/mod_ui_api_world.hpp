#pragma once

// The UI exports called as a mod calls them: through the base-export table, on a real register file
// and real guest memory, in a shown document under an open UI context. Every call checks that no
// register besides its result changed. Fatal misuse shows its box on standard error, so a death
// test's child can be matched on it.

#include "ui_context_world.hpp"

#include <vorezadi/message_box.hpp>
#include <vorezadi/programconfig.hpp>
#include <vorezadi/ui_api.hpp>

#include <recomp/base_exports.hpp>
#include <recomp/guest_memory.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vorezadi_test {

// Guest addresses the tests use: strings and arrays below the stack, the stack above.
inline constexpr uint32_t guest_data = 0x80100000u;
inline constexpr uint32_t guest_stack = 0x80200000u;
// Parent handles with a meaning of their own.
inline constexpr uint32_t no_parent = 0xFFFFFFFFu;
inline constexpr uint32_t guest_root = 0xFFFFFFFEu;

template <class Suite>
class ModUiApiTest : public UiDocumentTest<Suite> {
protected:
    static void SetUpTestSuite() {
        UiDocumentTest<Suite>::SetUpTestSuite();
        rdram = recomp::reserve_guest_memory();
        vorezadi::register_ui_exports();
    }
    static void TearDownTestSuite() {
        recomp::release_guest_memory(rdram);
        rdram = nullptr;
        UiDocumentTest<Suite>::TearDownTestSuite();
    }
    void SetUp() override {
        UiDocumentTest<Suite>::SetUp();
        vorezadi::programconfig::set_program_name("Starmoor Recompiled");
        vorezadi::set_message_box_sink(box_to_stderr);
        // Every register holds something, so a call that writes one it must not is seen.
        std::memset(&ctx, 0x5A, sizeof ctx);
        ctx.r29 = static_cast<gpr>(static_cast<int32_t>(guest_stack));
        next_data = guest_data;
        // Texture ids count from 0 in each case, whatever an earlier case of this process made.
        vorezadi::reset_ui_textures_for_tests();
    }
    void TearDown() override {
        vorezadi::set_message_box_sink(nullptr);
        UiDocumentTest<Suite>::TearDown();
    }

    // The argument registers a0..a3 as a mod's compiled code leaves them: sign-extended 32-bit values.
    void args(std::initializer_list<uint32_t> values) {
        gpr* registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
        int i = 0;
        for (uint32_t value : values) {
            *registers[i++] = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
        }
    }
    static uint32_t bits(float value) { return std::bit_cast<uint32_t>(value); }

    // Calls the export bound to `name` and checks that only r2 (and f0's low half) may have changed.
    void call(const char* name) {
        recomp_func_t* function = recomp::overlays::get_base_export(name);
        ASSERT_NE(function, nullptr) << name;
        call(function, name);
    }
    void call(recomp_func_t* function, const char* name) {
        recomp_context before;
        std::memcpy(&before, &ctx, sizeof ctx);
        function(rdram, &ctx);
        before.r2 = ctx.r2;
        before.f0.u32l = ctx.f0.u32l;
        EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << name << " changed a register besides its result";
    }
    uint32_t result() const { return static_cast<uint32_t>(ctx.r2); }

    // Guest memory, words in host order and bytes through the XOR-3 rule.
    static uint8_t* host(uint32_t address) { return rdram + (address & 0x1FFFFFFFu); }
    static void write_word(uint32_t address, uint32_t word) { std::memcpy(host(address), &word, sizeof word); }
    static void write_byte(uint32_t address, uint8_t byte) { rdram[(address & 0x1FFFFFFFu) ^ 3u] = byte; }
    // A NUL-terminated string at the next free data address; returns its address.
    uint32_t guest_string(std::string_view text) {
        const uint32_t address = next_data;
        for (std::size_t i = 0; i < text.size(); ++i) {
            write_byte(address + static_cast<uint32_t>(i), static_cast<uint8_t>(text[i]));
        }
        write_byte(address + static_cast<uint32_t>(text.size()), 0);
        next_data = (address + static_cast<uint32_t>(text.size()) + 4u) & ~3u;
        return address;
    }
    // Stack argument n (the fifth argument is 4) of the next call.
    void stack_arg(int n, uint32_t word) { write_word(static_cast<uint32_t>(ctx.r29) + 4u * n, word); }

    // Each case ends a child with status 1 after the box "Fatal error in mod - <message>"; the exit
    // names `function` in the interface's file when given (the interface's own texts).
    struct Misuse {
        const char* message;
        const char* function;
        std::function<void()> misuse;
    };
    static void expect_each_misuse_fatal(std::span<const Misuse> cases) {
        // The program holds no other thread here, so each child is a plain fork of this state
        // instead of a fresh run of the whole program.
        GTEST_FLAG_SET(death_test_style, "fast");
        for (const Misuse& c : cases) {
            std::string pattern = "box \\[Starmoor Recompiled\\] " +
                                  escape_regex(std::string("Fatal error in mod - ") + c.message) + "\n";
            if (c.function != nullptr) {
                pattern += ".*Function " + std::string(c.function) + ", at file lib/GameFrontend/vorezadi/src/api/ui_api(_images)?:";
            }
            EXPECT_EXIT(c.misuse(), testing::ExitedWithCode(1), pattern) << c.message;
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    static inline uint8_t* rdram = nullptr;
    recomp_context ctx{};
    uint32_t next_data = guest_data;
};

} // namespace vorezadi_test
