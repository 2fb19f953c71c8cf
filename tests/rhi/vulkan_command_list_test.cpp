// Command lists on the machine's software rasteriser with validation on: what they draw, clear and
// copy is read back and compared with values worked out by hand, and what they record is seen by
// swapping the driver's recording entry points.
#include "gpu_fixture.hpp"
#include "rhi/render_descriptor_builders.hpp"
#include "rhi/vulkan_buffer.hpp"
#include "rhi/vulkan_command_list.hpp"
#include "rhi/vulkan_device.hpp"
#include "rhi/vulkan_texture.hpp"
#include "seams/device_seams.hpp"
#include "seams/entry_point_swap.hpp"
#include "test_shaders.hpp"
#include "texture_descs.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using rhi::RenderFormat;
using rhi::RenderTextureLayout;
using rhi_test::createShader;
using Location = rhi::RenderTextureCopyLocation;
namespace Stage = rhi::RenderBarrierStage;
namespace BufferFlag = rhi::RenderBufferFlag;
namespace TextureFlag = rhi::RenderTextureFlag;

using VulkanCommandListTest = rhi_test::GpuTest;
using BarrierSwap = rhi_test::EntryPointSwap<vkCmdPipelineBarrier>;
using BeginPassSwap = rhi_test::EntryPointSwap<vkCmdBeginRenderPass>;
using EndPassSwap = rhi_test::EntryPointSwap<vkCmdEndRenderPass>;

constexpr uint32_t Size = 16;

std::unique_ptr<rhi::RenderTexture> target(rhi::RenderDevice& device, RenderFormat format, rhi::RenderTextureFlags flags,
                                           rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1) {
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = Size;
    desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.multisampling.sampleCount = samples;
    desc.format = format;
    desc.flags = flags;
    return device.createTexture(desc);
}

std::unique_ptr<rhi::RenderBuffer> upload(rhi::RenderDevice& device, const void* data, size_t size,
                                          rhi::RenderBufferFlags flags) {
    auto buffer = device.createBuffer({size, rhi::RenderHeapType::UPLOAD, flags, false});
    std::memcpy(buffer->map(0, nullptr), data, size);
    buffer->unmap(0, nullptr);
    return buffer;
}

template <typename T>
std::vector<T> readBack(rhi::RenderBuffer& buffer, size_t count) {
    std::vector<T> values(count);
    const rhi::RenderRange all{0, count * sizeof(T)};
    std::memcpy(values.data(), buffer.map(0, &all), count * sizeof(T));
    const rhi::RenderRange none{0, 0};
    buffer.unmap(0, &none);
    return values;
}

// Records with `record` on a fresh list, submits, and waits for the fence.
void run(rhi::RenderDevice& device, rhi::RenderCommandQueue& queue,
         const std::function<void(rhi::RenderCommandList&)>& record) {
    auto list = queue.createCommandList();
    auto fence = device.createCommandFence();
    list->begin();
    record(*list);
    list->end();
    const rhi::RenderCommandList* lists[] = {list.get()};
    ASSERT_NE(queue.executeCommandLists(lists, 1, nullptr, nullptr, 0, nullptr, 0, fence.get()), 0u);
    queue.waitForCommandFence(fence.get());
}

// The pipeline of the drawing cases: 2D positions, one RGBA target, red fixed by a constant.
struct Drawing {
    std::unique_ptr<rhi::RenderShader> vertex;
    std::unique_ptr<rhi::RenderShader> pixel;
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderPipeline> pipeline;

    Drawing(rhi::RenderDevice& device, float red, rhi::RenderSampleCounts samples = rhi::RenderSampleCount::COUNT_1) {
        vertex = createShader(device, position_vert);
        pixel = createShader(device, solid_frag);
        layout = device.createPipelineLayout({});
        static const rhi::RenderInputSlot slot{0, 8, rhi::RenderInputSlotClassification::PER_VERTEX_DATA};
        static const rhi::RenderInputElement element{"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0};
        const rhi::RenderSpecConstant constants[] = {{1, std::bit_cast<uint32_t>(red)}};
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.depthClipEnabled = true;
        desc.renderTargetCount = 1;
        desc.renderTargetFormat[0] = RenderFormat::R8G8B8A8_UNORM;
        desc.multisampling.sampleCount = samples;
        desc.inputSlots = &slot;
        desc.inputSlotsCount = 1;
        desc.inputElements = &element;
        desc.inputElementsCount = 1;
        desc.specConstants = constants;
        desc.specConstantsCount = 1;
        pipeline = device.createGraphicsPipeline(desc);
    }

    void bind(rhi::RenderCommandList& list, const rhi::RenderFramebuffer& framebuffer) const {
        list.setFramebuffer(&framebuffer);
        const rhi::RenderViewport viewport{0, 0, float(Size), float(Size), 0, 1};
        list.setViewports(&viewport, 1);
        const rhi::RenderRect scissor{0, 0, int32_t(Size), int32_t(Size)};
        list.setScissors(&scissor, 1);
        list.setPipeline(pipeline.get());
        list.setGraphicsPipelineLayout(layout.get());
    }
};

using Pixel = std::array<uint8_t, 4>;

// The upper-left half triangle (-1,-1) (1,-1) (-1,1), drawn through indices 2, 0, 1 of four
// vertices whose first is never used; centres on its diagonal (x + y = 15) are left out.
const float triangleVertices[] = {5, 5, -1, -1, 1, -1, -1, 1};

TEST_F(VulkanCommandListTest, FirstPixelsClearsAndIndexSizes) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto color = target(*device, RenderFormat::R8G8B8A8_UNORM, TextureFlag::RENDER_TARGET);
    auto framebuffer = rhi_test::framebufferOf(*device, *color);
    const Drawing drawing(*device, 0.4f);
    auto vertices = upload(*device, triangleVertices, sizeof(triangleVertices), BufferFlag::VERTEX);
    auto readback = device->createBuffer({Size * Size * 4, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});

