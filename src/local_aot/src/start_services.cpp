#include "local_aot/start_services.hpp"

#include <atomic>
#include <stdexcept>

namespace dwg::local_aot {

namespace {

// Written on the main thread before a game start, read on the game-start thread.
std::atomic<Services*> installed_ui{nullptr};
std::atomic<TexturePackServices*> installed_texture_packs{nullptr};

template <typename T>
T& require(const std::atomic<T*>& installed) {
    T* services = installed.load(std::memory_order_acquire);
    if (services == nullptr) {
        throw std::logic_error("Game start services are not installed");
    }
    return *services;
}

} // namespace

void install_start_services(Services* ui, TexturePackServices* texture_packs) {
    installed_ui.store(ui, std::memory_order_release);
    installed_texture_packs.store(texture_packs, std::memory_order_release);
}

Services& ui_services() {
    return require(installed_ui);
}

TexturePackServices& texture_pack_services() {
    return require(installed_texture_packs);
}

} // namespace dwg::local_aot
