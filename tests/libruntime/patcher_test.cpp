#include "recomp/patcher.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using recomp::patcher::PatchResult;

// Writes BPS patches field by field, so each test states only what it is about.
class PatchBuilder {
public:
    PatchBuilder(uint64_t source_size, uint64_t target_size, std::string metadata = "") {
        bytes_ = {'B', 'P', 'S', '1'};
        number(source_size);
        number(target_size);
        number(metadata.size());
        bytes_.insert(bytes_.end(), metadata.begin(), metadata.end());
    }

    PatchBuilder& number(uint64_t value) {
        while (true) {
            uint8_t low = value & 0x7F;
            value >>= 7;
            if (value == 0) {
                bytes_.push_back(0x80 | low);
                return *this;
            }
            bytes_.push_back(low);
            value--;
        }
    }
    PatchBuilder& signed_number(int64_t value) {
        return number((static_cast<uint64_t>(value < 0 ? -value : value) << 1) | (value < 0 ? 1 : 0));
    }
    PatchBuilder& action(uint64_t command, uint64_t length) { return number(((length - 1) << 2) | command); }
    PatchBuilder& source_read(uint64_t length) { return action(0, length); }
    PatchBuilder& target_read(const std::string& text) {
        action(1, text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    PatchBuilder& source_copy(int64_t delta, uint64_t length) { return action(2, length).signed_number(delta); }
    PatchBuilder& target_copy(int64_t delta, uint64_t length) { return action(3, length).signed_number(delta); }
    PatchBuilder& raw(std::vector<uint8_t> extra) {
        bytes_.insert(bytes_.end(), extra.begin(), extra.end());
        return *this;
    }
    // Three CRCs that match nothing: the patcher does not compare them.
    std::vector<uint8_t> finish(size_t footer = 12) {
        std::vector<uint8_t> out = bytes_;
        out.insert(out.end(), footer, 0xC5);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
};

const std::vector<uint8_t> source = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
const std::vector<uint8_t> untouched = {9, 9, 9};

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(Patcher, CorrectPatchesApply) {
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        std::string expected;
    };
    const Case cases[] = {
        {"identity", PatchBuilder(8, 8).source_read(8).finish(), "abcdefgh"},
        {"metadata skipped", PatchBuilder(8, 8, "<meta/>").source_read(4).target_read("XY").source_read(2).finish(),
         "abcdXYgh"},
        {"source copy moves both ways",
         PatchBuilder(8, 7).source_copy(5, 3).source_copy(-8, 2).source_copy(1, 2).finish(), "fghabde"},
        {"repeating target copy", PatchBuilder(8, 9).target_read("Z").target_copy(0, 8).finish(), "ZZZZZZZZZ"},
        {"target copy of a pattern", PatchBuilder(8, 8).target_read("xy").target_copy(0, 6).finish(), "xyxyxyxy"},
        {"target copy offset persists",
         PatchBuilder(8, 10).target_read("pqrs").target_copy(2, 2).target_copy(-4, 4).finish(), "pqrsrspqrs"},
        {"output size follows the actions", PatchBuilder(8, 100).source_read(3).finish(), "abc"},
        {"no actions", PatchBuilder(8, 0).finish(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> output = untouched;
        ASSERT_EQ(recomp::patcher::patch_rom(source, c.patch, output), PatchResult::success);
        EXPECT_EQ(output, text(c.expected));
    }
}

TEST(Patcher, MalformedPatchesGiveTheirCodeAndLeaveTheOutput) {
    const uint8_t overflow_tail = 0x80;
    std::vector<uint8_t> overflowing(10, 0x7F); // ten continuation bytes carry past 64 bits
    overflowing.push_back(overflow_tail);
    std::vector<uint8_t> header_overflow = text("BPS1\x88");
    header_overflow.insert(header_overflow.end(), overflowing.begin(), overflowing.end());
    header_overflow.push_back(0x80);
    header_overflow.insert(header_overflow.end(), 12, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> patch;
        PatchResult expected;
    };
    const Case cases[] = {
        {"empty", {}, PatchResult::invalid_patch},
        {"short magic", text("BPS"), PatchResult::invalid_patch},
        {"wrong magic", text("BPS2\x88\x88\x80" "000000000000"), PatchResult::invalid_patch},
        {"magic alone", text("BPS1"), PatchResult::invalid_patch},
        {"header number runs past the end", text("BPS1\x88\x08"), PatchResult::invalid_patch},
        {"header number overflows", header_overflow, PatchResult::invalid_patch},
        {"metadata reaches the end", PatchBuilder(8, 8, std::string(12, 'm')).finish(0), PatchResult::invalid_patch},
        {"source of another size", PatchBuilder(9, 8).source_read(8).finish(), PatchResult::wrong_source},
        {"source of another size, actions fit", PatchBuilder(7, 1).source_read(1).finish(), PatchResult::wrong_source},
        {"absurd target size", PatchBuilder(8, uint64_t{1} << 50).source_read(8).finish(), PatchResult::invalid_patch},
        {"source read past the source", PatchBuilder(8, 9).source_read(9).finish(), PatchResult::invalid_patch},
        {"source read past after output grew", PatchBuilder(8, 9).target_read("q").source_read(8).finish(),
         PatchResult::invalid_patch},
        {"target read past the patch", PatchBuilder(8, 8).action(1, 20).raw(text("short")).finish(),
         PatchResult::invalid_patch},
        {"source copy past the source", PatchBuilder(8, 8).source_copy(4, 5).finish(), PatchResult::invalid_patch},
        {"source copy before the source", PatchBuilder(8, 8).source_copy(-1, 2).finish(), PatchResult::invalid_patch},
        {"source copy far before the source",
         PatchBuilder(8, 8).action(2, 1).number(UINT64_MAX).finish(), PatchResult::invalid_patch},
        {"target copy with nothing written", PatchBuilder(8, 8).target_copy(0, 1).finish(), PatchResult::invalid_patch},
        {"target copy at the output end", PatchBuilder(8, 8).target_read("ab").target_copy(2, 1).finish(),
         PatchResult::invalid_patch},
        {"target copy before the output", PatchBuilder(8, 8).target_read("ab").target_copy(-1, 1).finish(),
         PatchResult::invalid_patch},
        {"target copy beyond any cartridge",
         PatchBuilder(8, 8).target_read("ab").target_copy(0, uint64_t{1} << 40).finish(), PatchResult::invalid_patch},
        {"action number overflows", PatchBuilder(8, 8).raw(overflowing).finish(), PatchResult::invalid_patch},
        {"action number runs into the end", PatchBuilder(8, 8).source_read(8).raw(std::vector<uint8_t>(13, 0x00)).finish(0),
         PatchResult::invalid_patch},
        {"actions end 11 bytes before the end", PatchBuilder(8, 8).source_read(4).target_read("ab").finish(11),
         PatchResult::invalid_patch},
        {"actions end 13 bytes before the end", PatchBuilder(8, 8).source_read(4).target_read("ab").finish(13),
         PatchResult::invalid_patch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> output = untouched;
        EXPECT_EQ(recomp::patcher::patch_rom(source, c.patch, output), c.expected);
        EXPECT_EQ(output, untouched);
    }
}

} // namespace
