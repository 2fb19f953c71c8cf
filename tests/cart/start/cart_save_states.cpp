#include "cart_save_states.hpp"

#include "cart_run.hpp"

#include "audio/output.hpp"
#include "save_states/save_states.hpp"
#include "test_support/bounded_wait.hpp"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

namespace cart_test {

namespace {

class FixedSidecar : public dwg::state::PreparedSidecar {
public:
    void commit() noexcept override {}
};

// A subsystem's sidecar link answered by the fixed sidecar.
template <typename Link>
class FixedSidecarLink final : public Link {
public:
    std::vector<uint8_t> capture() override { return fixed_sidecar_payload(); }
    std::unique_ptr<dwg::state::PreparedSidecar> prepare(std::span<const uint8_t> payload) override {
        return prepare_fixed_sidecar(payload);
    }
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
    // The runtime's threads run by now. Without a session bus to name, SDL's D-Bus connection would
    // have libdbus launch one, forking this process; a child forked while another thread holds the
    // allocator's lock hangs, and so does this thread reading from it. An address that refuses at
    // once keeps the fork away (disk audio needs no bus).
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-session-bus").string()).c_str(), 0);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (folder / "audio.raw").c_str(), 1);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !dwg::audio::initialize_audio()) {
        throw std::runtime_error("audio output did not start");
    }
}

void install_cart_save_states(const std::filesystem::path& folder) {
    static FixedSidecarLink<dwg::state::EnhancementsSidecarLink> enhancements;
    static FixedSidecarLink<dwg::state::ModernizationSidecarLink> modernization;
    install_cart_save_states(folder, enhancements, modernization);
}

void install_cart_save_states(const std::filesystem::path& folder, dwg::state::EnhancementsSidecarLink& enhancements,
                              dwg::state::ModernizationSidecarLink& modernization) {
    start_cart_disk_audio(folder);
    dwg::state::lend<dwg::state::EnhancementsSidecarLink>(enhancements);
    dwg::state::lend<dwg::state::ModernizationSidecarLink>(modernization);
    dwg::state::initialize(folder);
}

void print_notice(const std::string& expected) {
    std::string title, message;
    dwg::test::wait_until([&] { return dwg::state::take_notification(title, message); },
                          "the save-state request's notice", std::chrono::milliseconds(2));
    std::printf("notice %s: %s\n", title.c_str(), message.c_str());
    std::fflush(stdout);
    if (message != expected) throw std::runtime_error(title + ": " + message);
    // The notice comes before the roots go on; the next request is taken once they have.
    dwg::test::wait_until([] { return !dwg::state::request_pending(); }, "the request to end",
                          std::chrono::milliseconds(1));
}

uint32_t frame_index(uint32_t next_frame_address) { return running_guest_word(next_frame_address); }

void wait_for_frame(uint32_t next_frame_address, uint32_t frame) {
    dwg::test::wait_until([&] { return frame_index(next_frame_address) >= frame; }, "frame " + std::to_string(frame),
                          std::chrono::milliseconds(2));
}

void save_to(const std::filesystem::path& copy) {
    if (!dwg::state::save(dwg::state::Slot::manual)) throw std::runtime_error("save refused");
    print_notice("Saved to the manual slot");
    std::filesystem::copy_file(dwg::state::slot_file(dwg::state::Slot::manual), copy,
                               std::filesystem::copy_options::overwrite_existing);
}

void restore_manual_slot() {
    if (!dwg::state::restore(dwg::state::Slot::manual)) throw std::runtime_error("restore refused");
    print_notice("Restored the manual slot");
}

} // namespace cart_test
