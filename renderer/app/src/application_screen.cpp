#include "re64/app/application.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

VI Application::Core::decodeVI() const {
    const uint32_t* const registers[VI::RegisterCount] = {
        VI_STATUS_REG, VI_ORIGIN_REG, VI_WIDTH_REG,   VI_INTR_REG,    VI_CURRENT_REG, VI_BURST_REG,   VI_V_SYNC_REG,
        VI_H_SYNC_REG, VI_LEAP_REG,   VI_H_START_REG, VI_V_START_REG, VI_V_BURST_REG, VI_X_SCALE_REG, VI_Y_SCALE_REG,
    };
    uint32_t words[VI::RegisterCount];
    for (uint32_t i = 0; i < VI::RegisterCount; ++i) {
        if (registers[i] == nullptr) {
            throw std::logic_error("The console core has no VI register " + std::to_string(i));
        }
        words[i] = *registers[i];
    }
    return VI::fromRegisters(words);
}

void Application::updateScreen() {
    requireRunning();
    developerInput = userConfig.developerMode;
    appWindow->sdlCheckFilterInstallation();
    updateScreenApiTimer.logAndRestart();
    state->updateScreen(core.decodeVI(), false, nullptr, 0);
}

void Application::redrawScreen() {
    requireRunning();
    state->redrawScreen();
}

void Application::completeCpuFramebuffer(uint32_t address, std::span<const uint32_t> operands) {
    requireRunning();
    state->completeCpuFramebuffer(address, operands.data(), operands.size());
}

bool Application::cpuFramebufferPending() const {
    // Asked after every host action, also around set-up and shut-down: a plain read.
    return state != nullptr && state->cpuFramebufferPending();
}

} // namespace RE64
