#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "state_sections/section_io.hpp"

namespace {

using dwg::state::Reader;
using dwg::state::Writer;

std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    Writer writer;
    for (uint32_t value : values) {
        writer.u32(value);
    }
    return writer.take();
}

std::string error_of(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

TEST(SectionWriter, WordsAreLittleEndianAndSixtyFourBitValuesLowWordFirst) {
    Writer writer;
    writer.u32(0x11223344);
    writer.u64(0x8877665544332211ull);
    const uint8_t raw[] = {0xAA, 0xBB, 0xCC};
    writer.bytes(raw);
    EXPECT_EQ(writer.data(), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                                   0x88, 0xAA, 0xBB, 0xCC}));
    std::vector<uint8_t> payload = writer.take();
    EXPECT_TRUE(writer.data().empty());

    Reader reader(payload);
    EXPECT_EQ(reader.u32(), 0x11223344u);
    EXPECT_EQ(reader.u64(), 0x8877665544332211ull);
    std::span<const uint8_t> tail = reader.bytes(3);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.end()), (std::vector<uint8_t>{0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(reader.remaining(), 0u);
}

TEST(SectionReader, ScalarsAtTheirBounds) {
    const char* integer_or_boolean = "Save-state integer or boolean is outside its field range";
    const char* integer = "Save-state integer is outside its field range";
    struct Case {
        const char* type;
        uint32_t word;
        std::function<int64_t(Reader&)> read;
        int64_t value; // when accepted
        const char* error; // null when accepted
    };
    auto as_bool = [](Reader& r) -> int64_t { return r.scalar<bool>(); };
    auto as_short = [](Reader& r) -> int64_t { return r.scalar<short>(); };
    auto as_ushort = [](Reader& r) -> int64_t { return r.scalar<unsigned short>(); };
    auto as_uchar = [](Reader& r) -> int64_t { return r.scalar<unsigned char>(); };
    const Case cases[] = {
        {"bool", 0, as_bool, 0, nullptr},
        {"bool", 1, as_bool, 1, nullptr},
        {"bool", 2, as_bool, 0, integer_or_boolean},
        {"bool", 0xFFFFFFFF, as_bool, 0, integer_or_boolean},
        {"short", static_cast<uint32_t>(-32768), as_short, -32768, nullptr},
        {"short", 32767, as_short, 32767, nullptr},
        {"short", static_cast<uint32_t>(-32769), as_short, 0, integer},
        {"short", 32768, as_short, 0, integer},
        {"unsigned short", 0xFFFF, as_ushort, 0xFFFF, nullptr},
        {"unsigned short", 0x10000, as_ushort, 0, integer_or_boolean},
        {"unsigned char", 0xFF, as_uchar, 0xFF, nullptr},
        {"unsigned char", 0x100, as_uchar, 0, integer_or_boolean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.word));
        std::vector<uint8_t> payload = words({c.word, 7});
        Reader reader(payload);
        if (c.error == nullptr) {
            EXPECT_EQ(c.read(reader), c.value);
        } else {
            EXPECT_EQ(error_of([&] { c.read(reader); }), c.error);
        }
        EXPECT_EQ(reader.remaining(), 4u); // the word is consumed either way
        EXPECT_EQ(reader.u32(), 7u);
    }
}

TEST(SectionReader, AShortTailIsTruncatedAndConsumesNothing) {
    std::vector<uint8_t> payload = {1, 2, 3};
    Reader reader(payload);
    const std::function<void()> reads[] = {
        [&] { reader.u32(); },
        [&] { reader.u64(); },
        [&] { reader.scalar<bool>(); },
        [&] { reader.scalar<short>(); },
        [&] { reader.scalar<unsigned short>(); },
        [&] { reader.scalar<unsigned char>(); },
        [&] { reader.bytes(4); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(error_of(reads[i]), "Truncated save-state section");
        EXPECT_EQ(reader.remaining(), 3u);
    }
    std::vector<uint8_t> seven = {1, 2, 3, 4, 5, 6, 7};
    Reader wide(seven);
    EXPECT_EQ(error_of([&] { wide.u64(); }), "Truncated save-state section");
    EXPECT_EQ(wide.remaining(), 7u);
    EXPECT_EQ(wide.bytes(3).size(), 3u);
    EXPECT_EQ(wide.u32(), 0x07060504u);
}

} // namespace
