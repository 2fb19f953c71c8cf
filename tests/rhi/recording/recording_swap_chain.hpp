#pragma once

// A recorded swap chain. It needs no window: its size is the device's window record (the SDL
// window in the description is only carried), and its image count and present modes follow the
// Vulkan driver's rules from what that record offers. Acquires hand out the images in turn;
// acquires and presents are logged, and wait() logs the present id the Vulkan driver would wait
// for, so present pacing can be read back.

#include "recording/recording_device.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace rhi {

class RecordingCommandQueue;
class RecordingTexture;

struct RecordedAcquire {
    const RenderCommandSemaphore* signalSemaphore = nullptr;
    uint32_t textureIndex = 0;
    bool outOfDate = false; // scripted; nothing was acquired
};

struct RecordedPresent {
    uint32_t textureIndex = 0;
    std::vector<const RenderCommandSemaphore*> waitSemaphores;
    uint64_t presentId = 0; // from 1 with present wait (spent even when out of date), else 0
    bool outOfDate = false; // scripted; nothing was presented
};

class RecordingSwapChain : public RenderSwapChain {
public:
    RecordingDevice* device = nullptr;
    RecordingCommandQueue* commandQueue = nullptr;
    RenderSwapChainDesc desc;
    uint32_t textureCount = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t builtWidth = 0; // of the window when the chain was last built
    uint32_t builtHeight = 0;
    bool built = false;
    bool immediateRequired = false; // what setVsyncEnabled asked for
    bool immediate = false;         // the mode the chain was built with
    std::vector<std::unique_ptr<RecordingTexture>> textures;
    uint32_t nextTexture = 0;
    uint64_t currentPresentId = 0;
    std::vector<RecordedAcquire> acquires;
    std::vector<RecordedPresent> presents;
    std::vector<uint64_t> presentWaits; // the ids wait() waited for

    // Throws as the Vulkan driver does; creates no images: the first resize() does.
    RecordingSwapChain(RecordingCommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~RecordingSwapChain() override;

    bool present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount) override;
    void wait() override;
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    bool isPresentationRateLimited() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    bool supportsTextureCopySource() const override;
    // An index past the images throws std::out_of_range.
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    SDL_Window* getWindow() const override;
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;
};

} // namespace rhi
