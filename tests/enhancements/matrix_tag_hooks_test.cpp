// The matrix tag hooks over synthetic display lists: owner tags on model matrix loads with the
// conversion flag and the primary object, the float model matrix's fixed-point conversion, bone-bank
// DMA commands, sprite matrices, the procedural sky's mark, and the generations each producer files
// in the bank being built. Every refusal leaves the lists and the tables as they were.

#include <gtest/gtest.h>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "exit_paths.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "render_metadata_world.hpp"
#include "thrown.hpp"

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace matrix_tag_hooks_test {

using namespace dwg::enhancements;
using hook_harness::GuestContext;
using hook_harness::thrown;

const char* const BadProducer = "Invalid matrix generation producer";

constexpr uint32_t Cursor = 0x80100000u;      // the word holding the display-list cursor (a0)
constexpr uint32_t Command = 0x80210000u;     // the last command, in bank 0's arena
constexpr uint32_t Holder = 0x80100010u;      // the word holding the destination matrix (s0)
constexpr uint32_t Destination = 0x80250000u; // a fixed-point matrix
constexpr uint32_t Owner = 0x80300000u;       // an object with a known lifetime

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }

void store_command(uint32_t address, uint32_t w0, uint32_t w1) {
    memory().store_word(address, w0);
    memory().store_word(address + 4, w1);
}

void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }

// The model matrix with every element `value` except element `j`, which is `element`.
void store_model_matrix(float value, uint32_t j = 0, float element = 0.0f) {
    for (uint32_t i = 0; i < 16; ++i) {
        store_float(matrix_words::model_matrix + 4 * i, i == j ? element : value);
    }
}

// A filed generation, comparable as a whole.
struct Filed {
    uint32_t address;
    uint64_t generation;
    bool operator==(const Filed&) const = default;
};

std::vector<Filed> generations(uint32_t bank) {
    std::lock_guard lock(camera_samples_mutex);
    std::vector<Filed> filed;
    for (const MatrixGeneration& entry : matrix_generations.at(bank)) {
        filed.push_back({entry.address, entry.generation});
    }
    return filed;
}

// The allocation table with one lifetime per given interval, numbered from 1.
void stamp(std::initializer_list<std::pair<uint32_t, uint32_t>> intervals) {
    std::lock_guard lock(allocation_generations_mutex);
    allocation_generations = dwg::AllocationGenerations();
    for (const auto& [begin, length] : intervals) {
        allocation_generations.replace(begin, length, true);
    }
}

std::string text(const char* error) { return error == nullptr ? "passes" : error; }

class MatrixTagHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        hook_harness::reset_render_metadata();
        hook_harness::store_display_list_banks(memory(), banks);
        stamp({{0x300000, 0x200}, {0x400000, 0x4000}}); // the owner gets 1, the bone instance 2
    }
    void TearDown() override {
        hook_harness::reset_render_metadata();
        stamp({});
    }

    // Points a0 at the cursor word and the cursor just past a command at Command.
    GuestContext& tag_context(uint32_t w0, uint32_t w1) {
        store_command(Command, w0, w1);
        memory().store_word(Cursor, Command + 8);
        return context.set("a0", Cursor);
    }

    hook_harness::DisplayListBanks banks;
    GuestContext context;
};

TEST_F(MatrixTagHooks, AnOwnerBecomesItsWordIndexOrOneForNone) {
    const struct {
        uint32_t id, tag;
    } rows[] = {{0, 1}, {3, 1}, {4, 1}, {0x80123458u, 0x48D16}, {0xFFFFFFFFu, 0x1FFFFF}, {0x80300000u, 0xC0000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "id " << row.id);
        pending_matrix_tags().multiply = true;
        dwg_prepare_matrix_tag(row.id);
        EXPECT_EQ(pending_matrix_tags().tag, row.tag);
        EXPECT_FALSE(pending_matrix_tags().multiply);
    }
}

