#pragma once

// The shader library's TMEM decode pass on the software rasteriser, validation on: a device and the
// library built once for the test suite, and a batch of decodes recorded into one command list, as
// the texture cache's upload thread records its batch, then read back.

#include "gpu_fixture.hpp"

#include "re64/gpu/shader_library.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace re64_test {

// What the output holds where the pass must not write.
inline constexpr std::array<uint8_t, 4> DecodeSentinel = {0xDE, 0xAD, 0xBE, 0xEF};

struct DecodeJob {
    // The pass's push constants, in their order.
    struct Constants {
        uint32_t width, height, fmt, siz, address, stride, tlut, palette;
    };

    std::string name;
    std::array<uint8_t, 4096> tmem{};
    Constants constants{};
    // The RGBA8 output, sentinel-filled before the pass.
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    // Groups dispatched; 0 takes ceil(width / 8) x ceil(height / 8) from the constants.
    uint32_t groupsX = 0;
    uint32_t groupsY = 0;
};

class TMEMDecodeGpuTest : public rhi_test::GpuTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The suite's device serves every test; nothing per test.
    void SetUp() override;

    // Uploads every job's TMEM and sentinel output, records all decodes into one list after one set
    // of barriers, submits once and returns each output's rows packed (RGBA8).
    static std::vector<std::vector<uint8_t>> decodeAll(const std::vector<DecodeJob>& jobs);

    static VkDebugUtilsMessengerCreateInfoEXT suiteMessenger;
    static std::unique_ptr<rhi::RenderInterface> suiteInterface;
    static std::unique_ptr<rhi::RenderDevice> device;
    static std::unique_ptr<rhi::RenderCommandQueue> queue;
    static std::unique_ptr<RE64::ShaderLibrary> library;
};

} // namespace re64_test
