#include "recomp/game_status.hpp"

namespace recomp {

std::atomic<int32_t> game_status{static_cast<int32_t>(GameStatus::None)};
std::atomic<bool> exited{false};
moodycamel::LightweightSemaphore graphics_shutdown_ready{0, 10000};

namespace {
std::stop_source host_shutdown; // thread-safe by itself
} // namespace

void request_host_shutdown() {
    host_shutdown.request_stop();
}

void reset_game_status_for_tests() {
    host_shutdown = std::stop_source{};
    exited.store(false);
    game_status.store(static_cast<int32_t>(GameStatus::None));
    game_status.notify_all();
}

} // namespace recomp

namespace dazaredovir {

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
