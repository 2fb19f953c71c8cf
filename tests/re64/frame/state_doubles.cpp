#include "state_doubles.hpp"

#include <stdexcept>

namespace re64_test {

namespace {

// Each object logs its own calls and its destruction, and counts itself alive meanwhile.
class Tracked {
public:
    Tracked(StateLog& log, std::string name) : log_(log), name_(std::move(name)) { ++log_.liveObjects; }
    ~Tracked() {
        --log_.liveObjects;
        note("destroyed");
    }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    void note(const std::string& what) { log_.events.push_back(name_ + " " + what); }

private:
    StateLog& log_;
    std::string name_;
};

class TargetManager final : public RE64::RenderTargetManager {
public:
    explicit TargetManager(StateLog& log) : tracked_(log, "targets") {}
    void destroyAll() override { tracked_.note("destroyAll"); }

private:
    Tracked tracked_;
};

class RecordedFramebuffers final : public RE64::RenderFramebufferManager {
public:
    explicit RecordedFramebuffers(StateLog& log) : tracked_(log, "framebuffers") {}
    void destroyAll() override { tracked_.note("destroyAll"); }

private:
    Tracked tracked_;
};

class Renderer final : public RE64::StateFramebufferRenderer {
public:
    explicit Renderer(StateLog& log) : tracked_(log, "renderer") {}
    void advanceFrame(bool unused) override {
        tracked_.note(std::string("advanceFrame ") + (unused ? "1" : "0"));
        ++frameCounter_;
    }
    void updateMultisampling() override { tracked_.note("updateMultisampling"); }
    uint32_t frameCounter() const override { return frameCounter_; }
    void setFrameCounter(uint32_t value) noexcept override {
        tracked_.note("setFrameCounter " + std::to_string(value));
        frameCounter_ = value;
    }
    void resetFrameLists() noexcept override { tracked_.note("resetFrameLists"); }

private:
    Tracked tracked_;
    uint32_t frameCounter_ = 0;
};

std::string pointerText(const void* pointer) { return pointer != nullptr ? "set" : "null"; }

} // namespace

void RecordingGPUMaker::maybeFail(Failure at) {
    if (failure == at) {
        throw std::runtime_error("injected failure");
    }
}

std::unique_ptr<RE64::RenderTargetManager> RecordingGPUMaker::makeRenderTargetManager() {
    maybeFail(Failure::RenderTargetManager);
    log_.events.push_back("make targets");
    return std::make_unique<TargetManager>(log_);
}

std::unique_ptr<RE64::StateFramebufferRenderer> RecordingGPUMaker::makeFramebufferRenderer(RE64::RenderWorker* worker,
                                                                                     bool unused, uint32_t graphicsAPI,
                                                                                     RE64::ShaderLibrary* library) {
    maybeFail(Failure::FramebufferRenderer);
    log_.events.push_back("make renderer worker=" + pointerText(worker) + " flag=" + (unused ? "1" : "0") +
                          " api=" + std::to_string(graphicsAPI) + " library=" + pointerText(library));
    return std::make_unique<Renderer>(log_);
}

std::unique_ptr<RE64::RenderFramebufferManager> RecordingGPUMaker::makeRenderFramebufferManager(
    rhi::RenderDevice* device) {
    maybeFail(Failure::RenderFramebufferManager);
    log_.events.push_back("make framebuffers device=" + pointerText(device));
    return std::make_unique<RecordedFramebuffers>(log_);
}

rhi::RenderMultisampling RecordingGPUMaker::generateMultisamplingPattern(uint32_t sampleCount, bool programmable) {
    log_.events.push_back("pattern " + std::to_string(sampleCount) + (programmable ? " programmable" : " fixed"));
    rhi::RenderMultisampling pattern;
    pattern.sampleCount = sampleCount;
    pattern.sampleLocationsEnabled = programmable;
    return pattern;
}

bool ScriptedWorkloadQueue::waitForWorkloadSlot(uint64_t workloadId) {
    log_.events.push_back("waitForWorkloadSlot " + std::to_string(workloadId));
    return slotAvailable;
}

void ScriptedWorkloadQueue::waitForWorkloadId(uint64_t workloadId) {
    log_.events.push_back("waitForWorkloadId " + std::to_string(workloadId));
}

void ScriptedWorkloadQueue::waitForIdle() { log_.events.push_back("workloads waitForIdle"); }

void ScriptedWorkloadQueue::repeatLastWorkload() { log_.events.push_back("repeatLastWorkload"); }

} // namespace re64_test
