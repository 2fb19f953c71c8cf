#include "local_aot/image_recipe.hpp"
#include "recipe_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace dwg::local_aot {
namespace {

using test::be32;
using test::put_be32;
using test::RawRecipe;
using test::Record;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kInvalid = "Invalid offline native-code image recipe";
constexpr const char* kPayload = "Offline kit unexpectedly contains loadable game payload";

// The message of the runtime_error that reconstruction throws, or "" when it succeeds.
std::string failure_of(const Bytes& recipe, const Bytes& rom) {
    try {
        reconstruct_image(recipe, rom);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

const Bytes kRom = test::patterned_rom(0x1000);

// A valid baseline: 64-byte image whose first 16 bytes are the skeleton's own, one copy of 32
// bytes to offset 16 from ROM 0x100, the rest zero.
RawRecipe baseline() {
    RawRecipe r;
    r.skeleton.assign(64, 0);
    for (std::size_t i = 0; i < 16; ++i) r.skeleton[i] = static_cast<std::uint8_t>(0xA0 + i);
    r.copies = {{16, 0x100, 32}};
    return r;
}

// Baseline with two copies and a relocation area: image 64 bytes, copies [16,32) and [32,48).
RawRecipe two_segments() {
    RawRecipe r = baseline();
    r.copies = {{16, 0x100, 16}, {32, 0x200, 16}};
    return r;
}

struct Case {
    const char* name;
    std::function<Bytes()> recipe;
    const char* expected; // "" = accepted
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RecipeCases : public ::testing::TestWithParam<Case> {};

TEST_P(RecipeCases, GivesTheExpectedOutcome) { EXPECT_EQ(failure_of(GetParam().recipe(), kRom), GetParam().expected); }

Bytes edited(RawRecipe r, const std::function<void(RawRecipe&)>& edit) {
    edit(r);
    return r.bytes();
}

Bytes raw_edited(const std::function<void(Bytes&)>& edit) {
    Bytes b = baseline().bytes();
    edit(b);
    return b;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Header, RecipeCases,
    ::testing::Values(
        Case{"baseline", [] { return baseline().bytes(); }, ""},
        Case{"nineteen_bytes", [] { return raw_edited([](Bytes& b) { b.resize(19); }); }, kInvalid},
        Case{"empty", [] { return Bytes{}; }, kInvalid},
        Case{"magic_first_byte", [] { return raw_edited([](Bytes& b) { b[0] = 'd'; }); }, kInvalid},
        Case{"magic_version_byte", [] { return raw_edited([](Bytes& b) { b[6] = '2'; }); }, kInvalid},
        Case{"magic_nul_byte", [] { return raw_edited([](Bytes& b) { b[7] = ' '; }); }, kInvalid},
        Case{"image_size_zero", [] { return edited(baseline(), [](RawRecipe& r) { r.skeleton.clear(); r.copies.clear(); }); }, kInvalid},
        Case{"one_byte_longer", [] { return raw_edited([](Bytes& b) { b.push_back(0); }); }, kInvalid},
        Case{"one_byte_shorter", [] { return raw_edited([](Bytes& b) { b.pop_back(); }); }, kInvalid},
        Case{"count_claims_one_more_copy", [] { return edited(baseline(), [](RawRecipe& r) { r.copy_count = 2; }); }, kInvalid},
        Case{"count_claims_one_relocation", [] { return edited(baseline(), [](RawRecipe& r) { r.relocation_count = 1; }); }, kInvalid},
        Case{"size_claims_one_more_byte", [] { return edited(baseline(), [](RawRecipe& r) { r.image_size = 65; }); }, kInvalid},
        Case{"size_near_wrap", [] { return edited(baseline(), [](RawRecipe& r) { r.image_size = 0xFFFFFFEC; }); }, kInvalid},
        Case{"copy_count_huge", [] { return edited(baseline(), [](RawRecipe& r) { r.copy_count = 0xFFFFFFFF; }); }, kInvalid}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Copies, RecipeCases,
    ::testing::Values(
        Case{"length_zero", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].c = 0; }); }, kInvalid},
        Case{"ends_at_image_end", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].c = 48; }); }, ""},
        Case{"ends_one_past_image_end", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].c = 49; }); }, kInvalid},
        Case{"longer_than_image", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0] = {0, 0, 65}; }); }, kInvalid},
        Case{"destination_past_image", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].a = 0xFFFFFFFF; }); }, kInvalid},
        Case{"reads_to_rom_end", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].b = 0x1000 - 32; }); }, ""},
        Case{"reads_one_past_rom_end", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].b = 0x1000 - 31; }); }, kInvalid},
        Case{"source_past_rom", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].b = 0x1001; }); }, kInvalid},
        Case{"source_wraps", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].b = 0xFFFFFFF0; }); }, kInvalid},
        Case{"overlap_one_byte", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 16}, {31, 0x40, 8}}; }); }, kInvalid},
        Case{"overlap_one_byte_reversed", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{31, 0x40, 8}, {16, 0, 16}}; }); }, kInvalid},
        Case{"overlap_contained", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 32}, {20, 0x40, 4}}; }); }, kInvalid},
        Case{"overlap_with_first_of_three", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 8}, {40, 0, 8}, {20, 0x40, 2}}; }); }, kInvalid},
        Case{"touching", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 16}, {32, 0x40, 8}}; }); }, ""},
        Case{"touching_reversed", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{32, 0x40, 8}, {16, 0, 16}}; }); }, ""},
        Case{"onto_skeleton_byte", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].a = 15; }); }, kPayload},
        Case{"single_payload_byte", [] { return edited(baseline(), [](RawRecipe& r) { r.skeleton[47] = 1; }); }, kPayload},
        Case{"non_zero_byte_just_outside", [] { return edited(baseline(), [](RawRecipe& r) { r.skeleton[48] = 1; }); }, ""}),
    case_name);

