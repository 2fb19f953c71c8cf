// Completion of the picture the full sync held back for the game's CPU.

#include "re64/state/state.hpp"

#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/performance_profiler.hpp"

#include <stdexcept>
#include <string>

namespace RE64 {

void State::completeCpuFramebuffer(uint32_t address, const uint32_t* effectWords, uint64_t effectWordCount) {
    // A late or repeated completion finds nothing held and is harmless.
    if (!cpuFramebufferPending) {
        return;
    }
    const uint32_t expected = cpuFramebufferVI.fbAddress();
    if (address != expected) {
        throw std::runtime_error("CPU framebuffer completion does not own the pending native image: completed=" +
                                 std::to_string(address) + " expected=" + std::to_string(expected) +
                                 " workload=" + std::to_string(cpuFramebufferWorkloadId));
    }
    CpuFramebufferEffects::validate(effectWords, effectWordCount);
    PerformanceProfiler::recordCounter("State.CpuEffectWords", double(effectWordCount), cpuFramebufferWorkloadId,
                                       lastPresentId, address);
    updateScreen(cpuFramebufferVI, true, effectWords, effectWordCount);
    PerformanceProfiler::recordCounter("State.CpuImageComplete", 1.0, cpuFramebufferWorkloadId, lastPresentId,
                                       address);
    cpuFramebufferPending = false;
    cpuFramebufferWorkloadId = 0;
    legacyCpuSource.clear();
}

} // namespace RE64
