#include "state_samples.hpp"

#include "self_tests/harness.hpp"
#include "self_tests/ui_fault_rules.hpp"

#include "re64/gpu/render_worker.hpp"
#include "re64/frame/state_texture.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace dwg::self_tests {
namespace {

constexpr uint32_t state_width = 1024;
constexpr uint32_t state_height = 259;
constexpr uint64_t state_texels = uint64_t(state_width) * state_height;
constexpr rhi::RenderFormat state_formats[] = {rhi::RenderFormat::R8G8B8A8_UNORM, rhi::RenderFormat::R16G16B16A16_UNORM,
                                               rhi::RenderFormat::D32_FLOAT};
constexpr uint32_t state_sample_counts[] = {1, 4};

uint32_t native_texel_bytes(rhi::RenderFormat format) {
    return format == rhi::RenderFormat::R16G16B16A16_UNORM ? 8 : 4;
}

rhi::RenderMultisampling multisampling_of(uint32_t samples) {
    rhi::RenderMultisampling multisampling;
    multisampling.sampleCount = samples == 4 ? rhi::RenderSampleCount::COUNT_4 : rhi::RenderSampleCount::COUNT_1;
    return multisampling;
}

// The native bytes of every sample: a xorshift32 stream for the colour formats, exact depth steps
// for the depth one; later samples differ from the first at every 29th texel.
std::vector<std::vector<uint8_t>> native_samples(rhi::RenderFormat format, uint32_t samples) {
    const uint32_t texel_bytes = native_texel_bytes(format);
    std::vector<std::vector<uint8_t>> result(samples);
    if (format == rhi::RenderFormat::D32_FLOAT) {
        for (uint32_t s = 0; s < samples; ++s) {
            result[s].resize(state_texels * texel_bytes);
            for (uint64_t i = 0; i < state_texels; ++i) {
                const uint64_t d = i % 29 == 0 ? 31u * s : 0u;
                const float depth = float((73 * i + d) % 257) / 256.0f;
                std::memcpy(result[s].data() + i * 4, &depth, 4);
            }
        }
    } else {
        std::vector<uint8_t>& first = result[0];
        first.resize(state_texels * texel_bytes);
        uint32_t x = 305419896;
        for (uint8_t& byte : first) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            byte = uint8_t(x);
        }
        for (uint32_t s = 1; s < samples; ++s) {
            result[s] = first;
            const uint8_t change = uint8_t(31 * s);
            for (uint64_t i = 0; i < state_texels; i += 29) {
                for (uint32_t b = 0; b < texel_bytes; ++b) result[s][i * texel_bytes + b] ^= change;
            }
        }
    }
    for (const std::vector<uint8_t>& sample : result) {
        require(sample.size() == state_texels * texel_bytes, "Invalid native GPU sample extent");
    }
    return result;
}

// The older record's form: four floats a texel.
std::vector<float> legacy_floats(rhi::RenderFormat format, std::span<const uint8_t> native) {
    std::vector<float> floats(state_texels * 4);
    for (uint64_t i = 0; i < state_texels; ++i) {
        float* texel = &floats[i * 4];
        if (format == rhi::RenderFormat::R8G8B8A8_UNORM) {
            for (int c = 0; c < 4; ++c) texel[c] = float(native[i * 4 + c]) / 255.0f;
        } else if (format == rhi::RenderFormat::R16G16B16A16_UNORM) {
            for (int c = 0; c < 4; ++c) {
                uint16_t channel;
                std::memcpy(&channel, &native[i * 8 + c * 2], 2);
                texel[c] = float(channel) / 65535.0f;
            }
        } else {
            std::memcpy(&texel[0], &native[i * 4], 4);
            texel[1] = 0.0f;
            texel[2] = 0.0f;
            texel[3] = 1.0f;
        }
    }
    return floats;
}

std::vector<uint8_t> compress_block(std::span<const uint8_t> bytes, const char* failure) {
    std::vector<uint8_t> block(ZSTD_compressBound(bytes.size()));
    const size_t size = ZSTD_compress(block.data(), block.size(), bytes.data(), bytes.size(), 1);
    require(!ZSTD_isError(size), failure);
    block.resize(size);
    return block;
}

// Each sample's row blocks, sample-major, from `bytes_per_texel`-wide texels of `samples`.
template <typename Sample>
std::vector<std::vector<uint8_t>> row_blocks(const std::vector<Sample>& samples, uint64_t bytes_per_texel,
                                             const char* failure) {
    const uint32_t rows_per_block = RE64::stateTextureRowsPerBlock(state_width);
    std::vector<std::vector<uint8_t>> blocks;
    for (const Sample& sample : samples) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(sample.data());
        for (uint32_t first_row = 0; first_row < state_height; first_row += rows_per_block) {
            const uint32_t rows = std::min(rows_per_block, state_height - first_row);
            const uint64_t row_bytes = uint64_t(state_width) * bytes_per_texel;
            blocks.push_back(compress_block({bytes + first_row * row_bytes, rows * row_bytes}, failure));
        }
    }
    return blocks;
}

size_t total_bytes(const std::vector<std::vector<uint8_t>>& blocks) {
    size_t total = 0;
    for (const std::vector<uint8_t>& block : blocks) total += block.size();
    return total;
}

// Decompresses a captured block that must hold exactly `size` bytes.
std::vector<uint8_t> unpack_exactly(const std::vector<uint8_t>& block, uint64_t size) {
    const unsigned long long stated = ZSTD_getFrameContentSize(block.data(), block.size());
    require(stated == size, "Invalid packed GPU sample extent");
    std::vector<uint8_t> bytes(size);
    const size_t written = ZSTD_decompress(bytes.data(), bytes.size(), block.data(), block.size());
    require(!ZSTD_isError(written) && written == size, "Invalid packed GPU sample extent");
    return bytes;
}