TEST_F(MatrixTagHooks, TheTagRidesInTheLastMatrixLoadAndItsGenerationIsFiled) {
    struct Row {
        const char* name;
        uint32_t tag;
        bool converted;
        uint32_t primary; // the primary object's word
        uint32_t w0, w1;
        uint32_t tagged_w0, tagged_w1;
        uint64_t generation; // of the matrix at w1
    };
    const Row rows[] = {
        {"the converted model matrix", 0x1ABCDE, true, 0, 0x01010040u, 0x00123450u, 0x01E1BCDEu, 0x00123456u, 0},
        {"not converted: bit 23 as the game wrote it", 0x1ABCDE, false, 0, 0x01810040u, 0x00123450u, 0x01E1BCDEu,
         0x00123456u, 0},
        {"w1's bit 28 and low bits are replaced", 0x00001, false, 0, 0x01010040u, 0x10123457u, 0x01410001u, 0x00123450u,
         0},
        {"an owner with a lifetime", 0xC0000, false, 0, 0x01010040u, 0x00200000u, 0x01410000u, 0x00200003u, 1},
        {"the primary object", 0xC0000, false, Owner, 0x01010040u, 0x00200000u, 0x01410000u, 0x10200003u, 1},
        {"the primary object through KSEG1", 0xC0000, false, Owner | 0x20000000u, 0x01010040u, 0x00200000u,
         0x01410000u, 0x10200003u, 1},
        {"another primary object", 0xC0000, false, Owner + 4, 0x01010040u, 0x00200000u, 0x01410000u, 0x00200003u, 1},
        {"a primary object past 0x7FFFE8", 0x1FFFFB, false, 0x807FFFECu, 0x01010040u, 0x00200000u, 0x0171FFFBu,
         0x00200007u, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::reset_render_metadata();
        memory().store_word(matrix_words::primary_object, row.primary);
        pending_matrix_tags().tag = row.tag;
        pending_matrix_tags().multiply = row.converted;
        dwg_tag_last_matrix(rdram(), tag_context(row.w0, row.w1).get());
        EXPECT_EQ(memory().load_word(Command), row.tagged_w0);
        EXPECT_EQ(memory().load_word(Command + 4), row.tagged_w1);
        EXPECT_FALSE(pending_matrix_tags().multiply);
        EXPECT_EQ(generations(0), (std::vector<Filed>{{row.w1 & 0xFFFFF8u, row.generation}}));
        EXPECT_TRUE(generations(1).empty());
    }
}

TEST_F(MatrixTagHooks, AListWhoseLastCommandIsNoModelMatrixLoadIsLeftAlone) {
    struct Row {
        const char* name;
        uint32_t a0;
        uint32_t cursor;
        uint32_t w0;
    };
    const Row rows[] = {
        {"a cursor below 8", Cursor, 4, 0x01010040u},
        {"a cursor of 0x80000004", Cursor, 0x80000004u, 0x01010040u},
        {"a mapped cursor", Cursor, 0xC0210008u, 0x01010040u},
        {"the last opcode 0x06", Cursor, Command + 8, 0x06010040u},
        {"a matrix load of slot 2", Cursor, Command + 8, 0x01020040u},
        {"a matrix load without a slot", Cursor, Command + 8, 0x01000040u},
        {"a cursor word outside RDRAM", 0x00100000u, Command + 8, 0x01010040u},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store_command(Command, row.w0, 0x00123450u);
        memory().store_word(Cursor, row.cursor);
        pending_matrix_tags() = {0x1ABCDE, true, 0};
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_tag_last_matrix(rdram(), context.set("a0", row.a0).get());
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(pending_matrix_tags().multiply) << "nothing tagged, nothing consumed";
        EXPECT_TRUE(generations(0).empty());
    }
}

TEST_F(MatrixTagHooks, AMatrixGenerationNeedsAMatrixInRdramAndABankOf0Or1) {
    // The generation is checked first, so a refusal leaves the command as the game wrote it.
    memory().store_word(arena_bank_word, 2);
    dwg_prepare_matrix_tag(Owner);
    tag_context(0x01010040u, 0x00123450u);
    const std::vector<uint8_t> before = memory().snapshot();
    EXPECT_EQ(thrown([&] { dwg_tag_last_matrix(rdram(), context.get()); }), BadProducer);
    EXPECT_TRUE(memory().changes_since(before).empty());

    memory().store_word(arena_bank_word, 1);
    EXPECT_EQ(thrown([&] { capture_matrix_generation(rdram(), 0x7FFFC8u, Owner); }), BadProducer);
    EXPECT_EQ(thrown([&] { capture_matrix_generation(rdram(), 0x7FFFC0u, Owner); }), "nothing thrown");
    EXPECT_EQ(thrown([&] { capture_matrix_generation(rdram(), 0x80100007u, Owner); }), "nothing thrown");
    EXPECT_TRUE(generations(0).empty());
    EXPECT_EQ(generations(1), (std::vector<Filed>{{0x100000, 1}, {0x7FFFC0u, 1}}));
}

TEST_F(MatrixTagHooks, OneMatrixAddressKeepsOneEntryWithTheLaterGeneration) {
    capture_matrix_generation(rdram(), 0x2000, Owner);
    capture_matrix_generation(rdram(), 0x1000, 0x80700000u); // no lifetime there: 0
    capture_matrix_generation(rdram(), 0x3000, Owner);
    dwg_record_effect_birth(Owner, 0x100); // the owner is born again: 3
    capture_matrix_generation(rdram(), 0x2000, Owner);
    EXPECT_EQ(generations(0), (std::vector<Filed>{{0x1000, 0}, {0x2000, 3}, {0x3000, 1}}));
}

TEST_F(MatrixTagHooks, TheFloatModelMatrixBecomesFixedPointOrNothing) {
    // Element 0 of each row: the first word holds the integer halves of elements 0 and 1, the word
    // at +32 their fraction halves.
    struct Row {
        const char* name;
        float element; // element 1; the others 0
        bool written;
        uint32_t integer_word, fraction_word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"one", 1.0f, true, 0x00000001u, 0x00000000u},
        {"a negative fraction", -1.5f, true, 0x0000FFFEu, 0x00008000u},
        {"-32768.0 converts to 0x80000000", -32768.0f, true, 0x00008000u, 0x00000000u},
        {"a tie rounds to even (1.5 / 65536)", 1.5f / 65536.0f, true, 0x00000000u, 0x00000002u},
        {"a tie rounds to even (2.5 / 65536)", 2.5f / 65536.0f, true, 0x00000000u, 0x00000002u},
        {"a negative tie rounds to even (-1.5 / 65536)", -1.5f / 65536.0f, true, 0x0000FFFFu, 0x0000FFFEu},
        {"the largest below 32768.0", 32767.998f, true, 0x00007FFFu, 0x0000FF80u},
        {"32768.0 converts nothing", 32768.0f, false, 0, 0},
        {"below -32768.0 converts nothing", -32768.008f, false, 0, 0},
        {"NaN converts nothing", nan, false, 0, 0},
        {"infinity converts nothing", infinity, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        hook_harness::store_display_list_banks(memory(), banks);
        store_model_matrix(0.0f, 1, row.element);
        memory().store_word(Holder, Destination);
        pending_matrix_tags().multiply = false;
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_use_model_matrix(rdram(), context.set("s0", Holder).get());
        EXPECT_EQ(pending_matrix_tags().multiply, row.written);
        if (!row.written) {
            EXPECT_TRUE(memory().changes_since(before).empty());
            continue;
        }
        EXPECT_EQ(memory().load_word(Destination), row.integer_word);
        EXPECT_EQ(memory().load_word(Destination + 32), row.fraction_word);
        for (uint32_t word = 1; word < 8; ++word) {
            EXPECT_EQ(memory().load_word(Destination + 4 * word), 0u);
            EXPECT_EQ(memory().load_word(Destination + 32 + 4 * word), 0u);
        }
    }

    // The game's float code may leave another rounding mode on the thread: ties still go to even.
    for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        SCOPED_TRACE(mode);
        store_model_matrix(2.5f / 65536.0f, 1, -2.5f / 65536.0f);
        std::fesetround(mode);
        dwg_use_model_matrix(rdram(), context.get());
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(memory().load_word(Destination + 32), 0x0002FFFEu) << "2 and -2";
    }

    // Every element lands in its own halves, in memory order.
    for (uint32_t j = 0; j < 16; ++j) {
        store_float(matrix_words::model_matrix + 4 * j, static_cast<float>(j) + 0.25f);
    }
    dwg_use_model_matrix(rdram(), context.get());
    for (uint32_t word = 0; word < 8; ++word) {
        EXPECT_EQ(memory().load_word(Destination + 4 * word), ((2 * word) << 16) | (2 * word + 1));
        EXPECT_EQ(memory().load_word(Destination + 32 + 4 * word), 0x40004000u);
    }
}

