// The guidance line writer: header, text and zero in the console's byte order, the cursor moved past
// them, and nothing at all written when the option is off or the line would not fit.

#include <gtest/gtest.h>

#include "guest_memory.hpp"
#include "modernization/game_globals.hpp"
#include "modernization/guidance_text.hpp"
#include "modernization/options.hpp"
#include "recomp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace guidance_text_test {

using namespace dwg::modernization;
namespace g = dwg::modernization::globals;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

uint8_t load_byte(uint32_t address) {
    uint8_t* rdram = memory().rdram();
    return MEM_BU(0, address);
}

std::vector<uint8_t> load_bytes(uint32_t address, uint32_t count) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < count; ++i) bytes.push_back(load_byte(address + i));
    return bytes;
}

std::vector<uint8_t> expected_line(const std::string& text, uint8_t style) {
    std::vector<uint8_t> line{0x81, 0x68, 0xFF, 0xA8, 0xFF, 0x00, 0x85, 0x00, 0x00,
                              0x00, 0x00, 0x00, 0x82, 0x00, 0x00, style, 0x00, 0x00};
    line.insert(line.end(), text.begin(), text.end());
    line.push_back(0);
    return line;
}

class GuidanceText : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        set_guidance_text(true);
    }
    void TearDown() override { set_guidance_text(false); }

    // Runs the writer and expects nothing in RDRAM or beyond it to change.
    static void expect_nothing_written(const std::string& text) {
        const auto before = memory().snapshot();
        append_debug_hud_line(memory().rdram(), text, guidance_style_alert);
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(memory().stray_bytes().empty());
    }
};

TEST_F(GuidanceText, WritesHeaderTextAndZeroAndMovesTheCursor) {
    const uint32_t cursor = 0x80100A01u; // an odd cursor: bytes go one by one
    memory().store_word(g::debug_text_cursor, cursor);
    const std::string text = "SCAN 2 PARTS NEAR";
    const auto before = memory().snapshot();
    append_debug_hud_line(memory().rdram(), text, guidance_style_alert);
    const uint32_t length = static_cast<uint32_t>(text.size()) + 19;
    EXPECT_EQ(load_bytes(cursor, length), expected_line(text, 230));
    EXPECT_EQ(memory().load_word(g::debug_text_cursor), cursor + length);

    // Only the line's bytes and the cursor changed.
    const auto changed = memory().changes_since(before);
    for (const auto& range : changed) {
        SCOPED_TRACE(range.first);
        const bool in_line = range.first >= (cursor & 0x1FFFFFFFu) - 3 && range.end <= (cursor & 0x1FFFFFFFu) + length + 3;
        const bool in_cursor = range.first >= (g::debug_text_cursor & 0x1FFFFFFFu) && range.end <= (g::debug_text_cursor & 0x1FFFFFFFu) + 4;
        EXPECT_TRUE(in_line || in_cursor);
    }

    // A second line follows the first, with its own style.
    append_debug_hud_line(memory().rdram(), "MAP", guidance_style_info);
    EXPECT_EQ(load_bytes(cursor + length, 22), expected_line("MAP", 218));
    EXPECT_EQ(memory().load_word(g::debug_text_cursor), cursor + length + 22);
}

TEST_F(GuidanceText, ALineThatExactlyFitsEndsAtTheBufferEnd) {
    const std::string text = "NEED 12 TRIBALS";
    const uint32_t length = static_cast<uint32_t>(text.size()) + 19;
    memory().store_word(g::debug_text_cursor, g::debug_text_end - length);
    append_debug_hud_line(memory().rdram(), text, guidance_style_alert);
    EXPECT_EQ(load_bytes(g::debug_text_end - length, length), expected_line(text, 230));
    EXPECT_EQ(memory().load_word(g::debug_text_cursor), g::debug_text_end);
    EXPECT_EQ(load_byte(g::debug_text_end), 0) << "nothing past the buffer";

    // One byte later it does not fit.
    memory().clear();
    memory().store_word(g::debug_text_cursor, g::debug_text_end - length + 1);
    expect_nothing_written(text);
}

TEST_F(GuidanceText, NothingWrittenWhenOffOrTheCursorIsOutside) {
    const std::string text = "SCAN";
    struct Case {
        const char* what;
        bool option;
        uint32_t cursor;
    };
    const std::vector<Case> cases = {
        {"option off", false, 0x80100960u},
        {"just past the buffer", true, 0x80101161u},
        {"at the buffer end", true, 0x80101160u},
        {"just before the buffer", true, 0x8010095Fu},
        {"null", true, 0},
        {"0x7FFFFFFF", true, 0x7FFFFFFFu},
        {"0xC0000000", true, 0xC0000000u},
        {"the buffer's KSEG1 alias", true, 0xA0100960u},
        {"far beyond RDRAM", true, 0xFFFFFFF0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory().clear();
        set_guidance_text(c.option);
        memory().store_word(g::debug_text_cursor, c.cursor);
        expect_nothing_written(text);
    }
}

TEST_F(GuidanceText, TheFirstByteOfTheBufferIsAUsableCursor) {
    memory().store_word(g::debug_text_cursor, g::debug_text_first);
    append_debug_hud_line(memory().rdram(), "", guidance_style_info);
    EXPECT_EQ(load_bytes(g::debug_text_first, 19), expected_line("", 218));
    EXPECT_EQ(memory().load_word(g::debug_text_cursor), g::debug_text_first + 19);
}

} // namespace guidance_text_test
