#include "rhi/vulkan_interface.hpp"

#include <dlfcn.h>

#include <mutex>

namespace rhi {

namespace {

std::mutex loaderMutex;
void* loadedLoader = nullptr; // guarded by loaderMutex; never closed

} // namespace

VkResult loadVulkanLoader(const std::vector<std::string>& names) {
    std::lock_guard lock(loaderMutex);
    for (const auto& name : names) {
        void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            continue;
        }
        auto getInstanceProcAddr = reinterpret_cast<PFN_vkGetInstanceProcAddr>(dlsym(module, "vkGetInstanceProcAddr"));
        if (getInstanceProcAddr == nullptr) {
            dlclose(module);
            continue;
        }
        if (loadedLoader == nullptr) {
            loadedLoader = module;
        } else if (module == loadedLoader) {
            dlclose(module); // drop the extra reference; the first one stays
        }
        volkInitializeCustom(getInstanceProcAddr);
        return VK_SUCCESS;
    }
    return VK_ERROR_INITIALIZATION_FAILED;
}

} // namespace rhi
