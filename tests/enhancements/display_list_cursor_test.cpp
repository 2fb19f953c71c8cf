// The one cursor rule every block writer follows: a block goes in whole at a usable cursor that
// leaves room for it below 8 MiB and, inside a display-list arena, before the arena's end; else
// nothing is written and the cursor stays where it was.

#include <gtest/gtest.h>

#include "enhancements/display_list_blocks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include <vector>

namespace display_list_cursor_test {

using namespace dwg::enhancements;
using hook_harness::ByteRange;
using Block = std::vector<NativeGfxCommand>;

template <size_t N>
Block block(const std::array<NativeGfxCommand, N>& commands) {
    return Block(commands.begin(), commands.end());
}

// Every test clears the program's one guest memory first.
hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

class DisplayListCursor : public testing::Test {
protected:
    void SetUp() override { memory().clear(); }

    // Writes the block at the global cursor and reports what changed.
    bool write_at(uint32_t cursor, const Block& commands, std::vector<ByteRange>& changes) {
        memory().store_word(display_list_cursor_word, cursor);
        const auto before = memory().snapshot();
        const bool written = write_block_at(memory().rdram(), display_list_cursor_word, commands);
        changes = memory().changes_since(before);
        return written;
    }

    // An arena of `capacity` commands for bank `bank`, the current bank `current`.
    void arena(uint32_t bank, uint32_t base, uint32_t capacity, uint32_t current = 0) {
        memory().store_word(arena_bases_word + 4 * bank, base);
        memory().store_word(arena_capacity_word, capacity);
        memory().store_word(arena_bank_word, current);
    }

