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