TEST_F(MatrixTagHooks, AnUnusableDestinationConvertsNothing) {
    store_model_matrix(1.0f);
    for (const auto& [holder, destination] : {std::pair{Holder, 0x807FFFC8u}, std::pair{Holder, 0x00250000u},
                                             std::pair{Holder, 0xC0250000u}, std::pair{0x00100010u, Destination},
                                             std::pair{0x807FFFFEu, Destination}}) {
        SCOPED_TRACE(testing::Message() << std::hex << holder << " -> " << destination);
        if ((holder >> 30) == 2u && (holder & 0x1FFFFFFFu) <= 0x7FFFFCu) {
            memory().store_word(holder, destination);
        }
        pending_matrix_tags().multiply = false;
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_use_model_matrix(rdram(), context.set("s0", holder).get());
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_FALSE(pending_matrix_tags().multiply);
    }
}

TEST_F(MatrixTagHooks, PrepareUseAndTagRunAsTheMatrixRoutineRunsThem) {
    memory().store_word(matrix_words::primary_object, Owner);
    store_model_matrix(0.5f);
    memory().store_word(Holder, Destination);
    dwg_prepare_matrix_tag(Owner);
    dwg_use_model_matrix(rdram(), context.set("s0", Holder).get());
    dwg_tag_last_matrix(rdram(), tag_context(0x01010040u, Destination & 0x1FFFFFFFu).get());
    const uint32_t t = (Owner >> 2) & 0x1FFFFF;
    EXPECT_EQ(memory().load_word(Command), 0x01C10000u | (t & 0xFFFF) | ((t << 4) & 0x300000u));
    EXPECT_EQ(memory().load_word(Command + 4), 0x10250000u | (t >> 18));
    EXPECT_EQ(generations(0), (std::vector<Filed>{{0x250000, 1}}));

    // The next matrix without a conversion keeps the game's bit 23 clear.
    dwg_prepare_matrix_tag(0);
    dwg_tag_last_matrix(rdram(), tag_context(0x01010040u, 0x00260000u).get());
    EXPECT_EQ(memory().load_word(Command), 0x01410001u);
}

