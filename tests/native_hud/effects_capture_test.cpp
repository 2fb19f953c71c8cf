#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "cpu_replayer.hpp"
#include "native_hud/effects_capture.hpp"
#include "re64/cpu_framebuffer_effects.hpp"

namespace effects_capture_test {

namespace fx = dwg::framebuffer_effects;
using Layout = RE64::CpuFramebufferEffects;

constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;
constexpr uint32_t Frame = 0x80200000;
constexpr uint32_t OtherFrame = 0x80300000;
constexpr uint32_t Player = 0x80150000;
constexpr uint32_t LineQueue = 0x80102DC0;
constexpr uint32_t TextQueue = 0x80103700;

const native_hud_test::RainArithmetic rain{
    [](uint16_t value, uint32_t operation) { return uint16_t(value + (operation & 0xFFFFu)); },
    [](uint16_t, uint32_t operation) { return uint16_t(operation); }};

// Guest memory laid out as the game keeps it: big-endian words as host words.
class EffectsCapture : public testing::Test {
protected:
    static void SetUpTestSuite() { memory = std::make_unique<uint8_t[]>(0x800000); }
    static void TearDownTestSuite() { memory.reset(); }

    void SetUp() override {
        std::fill_n(memory.get(), 0x800000, uint8_t(0));
        fx::reset_capture();
        set_byte(0x800FECA8, 0); // video mode 0
        set_word(0x800A392C, Width);
        set_word(0x800A3930, Height);
        set_word(0x800FECB0, Frame);
    }

    static uint8_t* rdram() { return memory.get(); }
    static void set_word(uint32_t address, uint32_t value) {
        std::memcpy(rdram() + (address & 0x1FFFFFFF), &value, 4);
    }
    static void set_byte(uint32_t address, uint8_t value) { rdram()[(address & 0x1FFFFFFF) ^ 3] = value; }
    static uint32_t pixel(uint32_t index, uint32_t base = Frame) { return base + 2 * index; }

    // Opens a frame and its effect image at the frame's own address and size.
    static void open_frame() {
        fx::begin_frame(rdram());
        dwg_cpu_effect_begin(rdram(), Frame, Width, Height);
    }
    static std::span<const uint32_t> complete(uint32_t address = Frame) {
        const auto packet = fx::capture_provider().pending(address);
        std::vector<uint32_t> copy(packet.begin(), packet.end());
        EXPECT_NO_THROW(Layout::validate(copy.data(), copy.size()));
        return packet;
    }

    static inline std::unique_ptr<uint8_t[]> memory;
};

template <typename Error>
void expect_refused(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception, wanted " << message;
    } catch (const std::exception& error) {
        // Exactly this kind: std::invalid_argument and std::out_of_range are logic errors too.
        EXPECT_EQ(typeid(error), typeid(Error)) << error.what();
        EXPECT_EQ(error.what(), message);
    }
}

