#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_interface.hpp"
#include "rhi/vulkan_queue.hpp"
#include "rhi/vulkan_timestamps.hpp"

#include <algorithm>

namespace rhi {

namespace {

constexpr uint32_t maxTimeDomains = 16;
constexpr uint32_t maxQueueFamilies = 32;

struct CalibrationEntryPoints {
    PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT timeDomains = nullptr;
    PFN_vkGetCalibratedTimestampsEXT timestamps = nullptr;
};

// The EXT and KHR extensions share one signature; which names to resolve follows the one enabled.
CalibrationEntryPoints resolveEntryPoints(const VulkanDevice& device) {
    const bool khr = device.calibratedTimestamps == 2;
    CalibrationEntryPoints entryPoints;
    entryPoints.timeDomains = reinterpret_cast<PFN_vkGetPhysicalDeviceCalibrateableTimeDomainsEXT>(vkGetInstanceProcAddr(
        device.renderInterface->instance,
        khr ? "vkGetPhysicalDeviceCalibrateableTimeDomainsKHR" : "vkGetPhysicalDeviceCalibrateableTimeDomainsEXT"));
    entryPoints.timestamps = reinterpret_cast<PFN_vkGetCalibratedTimestampsEXT>(
        vkGetDeviceProcAddr(device.vk, khr ? "vkGetCalibratedTimestampsKHR" : "vkGetCalibratedTimestampsEXT"));
    return entryPoints;
}

} // namespace

bool VulkanCommandQueue::getProfileClockCalibration(ProfileClockCalibration& calibration) {
    calibration = {};
    if (device->calibratedTimestamps != 1 && device->calibratedTimestamps != 2) {
        return false;
    }
    const CalibrationEntryPoints entryPoints = resolveEntryPoints(*device);
    if (entryPoints.timeDomains == nullptr || entryPoints.timestamps == nullptr) {
        return false;
    }

    VkTimeDomainEXT domains[maxTimeDomains];
    uint32_t domainCount = maxTimeDomains;
    const VkResult domainResult = entryPoints.timeDomains(device->physicalDevice, &domainCount, domains);
    if (domainResult < VK_SUCCESS || domainCount == 0) {
        return false;
    }
    calibration.hostFrequency = 1000000000;
    calibration.hostTimeDomain = 2;
    domainCount = std::min(domainCount, maxTimeDomains);
    auto offered = [&](VkTimeDomainEXT domain) { return std::find(domains, domains + domainCount, domain) != domains + domainCount; };
    if (!offered(VK_TIME_DOMAIN_DEVICE_EXT) || !offered(VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT)) {
        return false;
    }

    VkQueueFamilyProperties families[maxQueueFamilies];
    uint32_t familyCount = maxQueueFamilies;
    vkGetPhysicalDeviceQueueFamilyProperties(device->physicalDevice, &familyCount, families);
    if (familyIndex >= familyCount || familyIndex >= maxQueueFamilies) {
        return false;
    }

    VkCalibratedTimestampInfoEXT requests[2] = {{VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT},
                                                {VK_STRUCTURE_TYPE_CALIBRATED_TIMESTAMP_INFO_EXT}};
    requests[0].timeDomain = VK_TIME_DOMAIN_DEVICE_EXT;
    requests[1].timeDomain = VK_TIME_DOMAIN_CLOCK_MONOTONIC_EXT;
    uint64_t timestamps[2] = {};
    uint64_t maxDeviation = 0;
    CalibratedReading reading;
    reading.timestampValidBits = families[familyIndex].timestampValidBits;
    calibration.timestampValidBits = reading.timestampValidBits;
    if (reading.timestampValidBits < 1 || reading.timestampValidBits > 64) {
        return false;
    }
    if (entryPoints.timestamps(device->vk, 2, requests, timestamps, &maxDeviation) != VK_SUCCESS) {
        return false;
    }
    reading.gpuTicks = timestamps[0];
    reading.hostNanoseconds = timestamps[1];
    reading.maxDeviation = maxDeviation;
    reading.timestampPeriod = device->physicalDeviceProperties.limits.timestampPeriod;
    return fillCalibration(reading, calibration);
}

} // namespace rhi