    const uint16_t indices16[] = {2, 0, 1}; // offset by one vertex: the draw's base vertex is 1
    const uint32_t indices32[] = {2, 0, 1};
    const uint8_t indices8[] = {2, 0, 1, 0};
    struct Case {
        const char* name;
        RenderFormat format;
        const void* data;
        size_t size;
    };
    const Case cases[] = {
        {"16-bit indices", RenderFormat::R16_UINT, indices16, sizeof(indices16)},
        {"32-bit indices", RenderFormat::R32_UINT, indices32, sizeof(indices32)},
        {"8-bit indices", RenderFormat::R8_UINT, indices8, sizeof(indices8)},
    };
    ASSERT_TRUE(static_cast<rhi::VulkanDevice&>(*device).indexTypeUint8Supported);
    const rhi::RenderRect rects[] = {{10, 0, 16, 3}, {12, 12, 16, 16}};
    const Pixel shaded = {102, 51, 153, 255}; // 0.4, 0.2, 0.6, 1 in 8-bit steps
    const Pixel black = {0, 0, 0, 255};
    const Pixel white = {255, 255, 255, 255};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto indices = upload(*device, c.data, c.size, BufferFlag::INDEX);
        run(*device, *queue, [&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toColor{color.get(), RenderTextureLayout::COLOR_WRITE};
            list.barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
            drawing.bind(list, *framebuffer);
            const rhi::RenderVertexBufferView vertexView{{vertices.get(), 0}, sizeof(triangleVertices)};
            list.setVertexBuffers(0, &vertexView, 1, nullptr);
            const rhi::RenderIndexBufferView indexView{{indices.get(), 0}, uint32_t(c.size), c.format};
            list.setIndexBuffer(&indexView);
            list.clearColor(0, {0, 0, 0, 1});
            list.clearColor(0, {1, 1, 1, 1}, rects, 2);
            list.drawIndexedInstanced(3, 1, 0, 1, 0);
            const rhi::RenderTextureBarrier toCopy{color.get(), RenderTextureLayout::COPY_SOURCE};
            list.barriers(Stage::COPY, nullptr, 0, &toCopy, 1);
            list.copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(
                                       readback.get(), RenderFormat::R8G8B8A8_UNORM, Size, Size, 1, Size),
                                   rhi::RenderTextureCopyLocation::Subresource(color.get()));
        });
        const auto pixels = readBack<Pixel>(*readback, Size * Size);
        int compared = 0;
        for (uint32_t y = 0; y < Size; y++) {
            for (uint32_t x = 0; x < Size; x++) {
                if (x + y == 15) {
                    continue; // on the diagonal: the rasteriser's tie rule decides
                }
                bool inRect = false;
                for (const auto& r : rects) {
                    inRect |= int32_t(x) >= r.left && int32_t(x) < r.right && int32_t(y) >= r.top && int32_t(y) < r.bottom;
                }
                const Pixel expected = x + y < 15 ? shaded : inRect ? white : black;
                EXPECT_EQ(pixels[y * Size + x], expected) << x << "," << y;
                compared++;
            }
        }
        EXPECT_EQ(compared, int(Size * Size - Size));
    }

    // Without the 8-bit index extension the call is refused and nothing is recorded.
    auto withheld = rhi_test::createDeviceWithout(*renderInterface, {"VK_EXT_index_type_uint8"});
    ASSERT_NE(withheld, nullptr);
    auto otherQueue = withheld->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto list = otherQueue->createCommandList();
    auto indices = upload(*withheld, indices8, sizeof(indices8), BufferFlag::INDEX);
    rhi_test::EntryPointSwap<vkCmdBindIndexBuffer> bind(
        [](VkCommandBuffer b, VkBuffer buffer, VkDeviceSize offset, VkIndexType type) {
            rhi_test::EntryPointSwap<vkCmdBindIndexBuffer>::original()(b, buffer, offset, type);
        });
    list->begin();
    const rhi::RenderIndexBufferView view{{indices.get(), 0}, 4, RenderFormat::R8_UINT};
    try {
        list->setIndexBuffer(&view);
        ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "8-bit indices need VK_EXT_index_type_uint8, which the device does not have");
    }
    EXPECT_EQ(decltype(bind)::calls(), 0u);
    const rhi::RenderIndexBufferView view16{{indices.get(), 0}, 4, RenderFormat::R16_UINT};
    list->setIndexBuffer(&view16);
    list->setIndexBuffer(nullptr); // records nothing
    EXPECT_EQ(decltype(bind)::calls(), 1u);
    list->end();
}

