// Screen updates: what the frame state puts into the present ring at each VI update.

#include "re64/state/state.hpp"

#include "re64/cpu_framebuffer_effects.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/state/workload_queue.hpp"

#include <xxhash.h>

#include <algorithm>
#include <stdexcept>

namespace RE64 {

namespace {

using Effects = CpuFramebufferEffects;

bool presentsEarly(const State& state, const PresentQueue& presents) {
    const EnhancementConfiguration* config = state.external.enhancementConfig;
    return !presents.presentFromRAM.load() && config != nullptr &&
           config->presentationMode == PresentationMode::PresentEarly;
}

// A row of the framebuffer whose native pixels the GPU has converted the way the console would: the
// replay can rebuild them from the rendered picture with the row's dither pattern and seed.
bool rowConvertible(const Framebuffer& fb, uint32_t row) {
    const NativeTarget& native = fb.nativeTarget;
    return native.quantizationWidth == fb.width && row < native.colorQuantizations.size() &&
           native.colorQuantizations[row].ditherPattern <= 3;
}

// The VI's picture as the present's RAM copy: (width x height) << (siz - 1) bytes at the framebuffer
// address, cut at the end of the mapped RDRAM as the framebuffer manager's RAM extents are.
void copyPicture(const State& state, uint32_t address, VI::Size size, uint8_t siz, std::vector<uint8_t>& out) {
    const uint64_t wanted = (uint64_t(size.width) * size.height) << (siz - 1);
    const uint64_t available = address < state.rdramSize ? state.rdramSize - address : 0;
    const uint64_t length = std::min(wanted, available);
    out.assign(state.rdram + (length != 0 ? address : 0), state.rdram + (length != 0 ? address + length : 0));
}

// Ends the screen-update timer however the update leaves.
struct TimerEnd {
    ProfilingTimer& timer;
    ~TimerEnd() { timer.end(); }
};

} // namespace

void State::appendCpuEffectTables(Present& present, const Framebuffer* fb) const {
    std::vector<uint32_t>& words = present.cpuEffectWords;
    const uint32_t width = words[Effects::WidthWord];
    const uint32_t height = words[Effects::HeightWord];
    if (fb == nullptr || fb->width != width || fb->height < height || fb->siz != 2) {
        throw std::runtime_error("CPU effect operands do not own a native RGBA16 readback");
    }
    const bool legacyReady =
        fb->nativeTarget.quantizationState && legacyCpuSource.size() == uint64_t(width) * fb->height;
    bool needsLegacy = false;
    // A row the GPU did not convert can only come from the legacy pixels.
    auto requireRow = [&](uint32_t row, const char* message) {
        if (rowConvertible(*fb, row)) {
            return;
        }
        if (!legacyReady) {
            throw std::runtime_error(message);
        }
        needsLegacy = true;
    };
    if (words[Effects::KindWord] == Effects::KindCursor) {
        for (uint32_t row = 0; row < height; ++row) {
            requireRow(row, "CPU cursor source has no completed native color conversion");
        }
    }
    const uint64_t pixels = uint64_t(width) * height;
    for (uint64_t i = 0; i < pixels; ++i) {
        const uint32_t* record = words.data() + Effects::HeaderWords + Effects::PixelWords * i;
        if (Effects::pixelActive(record) && (record[1] & Effects::LiteralSource) == 0) {
            requireRow(record[1] / width, "CPU effect source has no completed native color conversion");
        }
    }

    // Two words per row: the row's conversion, or kind 4 with the index of its legacy pixels.
    const uint64_t legacyStart = words.size() + 2 * uint64_t(height);
    words.reserve(legacyStart + (needsLegacy ? pixels : 0));
    for (uint32_t row = 0; row < height; ++row) {
        if (rowConvertible(*fb, row)) {
            const NativeTarget::ColorQuantization& record = fb->nativeTarget.colorQuantizations[row];
            words.push_back(record.ditherPattern);
            words.push_back(record.ditherRandomSeed);
        } else {
            words.push_back(4);
            words.push_back(uint32_t(legacyStart + uint64_t(row) * width));
        }
    }
    if (needsLegacy) {
        words.insert(words.end(), legacyCpuSource.begin(), legacyCpuSource.begin() + ptrdiff_t(pixels));
    }
}

void State::updateScreen(const VI& vi, bool presentNow, const uint32_t* effectWords, uint64_t effectWordCount) {
    PresentQueue& presents = requirePresentQueue();
    if (debuggerInspector.paused && !presentNow) {
        // Held by the debugger: the overlay keeps running, and the last frame is drawn again once
        // both sides are done with it.
        if (external.userConfig != nullptr && external.userConfig->developerMode) {
            inspect();
        }
        WorkloadQueue& workloads = requireWorkloadQueue();
        workloads.waitForWorkloadId(lastWorkloadId);
        presents.waitForPresentId(lastPresentId);
        workloads.waitForIdle();
        presents.waitForIdle();
        advanceWorkload(workloads.workloads[size_t(workloads.previousWriteCursor())], true);
        advancePresent(presents.presents[presents.previousWriteCursor()], true);
        workloads.repeatLastWorkload();
        presents.repeatLastPresent();
        if (debuggerInspector.paused) {
            return;
        }
    }

    Present& present = presents.presents[presents.writeCursor];
    present.framebufferOperations.clear();
    if (effectWordCount != 0) {
        present.cpuEffectWords.assign(effectWords, effectWords + effectWordCount);
    } else {
        present.cpuEffectWords.clear();
    }
    present.ramFramebufferBytes.clear();
    present.cpuFramebufferWidth = 0;
    present.cpuFramebufferHeight = 0;
    const bool presentEarly = presentsEarly(*this, presents);
    const uint32_t address = vi.fbAddress();
    const VI::Size size = vi.fbSize();
    const uint8_t siz = vi.fbSiz();
    const bool visible = vi.visible();

    bool changed = false;
    if (!presentNow) {
        changed = vi != lastScreenVI;
        lastScreenVI = vi;
        if (visible) {
            if (changed) {
                viChangedTimer.logAndRestart();
                viHistory.pushVI(vi, size.width);
                viHistory.pushFactor(viCountSinceFactor + 1);
                viCountSinceFactor = 0;
            } else {
                ++viCountSinceFactor;
            }
        }
        // The full sync presents in this mode; a picture it found no VI showing is presented when
        // the VI first switches to it, as any regular update presents a change.
        if (presentEarly && !(visible && changed && unshownPictures.takeShownBy(vi))) {
            return;
        }
    }

    updateScreenTimer.start();
    const TimerEnd timerEnd{updateScreenTimer};
    bool newPicture = false;
    bool ramChanged = false;
    if (!visible) {
        if (!presentNow && !changed) {
            return;
        }
    } else {
        Framebuffer* fb = framebufferManager.find(address);
        if (effectWordCount != 0) {
            appendCpuEffectTables(present, fb);
        }
        if (fb != nullptr && fb->width == size.width && fb->siz == siz) {
            newPicture = uploadCpuPicture(*fb, present);
        }
        if (siz == 2 || siz == 3) {
            copyPicture(*this, address, size, siz, present.ramFramebufferBytes);
            const uint64_t hash = XXH3_64bits(present.ramFramebufferBytes.data(), present.ramFramebufferBytes.size());
            ramChanged = hash != lastScreenHash;
            lastScreenHash = hash;
        }
        if (!presentNow && !changed && !newPicture && !ramChanged) {
            return;
        }
    }

    present.vi = vi;
    advancePresent(present, false);
    if (presentNow && cpuFramebufferPending) {
        // The present shows the workload whose picture the CPU completes.
        present.workloadId = cpuFramebufferWorkloadId;
    }
    presents.advanceToNextPresent();
    if (!presentNow && !changed && ramChanged && !newPicture) {
        // A game that draws with the CPU into the same framebuffer still feeds the logical rate.
        viHistory.pushFactor(viCountSinceFactor);
        viCountSinceFactor = 0;
    }
}

} // namespace RE64