TEST_F(EffectsCapture, FrameAndImageRefuseBrokenOwnershipAndRanges) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> call;
        bool logic; // std::logic_error rather than std::invalid_argument
        const char* message;
    };
    const std::vector<Case> cases{
        {"no memory", [] {}, [] { fx::begin_frame(nullptr); }, true,
         "Rendered framebuffer ownership is not available"},
        {"frame open twice", [] { fx::begin_frame(rdram()); }, [] { fx::begin_frame(rdram()); }, true,
         "Rendered framebuffer ownership is not available"},
        {"video mode 15", [] { set_byte(0x800FECA8, 15); }, [] { fx::begin_frame(rdram()); }, false,
         "Invalid native framebuffer video mode"},
        {"zero width", [] { set_word(0x800A392C, 0); }, [] { fx::begin_frame(rdram()); }, false,
         "Invalid native framebuffer dimensions"},
        {"oversized frame", [] { set_word(0x800A392C, 0x4001); set_word(0x800A3930, 0x100); },
         [] { fx::begin_frame(rdram()); }, false, "Invalid native framebuffer dimensions"},
        {"odd frame address", [] { set_word(0x800FECB0, Frame + 1); }, [] { fx::begin_frame(rdram()); }, false,
         "CPU framebuffer effect has invalid native memory range"},
        {"frame past memory", [] { set_word(0x800FECB0, 0x807FFF02); }, [] { fx::begin_frame(rdram()); }, false,
         "CPU framebuffer effect has invalid native memory range"},
        {"no frame address", [] {}, [] { fx::capture_provider().frame_address(); }, true,
         "Rendered framebuffer has no frame owner"},
        {"completion without frame", [] {}, [] { fx::capture_provider().pending(Frame); }, true,
         "CPU completion has no rendered frame owner"},
        {"second image", [] { open_frame(); }, [] { dwg_cpu_effect_begin(rdram(), Frame, Width, Height); }, true,
         "CPU framebuffer effect image was not completed"},
        {"zero image", [] {}, [] { dwg_cpu_effect_begin(rdram(), Frame, 0, Height); }, false,
         "CPU framebuffer effect image dimensions exceed RDRAM"},
        {"oversized image", [] {}, [] { dwg_cpu_effect_begin(rdram(), Frame, 0x400001, 1); }, false,
         "CPU framebuffer effect image dimensions exceed RDRAM"},
        {"image outside KSEG0", [] {}, [] { dwg_cpu_effect_begin(rdram(), 0x00200000, Width, Height); }, false,
         "CPU framebuffer effect has invalid native memory range"},
        {"odd rain", [] { open_frame(); }, [] { dwg_cpu_effect_rain(pixel(1) + 1, 1, 0, 1); }, false,
         "CPU framebuffer effect has invalid native memory range"},
        {"rain past memory", [] { open_frame(); }, [] { dwg_cpu_effect_rain(0x80800000, 1, 0, 1); }, false,
         "CPU framebuffer effect has invalid native memory range"},
        {"delta of 256", [] { open_frame(); }, [] { dwg_cpu_effect_add(pixel(2), 0, 256, 0, 1); }, false,
         "CPU framebuffer channel delta outside native byte range"},
        {"delta of -129", [] { open_frame(); }, [] { dwg_cpu_effect_add(pixel(2), -129, 0, 0, 1); }, false,
         "CPU framebuffer channel delta outside native byte range"},
        {"completion with another image", [] { open_frame(); },
         [] { fx::capture_provider().pending(OtherFrame); }, true, "CPU completion changed its effect image owner"},
        {"refraction of partial words", [] { open_frame(); },
         [] { dwg_cpu_effect_refraction_begin(0x80100000, Frame, 6); }, false,
         "CPU refraction sample span must contain complete words"},
        {"refraction copy of 6 bytes",
         [] { open_frame(); dwg_cpu_effect_refraction_begin(0x80100000, Frame, 16); },
         [] { dwg_cpu_effect_refraction_copy(Frame, 6); }, false, "CPU refraction copy does not own its sampled image"},
        {"refraction copy past its samples",
         [] { open_frame(); dwg_cpu_effect_refraction_begin(0x80100000, Frame, 16); },
         [] { dwg_cpu_effect_refraction_copy(Frame + 4, 16); }, false,
         "CPU refraction copy does not own its sampled image"},
        {"refraction copy without samples", [] { open_frame(); }, [] { dwg_cpu_effect_refraction_copy(Frame, 4); },
         false, "CPU refraction copy does not own its sampled image"},
        {"refraction copy with an odd source",
         [] {
             open_frame();
             dwg_cpu_effect_refraction_begin(0x80100000, Frame, 4).samples[0].address = Frame + 3;
         },
         [] { dwg_cpu_effect_refraction_copy(Frame, 4); }, false,
         "CPU framebuffer effect has invalid native memory range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        c.arrange();
        if (c.logic) {
            expect_refused<std::logic_error>(c.call, c.message);
        } else {
            expect_refused<std::invalid_argument>(c.call, c.message);
        }
    }
    SetUp();
    expect_refused<std::out_of_range>([] { dwg_cpu_effect_refraction_bounds_error(); },
                                      "Native refraction sample exceeds its captured span");
}