INSTANTIATE_TEST_SUITE_P(
    Relocations, RecipeCases,
    ::testing::Values(
        Case{"one_low_half", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 6, 0x80001234}}; }); }, ""},
        Case{"same_offset_twice", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 6, 0x80000000}, {16, 5, 0x80000000}}; }); }, kInvalid},
        Case{"descending", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{20, 6, 0x80000000}, {16, 6, 0x80000000}}; }); }, kInvalid},
        Case{"offset_two", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0] = {0, 0, 8}; r.skeleton.assign(64, 0); r.relocations = {{2, 2, 0}}; }); }, kInvalid},
        Case{"unaligned_in_segment", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{18, 2, 0}}; }); }, kInvalid},
        Case{"ascending_against_copy_order",
             [] { return edited(two_segments(), [](RawRecipe& r) { std::swap(r.copies[0], r.copies[1]); r.relocations = {{16, 2, 1}, {40, 2, 2}}; }); }, ""},
        Case{"value_8fffffff", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0x8FFFFFFF}}; }); }, ""},
        Case{"value_0fffffff", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0x0FFFFFFF}}; }); }, ""},
        Case{"value_90000000", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0x90000000}}; }); }, kInvalid},
        Case{"value_10000000", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0x10000000}}; }); }, kInvalid},
        Case{"value_f0000000", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0xF0000000}}; }); }, kInvalid},
        Case{"value_40000000", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0x40000000}}; }); }, kInvalid},
        Case{"last_four_bytes_of_segment", [] { return edited(two_segments(), [](RawRecipe& r) { r.relocations = {{28, 4, 0x80000400}}; }); }, ""},
        Case{"last_three_bytes_of_segment", [] { return edited(baseline(), [](RawRecipe& r) { r.copies[0].c = 31; r.relocations = {{44, 2, 0}}; }); }, kInvalid},
        Case{"straddles_touching_segments", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 14}, {30, 0x40, 18}}; r.relocations = {{28, 2, 0}}; }); }, kInvalid},
        Case{"skeleton_bytes_before", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{12, 2, 0}}; }); }, kInvalid},
        Case{"skeleton_bytes_after", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{48, 2, 0}}; }); }, kInvalid},
        Case{"skeleton_gap_between", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 8}, {40, 0, 8}}; r.relocations = {{28, 2, 0}}; }); }, kInvalid},
        Case{"in_second_after_gap", [] { return edited(baseline(), [](RawRecipe& r) { r.copies = {{16, 0, 8}, {40, 0, 8}}; r.relocations = {{16, 2, 0}, {44, 2, 0}}; }); }, ""},
        Case{"no_copies", [] { return edited(baseline(), [](RawRecipe& r) { r.copies.clear(); r.relocations = {{16, 2, 0}}; }); }, kInvalid},
        Case{"type_3", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 3, 0}}; }); }, kInvalid},
        Case{"type_7", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 7, 0}}; }); }, kInvalid},
        Case{"type_0", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 0, 0}}; }); }, kInvalid},
        Case{"bad_type_after_good", [] { return edited(baseline(), [](RawRecipe& r) { r.relocations = {{16, 2, 0}, {20, 7, 0}}; }); }, kInvalid}),
    case_name);

