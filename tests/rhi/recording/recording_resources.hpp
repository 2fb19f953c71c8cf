#pragma once

// Recorded buffers, textures, views, samplers, pools and query pools. A buffer's memory is a byte
// array in host memory on every heap, so any buffer maps and copies between buffers are carried
// out on the CPU when their submission runs. Textures keep their description and the layout and
// stages their last barrier left, as Vulkan textures do; they have no contents.

#include "recording/recording_device.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rhi {

class RecordingPool;

class RecordingBuffer : public RenderBuffer {
public:
    RecordingDevice* device = nullptr;
    RecordingPool* pool = nullptr;
    RenderBufferDesc desc;
    std::vector<uint8_t> bytes; // desc.size bytes, zero at creation
    std::string name;
    std::atomic<uint32_t> mapCount{0}; // maps not yet unmapped
    // Of the last barrier that covered it; exchanged whole, as lists on several threads may cover it.
    std::atomic<RenderBarrierStages> barrierStages{RenderBarrierStage::NONE};
    uint64_t deviceAddress = 0;  // 0 unless the Vulkan driver would give the buffer an address

    // Refuses flags as the Vulkan driver does (std::invalid_argument).
    RecordingBuffer(RecordingDevice* device, RecordingPool* pool, const RenderBufferDesc& desc);

    // Ranges outside the buffer throw std::out_of_range as on Vulkan.
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    uint64_t getDeviceAddress() const override;
};

class RecordingBufferFormattedView : public RenderBufferFormattedView {
public:
    RecordingDevice* device = nullptr;
    RecordingBuffer* buffer = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;

    RecordingBufferFormattedView(RecordingBuffer* buffer, RenderFormat format);
};

class RecordingTexture : public RenderTexture {
public:
    RecordingDevice* device = nullptr;
    RecordingPool* pool = nullptr;
    RenderTextureDesc desc;
    std::string name;
    // Kept by barriers, each field exchanged whole (lists on several threads may cover the texture).
    std::atomic<RenderTextureLayout> layout{RenderTextureLayout::UNKNOWN};
    std::atomic<RenderBarrierStages> barrierStages{RenderBarrierStage::NONE};
    bool swapChainImage = false; // owned by a swap chain, made by its resize

    // Refuses descriptions as the Vulkan driver does (std::invalid_argument).
    RecordingTexture(RecordingDevice* device, RecordingPool* pool, const RenderTextureDesc& desc);
    // A swap-chain image: 2D, one mip and layer, a render target of `format`.
    RecordingTexture(RecordingDevice* device, uint32_t width, uint32_t height, RenderFormat format);

    // Refused as on Vulkan: a first mip or layer the texture lacks, an unlisted dimension or a
    // format the device cannot give.
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) const override;
    void setName(const std::string& name) override;
};

class RecordingTextureView : public RenderTextureView {
public:
    RecordingDevice* device = nullptr;
    const RecordingTexture* texture = nullptr;
    RenderTextureViewDesc desc;

    RecordingTextureView(const RecordingTexture* texture, const RenderTextureViewDesc& desc);
};

class RecordingSampler : public RenderSampler {
public:
    RecordingDevice* device = nullptr;
    RenderSamplerDesc desc;

    // Refuses descriptions as the Vulkan driver does (std::invalid_argument).
    RecordingSampler(RecordingDevice* device, const RenderSamplerDesc& desc);
};

class RecordingPool : public RenderPool {
public:
    RecordingDevice* device = nullptr;
    RenderPoolDesc desc;

    RecordingPool(RecordingDevice* device, const RenderPoolDesc& desc);

    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
};

// Timestamp queries whose values the test sets: queryResults reads what setValues stored (taken
// as nanoseconds), with the Vulkan driver's range rules; while not ready it records nothing.
class RecordingQueryPool : public RenderQueryPool {
public:
    RecordingDevice* device = nullptr;
    std::vector<uint64_t> results; // one per query, zero at creation
    std::vector<uint64_t> values;  // what the GPU would have written; set by the test
    bool ready = true;

    // Throws std::invalid_argument for a pool of no queries, as on Vulkan.
    RecordingQueryPool(RecordingDevice* device, uint32_t queryCount);

    void setValues(uint32_t queryFirst, const std::vector<uint64_t>& nanoseconds);
    void queryResults(uint32_t queryFirst, uint32_t queryCount) override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

} // namespace rhi
