#pragma once

// What the frame state's GPU tests share: a device on the machine's software rasteriser with the
// validation layer reporting into the running test, one render worker on it, and host-readable
// buffers to look at what the GPU holds.

#include "gpu_fixture.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace frame_test {

class FrameGpuTest : public rhi_test::GpuTest {
protected:
    void SetUp() override {
        rhi_test::GpuTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Frame Test Graphics",
                                                      rhi::RenderCommandListType::DIRECT);
    }

    void TearDown() override {
        worker.reset();
        device.reset();
    }

    std::unique_ptr<rhi::RenderBuffer> readbackBuffer(uint64_t size, rhi::RenderBufferFlags flags = 0) {
        rhi::RenderBufferDesc desc;
        desc.size = size;
        desc.heapType = rhi::RenderHeapType::READBACK;
        desc.flags = flags;
        return device->createBuffer(desc);
    }

    // Records `body` into the worker's list, submits it and waits for the GPU.
    template <typename Body>
    void run(Body body) {
        worker->commandList->begin();
        body(*worker->commandList);
        worker->commandList->end();
        worker->execute();
        worker->wait();
    }

    template <typename T>
    static std::vector<T> readBack(rhi::RenderBuffer& buffer, size_t count, size_t first = 0) {
        std::vector<T> values(count);
        const rhi::RenderRange range{first * sizeof(T), (first + count) * sizeof(T)};
        const auto* bytes = static_cast<const uint8_t*>(buffer.map(0, &range));
        std::memcpy(values.data(), bytes + first * sizeof(T), count * sizeof(T));
        buffer.unmap(0, nullptr);
        return values;
    }

    // The renderer's shaders and a raster cache whose ubershader is ready: what frame rendering draws with.
    struct RasterShaders {
        RE64::ShaderLibrary library{false, false};
        RE64::RasterShaderCache cache{1, 1};
    };
    std::unique_ptr<RasterShaders> makeRasterShaders() {
        auto shaders = std::make_unique<RasterShaders>();
        shaders->library.setupCommonShaders(*renderInterface, *device);
        shaders->library.setupMultisamplingShaders(*renderInterface, *device, {});
        shaders->cache.setup(device.get(), rhi::RenderShaderFormat::SPIRV, shaders->library, {});
        shaders->cache.getGPUShaderUber()->waitForPipelineCreation();
        return shaders;
    }

    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::RenderWorker> worker;
};

} // namespace frame_test