TEST_F(EffectsCapture, WritesLandOnTheirPixelsAndOutsideWritesAreIgnored) {
    // Without an open image nothing is captured and nothing is refused.
    EXPECT_NO_THROW(dwg_cpu_effect_rain(pixel(1) + 1, 1, 0, 1));
    EXPECT_EQ(dwg_cpu_effect_refraction_begin(0x80100000, Frame, 16).samples, nullptr);

    open_frame();
    EXPECT_EQ(fx::capture_provider().frame_address(), Frame & 0x1FFFFFFF);
    dwg_cpu_effect_rain(pixel(Width * Height), 0x1234, 0, 1); // one pixel past the image
    dwg_cpu_effect_add(pixel(0) - 2, 5, 5, 5, 1);            // one pixel before it
    EXPECT_FALSE(fx::capture_builder().hasOperations());

    dwg_cpu_effect_rain(pixel(3), 0x7C00, 0, 1);
    dwg_cpu_effect_rain(pixel(3), 0x0021, 0x0102, 0); // blended, shift masked to a byte
    dwg_cpu_effect_add(pixel(5), 2, -1, 0, 0);
    const auto packet = complete();
    ASSERT_FALSE(packet.empty());
    const uint32_t rains = Layout::HeaderWords + Layout::PixelWords * Width * Height;
    EXPECT_EQ(packet[Layout::RainCountWord], 2u);
    EXPECT_EQ(packet[rains], 0x01007C00u);
    EXPECT_EQ(packet[rains + 2], 0x00020021u);

    std::vector<uint16_t> picture(Width * Height, 0x0842); // 1 in every colour channel
    const auto result = native_hud_test::replay(packet, picture, rain);
    EXPECT_EQ(result[3], uint16_t(0x7C00 + 0x21));
    EXPECT_EQ(result[5], uint16_t(3 << 11 | 0 << 6 | 1 << 1));
    EXPECT_EQ(result[4], 0x0842);
    fx::capture_provider().completed();
    EXPECT_THROW(fx::capture_provider().frame_address(), std::logic_error);
}

TEST_F(EffectsCapture, RefractionCopiesTakeTheirSampledSources) {
    open_frame();
    const dwg_refraction_capture capture = dwg_cpu_effect_refraction_begin(0x80100000, pixel(4), 8);
    ASSERT_EQ(capture.count, 4u);
    // The generated stores: an image pixel, a literal, a valid address outside the image, and one
    // with address 0.
    capture.samples[0] = {pixel(9), 0x1111, 2};
    capture.samples[1] = {0, 0x2222, 0};
    capture.samples[2] = {OtherFrame, 0x3333, 1};
    capture.samples[3] = {0, 0x4444, 0};
    dwg_cpu_effect_refraction_copy(pixel(6), 4); // samples 2 and 3 onto pixels 6 and 7
    dwg_cpu_effect_refraction_copy(pixel(4), 4); // samples 0 and 1 onto pixels 4 and 5
    dwg_cpu_effect_refraction_copy(pixel(4), 0); // nothing
    const auto packet = complete();
    std::vector<uint16_t> picture(Width * Height);
    for (uint32_t i = 0; i < picture.size(); ++i) {
        picture[i] = uint16_t(0x0040 * i);
    }
    const auto result = native_hud_test::replay(packet, picture, rain);
    const auto record = [&](uint32_t p) { return &packet[Layout::HeaderWords + Layout::PixelWords * p]; };
    EXPECT_EQ(record(4)[1], 9u);
    EXPECT_EQ(record(5)[1], 0x80002222u);
    EXPECT_EQ(record(6)[1], 0x80003333u);
    EXPECT_EQ(record(7)[1], 0x80004444u);
    EXPECT_EQ(record(4)[2] & 0xFFFFu, 2u);
    EXPECT_EQ(result[5], 0x2222);
    EXPECT_EQ(result[7], 0x4444);
    EXPECT_EQ(result[8], picture[8]);
}

// The game's cursor: drawn into the current bank's queues in one frame, replayed from them in the
// next.
class CursorFrames : public EffectsCapture {
protected:
    void SetUp() override {
        EffectsCapture::SetUp();
        set_byte(Player, 0);
        set_byte(Player + 1, 1);
        set_byte(Player + 0x568, 7);
        read_bank = 0;
    }

