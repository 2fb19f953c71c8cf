// The renderer state image's word encoding and its core and RDP codecs on their own: the scalar
// table, the section sizes, sections written by an independent Python writer, and the file budget.

#include "re64/frame/state_io.hpp"
#include "re64/frame/state_io_records.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace state_io_test {

using RE64::StateIO::Reader;
using RE64::StateIO::Writer;

std::vector<uint8_t> wordBytes(uint64_t word) {
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return bytes;
}

uint64_t firstWord(const std::vector<uint8_t>& bytes) {
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word |= uint64_t{bytes.at(i)} << (8 * i);
    }
    return word;
}

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// --- scalars -----------------------------------------------------------------------------------

template <typename T>
std::string decodeAs(uint64_t word, std::string& value) {
    const std::vector<uint8_t> input = wordBytes(word);
    Reader reader(input);
    T decoded{};
    const std::string failure = failureOf([&] { reader.field(decoded); });
    if (failure.empty()) {
        if constexpr (std::is_same_v<T, float>) {
            uint32_t bits;
            std::memcpy(&bits, &decoded, 4);
            value = std::to_string(bits);
        } else {
            value = std::to_string(static_cast<int64_t>(decoded));
        }
        EXPECT_EQ(reader.offset, 8u);
    }
    return failure;
}

TEST(StateIOScalars, ReaderAcceptsOnlyTheWordsAFieldCanHold) {
    using Decode = std::function<std::string(uint64_t, std::string&)>;
    struct Row {
        const char* type;
        Decode decode;
        uint64_t word;
        std::string value; // empty: refused
        std::string failure;
    };
    const Decode asBool = decodeAs<bool>, asU8 = decodeAs<uint8_t>, asS8 = decodeAs<int8_t>,
                 asU16 = decodeAs<uint16_t>, asU32 = decodeAs<uint32_t>, asS32 = decodeAs<int32_t>,
                 asU64 = decodeAs<uint64_t>, asFloat = decodeAs<float>;
    const std::string range = "Renderer integer outside field range";
    const Row rows[] = {
        {"bool 1", asBool, 1, "1", ""},
        {"bool 2", asBool, 2, "", range},
        {"u8 255", asU8, 255, "255", ""},
        {"u8 256", asU8, 256, "", range},
        {"s8 -8", asS8, 0xFFFFFFFFFFFFFFF8ull, "-8", ""},
        {"s8 low byte only", asS8, 0xF8, "", range},
        {"u16 65535", asU16, 0xFFFF, "65535", ""},
        {"u16 65536", asU16, 0x10000, "", range},
        {"u32 from the s32 -1 pattern", asU32, 0x00000000FFFFFFFFull, "4294967295", ""},
        {"u32 with an upper bit", asU32, 0x100000000ull, "", range},
        {"s32 -1", asS32, 0xFFFFFFFFFFFFFFFFull, "-1", ""},
        {"s32 without sign extension", asS32, 0x00000000FFFFFFFFull, "", range},
        {"s32 largest", asS32, 0x7FFFFFFF, "2147483647", ""},
        {"u64 any", asU64, 0xFFFFFFFFFFFFFFFFull, "-1", ""},
        {"float infinity bits", asFloat, 0x7F800000, std::to_string(0x7F800000), ""},
        {"float with bit 32", asFloat, 0x100000000ull, "", "Invalid renderer float representation"},
        {"float with bit 63", asFloat, 0x8000000000000000ull, "", "Invalid renderer float representation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        std::string value;
        EXPECT_EQ(row.decode(row.word, value), row.failure);
        EXPECT_EQ(value, row.value);
    }
}

TEST(StateIOScalars, WriterWidensEachTypeAsTheTableSays) {
    Writer writer;
    int32_t minusOne = -1;
    uint32_t largest = 0xFFFFFFFFu;
    bool yes = true;
    int8_t location = -8;
    float infinity = std::numeric_limits<float>::infinity();
    writer.field(minusOne);
    writer.field(largest);
    writer.field(yes);
    writer.field(location);
    writer.field(infinity);
    ASSERT_EQ(writer.image.size(), 40u);
    const uint64_t expected[] = {0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFull, 1, 0xFFFFFFFFFFFFFFF8ull, 0x7F800000};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(firstWord(std::vector<uint8_t>(writer.image.begin() + 8 * i, writer.image.end())), expected[i]);
    }
}

