#include "rhi/vulkan_pipeline_cache.hpp"

#include "rhi/vulkan_device.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace rhi {

namespace {

constexpr size_t HeaderBytes = 16 + VK_UUID_SIZE;

uint32_t readWord(const std::vector<char>& blob, size_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, blob.data() + offset, sizeof(word));
    return word;
}

// Pushes the written file to stable storage, so that the rename never publishes a torn cache.
bool syncFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

bool pipelineCacheHeaderMatches(const std::vector<char>& blob, const VkPhysicalDeviceProperties& properties) {
    if (blob.size() < HeaderBytes) {
        return false;
    }
    const uint32_t headerSize = readWord(blob, 0);
    return headerSize >= HeaderBytes && headerSize <= blob.size() &&
           readWord(blob, 4) == VK_PIPELINE_CACHE_HEADER_VERSION_ONE && readWord(blob, 8) == properties.vendorID &&
           readWord(blob, 12) == properties.deviceID &&
           std::memcmp(blob.data() + 16, properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

void VulkanDevice::setPipelineCachePath(const std::filesystem::path& path) {
    std::lock_guard lock(pipelineCacheMutex);
    pipelineCachePath = path;
    if (vk == VK_NULL_HANDLE) {
        return;
    }

    std::vector<char> data;
    std::error_code sizeError;
    const uintmax_t size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size > MaxPipelineCacheBytes) {
        std::fprintf(stderr, "Ignoring oversized Vulkan pipeline cache.\n");
    } else if (!sizeError && size > 0) {
        data.resize(size);
        std::ifstream in(path, std::ios::binary);
        if (!in.read(data.data(), static_cast<std::streamsize>(size))) {
            std::fprintf(stderr, "Ignoring unreadable Vulkan pipeline cache.\n");
            data.clear();
        }
    }

    auto create = [this](const std::vector<char>& initial, VkPipelineCache* cache) {
        VkPipelineCacheCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO};
        info.initialDataSize = initial.size();
        info.pInitialData = initial.empty() ? nullptr : initial.data();
        return vkCreatePipelineCache(vk, &info, nullptr, cache);
    };
    auto replace = [this](VkPipelineCache cache) {
        if (pipelineCache != VK_NULL_HANDLE) {
            vkDestroyPipelineCache(vk, pipelineCache, nullptr);
        }
        pipelineCache = cache;
    };

    VkPipelineCache created = VK_NULL_HANDLE;
    if (!data.empty()) {
        const VkResult seeded = pipelineCacheHeaderMatches(data, physicalDeviceProperties)
                                    ? create(data, &created)
                                    : VK_ERROR_INCOMPATIBLE_DRIVER;
        if (seeded == VK_SUCCESS) {
            replace(created);
            return;
        }
        std::fprintf(stderr, "Ignoring incompatible Vulkan pipeline cache (0x%X).\n", static_cast<unsigned>(seeded));
    }
    const VkResult empty = create({}, &created);
    if (empty != VK_SUCCESS) {
        std::fprintf(stderr, "Unable to configure Vulkan pipeline cache (0x%X).\n", static_cast<unsigned>(empty));
        return;
    }
    replace(created);
}

void VulkanDevice::savePipelineCache() {
    try {
        size_t size = 0;
        if (vkGetPipelineCacheData(vk, pipelineCache, &size, nullptr) != VK_SUCCESS || size == 0 ||
            size > MaxPipelineCacheBytes) {
            return;
        }
        std::vector<char> data(size);
        if (vkGetPipelineCacheData(vk, pipelineCache, &size, data.data()) != VK_SUCCESS) {
            return;
        }
        data.resize(size);

        std::filesystem::path temporary = pipelineCachePath;
        temporary += ".tmp";
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        const bool opened = out.is_open();
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        bool failed = !out.good();
        out.close();
        failed = failed || !syncFile(temporary);

        std::error_code removeError;
        if (failed) {
            std::fprintf(stderr, "Unable to write Vulkan pipeline cache; renderer teardown continues.\n");
            if (opened) {
                std::filesystem::remove(temporary, removeError);
            }
        } else {
            std::error_code renameError;
            std::filesystem::rename(temporary, pipelineCachePath, renameError);
            if (renameError) {
                std::fprintf(stderr, "Unable to replace Vulkan pipeline cache.\n");
                std::filesystem::remove(temporary, removeError);
            }
        }
        if (removeError) {
            std::fprintf(stderr, "Unable to remove temporary Vulkan pipeline cache (error %d).\n", removeError.value());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Unable to persist Vulkan pipeline cache: %s\n", e.what());
    }
}

} // namespace rhi
