#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_replayer.hpp"
#include "native_hud/effects_builder.hpp"
#include "re64/cpu_framebuffer_effects.hpp"
#include "replay_packet.hpp"

namespace {

using dwg::framebuffer_effects::Builder;
using dwg::framebuffer_effects::compose_channel;
using Layout = RE64::CpuFramebufferEffects;
using re64_test::ReplayPacket;

constexpr uint32_t Identity = 0xF800;
constexpr uint32_t Added = 0x10000;
constexpr uint32_t AlphaSet = 0x20000;
constexpr uint32_t Opaque = 0x1000000;

// A simple stand-in for the game's line routine: an opaque node writes its colour, a blended one
// adds it.
const native_hud_test::RainArithmetic rain{
    [](uint16_t value, uint32_t operation) { return uint16_t(value + (operation & 0xFFFFu)); },
    [](uint16_t, uint32_t operation) { return uint16_t(operation); }};

uint32_t map(int32_t offset, uint32_t lower, uint32_t upper) {
    return ReplayPacket::map(offset, lower, upper);
}

std::vector<uint16_t> gradient(uint32_t width, uint32_t height) {
    std::vector<uint16_t> picture(size_t(width) * height);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint16_t(0x0842u * (i % 16) + 0x4000u * (i % 2)); // 1 in every channel per step
    }
    return picture;
}

// Every packet the tests make must pass the renderer's check and replay on the CPU.
std::vector<uint16_t> checkedReplay(const Builder& builder, const std::vector<uint16_t>& picture) {
    const auto& words = builder.words();
    EXPECT_NO_THROW(Layout::validate(words.data(), words.size()));
    return native_hud_test::replay(words, picture, rain);
}

void checkPacket(const Builder& builder) {
    const auto& words = builder.words();
    checkedReplay(builder, gradient(words[Layout::WidthWord], words[Layout::HeightWord]));
}

template <typename Error>
void expectRefused(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, wanted " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(EffectsBuilder, BeginImageWritesTheHeaderAndInitialRecords) {
    Builder builder;
    builder.beginImage(9, 9); // a larger image first: the next must not keep its words
    builder.appendRain(3, 1);
    for (auto [w, h] : {std::pair{1u, 1u}, std::pair{3u, 2u}, std::pair{320u, 1u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        builder.beginImage(w, h);
        const auto& words = builder.words();
        const uint32_t p = w * h;
        ASSERT_EQ(words.size(), 6u + 5u * p);
        EXPECT_EQ(std::vector<uint32_t>(words.begin(), words.begin() + 6),
                  (std::vector<uint32_t>{0x43464531, 1, w, h, p, 0}));
        for (uint32_t i = 0; i < p; ++i) {
            EXPECT_EQ(std::vector<uint32_t>(words.begin() + 6 + 5 * i, words.begin() + 11 + 5 * i),
                      (std::vector<uint32_t>{0xFFFFFFFF, i, 0, 0xF800F800, 0xF800}));
        }
        EXPECT_EQ(builder.tails(), std::vector<uint32_t>(p, 0xFFFFFFFF));
        EXPECT_FALSE(builder.hasOperations());
        EXPECT_TRUE(builder.packet().empty()) << "no operation hands on a count of 0";
        checkPacket(builder);
    }
}

TEST(EffectsBuilder, RainNodesChainThroughTheTails) {
    Builder builder;
    builder.beginImage(3, 2);
    builder.appendRain(4, 0x000101);
    builder.appendRain(1, Opaque | 0x2222);
    builder.appendRain(4, 0x030007);
    const auto& words = builder.words();
    const uint64_t nodes = 6 + 5 * 6;
    EXPECT_EQ(words[5], 3u);
    EXPECT_EQ(words[6 + 5 * 4], 0u) << "the first node stays in the record";
    EXPECT_EQ(words[6 + 5 * 1], 1u);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + nodes, words.end()),
              (std::vector<uint32_t>{0x000101, 2, Opaque | 0x2222, 0xFFFFFFFF, 0x030007, 0xFFFFFFFF}));
    EXPECT_EQ(builder.tails(), (std::vector<uint32_t>{0xFFFFFFFF, 1, 0xFFFFFFFF, 0xFFFFFFFF, 2, 0xFFFFFFFF}));
    EXPECT_EQ(builder.packet().size(), words.size());

    const auto picture = gradient(3, 2);
    const auto out = checkedReplay(builder, picture);
    EXPECT_EQ(out[4], uint16_t(picture[4] + 0x0101 + 0x0007));
    EXPECT_EQ(out[1], 0x2222);
    EXPECT_EQ(out[0], picture[0]);
}

