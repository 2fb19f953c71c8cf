#pragma once

// What the render interface's GPU tests share: an interface on the machine's rasteriser with the
// validation layer reporting into the running test, and stderr checks that leave out the layer's
// own lines.

#include "rhi/render_interface.hpp"
#include "test_support/vulkan_validation.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace rhi_test {

class GpuTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
        // The loader unloads the software rasteriser with the last instance; kept loaded, the
        // leak checker can still name it, and its known leaks from drawing match their suppression.
        dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    }

    void SetUp() override {
        messenger = dwg::test::validation_messenger_info();
        renderInterface = rhi::CreateVulkanInterface(nullptr, &messenger);
        ASSERT_NE(renderInterface, nullptr);
    }

    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    std::unique_ptr<rhi::RenderInterface> renderInterface;
};

// Lines the code under test wrote to stderr, without the validation layer's own.
inline std::vector<std::string> stderrLines(const std::string& captured) {
    std::vector<std::string> lines;
    std::istringstream in(captured);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Vulkan validation: ", 0) != 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The stderr lines `body` writes.
template <typename Body>
std::vector<std::string> linesOf(Body body) {
    testing::internal::CaptureStderr();
    body();
    return stderrLines(testing::internal::GetCapturedStderr());
}

// Runs `body`, which must throw E; returns the exception's text and checks what reached stderr.
template <typename E, typename Body>
std::string thrownText(Body body, const std::vector<std::string>& expectedStderr) {
    std::string text = "(nothing thrown)";
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const E& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = std::string("(other exception) ") + e.what();
    }
    EXPECT_EQ(stderrLines(testing::internal::GetCapturedStderr()), expectedStderr);
    return text;
}

} // namespace rhi_test
