// The TMEM decode pass on the machine's Vulkan device next to the CPU reader of raw TMEM: 1,000
// loads of 64 x 64 RGBA 16 texels (rows of 128 bytes, wrapping round TMEM), each with its own TMEM
// texture, output and descriptor set as the texture cache's batches have. A GPU round records the
// 1,000 dispatches, submits them and waits; a CPU round reads every texel of the same loads. Medians
// and their ratio are printed.
//
//   bench_re64_tmem_decode [rounds]

#include "bench_device.hpp"
#include "bench_support/median.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/passes/texel_formats.hpp"
#include "rhi/render_descriptor_builders.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t Loads = 1000;
constexpr uint32_t Size = 64;

struct Load {
    std::vector<uint8_t> tmem;
    std::unique_ptr<rhi::RenderBuffer> upload;
    std::unique_ptr<rhi::RenderTexture> tmemTexture;
    std::unique_ptr<rhi::RenderTexture> output;
    std::unique_ptr<rhi::RenderDescriptorSet> set;
};

std::unique_ptr<rhi::RenderTexture> texture(rhi::RenderDevice& device, rhi::RenderTextureDimension dimension,
                                            uint32_t width, uint32_t height, rhi::RenderFormat format,
                                            rhi::RenderTextureFlags flags) {
    rhi::RenderTextureDesc desc;
    desc.dimension = dimension;
    desc.width = width;
    desc.height = height;
    desc.depth = 1;
    desc.mipLevels = 1;
    desc.arraySize = 1;
    desc.format = format;
    desc.flags = flags;
    return device.createTexture(desc);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    rhi_bench::BenchDevice opened = rhi_bench::openBenchDevice();
    if (opened.device == nullptr) {
        std::fprintf(stderr, "No Vulkan device\n");
        return 1;
    }
    rhi::RenderDevice& device = *opened.device;
    RE64::ShaderLibrary library(false, false);
    library.setupCommonShaders(*opened.renderInterface, device);
    RE64::RenderWorker worker(&device, "TMEM Decode Bench", rhi::RenderCommandListType::DIRECT);

    std::mt19937 random(1);
    std::vector<Load> loads(Loads);
    for (Load& load : loads) {
        load.tmem.resize(4096);
        for (uint8_t& byte : load.tmem) {
            byte = uint8_t(random());
        }
        load.upload = device.createBuffer({4096, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::memcpy(load.upload->map(0, nullptr), load.tmem.data(), 4096);
        load.upload->unmap(0, nullptr);
        load.tmemTexture = texture(device, rhi::RenderTextureDimension::TEXTURE_1D, 4096, 1, rhi::RenderFormat::R8_UINT,
                                   rhi::RenderTextureFlag::NONE);
        load.output = texture(device, rhi::RenderTextureDimension::TEXTURE_2D, Size, Size,
                              rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderTextureFlag::STORAGE);
        rhi::RenderDescriptorSetBuilder builder;
        builder.begin();
        const uint32_t tmemIndex = builder.addTexture(1);
        const uint32_t outputIndex = builder.addReadWriteTexture(2);
        builder.end();
        load.set = device.createDescriptorSet(builder.descriptorSetDesc);
        load.set->setTexture(tmemIndex, load.tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ);
        load.set->setTexture(outputIndex, load.output.get(), rhi::RenderTextureLayout::GENERAL);
    }

    // TMEM uploaded once; the rounds time the decode alone.
    worker.commandList->begin();
    std::vector<rhi::RenderTextureBarrier> barriers;
    for (Load& load : loads) {
        barriers.push_back({load.tmemTexture.get(), rhi::RenderTextureLayout::COPY_DEST});
    }
    worker.commandList->barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, barriers.data(), uint32_t(barriers.size()));
    for (Load& load : loads) {
        worker.commandList->copyTextureRegion(
            rhi::RenderTextureCopyLocation::Subresource(load.tmemTexture.get()),
            rhi::RenderTextureCopyLocation::PlacedFootprint(load.upload.get(), rhi::RenderFormat::R8_UINT, 4096, 1, 1,
                                                            4096));
    }
    barriers.clear();
    for (Load& load : loads) {
        barriers.push_back({load.tmemTexture.get(), rhi::RenderTextureLayout::SHADER_READ});
        barriers.push_back({load.output.get(), rhi::RenderTextureLayout::GENERAL});
    }
    worker.commandList->barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, barriers.data(),
                                 uint32_t(barriers.size()));
    worker.commandList->end();
    worker.execute();
    worker.wait();

    // Width, height, RGBA, 16 bits, address 0, 128-byte rows, no palette.
    const uint32_t constants[8] = {Size, Size, 0, 2, 0, Size * 2, 0, 0};
    const double gpu = dwg::bench::median_ms(rounds, [&] {
        rhi::RenderCommandList& list = *worker.commandList;
        list.begin();
        list.setPipeline(library.textureDecode.pipeline.get());
        list.setComputePipelineLayout(library.textureDecode.pipelineLayout.get());
        for (Load& load : loads) {
            list.setComputePushConstants(0, constants);
            list.setComputeDescriptorSet(load.set.get(), 0);
            list.dispatch(Size / 8, Size / 8, 1);
        }
        list.end();
        worker.execute();
        worker.wait();
        return true;
    });

    std::vector<uint8_t> decoded(size_t(Size) * Size * 4);
    uint64_t checksum = 0; // printed, so the reads cannot be left out
    const RE64::TexelFormats::TMEMTile tile{0, 2, Size * 2, 0, 0};
    const double cpu = dwg::bench::median_ms(rounds, [&] {
        for (const Load& load : loads) {
            uint8_t* out = decoded.data();
            for (int32_t y = 0; y < int32_t(Size); y++) {
                for (int32_t x = 0; x < int32_t(Size); x++) {
                    const RE64::TexelFormats::Color c =
                        RE64::TexelFormats::readTMEMTexel(load.tmem.data(), load.tmem.size(), tile, 0, x, y);
                    for (float channel : c) {
                        *out++ = uint8_t(std::lround(channel * 255.0f));
                    }
                }
            }
        }
        checksum += decoded[size_t(Size) * Size * 4 - 1];
        return true;
    });

    std::printf("TextureDecodeCS 1000 loads of 64x64 RGBA16: %.3f ms, CPU reader: %.3f ms, ratio %.2f (checksum %llu)\n",
                gpu, cpu, gpu / cpu, static_cast<unsigned long long>(checksum));
    return 0;
}