    bool takes(uint32_t cursor, uint32_t bytes) {
        std::vector<ByteRange> changes;
        const bool written = write_at(cursor, Block(bytes / 8, NativeGfxCommand{0x64000017, 0}), changes);
        EXPECT_EQ(written, !changes.empty());
        return written;
    }
};

constexpr uint32_t cursor_offset = 0x0FF398; // the global cursor word as an RDRAM offset

TEST_F(DisplayListCursor, ABlockFitsExactlyBelowEightMiBAndNotOneByteFurther) {
    struct Row {
        uint32_t bytes;
        Block commands;
    };
    const Row rows[] = {
        {16, block(projection_enable_block(true))},
        {24, block(ui_alpha_scope_block(true))},
        {32, block(frame_pacing_block(1))},
        {40, block(transition_open_block(240, RectAspect::cover_viewport))},
        {88, block(layout_reset_block())},
        {112, block(hud_layout_block(HudVariant::single_player, 0))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        ASSERT_EQ(row.commands.size() * 8, row.bytes);
        const uint32_t last = 0x80800000u - row.bytes;
        for (uint32_t cursor : {last, last | 0x20000000u}) { // KSEG0 and KSEG1
            SCOPED_TRACE(testing::Message() << std::hex << cursor);
            memory().clear();
            std::vector<ByteRange> changes;
            ASSERT_TRUE(write_at(cursor, row.commands, changes));
            EXPECT_EQ(memory().load_word(display_list_cursor_word), cursor + row.bytes);
            for (size_t i = 0; i < row.commands.size(); ++i) {
                EXPECT_EQ(memory().load_word(last + 8 * i), row.commands[i].w0);
                EXPECT_EQ(memory().load_word(last + 8 * i + 4), row.commands[i].w1);
            }
            for (const ByteRange& range : changes) {
                const bool in_block = range.first >= 0x800000 - row.bytes;
                const bool in_cursor = range.first >= cursor_offset && range.end <= cursor_offset + 4;
                EXPECT_TRUE(in_block || in_cursor) << std::hex << range.first << ".." << range.end;
            }
        }
        std::vector<ByteRange> changes;
        EXPECT_FALSE(write_at(last + 1, row.commands, changes));
        EXPECT_TRUE(changes.empty());
        EXPECT_EQ(memory().load_word(display_list_cursor_word), last + 1);
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(DisplayListCursor, CursorsOutsideTheDirectWindowsAreRefused) {
    const Block commands = block(ui_alpha_scope_block(false));
    for (uint32_t cursor : {0x7FFFFFFFu, 0xC0000000u, 0x00100000u, 0xFFFFFFF0u, 0x80800000u, 0xA07FFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << cursor);
        std::vector<ByteRange> changes;
        EXPECT_FALSE(write_at(cursor, commands, changes));
        EXPECT_TRUE(changes.empty());
    }
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(DisplayListCursor, ABadCursorPointerWritesNothing) {
    const Block commands = block(ui_alpha_scope_block(true));
    // Each pointer's word (where it can be read) names a cursor that would take the block.
    for (uint32_t pointer : {0x7FFFFFFCu, 0xC0000000u, 0x807FFFFDu, 0x80800000u, 0x00000010u}) {
        SCOPED_TRACE(testing::Message() << std::hex << pointer);
        memory().clear();
        memory().store_word(0x807FFFFC, 0x80100000);
        const auto before = memory().snapshot();
        EXPECT_FALSE(write_block_at(memory().rdram(), pointer, commands));
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
    // The last word of guest memory holds a usable pointer's cursor.
    memory().store_word(0x807FFFFC, 0x80100000);
    EXPECT_TRUE(write_block_at(memory().rdram(), 0xA07FFFFC, commands));
    EXPECT_EQ(memory().load_word(0x807FFFFC), 0x80100018u);
    EXPECT_FALSE(write_block_at(nullptr, display_list_cursor_word, commands));
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(DisplayListCursor, AppendGfxCommandsWritesFortyBytesOrNothing) {
    const std::array<NativeGfxCommand, 5> five = {NativeGfxCommand{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    memory().store_word(0x80200000, 0x807FFFD8);
    append_gfx_commands(memory().rdram(), 0x80200000, five);
    EXPECT_EQ(memory().load_word(0x80200000), 0x80800000u);
    EXPECT_EQ(memory().load_word(0x807FFFD8), 1u);
    EXPECT_EQ(memory().load_word(0x807FFFFC), 10u);

    memory().store_word(0x80200000, 0x807FFFE0);
    const auto before = memory().snapshot();
    append_gfx_commands(memory().rdram(), 0x80200000, five);
    EXPECT_TRUE(memory().changes_since(before).empty());
    append_gfx_commands(memory().rdram(), 0x807FFFFE, five);
    EXPECT_TRUE(memory().changes_since(before).empty());
}

TEST_F(DisplayListCursor, ARegisterCursorAdvancesByTheBlockAndNothingElseChanges) {
    // The starfield batch: a 16-byte block at the cursor in a1.
    const Block batch = {{0x64000034, 0x01010101}, {0x64000034, 0x01010101}};
    uint64_t a1 = 0xFFFFFFFF80300000ull;
    // Every byte of the block differs from what was there before.
    for (uint32_t offset = 0x2FFFF0; offset < 0x300020; offset += 4) {
        memory().store_word(0x80000000 + offset, 0xA5A5A5A5);
    }
    const auto before = memory().snapshot();
    ASSERT_TRUE(write_block_in_register(memory().rdram(), a1, batch));
    EXPECT_EQ(a1, 0xFFFFFFFF80300010ull);
    EXPECT_EQ(memory().changes_since(before), (std::vector<ByteRange>{{0x300000, 0x300010}}));

    uint64_t high = 0xFFFFFFFF807FFFF8ull;
    EXPECT_FALSE(write_block_in_register(memory().rdram(), high, batch));
    EXPECT_EQ(high, 0xFFFFFFFF807FFFF8ull);
    uint64_t user = 0x0000000000300000ull;
    EXPECT_FALSE(write_block_in_register(memory().rdram(), user, batch));
    EXPECT_EQ(memory().changes_since(before), (std::vector<ByteRange>{{0x300000, 0x300010}}));
}

// The arena bound: a block at a cursor inside a display-list arena must end inside it.
TEST_F(DisplayListCursor, InsideAnArenaTheBlockMustEndBeforeTheArenaDoes) {
    constexpr uint32_t base = 0x80200000, capacity = 64, end = base + 8 * capacity;
    struct Row {
        const char* name;
        uint32_t bank, current;
    };
    for (const Row& row : {Row{"bank 0 current", 0, 0}, Row{"bank 1 current", 1, 1}, Row{"bank 1 not current", 1, 0}}) {
        SCOPED_TRACE(row.name);
        memory().clear();
        arena(row.bank, base, capacity, row.current);
        EXPECT_TRUE(takes(end - 16, 16));
        EXPECT_FALSE(takes(end - 16, 24));
        EXPECT_TRUE(takes(base, 8 * capacity));
        EXPECT_FALSE(takes(base | 0x20000000u, 8 * capacity + 8)) << "KSEG1 names the same arena";
        EXPECT_FALSE(takes(end, 8)) << "the next slot of a full arena";
        EXPECT_TRUE(takes(end + 8, 24)) << "outside both arenas";
        EXPECT_TRUE(takes(base - 8, 24)) << "a cursor before the arena keeps the 8 MiB rule";
    }
    // The other arena may start where the first one ends.
    memory().clear();
    arena(0, base, capacity);
    arena(1, end, capacity);
    EXPECT_TRUE(takes(end, 8 * capacity));
    EXPECT_FALSE(takes(end, 8 * capacity + 8));
}

TEST_F(DisplayListCursor, ArenaWordsThatDescribeNoSoundArenaKeepTheEightMiBRule) {
    constexpr uint32_t base = 0x80200000;
    struct Row {
        const char* name;
        uint32_t base, capacity, current;
    };
    // Were these words taken as an arena of 4 commands (32 bytes), a 24-byte block 16 bytes into it
    // would not fit.
    const Row rows[] = {
        {"capacity 3", base, 3, 0},
        {"capacity above 0x100000", base, 0x100001, 0},
        {"bank index 2", base, 4, 2},
        {"base not a multiple of 8", base + 4, 4, 0},
        {"base outside the direct window", 0x00200000, 4, 0},
        {"arena past 8 MiB", 0x807FFFE8, 4, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        arena(0, row.base, row.capacity, row.current);
        const uint32_t cursor = ((row.base | 0x80000000u) & ~7u) + 16;
        EXPECT_EQ(takes(cursor, 24), cursor + 24 <= 0x80800000u);
    }
    // The same words with a sound capacity do bound the block.
    memory().clear();
    arena(0, base, 4);
    EXPECT_FALSE(takes(base + 16, 24));
}

} // namespace display_list_cursor_test
