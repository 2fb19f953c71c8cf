// The pipeline-cache file on real files: read when the renderer names it, written through
// "<file>.tmp" and a rename when the device is released. Failing writes are made in ways root
// cannot override (directories in the way), since the tests may run as root.
#include "gpu_fixture.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_pipeline_cache.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using rhi_test::linesOf;
using Lines = std::vector<std::string>;

using VulkanPipelineCacheTest = rhi_test::GpuTest;

std::vector<char> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void makeSparse(const fs::path& path, uintmax_t size) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(path, size);
}

TEST_F(VulkanPipelineCacheTest, LoadingAndSavingTheFile) {
    dwg::test::TempFolder folder("rhi-cache");
    const fs::path cache = folder.path() / "vulkan_pipeline_cache_v1.bin";
    const fs::path temporary = folder.path() / "vulkan_pipeline_cache_v1.bin.tmp";
    const std::string incompatible = "Ignoring incompatible Vulkan pipeline cache (0xFFFFFFF7).";

    // Each step: prepare the folder, create a device, name the file, release; then check.
    auto run = [&](const fs::path& path, const Lines& onLoad, const Lines& onSave) {
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        auto& vulkan = static_cast<rhi::VulkanDevice&>(*device);
        EXPECT_EQ(linesOf([&] { device->setPipelineCachePath(path); }), onLoad);
        EXPECT_EQ(vulkan.pipelineCachePath, path);
        EXPECT_NE(vulkan.pipelineCache, VK_NULL_HANDLE); // always a working cache
        EXPECT_EQ(linesOf([&] { vulkan.release(); }), onSave);
        EXPECT_FALSE(vulkan.isValid());
    };

    VkPhysicalDeviceProperties properties;
    {
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        properties = static_cast<rhi::VulkanDevice&>(*device).physicalDeviceProperties;
    }

    {
        SCOPED_TRACE("no file: silent, then a file of the driver's data");
        run(cache, {}, {});
        const auto saved = readAll(cache);
        EXPECT_GE(saved.size(), 32u);
        EXPECT_TRUE(rhi::pipelineCacheHeaderMatches(saved, properties));
        EXPECT_FALSE(fs::exists(temporary));
    }
    {
        SCOPED_TRACE("a saved file seeds the next device silently");
        run(cache, {}, {});
        EXPECT_TRUE(rhi::pipelineCacheHeaderMatches(readAll(cache), properties));
    }
    {
        SCOPED_TRACE("zeros are not the driver's");
        writeAll(cache, std::vector<char>(4096, 0));
        run(cache, {incompatible}, {});
        EXPECT_TRUE(rhi::pipelineCacheHeaderMatches(readAll(cache), properties)); // replaced by a good one
    }
    {
        SCOPED_TRACE("another device's header");
        auto other = readAll(cache);
        other[12] ^= 0x5A; // the device id
        writeAll(cache, other);
        run(cache, {incompatible}, {});
    }
    {
        SCOPED_TRACE("exactly 64 MiB is read");
        makeSparse(cache, rhi::MaxPipelineCacheBytes);
        run(cache, {incompatible}, {});
    }
    {
        SCOPED_TRACE("one byte more is not");
        makeSparse(cache, rhi::MaxPipelineCacheBytes + 1);
        run(cache, {"Ignoring oversized Vulkan pipeline cache."}, {});
        EXPECT_LT(fs::file_size(cache), rhi::MaxPipelineCacheBytes);
    }
    {
        SCOPED_TRACE("an empty file is no cache, silently");
        writeAll(cache, {});
        run(cache, {}, {});
        EXPECT_GT(fs::file_size(cache), 0u);
    }
    {
        SCOPED_TRACE("named twice: the second path is the one saved");
        const fs::path first = folder.path() / "first.bin";
        const fs::path second = folder.path() / "second.bin";
        auto device = renderInterface->createDevice("");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(linesOf([&] {
                      device->setPipelineCachePath(first);
                      device->setPipelineCachePath(second);
                  }),
                  Lines{});
        device.reset();
        EXPECT_FALSE(fs::exists(first));
        EXPECT_TRUE(rhi::pipelineCacheHeaderMatches(readAll(second), properties));
    }

    const auto earlier = readAll(cache);
    ASSERT_FALSE(earlier.empty());
    {
        SCOPED_TRACE("a directory where the temporary file goes");
        fs::create_directory(temporary);
        run(cache, {}, {"Unable to write Vulkan pipeline cache; renderer teardown continues."});
        EXPECT_TRUE(fs::is_directory(temporary)); // it never opened, so nothing is removed
        EXPECT_EQ(readAll(cache), earlier);
        fs::remove(temporary);
    }
    {
        SCOPED_TRACE("a non-empty directory where the cache goes");
        const fs::path blocked = folder.path() / "blocked.bin";
        fs::create_directories(blocked / "inside");
        run(blocked, {}, {"Unable to replace Vulkan pipeline cache."});
        EXPECT_TRUE(fs::is_directory(blocked / "inside"));
        EXPECT_FALSE(fs::exists(folder.path() / "blocked.bin.tmp"));
        EXPECT_EQ(readAll(cache), earlier);
    }
}

} // namespace
