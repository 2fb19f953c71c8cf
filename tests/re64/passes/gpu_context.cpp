#include "gpu_context.hpp"

#include "test_support/vulkan_validation.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

namespace re64_test {

namespace {

GpuContext* context = nullptr;
VkDebugUtilsMessengerCreateInfoEXT messenger{};

class GpuEnvironment : public testing::Environment {
public:
    void TearDown() override { GpuContext::release(); }
};

const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new GpuEnvironment);

} // namespace

GpuContext* GpuContext::get() {
    if (context != nullptr) {
        return context;
    }
    setenv("VK_INSTANCE_LAYERS", dwg::test::validation_layer_name(), 0);
    // Kept loaded after the last instance, so the leak checker can still name the rasteriser.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    auto created = std::make_unique<GpuContext>();
    messenger = dwg::test::validation_messenger_info();
    created->renderInterface = rhi::CreateVulkanInterface(nullptr, &messenger);
    if (created->renderInterface == nullptr) {
        return nullptr;
    }
    created->device = created->renderInterface->createDevice("");
    if (created->device == nullptr) {
        return nullptr;
    }
    created->queue = created->device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    created->library = std::make_unique<RE64::ShaderLibrary>(false, false);
    unsetenv("RE64_PROFILE_GEOMETRY_COVERAGE");
    created->library->setupCommonShaders(*created->renderInterface, *created->device);
    context = created.release();
    return context;
}

RE64::ShaderLibrary& GpuContext::highColorLibrary() {
    if (highColor == nullptr) {
        auto built = std::make_unique<RE64::ShaderLibrary>(true, false);
        built->setupCommonShaders(*renderInterface, *device);
        highColor = std::move(built);
    }
    return *highColor;
}

void GpuContext::release() {
    delete context;
    context = nullptr;
}

void GpuContext::run(const std::function<void(rhi::RenderCommandList&)>& record) {
    auto list = queue->createCommandList();
    auto fence = device->createCommandFence();
    list->begin();
    record(*list);
    list->end();
    const rhi::RenderCommandList* lists[] = {list.get()};
    if (queue->executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()) == 0) {
        throw std::runtime_error("submission refused");
    }
    queue->waitForCommandFence(fence.get());
}

} // namespace re64_test
