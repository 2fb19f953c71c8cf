#include "rhi/vulkan_selection.hpp"

#include <algorithm>
#include <utility>

namespace rhi {

const ExtensionSet RequiredInstanceExtensions = {"VK_KHR_surface"};

const ExtensionSet OptionalInstanceExtensions = {};

const ExtensionSet RequiredDeviceExtensions = {"VK_KHR_swapchain"};

const ExtensionSet OptionalDeviceExtensions = {
    "VK_EXT_calibrated_timestamps",
    "VK_KHR_calibrated_timestamps",
    "VK_EXT_descriptor_indexing",
    "VK_EXT_scalar_block_layout",
    "VK_EXT_robustness2",
    "VK_KHR_buffer_device_address",
    "VK_KHR_sampler_mirror_clamp_to_edge",
    "VK_KHR_acceleration_structure",
    "VK_KHR_ray_tracing_pipeline",
    "VK_KHR_pipeline_library",
    "VK_KHR_deferred_host_operations",
    "VK_EXT_sample_locations",
    "VK_EXT_load_store_op_none",
    "VK_KHR_present_id",
    "VK_KHR_present_wait",
    "VK_GOOGLE_display_timing",
    "VK_KHR_portability_subset",
    "VK_EXT_index_type_uint8",
};

std::vector<std::string> offeredExtensionNames(const ExtensionQuery& query) {
    uint32_t count = 0;
    if (query(&count, nullptr) != VK_SUCCESS) {
        return {};
    }
    std::vector<VkExtensionProperties> properties(count);
    if (query(&count, properties.data()) < VK_SUCCESS) {
        return {};
    }
    properties.resize(count);
    std::vector<std::string> names;
    for (const auto& property : properties) {
        names.emplace_back(property.extensionName);
    }
    return names;
}

namespace {

// Device extensions among the optional ones that need another extension enabled with them.
// Prerequisites that are core in Vulkan 1.2 (descriptor indexing, buffer device address, SPIR-V
// 1.4) are met by the version every chosen device has.
const std::vector<std::pair<std::string, std::vector<std::string>>> devicePrerequisites = {
    {"VK_KHR_acceleration_structure", {"VK_KHR_deferred_host_operations"}},
    {"VK_KHR_ray_tracing_pipeline", {"VK_KHR_acceleration_structure"}},
    {"VK_KHR_present_id", {"VK_KHR_swapchain"}},
    {"VK_KHR_present_wait", {"VK_KHR_swapchain", "VK_KHR_present_id"}},
    {"VK_GOOGLE_display_timing", {"VK_KHR_swapchain"}},
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void appendOnce(std::vector<std::string>& names, const std::string& name) {
    if (!contains(names, name)) {
        names.push_back(name);
    }
}

} // namespace

std::optional<std::vector<std::string>> selectInstanceExtensions(const std::vector<std::string>& offered,
                                                                 const std::vector<std::string>& windowExtensions,
                                                                 const std::vector<std::string>& extraExtensions,
                                                                 std::FILE* err) {
    std::vector<std::string> required;
    for (const auto& name : RequiredInstanceExtensions) {
        appendOnce(required, name);
    }
    for (const auto& name : windowExtensions) {
        appendOnce(required, name);
    }
    for (const auto& name : extraExtensions) {
        appendOnce(required, name);
    }

    bool missing = false;
    for (const auto& name : required) {
        if (!contains(offered, name)) {
            std::fprintf(err, "Missing required extension: %s.\n", name.c_str());
            missing = true;
        }
    }
    if (missing) {
        std::fprintf(err, "Unable to create instance. Required extensions are missing.\n");
        return std::nullopt;
    }

    std::vector<std::string> enabled = required;
    for (const auto& name : offered) {
        if (OptionalInstanceExtensions.count(name) != 0) {
            appendOnce(enabled, name);
        }
    }
    return enabled;
}

std::optional<ExtensionSet> selectDeviceExtensions(const std::vector<std::string>& offered, std::FILE* err) {
    bool missing = false;
    for (const auto& name : RequiredDeviceExtensions) {
        if (!contains(offered, name)) {
            std::fprintf(err, "Missing required extension: %s.\n", name.c_str());
            missing = true;
        }
    }
    if (missing) {
        std::fprintf(err, "Unable to create device. Required extensions are missing.\n");
        return std::nullopt;
    }

    ExtensionSet supported;
    for (const auto& name : offered) {
        if (OptionalDeviceExtensions.count(name) != 0) {
            supported.insert(name);
        }
    }

    // Drop extensions whose prerequisites are absent until nothing changes: one removal can
    // strand another (ray-tracing pipelines without acceleration structures).
    auto enabled = [&supported](const std::string& name) {
        return RequiredDeviceExtensions.count(name) != 0 || supported.count(name) != 0;
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [name, prerequisites] : devicePrerequisites) {
            if (supported.count(name) == 0) {
                continue;
            }
            if (!std::all_of(prerequisites.begin(), prerequisites.end(), enabled)) {
                supported.erase(name);
                changed = true;
            }
        }
    }
    return supported;
}

} // namespace rhi