TEST_F(VulkanCommandListTest, DepthClearsReadBack) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto readback = device->createBuffer({Size * Size * 4, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    for (const RenderFormat format : {RenderFormat::D32_FLOAT, RenderFormat::D32_FLOAT_S8_UINT}) {
        SCOPED_TRACE(static_cast<int>(format));
        auto depth = target(*device, format, TextureFlag::DEPTH_TARGET);
        rhi::RenderFramebufferDesc desc;
        desc.depthAttachment = depth.get();
        auto framebuffer = device->createFramebuffer(desc);
        const rhi::RenderRect corner{0, 0, 4, 2};
        run(*device, *queue, [&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toDepth{depth.get(), RenderTextureLayout::DEPTH_WRITE};
            list.barriers(Stage::GRAPHICS, nullptr, 0, &toDepth, 1);
            list.setFramebuffer(framebuffer.get());
            list.clearDepthStencil(true, format == RenderFormat::D32_FLOAT_S8_UINT, 0.375f, 7);
            list.clearDepthStencil(true, false, 0.75f, 0, &corner, 1);
            const rhi::RenderTextureBarrier toCopy{depth.get(), RenderTextureLayout::COPY_SOURCE};
            list.barriers(Stage::COPY, nullptr, 0, &toCopy, 1);
            list.copyTextureRegion(rhi::RenderTextureCopyLocation::PlacedFootprint(readback.get(), format, Size, Size, 1, Size),
                                   rhi::RenderTextureCopyLocation::Subresource(depth.get()));
        });
        const auto values = readBack<float>(*readback, Size * Size);
        for (uint32_t y = 0; y < Size; y++) {
            for (uint32_t x = 0; x < Size; x++) {
                EXPECT_EQ(values[y * Size + x], x < 4 && y < 2 ? 0.75f : 0.375f) << x << "," << y;
            }
        }
    }
}

// What one vkCmdPipelineBarrier was given.
struct SeenBarrier {
    VkPipelineStageFlags src;
    VkPipelineStageFlags dst;
    std::vector<VkBufferMemoryBarrier> buffers;
    std::vector<VkImageMemoryBarrier> images;
};

TEST_F(VulkanCommandListTest, BarrierMasksAndRenderPasses) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = static_cast<rhi::VulkanDevice&>(*device);
    const VkPipelineStageFlags graphics = rhi::toVkBarrierStages(Stage::GRAPHICS, vk.capabilities);
    ASSERT_TRUE(vk.capabilities.geometryShader);
    EXPECT_EQ(graphics, 0x7CEu); // geometry shading included
    EXPECT_EQ(rhi::toVkBarrierStages(Stage::COPY, vk.capabilities), 0x5000u);
    EXPECT_EQ(rhi::toVkBarrierStages(Stage::COMPUTE, vk.capabilities), 0x800u);

    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto color = target(*device, RenderFormat::R8G8B8A8_UNORM, TextureFlag::RENDER_TARGET);
    auto buffer = device->createBuffer({256, rhi::RenderHeapType::DEFAULT, BufferFlag::VERTEX, false});
    // A swap-chain image stand-in: the texture does not own its image and was never used.
    auto& wrapped = static_cast<rhi::VulkanTexture&>(*color);

    std::vector<SeenBarrier> seen;
    BarrierSwap swap([&](VkCommandBuffer b, VkPipelineStageFlags src, VkPipelineStageFlags dst, VkDependencyFlags f,
                         uint32_t mc, const VkMemoryBarrier* m, uint32_t bc, const VkBufferMemoryBarrier* bb,
                         uint32_t ic, const VkImageMemoryBarrier* ib) {
        seen.push_back({src, dst, {bb, bb + bc}, {ib, ib + ic}});
        BarrierSwap::original()(b, src, dst, f, mc, m, bc, bb, ic, ib);
    });
    int opened = 0;
    int closed = 0;
    BeginPassSwap begin([&](VkCommandBuffer b, const VkRenderPassBeginInfo* i, VkSubpassContents c) {
        opened++;
        BeginPassSwap::original()(b, i, c);
    });
    EndPassSwap endPass([&](VkCommandBuffer b) {
        closed++;
        EndPassSwap::original()(b);
    });

    auto framebuffer = rhi_test::framebufferOf(*device, *color);
    const Drawing drawing(*device, 1.0f);
    auto vertices = upload(*device, triangleVertices, sizeof(triangleVertices), BufferFlag::VERTEX);

    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        wrapped.ownsImage = false; // as a swap-chain image: nothing of ours to wait for
        const rhi::RenderTextureBarrier fresh{color.get(), RenderTextureLayout::COLOR_WRITE};
        list.barriers(Stage::NONE, nullptr, 0, &fresh, 1);
        wrapped.ownsImage = true;
        list.barriers(Stage::GRAPHICS, nullptr, 0, &fresh, 1); // the same layout again: still recorded
        const rhi::RenderBufferBarrier drawn{buffer.get(), rhi::RenderBufferAccess::READ};
        list.barriers(Stage::GRAPHICS, &drawn, 1, nullptr, 0);
        list.barriers(Stage::COPY, &drawn, 1, nullptr, 0);

        drawing.bind(list, *framebuffer);
        const rhi::RenderVertexBufferView vertexView{{vertices.get(), 0}, sizeof(triangleVertices)};
        list.setVertexBuffers(0, &vertexView, 1, nullptr);
        EXPECT_EQ(opened, 0);
        list.drawInstanced(3, 1, 1, 0);
        list.drawInstanced(3, 1, 1, 0);
        EXPECT_EQ(opened, 1) << "consecutive draws share one pass";
        list.barriers(Stage::GRAPHICS, nullptr, 0, nullptr, 0);
        EXPECT_EQ(closed, 0) << "no barrier keeps it open";
        list.barriers(Stage::GRAPHICS, nullptr, 0, &fresh, 1);
        EXPECT_EQ(closed, 1) << "a barrier closes it";
        list.drawInstanced(3, 1, 1, 0);
        EXPECT_EQ(opened, 2);
        list.copyBufferRegion({buffer.get(), 0}, {vertices.get(), 0}, 32);
        EXPECT_EQ(closed, 2) << "a copy closes it";
        list.clearColor(0, {0, 0, 0, 0});
        EXPECT_EQ(opened, 3) << "a clear opens it";
        list.setFramebuffer(framebuffer.get());
        EXPECT_EQ(closed, 3) << "setting the framebuffer closes it";
        list.drawInstanced(3, 1, 1, 0);
        EXPECT_EQ(opened, 4);
    });
    EXPECT_EQ(closed, 4) << "end closes it";
    EXPECT_EQ(static_cast<rhi::VulkanTexture&>(*color).layout, RenderTextureLayout::COLOR_WRITE);

    ASSERT_EQ(seen.size(), 5u);
    struct Expected {
        const char* name;
        VkPipelineStageFlags src;
        VkPipelineStageFlags dst;
        VkAccessFlags srcAccess;
        VkImageLayout oldLayout;
    };
    const VkAccessFlags readWrite = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    const Expected expected[] = {
        {"fresh image, stage 0", 0x1 | 0x10000, 0x2000, 0, VK_IMAGE_LAYOUT_UNDEFINED},
        {"owned image, same layout", 0x1, graphics | 0x2000, readWrite, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {"unused buffer", 0x1, graphics | 0x2000, readWrite, VK_IMAGE_LAYOUT_UNDEFINED},
        {"copy after graphics", 0x1 | graphics, 0x5000 | 0x2000, readWrite, VK_IMAGE_LAYOUT_UNDEFINED},
        {"after drawing", 0x1 | graphics, graphics | 0x2000, readWrite, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
    };
    for (size_t i = 0; i < seen.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(seen[i].src, expected[i].src);
        EXPECT_EQ(seen[i].dst, expected[i].dst);
        if (!seen[i].images.empty()) {
            const VkImageMemoryBarrier& image = seen[i].images[0];
            EXPECT_EQ(image.srcAccessMask, expected[i].srcAccess);
            EXPECT_EQ(image.dstAccessMask, readWrite);
            EXPECT_EQ(image.oldLayout, expected[i].oldLayout);
            EXPECT_EQ(image.newLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            EXPECT_EQ(image.subresourceRange.aspectMask, VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
        } else {
            ASSERT_EQ(seen[i].buffers.size(), 1u);
            EXPECT_EQ(seen[i].buffers[0].size, 256u);
            EXPECT_EQ(seen[i].buffers[0].srcAccessMask, readWrite);
        }
    }
}

TEST_F(VulkanCommandListTest, CopiesAndResolves) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->getCapabilities().textureCompressionBC);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);

    // Buffer regions and whole buffers.
    std::vector<uint8_t> bytes(256);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = uint8_t(i);
    }
    auto source = upload(*device, bytes.data(), bytes.size(), BufferFlag::NONE);
    auto region = device->createBuffer({128, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    auto whole = device->createBuffer({200, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    std::memset(region->map(0, nullptr), 0xEE, 128);
    region->unmap(0, nullptr);
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        list.copyBufferRegion({region.get(), 16}, {source.get(), 32}, 64);
        list.copyBuffer(whole.get(), source.get()); // the destination's size
    });
    const auto regionBytes = readBack<uint8_t>(*region, 128);
    for (size_t i = 0; i < 128; i++) {
        EXPECT_EQ(regionBytes[i], i >= 16 && i < 80 ? uint8_t(i + 16) : 0xEE) << i;
    }
    const auto wholeBytes = readBack<uint8_t>(*whole, 200);
    EXPECT_EQ(wholeBytes, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 200));

    // Texture per mip, and buffer <-> texture with and without a box: an 8 x 8 texture of two
    // mips is uploaded mip by mip, copied whole, and read back mip 0 whole and mip 1 through a box.
    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 8;
    desc.depth = desc.arraySize = 1;
    desc.mipLevels = 2;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto first = device->createTexture(desc);
    auto second = device->createTexture(desc);
    std::vector<uint32_t> texels(64 + 16);
    for (size_t i = 0; i < texels.size(); i++) {
        texels[i] = 0x01000000u * uint32_t(i) + 0x00010203u * uint32_t(i % 7);
    }
    auto texelBuffer = upload(*device, texels.data(), texels.size() * 4, BufferFlag::NONE);
    auto mips = device->createBuffer({(64 + 4) * 4, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    std::vector<VkBufferImageCopy> uploads;
    rhi_test::EntryPointSwap<vkCmdCopyBufferToImage> toImage(
        [&](VkCommandBuffer b, VkBuffer s, VkImage i, VkImageLayout l, uint32_t n, const VkBufferImageCopy* r) {
            uploads.insert(uploads.end(), r, r + n);
            decltype(toImage)::original()(b, s, i, l, n, r);
        });
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toDest[] = {{first.get(), RenderTextureLayout::COPY_DEST},
                                                    {second.get(), RenderTextureLayout::COPY_DEST}};
        list.barriers(Stage::COPY, nullptr, 0, toDest, 2);
        list.copyTextureRegion(Location::Subresource(first.get(), 0),
                               Location::PlacedFootprint(texelBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8, 1, 8));
        list.copyTextureRegion(Location::Subresource(first.get(), 1),
                               Location::PlacedFootprint(texelBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4, 1, 4, 256));
        const rhi::RenderTextureBarrier toSource{first.get(), RenderTextureLayout::COPY_SOURCE};
        list.barriers(Stage::COPY, nullptr, 0, &toSource, 1);
        list.copyTexture(second.get(), first.get());
        const rhi::RenderTextureBarrier secondToSource{second.get(), RenderTextureLayout::COPY_SOURCE};
        list.barriers(Stage::COPY, nullptr, 0, &secondToSource, 1);
        list.copyTextureRegion(Location::PlacedFootprint(mips.get(), RenderFormat::R8G8B8A8_UNORM, 8, 8, 1, 8),
                               Location::Subresource(second.get(), 0));
        const rhi::RenderBox box{1, 2, 0, 3, 4, 1}; // 2 x 2 texels of mip 1 from (1, 2)
        list.copyTextureRegion(Location::PlacedFootprint(mips.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, 1, 2, 256),
                               Location::Subresource(second.get(), 1), 0, 0, 0, &box);
    });
    const auto mipTexels = readBack<uint32_t>(*mips, 64 + 4);
    for (size_t i = 0; i < 64; i++) {
        EXPECT_EQ(mipTexels[i], texels[i]) << i;
    }
    for (uint32_t y = 0; y < 2; y++) {
        for (uint32_t x = 0; x < 2; x++) {
            EXPECT_EQ(mipTexels[64 + y * 2 + x], texels[64 + (2 + y) * 4 + 1 + x]) << x << "," << y;
        }
    }

    // A BC1 upload whose rows are 10 texels apart: the buffer rows are 12 texels (three blocks)
    // long, so blocks 0, 1, 3 and 4 of the buffer land in the 8 x 8 texture.
    desc.mipLevels = 1;
    desc.format = RenderFormat::BC1_UNORM;
    auto compressed = device->createTexture(desc);
    std::vector<uint8_t> blocks(6 * 8);
    for (size_t i = 0; i < blocks.size(); i++) {
        blocks[i] = uint8_t(i * 5 + 1);
    }
    auto blockBuffer = upload(*device, blocks.data(), blocks.size(), BufferFlag::NONE);
    auto blocksBack = device->createBuffer({32, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    uploads.clear();
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toDest{compressed.get(), RenderTextureLayout::COPY_DEST};
        list.barriers(Stage::COPY, nullptr, 0, &toDest, 1);
        list.copyTextureRegion(Location::Subresource(compressed.get()),
                               Location::PlacedFootprint(blockBuffer.get(), RenderFormat::BC1_UNORM, 8, 8, 1, 10));
        const rhi::RenderTextureBarrier toSource{compressed.get(), RenderTextureLayout::COPY_SOURCE};
        list.barriers(Stage::COPY, nullptr, 0, &toSource, 1);
        list.copyTextureRegion(Location::PlacedFootprint(blocksBack.get(), RenderFormat::BC1_UNORM, 8, 8, 1, 8),
                               Location::Subresource(compressed.get()));
        // Two placed footprints name no texture: nothing is recorded.
        list.copyTextureRegion(Location::PlacedFootprint(blocksBack.get(), RenderFormat::BC1_UNORM, 8, 8, 1, 8),
                               Location::PlacedFootprint(blockBuffer.get(), RenderFormat::BC1_UNORM, 8, 8, 1, 8));
    });
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].bufferRowLength, 12u);
    EXPECT_EQ(uploads[0].bufferImageHeight, 8u);
    const auto blocksRead = readBack<uint8_t>(*blocksBack, 32);
    const size_t kept[] = {0, 1, 3, 4};
    for (size_t b = 0; b < 4; b++) {
        for (size_t i = 0; i < 8; i++) {
            EXPECT_EQ(blocksRead[b * 8 + i], blocks[kept[b] * 8 + i]) << b << ":" << i;
        }
    }

    // A 4-sample drawing resolved: the diagonal pixels have two of their four standard samples
    // inside the triangle and average the shaded colour with the clear colour.
    auto samples4 = target(*device, RenderFormat::R8G8B8A8_UNORM, TextureFlag::RENDER_TARGET, rhi::RenderSampleCount::COUNT_4);
    auto resolved = target(*device, RenderFormat::R8G8B8A8_UNORM, TextureFlag::RENDER_TARGET);
    auto framebuffer = rhi_test::framebufferOf(*device, *samples4);
    const Drawing drawing(*device, 0.4f, rhi::RenderSampleCount::COUNT_4);
    auto vertices = upload(*device, triangleVertices, sizeof(triangleVertices), BufferFlag::VERTEX);
    auto readback = device->createBuffer({Size * Size * 4, rhi::RenderHeapType::READBACK, BufferFlag::NONE, false});
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toColor{samples4.get(), RenderTextureLayout::COLOR_WRITE};
        list.barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
        drawing.bind(list, *framebuffer);
        const rhi::RenderVertexBufferView vertexView{{vertices.get(), 0}, sizeof(triangleVertices)};
        list.setVertexBuffers(0, &vertexView, 1, nullptr);
        list.clearColor(0, {0, 0, 0, 1});
        list.drawInstanced(3, 1, 1, 0);
        const rhi::RenderTextureBarrier toResolve[] = {{samples4.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                       {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
        list.barriers(Stage::COPY, nullptr, 0, toResolve, 2);
        list.resolveTexture(resolved.get(), samples4.get());
        const rhi::RenderTextureBarrier toCopy{resolved.get(), RenderTextureLayout::COPY_SOURCE};
        list.barriers(Stage::COPY, nullptr, 0, &toCopy, 1);
        list.copyTextureRegion(Location::PlacedFootprint(readback.get(), RenderFormat::R8G8B8A8_UNORM, Size, Size, 1, Size),
                               Location::Subresource(resolved.get()));
    });
    const auto pixels = readBack<Pixel>(*readback, Size * Size);
    const Pixel shaded = {102, 51, 153, 255};
    const Pixel black = {0, 0, 0, 255};
    const int halves[] = {51, 25, 76, 255}; // half the shaded colour, rounded down (up is allowed too)
    for (uint32_t y = 0; y < Size; y++) {
        for (uint32_t x = 0; x < Size; x++) {
            const Pixel& got = pixels[y * Size + x];
            if (x + y == 15) {
                for (int c = 0; c < 4; c++) {
                    EXPECT_GE(got[c], halves[c]) << x << "," << y << " channel " << c;
                    EXPECT_LE(got[c], halves[c] + 1) << x << "," << y << " channel " << c;
                }
            } else {
                EXPECT_EQ(got, x + y < 15 ? shaded : black) << x << "," << y;
            }
        }
    }
}

