#include "recording/recording_swap_chain.hpp"

#include "recording/recording_queue.hpp"
#include "recording/recording_resources.hpp"

#include "rhi/vulkan_swap_chain.hpp"

#include <algorithm>
#include <stdexcept>

namespace rhi {

namespace {

VkSurfaceCapabilitiesKHR surfaceOf(const RecordingWindow& window, uint32_t width, uint32_t height) {
    VkSurfaceCapabilitiesKHR surface{};
    surface.minImageCount = window.minImageCount;
    surface.maxImageCount = window.maxImageCount;
    surface.currentExtent = {width, height};
    return surface;
}

} // namespace

RecordingSwapChain::RecordingSwapChain(RecordingCommandQueue* commandQueue, const RenderSwapChainDesc& desc)
    : device(commandQueue->device), commandQueue(commandQueue), desc(desc) {
    if (desc.presentWait && !device->getCapabilities().presentWait) {
        throw std::invalid_argument("Present wait was asked for on a device without present wait.");
    }
    if (!device->report.queueFamilies.at(commandQueue->nativeQueue->family).present) {
        throw std::runtime_error("Command queue does not support present.");
    }
    const RecordingWindow& window = device->report.window;
    if (std::find(window.formats.begin(), window.formats.end(), desc.format) == window.formats.end()) {
        throw std::runtime_error("No compatible surface formats were found.");
    }
    textureCount = swapChainImageCount(surfaceOf(window, 0, 0), desc.bufferCount);
}

RecordingSwapChain::~RecordingSwapChain() = default;

bool RecordingSwapChain::resize() {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    device->windowSize(windowWidth, windowHeight);
    if (windowWidth == 0 || windowHeight == 0) {
        width = windowWidth;
        height = windowHeight;
        return false;
    }
    const RecordingWindow& window = device->report.window;
    const VkSurfaceCapabilitiesKHR surface = surfaceOf(window, windowWidth, windowHeight);
    const VkExtent2D extent = swapChainExtent(surface, windowWidth, windowHeight);
    textures.clear();
    textureCount = swapChainImageCount(surface, desc.bufferCount);
    for (uint32_t i = 0; i < textureCount; i++) {
        textures.push_back(std::make_unique<RecordingTexture>(device, extent.width, extent.height, desc.format));
    }
    width = extent.width;
    height = extent.height;
    builtWidth = windowWidth;
    builtHeight = windowHeight;
    immediate = immediateRequired;
    currentPresentId = 0;
    nextTexture = 0;
    built = true;
    return true;
}

bool RecordingSwapChain::needsResize() const {
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;
    device->windowSize(windowWidth, windowHeight);
    return isEmpty() || windowWidth != builtWidth || windowHeight != builtHeight || immediateRequired != immediate;
}

void RecordingSwapChain::setVsyncEnabled(bool vsyncEnabled) {
    immediateRequired = !vsyncEnabled && device->report.window.immediatePresentMode;
}

bool RecordingSwapChain::isVsyncEnabled() const {
    return !immediate;
}

bool RecordingSwapChain::isPresentationRateLimited() const {
    return !immediate;
}

uint32_t RecordingSwapChain::getWidth() const {
    return width;
}

uint32_t RecordingSwapChain::getHeight() const {
    return height;
}

bool RecordingSwapChain::supportsTextureCopySource() const {
    return built && device->report.window.copySource;
}

RenderTexture* RecordingSwapChain::getTexture(uint32_t textureIndex) {
    return textures.at(textureIndex).get();
}

uint32_t RecordingSwapChain::getTextureCount() const {
    return textureCount;
}

bool RecordingSwapChain::acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) {
    device->own<RecordingCommandSemaphore>(signalSemaphore, "semaphore");
    if (device->takeAcquireOutOfDate()) {
        acquires.push_back({signalSemaphore, 0, true});
        return false;
    }
    if (textures.empty()) {
        throw std::logic_error("Recording swap chain acquire before its first successful resize");
    }
    *textureIndex = nextTexture;
    nextTexture = (nextTexture + 1) % uint32_t(textures.size());
    acquires.push_back({signalSemaphore, *textureIndex, false});
    return true;
}

bool RecordingSwapChain::present(uint32_t textureIndex, RenderCommandSemaphore* const* waitSemaphores,
                                 uint32_t waitSemaphoreCount) {
    RecordedPresent recorded;
    recorded.textureIndex = textureIndex;
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        recorded.waitSemaphores.push_back(device->own<RecordingCommandSemaphore>(waitSemaphores[i], "semaphore"));
    }
    if (textureIndex >= textures.size()) {
        throw std::out_of_range("Recording swap chain has no image " + std::to_string(textureIndex));
    }
    // As on Vulkan, the id is spent whatever the present's outcome.
    if (desc.presentWait) {
        recorded.presentId = ++currentPresentId;
    }
    recorded.outOfDate = device->takePresentOutOfDate();
    presents.push_back(recorded);
    return !recorded.outOfDate;
}

void RecordingSwapChain::wait() {
    const std::optional<uint64_t> id = presentIdToWaitFor(currentPresentId, desc.maxFrameLatency);
    if (id.has_value()) {
        presentWaits.push_back(*id);
    }
}

SDL_Window* RecordingSwapChain::getWindow() const {
    return desc.window;
}

bool RecordingSwapChain::isEmpty() const {
    return !built || width == 0 || height == 0;
}

uint32_t RecordingSwapChain::getRefreshRate() const {
    if (isEmpty() || !device->getCapabilities().displayTiming) {
        return 0;
    }
    return refreshRateFromCycle(device->report.window.refreshDurationNs);
}

} // namespace rhi
