// The save states' links before anything is lent: the audio activity link's null reports nothing,
// so a restore leaves the audio phase as it was; a lent stand-in is asked, and taken back.

#include <gtest/gtest.h>

#include "save_states/links/audio_activity_link.hpp"

#include <cstdint>
#include <optional>
#include <typeinfo>

namespace save_state_links_test {

using dwg::state::AudioActivityLink;

class Paused final : public AudioActivityLink {
public:
    std::optional<dazaredovir::AudioActivity> restored_activity(const std::uint8_t*) override {
        return static_cast<dazaredovir::AudioActivity>(2);
    }
};

TEST(SaveStateLinks, TheAudioActivityNullReportsNothingUntilSomethingIsLent) {
    const std::uint8_t rdram[16] = {};
    AudioActivityLink& unlent = dwg::state::linked<AudioActivityLink>();
    EXPECT_EQ(typeid(unlent), typeid(dwg::state::NoAudioActivity));
    EXPECT_EQ(unlent.restored_activity(rdram), std::nullopt);

    Paused paused;
    dwg::state::lend<AudioActivityLink>(paused);
    EXPECT_EQ(dwg::state::linked<AudioActivityLink>().restored_activity(rdram),
              std::optional(static_cast<dazaredovir::AudioActivity>(2)));
    dwg::state::lend_null<AudioActivityLink>();
    EXPECT_EQ(dwg::state::linked<AudioActivityLink>().restored_activity(rdram), std::nullopt);
}

} // namespace save_state_links_test