TEST_F(VulkanCommandListTest, ComputeSeesItsSetConstantsAndPushConstants) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);

    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 2;
    desc.depth = desc.mipLevels = 1;
    desc.arraySize = 2;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto images = device->createTexture(desc);
    const uint32_t layers[8] = {0xFF00000A, 0xFF00000A, 0xFF00000A, 0xFF00000A,
                                0xFF0000C8, 0xFF0000C8, 0xFF0000C8, 0xFF0000C8}; // red 10, then 200
    auto layerBuffer = upload(*device, layers, sizeof(layers), BufferFlag::NONE);
    rhi::RenderSamplerDesc samplerDesc;
    samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::NEAREST;
    samplerDesc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::CLAMP;
    auto sampler = device->createSampler(samplerDesc);
    const uint32_t givenWords[] = {5, 4242, 6};
    auto given = upload(*device, givenWords, sizeof(givenWords), BufferFlag::STORAGE);
    auto written = device->createBuffer({32, rhi::RenderHeapType::READBACK, BufferFlag::STORAGE, false});

    rhi::RenderDescriptorSetBase set;
    set.builder.begin();
    const uint32_t image = set.builder.addTexture(0);
    const uint32_t samplerIndex = set.builder.addSampler(1);
    const uint32_t givenIndex = set.builder.addStructuredBuffer(2);
    const uint32_t writtenIndex = set.builder.addReadWriteStructuredBuffer(3);
    set.builder.end();
    set.createDescriptorSet(*device);
    set.setTexture(image, images.get(), RenderTextureLayout::SHADER_READ);
    set.setSampler(samplerIndex, sampler.get());
    set.setBuffer(givenIndex, given.get());
    set.setBuffer(writtenIndex, written.get());
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addPushConstant({0, 0, 16, 8, rhi::RenderShaderStageFlag::COMPUTE});
    layoutBuilder.addDescriptorSet(set.builder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(*device);
    auto shader = createShader(*device, seen_comp);
    const rhi::RenderSpecConstant constants[] = {{3, 777}};
    auto pipeline = device->createComputePipeline({layout.get(), shader.get(), constants, 1});

    struct Pushed {
        uint32_t offset;
        uint32_t size;
    };
    std::vector<Pushed> pushes;
    rhi_test::EntryPointSwap<vkCmdPushConstants> push(
        [&](VkCommandBuffer b, VkPipelineLayout l, VkShaderStageFlags s, uint32_t offset, uint32_t size, const void* v) {
            pushes.push_back({offset, size});
            decltype(push)::original()(b, l, s, offset, size, v);
        });
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toDest{images.get(), RenderTextureLayout::COPY_DEST};
        list.barriers(Stage::COPY, nullptr, 0, &toDest, 1);
        for (uint32_t layer = 0; layer < 2; layer++) {
            list.copyTextureRegion(Location::Subresource(images.get(), 0, layer),
                                   Location::PlacedFootprint(layerBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 2, 2, 1, 2, 16 * layer));
        }
        const rhi::RenderTextureBarrier toRead{images.get(), RenderTextureLayout::SHADER_READ};
        list.barriers(Stage::COMPUTE, nullptr, 0, &toRead, 1);
        list.setPipeline(pipeline.get());
        list.setComputePipelineLayout(layout.get());
        list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
        const uint32_t both[] = {11, 12};
        list.setComputePushConstants(0, both); // the whole range
        const uint32_t later = 13;
        list.setComputePushConstants(0, &later, 4, 4); // the second word only
        list.dispatch(1, 1, 1);
        const rhi::RenderBufferBarrier toHost{written.get(), rhi::RenderBufferAccess::READ};
        list.barriers(Stage::COPY, &toHost, 1, nullptr, 0);
    });
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].offset, 16u);
    EXPECT_EQ(pushes[0].size, 8u);
    EXPECT_EQ(pushes[1].offset, 20u);
    EXPECT_EQ(pushes[1].size, 4u);
    EXPECT_EQ(readBack<uint32_t>(*written, 5), (std::vector<uint32_t>{777, 4242, 200, 11, 13}));
}

