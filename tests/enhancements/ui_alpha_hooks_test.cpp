// The UI alpha scope hooks: the 24-byte block at the global cursor or at a cursor held in a guest
// word, every refusal writing nothing, and a draw that skips its texture still bracketed once.

#include <gtest/gtest.h>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/ui_alpha_hooks.hpp"
#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui_alpha_hooks_test {

using namespace dwg::enhancements;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

std::vector<NativeGfxCommand> read(uint32_t first, uint32_t end) {
    std::vector<NativeGfxCommand> commands;
    for (uint32_t at = first; at < end; at += 8) commands.push_back({memory().load_word(at), memory().load_word(at + 4)});
    return commands;
}

std::vector<NativeGfxCommand> expected(bool enter) {
    const auto block = ui_alpha_scope_block(enter);
    return {block.begin(), block.end()};
}

class UiAlphaHooks : public testing::Test {
protected:
    void SetUp() override { memory().clear(); }
};

TEST_F(UiAlphaHooks, WriteTheBlockAtTheGlobalCursorOrAtACursorPointer) {
    for (bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "enter" : "leave");
        memory().clear();
        memory().store_word(display_list_cursor_word, 0x80200000);
        dwg_ui_alpha_scope(memory().rdram(), enter ? 1 : 0);
        EXPECT_EQ(memory().load_word(display_list_cursor_word), 0x80200018u);
        EXPECT_EQ(read(0x80200000, 0x80200018), expected(enter));

        // A local list's cursor word, in KSEG1, holding a KSEG1 cursor.
        memory().store_word(0xA0300010, 0xA0300100);
        dwg_ui_alpha_scope_at(memory().rdram(), 0xA0300010, enter ? 1 : 0);
        EXPECT_EQ(memory().load_word(0xA0300010), 0xA0300118u);
        EXPECT_EQ(read(0x80300100, 0x80300118), expected(enter));
    }
    // The words as the renderer's extended set reads them: open, uiAlphaScope 1, close.
    EXPECT_EQ(expected(true), (std::vector<NativeGfxCommand>{{0x00525464, 0x50000064}, {0x64000038, 1}, {0x00525464, 0x60000000}}));
}

TEST_F(UiAlphaHooks, ACursorAtTheLastPlaceTakesTheBlockAndEachRefusalWritesNothing) {
    memory().store_word(display_list_cursor_word, 0x807FFFE8);
    dwg_ui_alpha_scope(memory().rdram(), 1);
    EXPECT_EQ(memory().load_word(display_list_cursor_word), 0x80800000u);

    // Each case: the cursor word it finds, and the call.
    struct Refusal {
        const char* name;
        uint32_t pointer; // where the cursor is stored (0: none)
        uint32_t cursor;
        std::function<void(uint8_t*)> call;
        const char* message;
    };
    const char* scope = "Invalid native UI display-list cursor or scope";
    const char* address = "Invalid native UI display-list cursor address";
    const auto global = [](uint32_t enter) { return [=](uint8_t* rdram) { dwg_ui_alpha_scope(rdram, enter); }; };
    const auto at = [](uint32_t pointer, uint32_t enter) {
        return [=](uint8_t* rdram) { dwg_ui_alpha_scope_at(rdram, pointer, enter); };
    };
    const uint32_t cursor_word = display_list_cursor_word;
    const Refusal refusals[] = {
        {"a cursor 16 bytes from the end", cursor_word, 0x807FFFF0, global(1), scope},
        {"enter 2", cursor_word, 0x80200000, global(2), scope},
        {"a cursor aligned to 4 only", cursor_word, 0x80100004, global(0), scope},
        {"a cursor in KUSEG", cursor_word, 0x00200000, global(1), scope},
        {"a cursor in KSEG2", cursor_word, 0xC0200000, global(1), scope},
        {"no guest memory", cursor_word, 0x80200000, [](uint8_t*) { dwg_ui_alpha_scope(nullptr, 1); }, address},
        {"a pointer aligned to 2", 0x80300000, 0x80200000, at(0x80300002, 1), address},
        {"a pointer past 0x7FFFFC", 0x807FFFFC, 0x80200000, at(0x807FFFFE, 1), address},
        {"a pointer at 8 MiB", 0x807FFFFC, 0x80200000, at(0x80800000, 1), address},
        {"a pointer in KUSEG", 0x80300000, 0x80200000, at(0x00300000, 1), address},
        {"a pointer without guest memory", 0x80300000, 0x80200000,
         [](uint8_t*) { dwg_ui_alpha_scope_at(nullptr, 0x80300000, 1); }, address},
        {"enter 2 at a pointer", 0x80300000, 0x80200000, at(0x80300000, 2), scope},
        {"an unaligned cursor at a pointer", 0x80300000, 0x80200004, at(0x80300000, 1), scope},
        {"a pointer whose cursor has no room", 0x80300000, 0x807FFFF0, at(0x80300000, 0), scope},
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        memory().clear();
        memory().store_word(refusal.pointer, refusal.cursor);
        const auto before = memory().snapshot();
        try {
            refusal.call(memory().rdram());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), refusal.message);
        }
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
}

// A draw like the front end's object draw: the entering hook before it, the leaving one at the
// common exit that the path skipping the texture reaches too.
void front_draw_object(uint8_t* rdram, bool texture_present) {
    dwg_ui_alpha_scope(rdram, 1);
    if (texture_present) {
        const uint32_t cursor = memory().load_word(display_list_cursor_word);
        memory().store_word(cursor, 0xE4000000); // a texture rectangle's two words
        memory().store_word(cursor + 4, 0);
        memory().store_word(display_list_cursor_word, cursor + 8);
    }
    dwg_ui_alpha_scope(rdram, 0);
}

TEST_F(UiAlphaHooks, ADrawThatSkipsItsTextureIsStillEnteredAndLeftOnce) {
    for (bool texture_present : {false, true}) {
        SCOPED_TRACE(texture_present ? "texture drawn" : "texture skipped");
        memory().clear();
        memory().store_word(display_list_cursor_word, 0x80200000);
        front_draw_object(memory().rdram(), texture_present);
        const uint32_t end = memory().load_word(display_list_cursor_word);
        EXPECT_EQ(end, 0x80200000u + 48 + (texture_present ? 8 : 0));
        const auto stream = hook_harness::read_stream(memory(), 0x80200000, end);
        const hook_harness::StreamReport report = hook_harness::check_stream(stream);
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
        size_t alpha_scopes = 0;
        for (const auto& step : report.steps) alpha_scopes += step.kind == hook_harness::StepKind::extended && step.sub_opcode == 56;
        EXPECT_EQ(alpha_scopes, 2u);
    }
}

} // namespace ui_alpha_hooks_test