// A skeletal instance at Instance with its two bone banks behind it, and a model declaring `bones`.
constexpr uint32_t Instance = 0x80400000u;
constexpr uint32_t Model = 0x80380000u;
constexpr uint32_t BoneCommand = 0x80220000u;
constexpr uint32_t Bank0 = Instance + 0x98;

void store_skeleton(int8_t bones) {
    memory().store_byte(Model + 0x4E, 1);
    memory().store_byte(Model + 0x4F, static_cast<uint8_t>(bones));
    memory().store_word(Instance + 0x10, Bank0);
    memory().store_word(Instance + 0x14, Bank0 + 64 * static_cast<uint32_t>(bones));
}

TEST_F(MatrixTagHooks, ABoneDmaCarriesTheBankTheCountAndThePrimaryInstance) {
    struct Row {
        const char* name;
        int8_t bones;
        bool second_bank;
        bool primary;
        uint32_t tagged_w0_low; // w0 bits 0..1
        uint32_t tagged_w1_high; // w1 bits 24..31
    };
    const Row rows[] = {
        {"64 bones in bank 0", 64, false, false, 0x1, 0x40},
        {"64 bones in bank 1", 64, true, false, 0x3, 0x40},
        {"3 bones in bank 1", 3, true, false, 0x2, 0x43},
        {"127 bones, the primary object's instance", 127, false, true, 0x1, 0xFF},
        {"one bone", 1, false, false, 0x0, 0x41},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        hook_harness::reset_render_metadata();
        hook_harness::store_display_list_banks(memory(), banks);
        store_skeleton(row.bones);
        const uint32_t bank = row.second_bank ? Bank0 + 64 * static_cast<uint32_t>(row.bones) : Bank0;
        store_command(BoneCommand, 0xBF000000u | (bank & 0x1FFFFFFFu), 0x00ABCDEFu);
        if (row.primary) {
            // The primary object's instance list, its current entry at index 2.
            memory().store_word(matrix_words::primary_object, Owner);
            memory().store_byte(Owner + 0x3A, 2);
            memory().store_word(Owner + 0x6C, 0x80310000u);
            memory().store_word(0x80310008u, Instance);
        }
        dwg_tag_model_bone_dma(rdram(), BoneCommand, Instance, Model);
        EXPECT_EQ(memory().load_word(BoneCommand), 0xBF000000u | (bank & 0x1FFFFFFFu) | row.tagged_w0_low);
        EXPECT_EQ(memory().load_word(BoneCommand + 4), (row.tagged_w1_high << 24) | 0x00ABCDEFu);
        // Every bone of the selected bank has the instance's generation.
        const std::vector<Filed> filed = generations(0);
        ASSERT_EQ(filed.size(), static_cast<size_t>(row.bones));
        for (uint32_t i = 0; i < filed.size(); ++i) {
            EXPECT_EQ(filed[i].address, (bank & 0x1FFFFFFFu) + 64 * i);
            EXPECT_EQ(filed[i].generation, 2u);
        }
    }
}

