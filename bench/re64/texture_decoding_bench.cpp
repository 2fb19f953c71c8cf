// Texture files to uploads on the recording driver, each next to its floor in the same run: a
// 1024 x 1024 PNG next to stb_image's decode alone, and a 2048 x 2048 BC1 DDS with twelve levels
// next to one memcpy of its bytes, and a pack's low-mip cache of 2,000 small BC1 images next to one
// memcpy of the file. The ratios show what the upload layout costs on top.

#include "re64/textures/replacement_files.hpp"
#include "re64/textures/texture_cache.hpp"

#include "recording/recording_device.hpp"

#include <benchmark/benchmark.h>

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <random>

namespace {

struct Rig {
    rhi::RecordingDevice device;
    std::unique_ptr<rhi::RenderCommandQueue> queue = device.createCommandQueue(rhi::RenderCommandListType::DIRECT);
    std::unique_ptr<rhi::RenderCommandList> list = queue->createCommandList();
};

const std::vector<uint8_t>& pngFile() {
    static const std::vector<uint8_t> file = [] {
        const int side = 1024;
        std::vector<uint8_t> pixels(size_t(side) * side * 4);
        std::mt19937 rng(144);
        for (size_t i = 0; i < pixels.size(); i++) {
            // Smooth gradients with some noise: compresses like a picture, not like noise or a flat fill.
            pixels[i] = uint8_t((i / 4 % side) / 4 + (i / 4 / side) / 8 + (rng() & 7));
        }
        std::vector<uint8_t> out;
        stbi_write_png_to_func([](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        }, &out, side, side, 4, pixels.data(), side * 4);
        return out;
    }();
    return file;
}

const std::vector<uint8_t>& ddsFile() {
    static const std::vector<uint8_t> file = [] {
        const uint32_t side = 2048, levels = 12;
        size_t data = 0;
        for (uint32_t k = 0; k < levels; k++) {
            const size_t blocks = std::max(1u, (side >> k) / 4);
            data += blocks * blocks * 8;
        }
        std::vector<uint8_t> bytes(128 + data);
        const uint32_t fields[][2] = {{0, 0x20534444}, {4, 124}, {12, side}, {16, side}, {28, levels},
                                      {76, 32}, {80, 4}, {84, 0x31545844}};
        for (const auto& [offset, value] : fields) {
            std::memcpy(&bytes[offset], &value, 4);
        }
        std::mt19937 rng(145);
        for (size_t i = 128; i < bytes.size(); i++) {
            bytes[i] = uint8_t(rng());
        }
        return bytes;
    }();
    return file;
}

void LoadPng1024(benchmark::State& state) {
    Rig rig;
    std::unique_ptr<rhi::RenderBuffer> upload;
    for (auto _ : state) {
        rig.list->begin();
        auto texture = RE64::TextureCache::loadTextureFromBytes(&rig.device, rig.list.get(), pngFile(), upload);
        benchmark::DoNotOptimize(texture.get());
        if (texture == nullptr) {
            state.SkipWithError("the PNG did not load");
        }
    }
}
BENCHMARK(LoadPng1024)->Unit(benchmark::kMillisecond);

void StbDecodePng1024(benchmark::State& state) {
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(pngFile().data(), int(pngFile().size()), &width, &height, &channels, 4);
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}
BENCHMARK(StbDecodePng1024)->Unit(benchmark::kMillisecond);

void LoadBc1Dds2048WithLevels(benchmark::State& state) {
    Rig rig;
    std::unique_ptr<rhi::RenderBuffer> upload;
    for (auto _ : state) {
        rig.list->begin();
        auto texture = RE64::TextureCache::loadTextureFromBytes(&rig.device, rig.list.get(), ddsFile(), upload);
        benchmark::DoNotOptimize(texture.get());
        if (texture == nullptr) {
            state.SkipWithError("the DDS did not load");
        }
    }
}
BENCHMARK(LoadBc1Dds2048WithLevels)->Unit(benchmark::kMillisecond);

void MemcpyBc1Dds2048(benchmark::State& state) {
    std::vector<uint8_t> copy(ddsFile().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), ddsFile().data(), copy.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyBc1Dds2048)->Unit(benchmark::kMillisecond);

// 2,000 entries of 16 x 16 BC1 with three levels (4, 2 and 1 rows of 256 bytes), each level at the
// next 512-byte offset.
const std::vector<uint8_t>& lowMipCacheFile() {
    static const std::vector<uint8_t> file = [] {
        std::vector<uint8_t> bytes;
        std::mt19937 rng(146);
        auto put = [&](uint32_t value) {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            std::memcpy(&bytes[at], &value, 4);
        };
        for (uint32_t i = 0; i < 2000; i++) {
            const std::string path = "tex/low-" + std::to_string(i) + ".dds";
            const uint32_t rows[] = {4, 2, 1};
            for (uint32_t value : {RE64::ReplacementMipmapCacheHeaderMagic, 3u, 16u, 16u, 71u, 3u, uint32_t(path.size())}) {
                put(value);
            }
            for (uint32_t k = 0; k < 3; k++) {
                put(256 * rows[k]);
            }
            for (uint32_t k = 0; k < 3; k++) {
                put(256);
            }
            bytes.insert(bytes.end(), path.begin(), path.end());
            for (uint32_t k = 0; k < 3; k++) {
                bytes.resize((bytes.size() + 511) / 512 * 512);
                for (uint32_t b = 0; b < 256 * rows[k]; b++) {
                    bytes.push_back(uint8_t(rng()));
                }
            }
        }
        return bytes;
    }();
    return file;
}

void SetLowMipCache2000Bc1(benchmark::State& state) {
    Rig rig;
    std::unique_ptr<rhi::RenderBuffer> upload;
    for (auto _ : state) {
        rig.list->begin();
        std::unordered_map<std::string, RE64::LowMipCacheTexture> textures;
        uint64_t memoryBytes = 0;
        const bool loaded = RE64::TextureCache::setLowMipCache(&rig.device, rig.list.get(), lowMipCacheFile().data(),
                                                               lowMipCacheFile().size(), upload, textures, memoryBytes);
        if (!loaded || textures.size() != 2000) {
            state.SkipWithError("the low-mip cache did not load");
        }
        benchmark::DoNotOptimize(textures.size());
    }
}
BENCHMARK(SetLowMipCache2000Bc1)->Unit(benchmark::kMillisecond);

void MemcpyLowMipCache2000Bc1(benchmark::State& state) {
    std::vector<uint8_t> copy(lowMipCacheFile().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), lowMipCacheFile().data(), copy.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MemcpyLowMipCache2000Bc1)->Unit(benchmark::kMillisecond);

} // namespace