    // One frame: replays the other bank (a plain line, the cursor's line and text, a later line),
    // then queues the cursor at (x, y) into the current bank unless `queued` is 0; returns the
    // packet's displacement, or nothing when no cursor was separated.
    std::optional<std::pair<int32_t, int32_t>> frame(int32_t x, int32_t y, int queued = 1, uint32_t image = Frame) {
        fx::begin_frame(rdram());
        dwg_cpu_effect_begin(rdram(), image, Width, Height);
        const uint32_t replayed = read_bank ^ 1;
        dwg_cpu_cursor_output_begin(rdram());
        const uint32_t lines = LineQueue + 1184 * replayed;
        const uint32_t texts = TextQueue + 576 * replayed;
        dwg_cpu_cursor_line(lines + 0);
        dwg_cpu_effect_add(pixel(1, image), 1, 0, 0, 0);
        dwg_cpu_cursor_line(lines + 8);
        dwg_cpu_effect_add(pixel(2, image), 2, 0, 0, 0);
        dwg_cpu_cursor_text(texts + 0);
        dwg_cpu_effect_add(pixel(3, image), 3, 0, 0, 0);
        dwg_cpu_cursor_line(lines + 16);
        dwg_cpu_effect_add(pixel(4, image), 4, 0, 0, 0);
        dwg_cpu_cursor_output_end();

        // The producer: one plain line queued first, then the cursor's line and text.
        set_word(0x80103B80 + 4 * read_bank, 1);
        set_word(0x80103B88 + 4 * read_bank, 0);
        for (int i = 0; i < queued; ++i) {
            dwg_cpu_cursor_begin(rdram(), Player, x, y, 3, 1);
            set_word(0x80103B80 + 4 * read_bank, 2);
            set_word(0x80103B88 + 4 * read_bank, 1);
            dwg_cpu_cursor_end(rdram());
        }
        set_word(0x80103B80 + 4 * read_bank, 3);

        const auto packet = fx::capture_provider().pending(image);
        std::optional<std::pair<int32_t, int32_t>> displacement;
        if (!packet.empty() && packet[Layout::KindWord] == Layout::KindCursor) {
            const uint64_t span = Layout::HeaderWords + Layout::PixelWords * Width * Height +
                                  Layout::RainWords * packet[Layout::RainCountWord];
            displacement = {int32_t(packet[span + 2]), int32_t(packet[span + 3])};
            EXPECT_NO_THROW(Layout::validate(packet.data(), packet.size()));
            // Pixel 1 stays a plain addition; pixels 2, 4 and 3 went to the layers of the cursor's
            // lines, of what follows them and of the cursor's text.
            EXPECT_NE(packet[Layout::HeaderWords + Layout::PixelWords * 1 + 3], 0xF800F800u);
            EXPECT_EQ(packet[Layout::HeaderWords + Layout::PixelWords * 2 + 3], 0xF800F800u);
            const uint32_t* layers = &packet[span + 4];
            for (uint32_t layer : {0u, 1u, 2u}) {
                EXPECT_EQ(layers[layer * 5 + 2], 1u) << layer;
            }
            EXPECT_EQ(layers[3 * 5 + 2], 0u) << "nothing after the cursor's text";
            EXPECT_EQ(layers[0 * 5 + 0], 2u);
            EXPECT_EQ(layers[1 * 5 + 0], 4u);
            EXPECT_EQ(layers[2 * 5 + 0], 3u);
        } else if (!packet.empty()) {
            // Replayed as plain additions: all four pixels in the pixel records.
            for (uint32_t p = 1; p <= 4; ++p) {
                EXPECT_NE(packet[Layout::HeaderWords + Layout::PixelWords * p + 3], 0xF800F800u) << p;
            }
        }
        fx::capture_provider().completed();
        read_bank ^= 1;
        set_word(0x80103B90, read_bank);
        return displacement;
    }

    uint32_t read_bank = 0;
};

using Motion = std::optional<std::pair<int32_t, int32_t>>;

TEST_F(CursorFrames, TheSameCursorInConsecutiveFramesMoves) {
    EXPECT_EQ(frame(100, 50), Motion{}) << "nothing queued yet";
    EXPECT_EQ(frame(103, 48), (Motion{{0, 0}})) << "first separated cursor has no previous";
    EXPECT_EQ(frame(110, 40), (Motion{{100 - 103, 50 - 48}}));
    EXPECT_EQ(frame(110, 40), (Motion{{103 - 110, 48 - 40}}));
}