TEST(EffectsBuilder, ChannelCompositionClampsAndKeepsOffsetsInRange) {
    struct Case {
        const char* name;
        uint32_t before;
        int32_t delta;
        uint32_t after;
    };
    const Case cases[] = {
        {"+31 on the identity is constant 31", Identity, 31, map(0, 31, 31)},
        {"then -40 is constant 0", map(0, 31, 31), -40, map(0, 0, 0)},
        {"+20 on the identity", Identity, 20, map(20, 20, 31)},
        {"+20 again is constant, no overflow", map(20, 20, 31), 20, map(0, 31, 31)},
        {"-10 on the identity", Identity, -10, map(-10, 0, 21)},
        {"+255 saturates", Identity, 255, map(0, 31, 31)},
        {"-128 clears", map(-10, 0, 21), -128, map(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(compose_channel(c.before, c.delta), c.after);
    }
    EXPECT_EQ(native_hud_test::apply_map(map(-10, 0, 21), 5), 0u);
    EXPECT_EQ(native_hud_test::apply_map(map(-10, 0, 21), 31), 21u);
    // Maps composed from the identity keep their range inside [offset, 31 + offset], so only a map
    // made elsewhere can push the offset past 31.
    expectRefused<std::logic_error>([] { compose_channel(map(31, 0, 31), 1); }, "CPU effect channel composition overflow");
    expectRefused<std::logic_error>([] { compose_channel(map(-31, 0, 31), -1); }, "CPU effect channel composition overflow");
}

TEST(EffectsBuilder, AdditionsComposeIntoThePixelRecord) {
    Builder builder;
    builder.beginImage(4, 3);
    builder.addChannels(5, 31, -10, 20, false);
    builder.addChannels(5, -40, 0, 20, true);
    builder.addChannels(6, 0, 0, 0, false);
    const uint32_t* record = builder.words().data() + 6 + 5 * 5;
    EXPECT_EQ(record[3], map(0, 0, 0) | map(-10, 0, 21) << 16);
    EXPECT_EQ(record[4], map(0, 31, 31) | Added | AlphaSet);
    EXPECT_EQ(builder.words()[6 + 5 * 6 + 4], Identity | Added) << "a zero addition still switches the maps on";

    auto picture = gradient(4, 3);
    picture[5] = ReplayPacket::rgba16(9, 15, 3, 0);
    const auto out = checkedReplay(builder, picture);
    EXPECT_EQ(out[5], ReplayPacket::rgba16(0, 5, 31, 1));
    EXPECT_EQ(out[6], picture[6]);
}

TEST(EffectsBuilder, SourcesTakeAnotherPixelOrALiteralWithATint) {
    Builder builder;
    builder.beginImage(4, 2);
    builder.appendRain(1, Opaque | 0x1234);
    builder.setSource(6, 1, 0x0002);
    builder.setSource(7, Layout::LiteralSource | 0x0800, 0x0040);
    builder.appendRain(7, 0x0001);
    const uint32_t* records = builder.words().data() + 6;
    EXPECT_EQ(records[5 * 6 + 1], 1u);
    EXPECT_EQ(records[5 * 6 + 2], Added | 0x0002);
    EXPECT_EQ(records[5 * 7 + 1], 0x80000800u);

    const auto out = checkedReplay(builder, gradient(4, 2));
    EXPECT_EQ(out[6], 0x1234 + 2) << "the source pixel's chain, then the tint";
    EXPECT_EQ(out[7], 0x0800 + 0x40) << "a literal runs no chain";
}

TEST(EffectsBuilder, ALayerTouchedAtOnePixelSealsAsItsBox) {
    Builder builder;
    builder.beginImage(16, 12);
    builder.beginCursor(2, -1);
    builder.setStage(1);
    builder.addChannels(7 * 16 + 5, 1, 0, 0, true);
    builder.setStage(0);
    builder.sealCursor();
    const auto& words = builder.words();
    const uint64_t c = 6 + 5 * 16 * 12;
    EXPECT_EQ(words[1], 2u);
    ASSERT_EQ(words.size(), c + 26);
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + c, words.begin() + c + 9),
              (std::vector<uint32_t>{0x43525331, 26, 2, 0xFFFFFFFF, 5, 7, 1, 1, uint32_t(c + 24)}));
    EXPECT_EQ(std::vector<uint32_t>(words.begin() + c + 9, words.begin() + c + 24), std::vector<uint32_t>(15, 0));
    EXPECT_EQ(words[c + 24], map(1, 1, 31) | 0xF8000000u);
    EXPECT_EQ(words[c + 25], Identity | Added | AlphaSet);
    EXPECT_TRUE(builder.sealed());
    expectRefused<std::logic_error>([&] { builder.appendRain(0, 1); }, "CPU cursor operands already sealed");
    expectRefused<std::logic_error>([&] { builder.addChannels(0, 1, 1, 1, false); }, "CPU cursor operands already sealed");
    builder.sealCursor();
    EXPECT_EQ(words.size(), c + 26) << "sealing twice appends nothing";

    // Layer 0 moves with the cursor: a position looks it up minus the displacement, so its pixel
    // (5, 7) shows at (5, 7) + (2, -1).
    auto picture = gradient(16, 12);
    picture[6 * 16 + 7] = ReplayPacket::rgba16(4, 4, 4, 0);
    const auto out = checkedReplay(builder, picture);
    EXPECT_EQ(out[6 * 16 + 7], ReplayPacket::rgba16(5, 4, 4, 1));
    EXPECT_EQ(out[7 * 16 + 5], picture[7 * 16 + 5]);
}