TEST(StateIOScalars, EnumerationsAndShortInputsHaveTheirOwnMessages) {
    const std::vector<uint8_t> unsignedWord = wordBytes(0x00000000FFFFFFFFull);
    Reader reader(unsignedWord);
    RE64::LoadOperation::Type type{};
    EXPECT_EQ(failureOf([&] { reader.enumeration(type); }), "Renderer enum outside field range");

    const std::vector<uint8_t> seven(7, 0);
    Reader shortReader(seven);
    uint8_t byte = 0;
    EXPECT_EQ(failureOf([&] { shortReader.field(byte); }), "Truncated renderer save-state scalar");
    EXPECT_EQ(shortReader.offset, 0u);
}

TEST(StateIOScalars, InfinityPassesTheCodecButNotAColourOrAWrapPoint) {
    const float infinity = std::numeric_limits<float>::infinity();
    RE64::float4 colour{1.0f, infinity, 0.0f, 1.0f};
    Writer colourWriter;
    EXPECT_EQ(failureOf([&] { RE64::StateIO::vector4(colourWriter, colour); }), "Non-finite saved renderer color");
    RE64::float3 vector{0.0f, 0.0f, infinity};
    Writer vectorWriter;
    EXPECT_EQ(failureOf([&] { RE64::StateIO::vector3(vectorWriter, vector); }), "Non-finite saved renderer vector");

    auto core = std::make_unique<RE64::StateIO::CoreRecord>();
    core->texcoordWrapPoint[1] = infinity;
    Writer coreWriter;
    EXPECT_EQ(failureOf([&] { RE64::StateIO::core(coreWriter, *core); }), "Invalid saved extended renderer parameters");
}

// --- section sizes and an independent writer ------------------------------------------------------

TEST(StateIOSections, SchemaCoreAndRDPWithOneLevelStacksTake175000Bytes) {
    Writer writer;
    uint32_t schema = RE64::StateIO::Schema;
    writer.field(schema);
    auto core = std::make_unique<RE64::StateIO::CoreRecord>();
    RE64::StateIO::core(writer, *core);
    EXPECT_EQ(writer.image.size(), 8u + 8337 * 8);
    auto rdp = std::make_unique<RE64::StateIO::RDPRecord>();
    RE64::StateIO::rdp(writer, *rdp);
    EXPECT_EQ(writer.image.size(), 175000u);

    rdp->envColorStackSize = 16;
    rdp->scissorStackSize = 16;
    Writer deeper;
    RE64::StateIO::rdp(deeper, *rdp);
    EXPECT_EQ(deeper.image.size(), 175000u - 8 - 8 * 8337 + 15 * 4 * 8 + 15 * 7 * 8);
}

TEST(StateIOSections, ACoreSectionFromPythonIsReadAndRewrittenByteForByte) {
    const std::vector<uint8_t> bytes = readFile(std::string(RE64_STATE_SECTIONS) + "/core_section.bin");
    ASSERT_EQ(bytes.size(), 8337u * 8);
    auto core = std::make_unique<RE64::StateIO::CoreRecord>();
    Reader reader(bytes);
    RE64::StateIO::core(reader, *core);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(core->rdpHalf1, 0x11223344u);
    EXPECT_EQ(core->rdpHalf2, 0xAABBCCDDu);
    EXPECT_EQ(core->extendedRefreshRate, 120);
    EXPECT_EQ(core->ditherNoiseStrength, 0.5f);
    EXPECT_EQ(core->texcoordWrapPoint[1], 512.25f);
    EXPECT_EQ(core->displayListCounter, 0x123456789Aull);
    EXPECT_FALSE(core->taskIsFrame);
    EXPECT_EQ(core->lastScreenHash, 0xFEDCBA9876543210ull);
    EXPECT_TRUE(core->lastScreenVI.visible());
    EXPECT_EQ(core->lastScreenVI.fbAddress(), 0x100000u);
    EXPECT_EQ(core->viHistory.entries[0].framebufferWidth, 320u);
    EXPECT_EQ(core->viHistory.factorCursor, 2);
    EXPECT_EQ(core->viHistory.logicalRate, 30u);
    EXPECT_EQ(core->workloadFrameCounter, 12u);
    EXPECT_EQ(core->registers[static_cast<size_t>(RE64::StateIO::CoreRegister::DPCStatus)], 0x81u);
    EXPECT_EQ(core->dmem[4095], 0xFF);
    EXPECT_EQ(core->imem[1], 254);

    Writer writer;
    RE64::StateIO::core(writer, *core);
    EXPECT_EQ(writer.image, bytes);
}

