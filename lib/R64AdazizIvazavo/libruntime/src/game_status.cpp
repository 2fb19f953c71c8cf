#include "recomp/game_status.hpp"

#include "dazaredovir/audio.hpp"

namespace recomp {

std::atomic<int32_t> game_status{static_cast<int32_t>(GameStatus::None)};
std::atomic<bool> exited{false};
moodycamel::LightweightSemaphore graphics_shutdown_ready{0, 10000};

namespace {
std::stop_source host_shutdown; // thread-safe by itself
} // namespace

} // namespace recomp

namespace dazaredovir {

void quit() {
    set_audio_activity(AudioActivity::Stopped);
    recomp::exited.store(true);
    recomp::host_shutdown.request_stop();
    recomp::game_status.exchange(static_cast<int32_t>(recomp::GameStatus::Quitting));
    recomp::game_status.notify_all();
}

bool is_game_started() {
    return recomp::game_status.load() != static_cast<int32_t>(recomp::GameStatus::None);
}

bool is_game_initialized() {
    return recomp::game_status.load() == static_cast<int32_t>(recomp::GameStatus::Running);
}

std::stop_token shutdown_token() {
    return recomp::host_shutdown.get_token();
}

} // namespace dazaredovir
