#include "modernization/restored_audio_activity.hpp"

#include "modernization/game_state.hpp"

namespace dwg::modernization {

std::optional<dazaredovir::AudioActivity> RestoredAudioActivity::restored_activity(const std::uint8_t* rdram) {
    return audio_activity(rdram);
}

} // namespace dwg::modernization