TEST(StateIOSections, APythonFreshRDPSectionIsWhatAResetRecordWrites) {
    const std::vector<uint8_t> bytes = readFile(std::string(RE64_STATE_SECTIONS) + "/fresh_rdp.bin");
    auto rdp = std::make_unique<RE64::StateIO::RDPRecord>();
    Reader reader(bytes);
    RE64::StateIO::rdp(reader, *rdp);
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(RE64::StateIO::packExtendedFlags(rdp->extendedFlags, 0), 0x03001000u);
    EXPECT_EQ(rdp->scissorStack[0].lrx, 8192);
    EXPECT_EQ(rdp->rectAlign.leftBound, std::numeric_limits<int32_t>::min());
    Writer writer;
    RE64::StateIO::rdp(writer, *rdp);
    EXPECT_EQ(writer.image, bytes);
}

// --- the file budget ------------------------------------------------------------------------------

TEST(StateIOBudget, ExactlyTheBudgetIsWrittenAndReadAndOneByteMoreIsRefusedByBoth) {
    const uint64_t budget = RE64::StateIO::FileBudget;
    std::vector<uint8_t> run(budget - 8, 0x5A);
    {
        Writer writer;
        writer.bytes(run, budget);
        EXPECT_EQ(writer.image.size(), budget);
        writer.setContext("native", "render-target", 0x1234, 320, 240, 4);
        uint8_t one = 1;
        EXPECT_EQ(failureOf([&] { writer.field(one); }),
                  "Renderer save-state exceeds file budget: component=native resource=render-target address=4660 "
                  "width=320 height=240 samples=4 serialized=134217728 requested=8 limit=134217728");
        EXPECT_EQ(writer.image.size(), budget);

        Reader reader(writer.image);
        std::vector<uint8_t> out;
        reader.bytes(out, budget);
        EXPECT_TRUE(reader.atEnd());
        EXPECT_EQ(out.size(), budget - 8);
    }
    run.push_back(0x5A);
    Writer over;
    EXPECT_EQ(failureOf([&] { over.bytes(run, budget); }),
              "Renderer save-state exceeds file budget: component=core resource=metadata address=0 width=0 height=0 "
              "samples=0 serialized=8 requested=134217721 limit=134217728");
}

TEST(StateIOBudget, RunsAndCollectionsKeepTheirBounds) {
    std::vector<uint8_t> input = wordBytes(9);
    input.resize(16);
    Reader reader(input);
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_EQ(failureOf([&] { reader.bytes(out, 100); }), "Invalid renderer save-state byte extent")
        << "longer than the rest";
    Reader bounded(input);
    EXPECT_EQ(failureOf([&] { bounded.bytes(out, 8); }), "Invalid renderer save-state byte extent");
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));

    uint64_t count = 4097;
    Writer writer;
    EXPECT_EQ(failureOf([&] { writer.count(count, 4096); }), "Renderer save-state collection exceeds bound");
    EXPECT_TRUE(writer.image.empty());
    const std::vector<uint8_t> countWord = wordBytes(4097);
    Reader countReader(countWord);
    EXPECT_EQ(failureOf([&] { countReader.count(count, 4096); }), "Renderer save-state collection exceeds bound");

    Reader gpu(input);
    gpu.addGPUBytes(RE64::StateIO::GPUBudget);
    EXPECT_EQ(failureOf([&] { gpu.addGPUBytes(1); }), "Restored GPU state exceeds 1 GiB resource budget");
}

} // namespace state_io_test
