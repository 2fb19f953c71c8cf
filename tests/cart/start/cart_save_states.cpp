#include "cart_save_states.hpp"

#include "audio/output.hpp"
#include "save_states/save_states.hpp"
#include "save_states/sidecar_slots.hpp"

#include <SDL2/SDL.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

namespace cart_test {

namespace {

class FixedSidecar : public dwg::state::PreparedSidecar {
public:
    void commit() noexcept override {}
};

} // namespace

std::vector<uint8_t> fixed_sidecar_payload() { return {0x5A, 0x01, 0x02}; }

std::unique_ptr<dwg::state::PreparedSidecar> prepare_fixed_sidecar(std::span<const uint8_t> payload) {
    if (std::vector<uint8_t>(payload.begin(), payload.end()) != fixed_sidecar_payload()) {
        throw std::runtime_error("sidecar payload changed");
    }
    return std::make_unique<FixedSidecar>();
}

void start_cart_disk_audio(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    // Without a session bus named, SDL's D-Bus start-up has libdbus autolaunch one, which forks; a
    // fork from this thread of a running game can deadlock in the child on a lock another thread
    // held. A bus that cannot be reached fails at once instead, and disk audio needs none.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dwg-test-session-bus", 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder / "audio.raw").c_str(), 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !dwg::audio::initialize_audio()) {
        throw std::runtime_error("audio output did not start");
    }
}

void install_cart_save_states(const std::filesystem::path& folder) {
    start_cart_disk_audio(folder);
    dwg::state::install_sidecar_slots(
        {fixed_sidecar_payload, fixed_sidecar_payload, prepare_fixed_sidecar, prepare_fixed_sidecar});
    dwg::state::initialize(folder);
}

} // namespace cart_test