TEST_F(CursorFrames, TwoCursorsInOneBankAreReplayedAsPlainAdditions) {
    frame(100, 50, 2);
    EXPECT_EQ(frame(100, 50), Motion{}) << "ambiguous";
    EXPECT_EQ(frame(100, 50), (Motion{{0, 0}})) << "a frame without a cursor forgets the previous";
}

TEST_F(CursorFrames, PlayersOutsideTheCaptureConditionsAreNeverSeparated) {
    struct Case {
        uint32_t offset;
        uint8_t value;
    };
    for (const Case c : {Case{0, 1}, Case{1, 3}}) {
        SCOPED_TRACE(c.offset);
        SetUp();
        set_byte(Player + c.offset, c.value);
        frame(100, 50);
        EXPECT_EQ(frame(100, 50), Motion{});
        EXPECT_EQ(frame(100, 50), Motion{});
    }
}

TEST_F(CursorFrames, InvalidationStartsTheCursorOver) {
    frame(100, 50);
    EXPECT_EQ(frame(90, 50), (Motion{{0, 0}}));
    fx::invalidate_cursor();
    EXPECT_EQ(frame(80, 50), Motion{}) << "the queued cursor was forgotten";
    EXPECT_EQ(frame(70, 50), (Motion{{0, 0}})) << "no motion across the invalidation";
    EXPECT_EQ(frame(70, 45), (Motion{{10, 0}}));
}

TEST_F(CursorFrames, AnImageOtherThanTheFrameGivesTheEmptyPacketAndForgetsTheCursor) {
    struct Case {
        const char* name;
        uint32_t address, height;
    };
    for (const Case c : {Case{"another size", Frame, Height / 2}, Case{"another address", OtherFrame, Height}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        frame(100, 50);
        EXPECT_EQ(frame(90, 50), (Motion{{0, 0}}));
        fx::begin_frame(rdram());
        dwg_cpu_effect_begin(rdram(), c.address, Width, c.height);
        dwg_cpu_effect_add(pixel(1, c.address), 1, 0, 0, 0);
        EXPECT_TRUE(fx::capture_provider().pending(c.address).empty());
        fx::capture_provider().completed();
        // The cursor queued before replays now, with no previous to move from.
        EXPECT_EQ(frame(80, 50), (Motion{{0, 0}}));
        EXPECT_EQ(frame(80, 50), (Motion{{10, 0}}));
    }
}

TEST_F(CursorFrames, ProducerAndReplayRefuseBrokenOwnership) {
    expect_refused<std::logic_error>([] { dwg_cpu_cursor_end(rdram()); }, "Native cursor producer has no owner");
    expect_refused<std::logic_error>([] { dwg_cpu_cursor_output_end(); }, "Native cursor replay has no owner");
    expect_refused<std::invalid_argument>([] { dwg_cpu_cursor_begin(nullptr, Player, 0, 0, 0, 1); },
                                          "Missing native cursor memory");
    fx::begin_frame(rdram());
    dwg_cpu_cursor_begin(rdram(), Player, 0, 0, 0, 1);
    expect_refused<std::logic_error>([] { dwg_cpu_cursor_begin(rdram(), Player, 0, 0, 0, 1); },
                                     "Native cursor producer overlaps its owner");
    set_word(0x80103B90, 1);
    expect_refused<std::logic_error>([] { dwg_cpu_cursor_end(rdram()); }, "Native cursor producer changed queue banks");
    set_word(0x80103B90, 2);
    expect_refused<std::invalid_argument>([] { dwg_cpu_cursor_output_begin(rdram()); },
                                          "Invalid native cursor queue bank");
    dwg_cpu_cursor_clear();
    set_word(0x80103B90, 0);
    expect_refused<std::invalid_argument>([] { dwg_cpu_cursor_begin(rdram(), Player, 40000, 0, 0, 1); },
                                          "Invalid native target cursor");
    dwg_cpu_cursor_clear();
    expect_refused<std::invalid_argument>([] { dwg_cpu_cursor_begin(rdram(), Player, 0, 0, 13, 1); },
                                          "Invalid native target cursor");
}

} // namespace effects_capture_test