TEST_F(MatrixTagHooks, ABoneDmaThatDisagreesWithTheInstanceIsRefusedAndWritesNothing) {
    const char* const BadAddresses = "invalid command, instance or model address";
    const char* const BadLayout = "bone bank layout disagrees with native allocation";
    const char* const BadCommand = "command does not select its declared model bank";
    struct Row {
        const char* name;
        uint32_t command, instance, model;
        void (*arrange)();
        const char* error; // null: passes
    };
    const Row rows[] = {
        {"the instance as it should be", BoneCommand, Instance, Model, [] {}, nullptr},
        {"a command not a multiple of 8", BoneCommand + 4, Instance, Model, [] {}, BadAddresses},
        {"an instance past 0x7FFF68", BoneCommand, 0x807FFF70u, Model, [] {}, BadAddresses},
        {"a model past 0x7FFFB0", BoneCommand, Instance, 0x807FFFB4u, [] {}, BadAddresses},
        {"a mapped command", 0xC0220000u, Instance, Model, [] {}, BadAddresses},
        {"not a skeletal model", BoneCommand, Instance, Model, [] { memory().store_byte(Model + 0x4E, 0); }, nullptr},
        {"no bones and no banks", BoneCommand, Instance, Model,
         [] {
             store_skeleton(0);
             memory().store_word(Instance + 0x10, 0);
             memory().store_word(Instance + 0x14, 0);
         },
         nullptr},
        {"no bones, no bank 0, a bank 1", BoneCommand, Instance, Model,
         [] {
             store_skeleton(0);
             memory().store_word(Instance + 0x10, 0);
         },
         BadLayout},
        {"a negative bone count", BoneCommand, Instance, Model, [] { store_skeleton(-1); }, BadLayout},
        {"bank 0 elsewhere", BoneCommand, Instance, Model, [] { memory().store_word(Instance + 0x10, Bank0 + 8); },
         BadLayout},
        {"bank 1 elsewhere", BoneCommand, Instance, Model, [] { memory().store_word(Instance + 0x14, Bank0); },
         BadLayout},
        {"a DMA selecting neither bank", BoneCommand, Instance, Model,
         [] { memory().store_word(BoneCommand, 0xBF000000u | ((Bank0 + 64) & 0x1FFFFFFFu)); }, BadCommand},
        {"another opcode", BoneCommand, Instance, Model,
         [] { memory().store_word(BoneCommand, 0xBE000000u | (Bank0 & 0x1FFFFFFFu)); }, BadCommand},
        {"w1 above 24 bits", BoneCommand, Instance, Model, [] { memory().store_word(BoneCommand + 4, 0x01000000u); },
         BadCommand},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        memory().clear();
        hook_harness::store_display_list_banks(memory(), banks);
        store_skeleton(8);
        store_command(BoneCommand, 0xBF000000u | (Bank0 & 0x1FFFFFFFu), 0x10);
        row.arrange();
        const std::vector<uint8_t> before = memory().snapshot();
        const bool tags = row.error == nullptr && row.name == rows[0].name;
        EXPECT_EQ(text(try_tag_model_bone_dma(rdram(), row.command, row.instance, row.model)), text(row.error));
        EXPECT_EQ(memory().changes_since(before).empty(), !tags);
    }
    // A bank word other than 0 or 1 is refused before the command is tagged.
    memory().clear();
    store_skeleton(8);
    store_command(BoneCommand, 0xBF000000u | (Bank0 & 0x1FFFFFFFu), 0x10);
    memory().store_word(arena_bank_word, 2);
    const std::vector<uint8_t> before = memory().snapshot();
    EXPECT_EQ(thrown([] { dwg_tag_model_bone_dma(memory().rdram(), BoneCommand, Instance, Model); }), BadProducer);
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_TRUE(generations(0).empty());
    EXPECT_TRUE(generations(1).empty());

    // The hook's refusal ends the program with its one line.
    memory().clear();
    hook_harness::store_display_list_banks(memory(), banks);
    store_skeleton(8);
    store_command(BoneCommand, 0xBF000000u | ((Bank0 + 64) & 0x1FFFFFFFu), 0x10);
    EXPECT_TRUE(hook_harness::exits_with_line(
        [] { dwg_tag_model_bone_dma(memory().rdram(), BoneCommand, Instance, Model); },
        "SMR model DMA: command does not select its declared model bank (command=80220000 instance=80400000 "
        "model=80380000)\n"));
}

