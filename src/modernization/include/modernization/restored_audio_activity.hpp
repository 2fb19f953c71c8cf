#pragma once

// The save states' audio activity link, lent by the program's bootstrap: after a restore, the audio
// phase the game state in the restored memory shows (audio_activity), on the thread the link states.

#include "save_states/links/audio_activity_link.hpp"

namespace dwg::modernization {

class RestoredAudioActivity final : public state::AudioActivityLink {
public:
    std::optional<dazaredovir::AudioActivity> restored_activity(const std::uint8_t* rdram) override;
};

} // namespace dwg::modernization