TEST(ReconstructImage, SkeletonAloneComesBackUnchanged) {
    RawRecipe r;
    r.skeleton = test::patterned_rom(333);
    EXPECT_EQ(reconstruct_image(r.bytes(), kRom), r.skeleton);
    EXPECT_EQ(reconstruct_image(r.bytes(), {}), r.skeleton);
}

TEST(ReconstructImage, CopiesFillTheirRangesAndNothingElse) {
    RawRecipe r = baseline();
    r.copies = {{40, 0xFF0, 16}, {16, 0x10, 8}, {24, 0x10, 3}};
    const Bytes image = reconstruct_image(r.bytes(), kRom);
    ASSERT_EQ(image.size(), 64u);
    Bytes expected = r.skeleton;
    std::copy_n(kRom.begin() + 0xFF0, 16, expected.begin() + 40);
    std::copy_n(kRom.begin() + 0x10, 8, expected.begin() + 16);
    std::copy_n(kRom.begin() + 0x10, 3, expected.begin() + 24);
    EXPECT_EQ(image, expected);
}

TEST(ReconstructImage, EachTypeRewritesItsOwnBitsOnly) {
    struct TypeCase {
        std::uint32_t type, value, word, expected;
    };
    const TypeCase cases[] = {
        {2, 0x80123456, 0xDEADBEEF, 0x80123456},                       // whole word
        {2, 0x00000000, 0xFFFFFFFF, 0x00000000},
        {4, 0x80246810, 0x0C000000, 0x0C091A04},                       // jal: opcode bits kept
        {4, 0x8FFFFFFC, 0x08FFFFFF, 0x0BFFFFFF},                       // j: target bits 2..27
        {4, 0x00000007, 0xFFFFFFFF, 0xFC000001},
        {5, 0x80128000, 0x3C04FFFF, 0x3C048013},                       // bit 15 set: rounded up
        {5, 0x80127FFF, 0x3C040000, 0x3C048012},                       // bit 15 clear: upper half as is
        {5, 0x0FFF8000, 0x3C010000, 0x3C011000},
        {5, 0x8FFFFFFF, 0x3C010000, 0x3C019000},                       // carries past 0x8FFF, no wrap
        {6, 0x80128000, 0x2484FFFF, 0x24848000},                       // low half whatever bit 15 holds
        {6, 0x80127FFF, 0x24840000, 0x24847FFF},
    };
    for (const TypeCase& c : cases) {
        RawRecipe r;
        r.skeleton.assign(8, 0);
        r.copies = {{4, 0, 4}};
        r.relocations = {{4, c.type, c.value}};
        Bytes rom(4);
        put_be32(rom, 0, c.word);
        const Bytes image = reconstruct_image(r.bytes(), rom);
        EXPECT_EQ(be32(image, 4), c.expected) << "type " << c.type << " value " << std::hex << c.value;
        EXPECT_EQ(be32(image, 0), 0u);
    }
}