TEST_F(MatrixTagHooks, AnOwnedSpriteMatrixCarriesItsOwner) {
    constexpr uint32_t SpriteCommand = 0x80230000u;
    const uint32_t t = (Owner >> 2) & 0x1FFFFF;
    struct Row {
        const char* name;
        uint32_t owner; // the pending sprite owner
        uint32_t s1, command, w0, w1;
        bool tagged;
    };
    const Row rows[] = {
        {"the owner's sprite", Owner, Owner, SpriteCommand, 0x01020040u, 0x00260000u, true},
        {"a matrix address not a multiple of 8", Owner, Owner, SpriteCommand, 0x01020040u, 0x00260005u, false},
        {"no sprite owner", 0, 0, SpriteCommand, 0x01020040u, 0x00260000u, false},
        {"another object in s1", Owner, Owner + 4, SpriteCommand, 0x01020040u, 0x00260000u, false},
        {"an owner past 0x7FFF90", 0x807FFF94u, 0x807FFF94u, SpriteCommand, 0x01020040u, 0x00260000u, false},
        {"an unaligned owner", Owner + 2, Owner + 2, SpriteCommand, 0x01020040u, 0x00260000u, false},
        {"an unaligned command", Owner, Owner, SpriteCommand + 4, 0x01020040u, 0x00260000u, false},
        {"another matrix load", Owner, Owner, SpriteCommand, 0x01020041u, 0x00260000u, false},
        {"a matrix past 0x7FFFC0", Owner, Owner, SpriteCommand, 0x01020040u, 0x007FFFC8u, false},
        {"a matrix address as a guest address", Owner, Owner, SpriteCommand, 0x01020040u, 0x80260000u, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hook_harness::reset_render_metadata();
        store_command(row.command, row.w0, row.w1);
        dwg_set_sprite_owner(row.owner);
        const std::vector<uint8_t> before = memory().snapshot();
        dwg_tag_owned_sprite_matrix(rdram(), context.set("s1", row.s1).set("v1", row.command).get());
        if (!row.tagged) {
            EXPECT_TRUE(memory().changes_since(before).empty());
            EXPECT_TRUE(generations(0).empty());
            continue;
        }
        EXPECT_EQ(memory().load_word(row.command), 0x01420000u | (t & 0xFFFF) | ((t << 4) & 0x300000u));
        EXPECT_EQ(memory().load_word(row.command + 4), 0x00260000u | (t >> 18));
        EXPECT_EQ(generations(0), (std::vector<Filed>{{0x260000, 1}}));
    }
    dwg_set_sprite_owner(0);
    EXPECT_EQ(pending_matrix_tags().sprite_owner, 0u);
}

TEST_F(MatrixTagHooks, AnEffectMatrixTakesItsOwnersGeneration) {
    record_effect_matrix(rdram(), 0x80270000u, Owner);
    record_effect_matrix(rdram(), 0xA0270040u, 0x807FFF94u);
    EXPECT_EQ(generations(0), (std::vector<Filed>{{0x270000, 1}, {0x270040, 0}}));
    const char* const BadOwner = "Invalid effect matrix owner";
    for (const auto& [matrix, owner] : {std::pair{0x80270004u, Owner}, std::pair{0x807FFFC8u, Owner},
                                       std::pair{0x00270000u, Owner}, std::pair{0x80270000u, 0x807FFF98u},
                                       std::pair{0x80270000u, 0xC0300000u}}) {
        SCOPED_TRACE(testing::Message() << std::hex << matrix << " " << owner);
        EXPECT_EQ(thrown([&] { record_effect_matrix(rdram(), matrix, owner); }), BadOwner);
    }
    EXPECT_EQ(generations(0).size(), 2u);
}

TEST_F(MatrixTagHooks, TheProceduralSkyIsMarkedOrItsChangedShapeRefused) {
    constexpr uint32_t Sky = 0x80240000u;
    struct Row {
        const char* name;
        uint32_t command, w0, w1;
        const char* error;
        uint32_t marked;
    };
    const Row rows[] = {
        {"the sky's vertex command", Sky, 0x04480062u, 0x00100000u, nullptr, 0x04484062u},
        {"w1 bits 1..2 repeated at 17..18", Sky, 0x044E0062u, 0x00100006u, nullptr, 0x044E4062u},
        {"w1 bit 1 alone", Sky, 0x044A0062u, 0x00100002u, nullptr, 0x044A4062u},
        {"another shape", Sky, 0x04480060u, 0x00100000u, "Procedural sky vertex command shape changed", 0},
        {"already marked", Sky, 0x04484062u, 0x00100000u, "Procedural sky vertex command shape changed", 0},
        {"w1's bits not repeated", Sky, 0x04480062u, 0x00100002u, "Procedural sky vertex command shape changed", 0},
        {"a command past 0x7FFFF8", 0x807FFFFCu, 0, 0, "Procedural sky vertex command is outside RDRAM", 0},
        {"a mapped command", 0xC0240000u, 0, 0, "Procedural sky vertex command is outside RDRAM", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if ((row.command >> 30) == 2u && (row.command & 0x1FFFFFFFu) <= 0x7FFFF8u) {
            store_command(row.command, row.w0, row.w1);
        }
        const std::vector<uint8_t> before = memory().snapshot();
        EXPECT_EQ(thrown([&] { dwg_tag_procedural_sky(rdram(), context.set("v1", row.command).get()); }),
                  row.error == nullptr ? "nothing thrown" : row.error);
        if (row.error == nullptr) {
            EXPECT_EQ(memory().load_word(row.command), row.marked);
            EXPECT_EQ(memory().load_word(row.command + 4), row.w1);
        } else {
            EXPECT_TRUE(memory().changes_since(before).empty());
        }
    }
}

} // namespace matrix_tag_hooks_test
