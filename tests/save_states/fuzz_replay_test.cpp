// The fuzz entry in the plain program: a valid file of well-formed runtime sections and a
// fixed-seed batch of mutations of it. Every input must be read or refused with a runtime error;
// a broken round trip aborts, and the sanitizers of the build report anything else.

#include "fuzz/state_fuzz.hpp"

#include "save_states/section_codecs.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace save_states_test {
namespace {

using Bytes = std::vector<uint8_t>;
using dwg::state::SectionId;

Bytes seed_file() {
    dwg::state::Sections sections;
    sections[SectionId::guest_memory] = {1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0}; // no roots: refused by its decoder
    sections[SectionId::overlays] = dwg::state::encode_overlays(
        {{{0x100000, 0x80500000, 0x100}}, {{1, 0x100000, 0x80500000, 0x100, 0x80, 0, 0, 0, 0x180, 0x20}}});
    sections[SectionId::timers] = dwg::state::encode_timers({100, 200, {0x80200000, 0x80200020}});
    sections[SectionId::external_messages] = dwg::state::encode_external_messages({{0x80300000, 5, true, false}});
    sections[SectionId::video] = dwg::state::encode_video({});
    recomp::state::SaveMediaState media;
    media.save_type = recomp::SaveType::Sram;
    media.save_memory.assign(40, 0x5A);
    sections[SectionId::save_media] = dwg::state::encode_save_media(media);
    sections[SectionId::audio] = {1, 2, 3};
    return dwg::state::encode_state_file(save_states_fuzz::fuzz_game(), sections);
}

TEST(StateFuzzReplay, TheSeedIsReadWithEveryRuntimeSection) {
    const Bytes seed = seed_file();
    // The file, and each of the five runtime sections by its own decoder at least.
    EXPECT_GE(save_states_fuzz::run_state_input(seed.data(), seed.size()), 6);
}

TEST(StateFuzzReplay, FixedSeedMutationsAreReadOrRefused) {
    const Bytes seed = seed_file();
    std::mt19937 random(20261214);
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes input = seed;
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int edit = 0; edit < edits && !input.empty(); ++edit) {
            const size_t at = random() % input.size();
            switch (random() % 4) {
            case 0: // one flipped bit
                input[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 1: // cut
                input.resize(at);
                break;
            case 2: // a word of a few chosen values
                if (at + 4 <= input.size()) {
                    const uint32_t values[] = {0, 1, 2, 0xFFFFFFFF, 0x7FFFFFFF, static_cast<uint32_t>(random())};
                    const uint32_t value = values[random() % 6];
                    for (int i = 0; i < 4; ++i) {
                        input[at + i] = static_cast<uint8_t>(value >> (8 * i));
                    }
                }
                break;
            default: // inserted bytes
                input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), 1 + random() % 8,
                             static_cast<uint8_t>(random()));
                break;
            }
        }
        read += save_states_fuzz::run_state_input(input.data(), input.size()) > 0;
    }
    // Sanity that the batch reaches past the outermost checks: most mutations break the file, but
    // those outside the payloads the decoders see keep some decoders accepting.
    EXPECT_GT(read, 0);
}

} // namespace
} // namespace save_states_test
