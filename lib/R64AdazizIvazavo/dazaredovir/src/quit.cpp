#include "dazaredovir/quit.hpp"

#include "dazaredovir/audio.hpp"
#include "recomp/game_status.hpp"

namespace dazaredovir {

// Everything it touches is the layer's own or the shared game status, so the layer owns it.
void quit() {
    set_audio_activity(AudioActivity::Stopped);
    recomp::exited.store(true);
    recomp::request_host_shutdown();
    recomp::game_status.exchange(static_cast<int32_t>(recomp::GameStatus::Quitting));
    recomp::game_status.notify_all();
}

} // namespace dazaredovir