// Every sample of the capture, undone from its delta form, equals the fixture's; returns the
// capture's compressed size.
size_t check_capture_samples(const RE64::StateTexture& capture, const std::vector<std::vector<uint8_t>>& native,
                             uint32_t texel_bytes) {
    const uint32_t rows_per_block = RE64::stateTextureRowsPerBlock(state_width);
    const uint32_t row_blocks_per_sample = RE64::stateTextureRowBlocks(state_width, state_height);
    require(capture.blocks.size() == native.size() * row_blocks_per_sample, "Invalid packed GPU sample extent");
    size_t delta_size = 0;
    for (uint32_t s = 0; s < native.size(); ++s) {
        for (uint32_t b = 0; b < row_blocks_per_sample; ++b) {
            const uint32_t first_row = b * rows_per_block;
            const uint32_t rows = std::min(rows_per_block, state_height - first_row);
            const uint64_t offset = uint64_t(first_row) * state_width * texel_bytes;
            const uint64_t size = uint64_t(rows) * state_width * texel_bytes;
            const std::vector<uint8_t>& block = capture.blocks[s * row_blocks_per_sample + b];
            std::vector<uint8_t> bytes = unpack_exactly(block, size);
            if (capture.deltaSamples && s > 0) {
                for (uint64_t i = 0; i < size; ++i) bytes[i] ^= native[0][offset + i];
            }
            require(std::memcmp(bytes.data(), native[s].data() + offset, size) == 0,
                    "Native GPU sample packing changed precision or an MSAA sample");
            delta_size += block.size();
        }
    }
    return delta_size;
}

RE64::StateTexture restore_and_capture(RE64::RenderWorker& worker, const RE64::StateTexture& record) {
    const std::unique_ptr<rhi::RenderTexture> texture =
        RE64::prepareStateTexture(&worker, rhi::RenderShaderFormat::SPIRV, record, rhi::RenderTextureFlag::NONE);
    return RE64::captureStateTexture(&worker, rhi::RenderShaderFormat::SPIRV, texture.get(), record.width,
                                     record.height, record.format, record.multisampling);
}

void run_fixture(RE64::RenderWorker& worker, rhi::RenderFormat format, uint32_t samples) {
    const uint32_t texel_bytes = native_texel_bytes(format);
    const std::vector<std::vector<uint8_t>> native = native_samples(format, samples);

    RE64::StateTexture legacy;
    legacy.width = state_width;
    legacy.height = state_height;
    legacy.format = format;
    legacy.multisampling = multisampling_of(samples);
    std::vector<std::vector<float>> floats;
    for (const std::vector<uint8_t>& sample : native) floats.push_back(legacy_floats(format, sample));
    legacy.blocks = row_blocks(floats, 16, "Cannot construct legacy GPU state fixture");
    floats.clear();
    std::vector<std::vector<uint8_t>> independent = row_blocks(native, texel_bytes, "Cannot construct native GPU state fixture");
    const size_t independent_size = total_bytes(independent);

    const RE64::StateTexture capture = restore_and_capture(worker, legacy);
    require(capture.nativeSamples, "State capture retained expanded float4 payloads");
    require(capture.deltaSamples == (samples > 1), "State capture independently duplicated MSAA samples");
    const size_t delta_size = check_capture_samples(capture, native, texel_bytes);
    if (samples == 4 && format != rhi::RenderFormat::D32_FLOAT) {
        require(2 * delta_size < independent_size,
                "GPU MSAA delta storage did not reduce independently encoded surface data");
    }
    std::printf("DWG-132-A3 format=%u samples=%u independent=%zu delta=%zu exact=1\n", uint32_t(format), samples,
                independent_size, delta_size);
    std::fflush(stdout);

    require(restore_and_capture(worker, capture).blocks == capture.blocks, "Packed GPU samples differ after restore");

    RE64::StateTexture compatible;
    compatible.width = capture.width;
    compatible.height = capture.height;
    compatible.format = capture.format;
    compatible.multisampling = capture.multisampling;
    compatible.nativeSamples = capture.nativeSamples;
    compatible.deltaSamples = false;
    compatible.blocks = std::move(independent);
    require(restore_and_capture(worker, compatible).blocks == capture.blocks,
            "Independent native sample compatibility changed");

    RE64::StateTexture shorter = capture;
    shorter.blocks[0].pop_back();
    require_failure([&] { RE64::validateStateTexture(shorter); });
    RE64::StateTexture longer = capture;
    longer.blocks[0].push_back(0);
    require_failure([&] { RE64::validateStateTexture(longer); });
    RE64::StateTexture delta_without_packing = capture;
    delta_without_packing.nativeSamples = false;
    delta_without_packing.deltaSamples = true;
    require_failure([&] { RE64::validateStateTexture(delta_without_packing); });
}

} // namespace

int run_state_samples(rhi::RenderDevice& device) {
    RE64::RenderWorker worker(&device, "State fixture", rhi::RenderCommandListType::DIRECT);
    uint32_t fixtures = 0;
    for (const rhi::RenderFormat format : state_formats) {
        for (const uint32_t samples : state_sample_counts) {
            if ((device.getSampleCountsSupported(format) & multisampling_of(samples).sampleCount) == 0) continue;
            run_fixture(worker, format, samples);
            ++fixtures;
        }
    }
    require(fixtures == 6, "GPU fixture does not cover all three formats and4x samples");
    print_pass_line("DWG-132-A3 legacy/native/delta GPU samples, partial row blocks and malformed data PASS");
    return passed;
}

} // namespace dwg::self_tests