TEST(EffectsBuilder, SealingWithoutOperationsOrCursorLeavesVersionOne) {
    Builder builder;
    builder.beginImage(4, 4);
    builder.beginCursor(0, 0);
    builder.sealCursor();
    EXPECT_EQ(builder.words()[1], 1u);
    EXPECT_EQ(builder.words().size(), 6u + 5 * 16);
    EXPECT_FALSE(builder.sealed());

    builder.beginImage(4, 4);
    builder.addChannels(3, 1, 1, 1, false);
    builder.sealCursor();
    EXPECT_EQ(builder.words()[1], 1u);
    EXPECT_EQ(builder.words().size(), 6u + 5 * 16);
    EXPECT_FALSE(builder.cursorPresent()) << "beginImage forgets the previous image's cursor";
    checkPacket(builder);
}

// The Builder's packet, field for field, as the renderer tests' own packet writer has it.
struct Drawn {
    const char* name;
    uint32_t width, height;
    std::function<void(Builder&)> build;
    std::function<void(ReplayPacket&)> expect;
};

TEST(EffectsBuilder, PacketsEqualTheTestWriters) {
    const std::vector<Drawn> table = {
        {"one tinted pixel", 1, 1, [](Builder& b) { b.setSource(0, 0, 7); },
         [](ReplayPacket& p) {
             p.at(0, 0).source = 0;
             p.at(0, 0).tint = Added | 7;
         }},
        {"chains across pixels", 3, 2,
         [](Builder& b) {
             b.appendRain(5, 0x10);
             b.appendRain(0, Opaque | 0x20);
             b.appendRain(5, 0x30);
         },
         [&](ReplayPacket& p) {
             p.at(2, 1).head = p.node(0x10, 2);
             p.at(0, 0).head = p.node(Opaque | 0x20);
             p.node(0x30);
         }},
        {"additions and a literal", 2, 2,
         [](Builder& b) {
             b.addChannels(3, -10, 20, 0, true);
             b.setSource(1, Layout::LiteralSource | 0xFFFF, 0);
         },
         [](ReplayPacket& p) {
             p.at(1, 1).redGreen = map(-10, 0, 21) | map(20, 20, 31) << 16;
             p.at(1, 1).blueFlags = Identity | Added | AlphaSet;
             p.at(1, 0).source = 0x8000FFFF;
             p.at(1, 0).tint = Added;
         }},
        {"four cursor layers", 4, 3,
         [](Builder& b) {
             b.beginCursor(-3, 65535);
             b.addChannels(0, 1, 0, 0, false);
             for (uint32_t stage = 1; stage <= 4; ++stage) {
                 b.setStage(stage);
                 if (stage != 3) {
                     b.addChannels(stage, 0, 0, 2, false);
                     b.addChannels(stage + 5, 0, 0, 2, false);
                 }
             }
             b.sealCursor();
         },
         [&](ReplayPacket& p) {
             p.deltaX = -3;
             p.deltaY = 65535;
             p.at(0, 0).redGreen = map(1, 1, 31) | 0xF8000000u;
             p.at(0, 0).blueFlags = Identity | Added;
             const std::array<uint32_t, 2> plain = {0xF800F800u, Identity};
             const std::array<uint32_t, 2> bluer = {0xF800F800u, map(2, 2, 31) | Added};
             // Stage s touches pixels s and s + 5, the corners of a 2 x 2 box; layer 2 stays absent.
             p.layers[0] = {1, 0, 2, 2, {bluer, plain, plain, bluer}};
             p.layers[1] = {2, 0, 2, 2, {bluer, plain, plain, bluer}};
             p.layers[3] = {0, 1, 2, 2, {bluer, plain, plain, bluer}};
         }},
    };
    Builder builder;
    for (const Drawn& drawn : table) {
        SCOPED_TRACE(drawn.name);
        builder.beginImage(drawn.width, drawn.height);
        drawn.build(builder);
        ReplayPacket expected(builder.sealed() ? 2 : 1, drawn.width, drawn.height);
        for (uint32_t i = 0; i < drawn.width * drawn.height; ++i) {
            expected.records[i] = {ReplayPacket::None, i, 0, 0xF800F800u, Identity};
        }
        drawn.expect(expected);
        const auto written = expected.words();
        EXPECT_EQ(builder.words(), std::vector<uint32_t>(written.begin(), written.begin() + expected.conversionOffset()));
        checkPacket(builder);
    }
}

