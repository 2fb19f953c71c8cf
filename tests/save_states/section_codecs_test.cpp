// The runtime section codecs: each value comes back as it went in, and cut, overlong, trailing and
// foreign-schema payloads are refused.

#include "state_test_support.hpp"

#include "save_states/section_codecs.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace save_states_test {
namespace {

using Bytes = std::vector<uint8_t>;
using dazaredovir::state::ExternalMessageState;
using dazaredovir::state::TimerState;
using dazaredovir::state::VideoState;
using dwg::overlay_runtime::OverlayLocation;
using recomp::state::SaveMediaState;

dwg::state::OverlaySection sample_overlays() {
    dwg::state::OverlaySection section;
    section.bindings = {{0x100000, 0x80410000, 0x100}, {0x200000, 0x80420040, 0x200}};
    section.locations = {{1, 0x100000, 0x80410000, 0x100, 0x80, 0x40, 0x1001, 0x2001, 0x180, 0x20},
                         {2, 0x200000, 0x80420040, 0x200, 0x80, 0x44, 0x1002, 0x2002, 0x280, 0x24}};
    return section;
}

TimerState sample_timers() {
    return {0x0000000123456789ull, 0x00000009ABCDEF01ull, {0x80200000, 0x80200020, 0x80200040}};
}

std::vector<ExternalMessageState> sample_messages() {
    return {{0x80300000, 0x11, false, true}, {0x80300018, 0xFFFFFFFF, true, false}};
}

VideoState sample_video() {
    VideoState state{};
    state.current_set = 1;
    state.field_index = -1;
    state.retrace_countdown = 2;
    state.sets[0] = {0x80001000, 0x80200000, 0x80300000, 0x55, 1, 0x3016, 2};
    state.sets[1] = {0, 0x80240000, 0x80300000, 0x66, 0, 0x3216, 1};
    for (uint32_t i = 0; i < 14; ++i) {
        state.vi_registers[i] = 0x1000 + i;
        state.presented_vi_registers[i] = 0x2000 + i;
    }
    state.sp_queue = 0x80310000;
    state.sp_message = 1;
    state.dp_queue = 0x80310020;
    state.dp_message = 2;
    state.ai_queue = 0x80310040;
    state.ai_message = 3;
    state.si_queue = 0x80310060;
    state.si_message = 4;
    return state;
}

SaveMediaState sample_save_media() {
    SaveMediaState state;
    state.save_type = recomp::SaveType::Flashram;
    state.save_memory.resize(0x303); // no multiple of four: the fields after it are unaligned
    for (size_t i = 0; i < state.save_memory.size(); ++i) {
        state.save_memory[i] = static_cast<uint8_t>(i * 13);
    }
    state.flash_write_buffer.fill(0xA5);
    state.pi_handles[0] = 0x7E;
    state.pi_handles[275] = 0xE7;
    return state;
}

bool same_overlays(const dwg::state::OverlaySection& a, const dwg::state::OverlaySection& b) {
    return a.locations == b.locations && a.bindings.size() == b.bindings.size() &&
           std::memcmp(a.bindings.data(), b.bindings.data(), a.bindings.size() * sizeof(a.bindings[0])) == 0;
}

struct Codec {
    const char* name;
    std::function<Bytes()> encode_sample;
    // Decodes and tells whether the sample came back.
    std::function<bool(const Bytes&)> decodes_sample;
    // Where the first count word lies, if there is one.
    size_t count_at;
};

std::vector<Codec> codecs() {
    using namespace dwg::state;
    constexpr size_t no_count = 0;
    return {
        {"overlays", [] { return encode_overlays(sample_overlays()); },
         [](const Bytes& b) { return same_overlays(decode_overlays(b), sample_overlays()); }, 4},
        {"timers", [] { return encode_timers(sample_timers()); },
         [](const Bytes& b) { return decode_timers(b) == sample_timers(); }, 20},
        {"external messages", [] { return encode_external_messages(sample_messages()); },
         [](const Bytes& b) { return decode_external_messages(b) == sample_messages(); }, 4},
        {"video", [] { return encode_video(sample_video()); },
         [](const Bytes& b) {
             VideoState decoded = decode_video(b), sample = sample_video();
             return std::memcmp(&decoded, &sample, sizeof(VideoState)) == 0;
         },
         no_count},
        {"save media", [] { return encode_save_media(sample_save_media()); },
         [](const Bytes& b) { return decode_save_media(b) == sample_save_media(); }, 8},
    };
}

TEST(SectionCodecs, ValuesRoundTripAndBrokenPayloadsAreRefused) {
    const std::string truncated = "Truncated save-state section";
    for (const Codec& codec : codecs()) {
        SCOPED_TRACE(codec.name);
        const Bytes payload = codec.encode_sample();
        ASSERT_GE(payload.size(), 8u);
        EXPECT_EQ(payload[0], 1u) << "schema word first";
        EXPECT_TRUE(codec.decodes_sample(payload));

        for (size_t cut : {size_t{0}, size_t{3}, payload.size() / 2, payload.size() - 1}) {
            SCOPED_TRACE("cut to " + std::to_string(cut));
            EXPECT_EQ(error_of([&] { codec.decodes_sample(Bytes(payload.begin(), payload.begin() + cut)); }),
                      truncated);
        }
        Bytes trailing = payload;
        trailing.push_back(0);
        EXPECT_EQ(error_of([&] { codec.decodes_sample(trailing); }), "Trailing save-state section data");
        Bytes other_schema = payload;
        other_schema[0] = 2;
        EXPECT_EQ(error_of([&] { codec.decodes_sample(other_schema); }), "Unsupported save-state section schema");
        if (codec.count_at != 0) {
            // A count far beyond the bytes is refused before anything is allocated for it.
            for (uint32_t count : {0xFFFFFFFFu, 0x40000000u}) {
                Bytes overlong = payload;
                std::memcpy(&overlong[codec.count_at], &count, 4);
                EXPECT_EQ(error_of([&] { codec.decodes_sample(overlong); }), truncated);
            }
            Bytes one_more = payload;
            ++one_more[codec.count_at];
            EXPECT_EQ(error_of([&] { codec.decodes_sample(one_more); }), truncated);
        }
    }
}

TEST(SectionCodecs, FieldsOutsideTheirRangeAreRefused) {
    Bytes messages = dwg::state::encode_external_messages(sample_messages());
    messages[16] = 2; // the first message's jam flag
    EXPECT_EQ(error_of([&] { dwg::state::decode_external_messages(messages); }),
              "Save-state integer or boolean is outside its field range");

    SaveMediaState media = sample_save_media();
    Bytes encoded = dwg::state::encode_save_media(media);
    encoded[4] = 6; // the save type
    EXPECT_EQ(error_of([&] { dwg::state::decode_save_media(encoded); }), "Save-state save type is unknown");
    media.save_type = recomp::SaveType::AllowAll;
    EXPECT_EQ(dwg::state::decode_save_media(dwg::state::encode_save_media(media)), media);
}

TEST(SectionCodecs, EmptyListsRoundTrip) {
    EXPECT_TRUE(dwg::state::decode_external_messages(dwg::state::encode_external_messages({})).empty());
    const TimerState idle{7, 8, {}};
    EXPECT_EQ(dwg::state::decode_timers(dwg::state::encode_timers(idle)), idle);
    const dwg::state::OverlaySection none = dwg::state::decode_overlays(dwg::state::encode_overlays({}));
    EXPECT_TRUE(none.bindings.empty() && none.locations.empty());
    EXPECT_EQ(dwg::state::encode_overlays({}), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

} // namespace
} // namespace save_states_test