TEST(ReconstructImage, HighHalfWrapsModulo65536) {
    std::uint32_t out = 0;
    // 0xFFFF8000 cannot come from a recipe (bits 28..30), but the formula itself wraps.
    ASSERT_TRUE(apply_relocation(kRelocHi16, 0xFFFF8000, 0x3C010000, out));
    EXPECT_EQ(out, 0x3C010000u);
    EXPECT_FALSE(apply_relocation(3, 0, 0, out));
}

TEST(ReconstructImage, WordsOutsideRelocationsKeepTheirBytes) {
    RawRecipe r;
    r.skeleton = test::patterned_rom(96);
    std::fill(r.skeleton.begin() + 32, r.skeleton.begin() + 64, 0);
    r.copies = {{32, 0x300, 32}};
    r.relocations = {{36, 6, 0x80000010}, {52, 2, 0x80001000}};
    const Bytes image = reconstruct_image(r.bytes(), kRom);
    for (std::size_t i = 0; i < 96; ++i) {
        if ((i >= 38 && i < 40) || (i >= 52 && i < 56)) continue;
        const std::uint8_t expected = (i >= 32 && i < 64) ? kRom[0x300 + i - 32] : r.skeleton[i];
        EXPECT_EQ(image[i], expected) << "byte " << i;
    }
    EXPECT_EQ(be32(image, 36) & 0xFFFFu, 0x0010u);
    EXPECT_EQ(be32(image, 52), 0x80001000u);
}

// The limits, accepted at the edge and rejected one past it, each in an otherwise valid recipe.
TEST(ReconstructImage, LimitsAreInclusive) {
    RawRecipe largest;
    largest.skeleton.assign(kMaxImageSize, 0);
    largest.copies = {{kMaxImageSize - 4, 0, 4}};
    const Bytes image = reconstruct_image(largest.bytes(), kRom);
    EXPECT_EQ(image.size(), kMaxImageSize);
    EXPECT_EQ(be32(image, kMaxImageSize - 4), be32(kRom, 0));

    RawRecipe too_large = largest;
    too_large.skeleton.push_back(0);
    EXPECT_EQ(failure_of(too_large.bytes(), kRom), kInvalid);

    RawRecipe copies;
    copies.skeleton.assign(4 * (kMaxCopies + 1), 0);
    for (std::uint32_t i = 0; i < kMaxCopies; ++i) copies.copies.push_back({4 * i, i, 4});
    EXPECT_EQ(failure_of(copies.bytes(), kRom), "");
    copies.copies.push_back({4 * kMaxCopies, 0, 4});
    EXPECT_EQ(failure_of(copies.bytes(), kRom), kInvalid);

    RawRecipe relocations;
    relocations.skeleton.assign(4 * (kMaxRelocations + 1), 0);
    relocations.copies = {{0, 0, 4 * (kMaxRelocations + 1)}};
    const Bytes big_rom(4 * (kMaxRelocations + 1), 0);
    for (std::uint32_t i = 0; i < kMaxRelocations; ++i) relocations.relocations.push_back({4 * i, 2, 0x80000000 + i});
    const Bytes relocated = reconstruct_image(relocations.bytes(), big_rom);
    EXPECT_EQ(be32(relocated, 4 * (kMaxRelocations - 1)), 0x80000000u + kMaxRelocations - 1);
    relocations.relocations.push_back({4 * kMaxRelocations, 2, 0});
    EXPECT_EQ(failure_of(relocations.bytes(), big_rom), kInvalid);
}

} // namespace
} // namespace dwg::local_aot