// Immutable samplers paired with a texture array: a 2 x 1 texture (red 0, 200) read at u 0.5 (the
// texels' shared edge) and 1.25 (past the right edge: texel 0 under wrap, texel 1 under clamp).
// With the texture's index written out, each sampler applies as described. With the index read at
// run time, lavapipe (Mesa 22.3) samples through the sampler whose flat slot equals the texture's
// (here texture 1 with sampler 1, nearest wrap) whichever sampler the shader names; shaders that
// index their textures must not count on a separate sampler there, and this test says when a
// driver update changes that.
TEST_F(VulkanCommandListTest, ImmutableSamplersWithATextureArray) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);

    rhi::RenderTextureDesc desc;
    desc.dimension = rhi::RenderTextureDimension::TEXTURE_2D;
    desc.width = 2;
    desc.height = desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    auto other = device->createTexture(desc);
    auto sampled = device->createTexture(desc);
    const uint32_t texels[4] = {0xFF000032, 0xFF000032, 0xFF000000, 0xFF0000C8}; // red 50, 50; then 0, 200
    auto texelBuffer = upload(*device, texels, sizeof(texels), BufferFlag::NONE);
    rhi::RenderSamplerDesc samplerDesc;
    samplerDesc.mipmapMode = rhi::RenderMipmapMode::NEAREST;
    samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::LINEAR;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::CLAMP;
    auto linearClamp = device->createSampler(samplerDesc);
    samplerDesc.minFilter = samplerDesc.magFilter = rhi::RenderFilter::NEAREST;
    samplerDesc.addressU = samplerDesc.addressV = samplerDesc.addressW = rhi::RenderTextureAddressMode::WRAP;
    auto nearestWrap = device->createSampler(samplerDesc);
    const uint32_t index = 1;
    auto given = upload(*device, &index, sizeof(index), BufferFlag::STORAGE);
    auto written = device->createBuffer({32, rhi::RenderHeapType::READBACK, BufferFlag::STORAGE, false});

    rhi::RenderDescriptorSetBase set;
    set.builder.begin();
    const uint32_t images = set.builder.addTexture(0, 2);
    const rhi::RenderSampler* linear = linearClamp.get();
    const rhi::RenderSampler* nearest = nearestWrap.get();
    set.builder.addImmutableSampler(1, &linear);
    set.builder.addImmutableSampler(2, &nearest);
    const uint32_t givenIndex = set.builder.addStructuredBuffer(3);
    const uint32_t writtenIndex = set.builder.addReadWriteStructuredBuffer(4);
    set.builder.end();
    set.createDescriptorSet(*device);
    set.setTexture(images, other.get(), RenderTextureLayout::SHADER_READ);
    set.setTexture(images + 1, sampled.get(), RenderTextureLayout::SHADER_READ);
    set.setBuffer(givenIndex, given.get());
    set.setBuffer(writtenIndex, written.get());
    rhi::RenderPipelineLayoutBuilder layoutBuilder;
    layoutBuilder.begin();
    layoutBuilder.addDescriptorSet(set.builder.descriptorSetDesc);
    layoutBuilder.end();
    auto layout = layoutBuilder.create(*device);
    auto shader = createShader(*device, sampler_choice_comp);
    auto pipeline = device->createComputePipeline({layout.get(), shader.get(), nullptr, 0});

    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toDest[] = {{other.get(), RenderTextureLayout::COPY_DEST},
                                                    {sampled.get(), RenderTextureLayout::COPY_DEST}};
        list.barriers(Stage::COPY, nullptr, 0, toDest, 2);
        list.copyTextureRegion(Location::Subresource(other.get(), 0, 0),
                               Location::PlacedFootprint(texelBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 2, 1, 1, 2, 0));
        list.copyTextureRegion(Location::Subresource(sampled.get(), 0, 0),
                               Location::PlacedFootprint(texelBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 2, 1, 1, 2, 8));
        const rhi::RenderTextureBarrier toRead[] = {{other.get(), RenderTextureLayout::SHADER_READ},
                                                    {sampled.get(), RenderTextureLayout::SHADER_READ}};
        list.barriers(Stage::COMPUTE, nullptr, 0, toRead, 2);
        list.setPipeline(pipeline.get());
        list.setComputePipelineLayout(layout.get());
        list.setComputeDescriptorSet(set.descriptorSet.get(), 0);
        list.dispatch(1, 1, 1);
        const rhi::RenderBufferBarrier toHost{written.get(), rhi::RenderBufferAccess::READ};
        list.barriers(Stage::COPY, &toHost, 1, nullptr, 0);
    });
    // Per coordinate: nearest wrap and linear clamp with the index read, then with it written out.
    // u 0.5: nearest texel 1 (200), linear half and half (100); u 1.25: wrap texel 0, clamp texel 1.
    const std::vector<uint32_t> got = readBack<uint32_t>(*written, 8);
    EXPECT_EQ((std::vector<uint32_t>{got[2], got[3], got[6], got[7]}), (std::vector<uint32_t>{200, 100, 0, 200}));
    EXPECT_EQ((std::vector<uint32_t>{got[0], got[1], got[4], got[5]}), (std::vector<uint32_t>{200, 200, 0, 0}))
        << "a run-time texture index now keeps its named sampler: the raster shaders' native samplers can be "
           "checked against their own addressing";
}