TEST(EffectsBuilder, BadInputIsRefusedBeforeAnythingIsWritten) {
    Builder builder;
    for (auto [w, h] : {std::pair{0u, 5u}, std::pair{5u, 0u}, std::pair{2049u, 2048u}, std::pair{0xFFFFFFFFu, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        expectRefused<std::invalid_argument>([&] { builder.beginImage(w, h); },
                                             "CPU framebuffer effect image dimensions exceed RDRAM");
    }
    EXPECT_TRUE(builder.words().empty());
    expectRefused<std::out_of_range>([&] { builder.appendRain(0, 1); }, "CPU framebuffer effect pixel outside image");

    builder.beginImage(2048, 2048);
    EXPECT_EQ(builder.words()[4], Layout::MaxPixels);
    builder.beginImage(3, 3);
    builder.beginCursor(0, 0);
    builder.setStage(2);
    builder.addChannels(4, 3, 0, 0, false);
    builder.setStage(0);
    builder.appendRain(4, 9);
    const std::vector<uint32_t> before = builder.words();
    const std::vector<std::pair<std::string, std::function<void()>>> refused = {
        {"CPU framebuffer effect pixel outside image", [&] { builder.appendRain(9, 1); }},
        {"CPU framebuffer effect pixel outside image", [&] { builder.addChannels(9, 1, 1, 1, false); }},
        {"CPU framebuffer effect pixel outside image", [&] { builder.setSource(9, 0, 0); }},
        {"CPU framebuffer refraction source outside image", [&] { builder.setSource(0, 9, 0); }},
        {"CPU framebuffer refraction source outside image", [&] { builder.setSource(0, 0x80010000, 0); }},
        {"CPU framebuffer channel delta outside native byte range", [&] { builder.addChannels(0, 256, 0, 0, false); }},
        {"CPU framebuffer channel delta outside native byte range", [&] { builder.addChannels(0, 0, 0, -129, false); }},
        {"Invalid CPU framebuffer rain operation", [&] { builder.appendRain(0, 0x2000000); }},
        {"Invalid CPU framebuffer source tint", [&] { builder.setSource(0, 0, 0x10000); }},
        {"Invalid CPU cursor motion", [&] { builder.beginCursor(65536, 0); }},
        {"Invalid CPU cursor motion", [&] { builder.beginCursor(0, -65536); }},
        {"Invalid CPU cursor addition owner", [&] { builder.setStage(5); }},
    };
    for (const auto& [message, call] : refused) {
        SCOPED_TRACE(message);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), message);
        }
        EXPECT_EQ(builder.words(), before);
    }
    EXPECT_EQ(builder.stage(), 0u);
    builder.sealCursor();
    checkPacket(builder);

    Builder fresh;
    fresh.beginImage(2, 2);
    expectRefused<std::logic_error>([&] { fresh.setStage(1); }, "Invalid CPU cursor addition owner");
}

TEST(EffectsBuilder, StorageIsKeptBetweenImagesOfOneSize) {
    Builder builder;
    const auto frame = [&] {
        builder.beginImage(8, 8);
        builder.beginCursor(1, 1);
        for (uint32_t i = 0; i < 64; i += 3) {
            builder.appendRain(i, i);
            builder.appendRain(i, i + 1);
        }
        builder.setStage(3);
        builder.addChannels(10, 5, 5, 5, false);
        builder.sealCursor();
    };
    frame();
    const uint32_t* words = builder.words().data();
    const auto capacity = builder.words().capacity();
    const auto* pairs = builder.layer(2).pairs.data();
    frame();
    EXPECT_EQ(builder.words().data(), words);
    EXPECT_EQ(builder.words().capacity(), capacity);
    EXPECT_EQ(builder.layer(2).pairs.data(), pairs);
    checkPacket(builder);
}

} // namespace