uint64_t monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

TEST_F(VulkanCommandListTest, TimestampsVertexBuffersAndViewports) {
    auto device = renderInterface->createDevice("");
    ASSERT_NE(device, nullptr);
    auto& vk = static_cast<rhi::VulkanDevice&>(*device);
    auto queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
    auto color = target(*device, RenderFormat::R8G8B8A8_UNORM, TextureFlag::RENDER_TARGET);
    auto framebuffer = rhi_test::framebufferOf(*device, *color);
    const Drawing drawing(*device, 1.0f);
    auto vertices = upload(*device, triangleVertices, sizeof(triangleVertices), BufferFlag::VERTEX);
    auto queries = device->createQueryPool(2);

    // Timestamps around a draw fall between host readings before the submission and after the
    // fence: the software rasteriser's clock is the host's monotonic one.
    const uint64_t before = monotonicNanoseconds();
    run(*device, *queue, [&](rhi::RenderCommandList& list) {
        list.resetQueryPool(queries.get(), 0, 2);
        const rhi::RenderTextureBarrier toColor{color.get(), RenderTextureLayout::COLOR_WRITE};
        list.barriers(Stage::GRAPHICS, nullptr, 0, &toColor, 1);
        list.writeTimestamp(queries.get(), 0);
        drawing.bind(list, *framebuffer);
        const rhi::RenderVertexBufferView vertexView{{vertices.get(), 0}, sizeof(triangleVertices)};
        list.setVertexBuffers(0, &vertexView, 1, nullptr);
        list.drawInstanced(3, 1, 1, 0);
        list.writeTimestamp(queries.get(), 1);
    });
    const uint64_t after = monotonicNanoseconds();
    queries->queryResults(0, 2);
    ASSERT_EQ(queries->queryResultsCount, 2u);
    const uint64_t* results = queries->getResults();
    EXPECT_LE(before, results[0]);
    EXPECT_LE(results[0], results[1]);
    EXPECT_LE(results[1], after);
    {
        rhi_test::EntryPointSwap<vkGetQueryPoolResults> notReady(
            [](VkDevice, VkQueryPool, uint32_t, uint32_t, size_t, void*, VkDeviceSize, VkQueryResultFlags) {
                return VK_NOT_READY;
            });
        EXPECT_NO_THROW(queries->queryResults(0, 2));
        EXPECT_EQ(queries->queryResultsCount, 0u);
    }

    // A missing vertex buffer binds null where the device has null descriptors, else the
    // placeholder; viewports and scissors set as many as given.
    std::vector<VkBuffer> bound;
    rhi_test::EntryPointSwap<vkCmdBindVertexBuffers> bind(
        [&](VkCommandBuffer b, uint32_t first, uint32_t count, const VkBuffer* buffers, const VkDeviceSize* offsets) {
            bound.assign(buffers, buffers + count);
            decltype(bind)::original()(b, first, count, buffers, offsets);
        });
    std::vector<uint32_t> viewportCounts;
    std::vector<uint32_t> scissorCounts;
    rhi_test::EntryPointSwap<vkCmdSetViewport> viewports(
        [&](VkCommandBuffer b, uint32_t first, uint32_t count, const VkViewport* v) {
            viewportCounts.push_back(count);
            decltype(viewports)::original()(b, first, count, v);
        });
    rhi_test::EntryPointSwap<vkCmdSetScissor> scissors(
        [&](VkCommandBuffer b, uint32_t first, uint32_t count, const VkRect2D* r) {
            scissorCounts.push_back(count);
            decltype(scissors)::original()(b, first, count, r);
        });
    ASSERT_TRUE(vk.nullDescriptorSupported);
    ASSERT_GE(vk.capabilities.maxViewports, 3u);
    auto withheld = rhi_test::createDeviceWithout(*renderInterface, {"VK_EXT_robustness2"});
    ASSERT_NE(withheld, nullptr);
    const auto& other = static_cast<rhi::VulkanDevice&>(*withheld);
    ASSERT_NE(other.placeholderBuffer, nullptr);
    const VkBuffer placeholder = static_cast<const rhi::VulkanBuffer&>(*other.placeholderBuffer).vk;
    auto otherVertices = upload(*withheld, triangleVertices, sizeof(triangleVertices), BufferFlag::VERTEX);
    struct Case {
        rhi::RenderDevice* device;
        rhi::RenderBuffer* present;
        VkBuffer missing;
    };
    for (const Case& c : {Case{device.get(), vertices.get(), VK_NULL_HANDLE}, Case{withheld.get(), otherVertices.get(), placeholder}}) {
        SCOPED_TRACE(c.device == device.get() ? "null descriptors" : "robustness2 withheld");
        auto caseQueue = c.device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        auto list = caseQueue->createCommandList();
        list->begin();
        const rhi::RenderVertexBufferView views[] = {{{c.present, 0}, 32}, {{nullptr, 0}, 0}};
        bound.clear();
        list->setVertexBuffers(0, views, 2, nullptr);
        ASSERT_EQ(bound.size(), 2u);
        EXPECT_EQ(bound[0], static_cast<const rhi::VulkanBuffer&>(*c.present).vk);
        EXPECT_EQ(bound[1], c.missing);
        EXPECT_NE(bound[1] == VK_NULL_HANDLE, c.missing != VK_NULL_HANDLE);
        list->end();
    }
    auto list = queue->createCommandList();
    list->begin();
    const rhi::RenderViewport three[] = {{0, 0, 4, 4, 0, 1}, {4, 0, 4, 4, 0, 1}, {8, 0, 4, 4, 0, 1}};
    const rhi::RenderRect rects[] = {{0, 0, 4, 4}, {4, 0, 8, 4}, {8, 0, 12, 4}};
    list->setViewports(three, 3);
    list->setViewports(three, 1);
    list->setScissors(rects, 3);
    list->setScissors(rects, 1);
    list->end();
    EXPECT_EQ(viewportCounts, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(scissorCounts, (std::vector<uint32_t>{3, 1}));
}

} // namespace
