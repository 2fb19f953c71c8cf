// Texture files to GPU textures on the recording driver: the upload buffer's layout, the recorded
// barrier and copies, what is refused, and that every refusal or device fault leaves the texture and
// the caller's upload buffer as they were.

#include "re64/textures/dds_format_table.hpp"
#include "re64/textures/texture_cache.hpp"
#include "texture_decoding_support.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using namespace rhi;
using re64_test::dx10File;
using re64_test::fixtureBytes;
using RE64::Texture;
using RE64::TextureCache;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

class TextureDecodingTest : public testing::Test {
protected:
    explicit TextureDecodingTest(RecordingDeviceReport report = {}) : device(report) {
        queue = device.createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        list->begin();
    }

    std::vector<RecordedCommand>& commands() { return static_cast<RecordingCommandList&>(*list).commands; }
    RecordingBuffer& recorded(RenderBuffer& buffer) { return static_cast<RecordingBuffer&>(buffer); }
    RecordingTexture& recorded(RenderTexture& texture) { return static_cast<RecordingTexture&>(texture); }

    bool setDDS(Texture& texture, const std::vector<uint8_t>& bytes) {
        return TextureCache::setDDS(&texture, &device, list.get(), bytes.data(), bytes.size(), uploadBuffer);
    }

    // setDDS, with what it printed.
    bool setDDS(Texture& texture, const std::vector<uint8_t>& bytes, std::vector<std::string>& printed) {
        testing::internal::CaptureStderr();
        const bool result = setDDS(texture, bytes);
        printed = lines(testing::internal::GetCapturedStderr());
        return result;
    }

    RecordingDevice device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderBuffer> uploadBuffer;
};

TEST_F(TextureDecodingTest, ABlockCompressedFileWithThreeLevelsLaysOutRowsLevelsAndCopies) {
    // 6 x 6 BC1 from the texture tools: levels of 32, 8 and 8 bytes from offset 128.
    const std::vector<uint8_t> file = fixtureBytes("bc1_6x6.dds");
    ASSERT_EQ(file.size(), 128u + 32 + 8 + 8);
    Texture texture;
    std::vector<std::string> printed;
    ASSERT_TRUE(setDDS(texture, file, printed));
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(texture.width, 6u);
    EXPECT_EQ(texture.height, 6u);
    EXPECT_EQ(texture.mipmaps, 3u);
    EXPECT_EQ(texture.format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(texture.memorySize, 1280u);
    ASSERT_NE(texture.texture, nullptr);
    const RenderTextureDesc& desc = recorded(*texture.texture).desc;
    EXPECT_EQ(desc.dimension, RenderTextureDimension::TEXTURE_2D);
    EXPECT_EQ(desc.width, 6u);
    EXPECT_EQ(desc.height, 6u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.mipLevels, 3u);
    EXPECT_EQ(desc.arraySize, 1u);
    EXPECT_EQ(desc.format, RenderFormat::BC1_UNORM);

    ASSERT_NE(uploadBuffer, nullptr);
    RecordingBuffer& buffer = recorded(*uploadBuffer);
    EXPECT_EQ(buffer.desc.size, 1280u);
    EXPECT_EQ(buffer.desc.heapType, RenderHeapType::UPLOAD);
    EXPECT_FALSE(buffer.desc.committed);
    EXPECT_EQ(buffer.mapCount.load(), 0u) << "unmapped again";

    // Rows of 16, 8 and 8 bytes at a 256-byte pitch; levels at 0, 512 and 1024; all else zero.
    std::vector<uint8_t> expected(1280, 0);
    std::memcpy(&expected[0], &file[128], 16);
    std::memcpy(&expected[256], &file[144], 16);
    std::memcpy(&expected[512], &file[160], 8);
    std::memcpy(&expected[1024], &file[168], 8);
    EXPECT_EQ(buffer.bytes, expected);

    EXPECT_EQ(recordedCommandNames(commands()),
              (std::vector<std::string>{"Begin", "Barriers", "CopyTextureRegion", "CopyTextureRegion", "CopyTextureRegion"}));
    const auto barriers = recordedOfType<RecordedBarriers>(commands());
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].stages, RenderBarrierStage::COPY);
    ASSERT_EQ(barriers[0].textureBarriers.size(), 1u);
    EXPECT_EQ(barriers[0].textureBarriers[0].texture, texture.texture.get());
    EXPECT_EQ(barriers[0].textureBarriers[0].layout, RenderTextureLayout::COPY_DEST);
    const auto copies = recordedOfType<RecordedCopyTextureRegion>(commands());
    const uint32_t sides[] = {6, 3, 1};
    const uint64_t offsets[] = {0, 512, 1024};
    for (uint32_t k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(copies[k].dstLocation, RenderTextureCopyLocation::Subresource(texture.texture.get(), k));
        EXPECT_EQ(copies[k].srcLocation,
                  RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(), RenderFormat::BC1_UNORM, sides[k],
                                                             sides[k], 1, 128, offsets[k]));
    }
}

TEST_F(TextureDecodingTest, AMipCountOfZeroLoadsOneLevel) {
    std::vector<uint8_t> file = dx10File(8, 4, 0, 28, 8 * 4 * 4);
    Texture texture;
    ASSERT_TRUE(setDDS(texture, file));
    EXPECT_EQ(texture.mipmaps, 1u);
    EXPECT_EQ(recorded(*texture.texture).desc.mipLevels, 1u);
    EXPECT_EQ(texture.memorySize, 4u * 256);
    EXPECT_EQ(recordedOfType<RecordedCopyTextureRegion>(commands()).size(), 1u);
}

TEST_F(TextureDecodingTest, FilesAreRefusedOrAcceptedByTheirShapeFormatAndData) {
    // BC1 8 x 8 with two levels: 32 + 8 bytes of data.
    const size_t bc1Data = 32 + 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool accepted;
    };
    std::vector<uint8_t> shortHeader = dx10File(4, 4, 1, 28, 64);
    shortHeader.resize(140);
    std::vector<Case> cases = {
        {"DX10 file of 140 bytes", shortHeader, false},
        {"data one byte short of the last level", dx10File(8, 8, 2, 71, bc1Data - 1), false},
        {"data exactly complete", dx10File(8, 8, 2, 71, bc1Data), true},
        {"R8G8B8A8_UNORM_SRGB (29)", dx10File(4, 4, 1, 29, 64), false},
        {"R8G8B8A8_UNORM (28)", dx10File(4, 4, 1, 28, 64), true},
        {"B8G8R8A8_UNORM_SRGB (91)", dx10File(4, 4, 1, 91, 64), false},
        {"B5G6R5 (85)", dx10File(4, 4, 1, 85, 32), false},
        {"R10G10B10A2 (24)", dx10File(4, 4, 1, 24, 64), false},
        // Typeless BC5, BC6H and BC7 would be laid out per texel row but sized per block.
        {"BC5_TYPELESS (82)", dx10File(8, 8, 1, 82, 64 * 4), false},
        {"BC6H_TYPELESS (94)", dx10File(8, 8, 1, 94, 64 * 4), false},
        {"BC7_TYPELESS (97)", dx10File(8, 8, 1, 97, 64 * 4), false},
        {"BC5_UNORM (83)", dx10File(8, 8, 1, 83, 64), true},
        {"BC6H_UF16 (95)", dx10File(8, 8, 1, 95, 64), true},
        {"BC7_UNORM (98)", dx10File(8, 8, 1, 98, 64), true},
        {"array of two", fixtureBytes("dx10_array2.dds"), false},
        {"cube map", fixtureBytes("dx10_cube.dds"), false},
        {"volume", fixtureBytes("dx10_volume.dds"), false},
        {"too many levels", dx10File(4, 4, 4, 28, 64 + 16 + 4 + 4), false},
        {"width 0", dx10File(0, 4, 1, 28, 64), false},
        {"width 16385", dx10File(16385, 1, 1, 61, 16385), false},
        {"legacy DXT5 with its levels", fixtureBytes("dxt5_mips.dds"), true},
    };
    std::vector<uint8_t> wrongSize = dx10File(4, 4, 1, 28, 64);
    re64_test::putU32(wrongSize, 4, 120);
    cases.push_back({"header size 120", wrongSize, false});
    std::vector<uint8_t> wrongMagic = dx10File(4, 4, 1, 28, 64);
    wrongMagic[3] = 'X';
    cases.push_back({"magic", wrongMagic, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture texture;
        std::unique_ptr<RenderBuffer> previous;
        std::vector<std::string> printed;
        commands().clear();
        EXPECT_EQ(setDDS(texture, c.file, printed), c.accepted);
        EXPECT_TRUE(printed.empty());
        if (!c.accepted) {
            EXPECT_EQ(texture.texture, nullptr);
            EXPECT_EQ(texture.width, 0u);
            EXPECT_TRUE(commands().empty());
        }
    }
}

TEST_F(TextureDecodingTest, EveryAcceptedFormatMapsToTheRenderFormatOfItsName) {
    struct Case {
        uint32_t dxgi;
        RenderFormat format;
        uint32_t block, unit;
    };
    const Case cases[] = {
        {1, RenderFormat::R32G32B32A32_TYPELESS, 1, 16}, {6, RenderFormat::R32G32B32_FLOAT, 1, 12},
        {10, RenderFormat::R16G16B16A16_FLOAT, 1, 8},    {18, RenderFormat::R32G32_SINT, 1, 8},
        {27, RenderFormat::R8G8B8A8_TYPELESS, 1, 4},     {32, RenderFormat::R8G8B8A8_SINT, 1, 4},
        {40, RenderFormat::D32_FLOAT, 1, 4},             {87, RenderFormat::B8G8R8A8_UNORM, 1, 4},
        {49, RenderFormat::R8G8_UNORM, 1, 2},            {55, RenderFormat::D16_UNORM, 1, 2},
        {64, RenderFormat::R8_SINT, 1, 1},               {70, RenderFormat::BC1_TYPELESS, 4, 8},
        {72, RenderFormat::BC1_UNORM_SRGB, 4, 8},        {81, RenderFormat::BC4_SNORM, 4, 8},
        {73, RenderFormat::BC2_TYPELESS, 4, 16},         {78, RenderFormat::BC3_UNORM_SRGB, 4, 16},
        {84, RenderFormat::BC5_SNORM, 4, 16},            {96, RenderFormat::BC6H_SF16, 4, 16},
        {99, RenderFormat::BC7_UNORM_SRGB, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dxgi);
        const auto mapped = RE64::ddsRenderFormat(c.dxgi);
        ASSERT_TRUE(mapped.has_value());
        EXPECT_EQ(mapped->format, c.format);
        EXPECT_EQ(mapped->block, c.block);
        EXPECT_EQ(mapped->unitBytes, c.unit);
        EXPECT_EQ(RenderFormatByteSize(c.format), c.unit);
        EXPECT_EQ(RenderFormatBlockWidth(c.format), c.block);
    }
    uint32_t accepted = 0;
    for (uint32_t dxgi = 0; dxgi < 256; dxgi++) {
        accepted += RE64::ddsRenderFormat(dxgi).has_value() ? 1 : 0;
    }
    EXPECT_EQ(accepted, 70u) << "the accepted list, no more";
    for (uint32_t refused : {0u, 19u, 23u, 29u, 44u, 65u, 69u, 82u, 85u, 86u, 88u, 91u, 92u, 93u, 94u, 97u}) {
        EXPECT_FALSE(RE64::ddsRenderFormat(refused).has_value()) << refused;
    }
}

TEST_F(TextureDecodingTest, TwelveByteTexelsKeepWholeTexelsBetweenRowsAndLevels) {
    // 256 bytes hold no whole number of 12-byte texels: rows and levels stay texel-aligned, and each
    // copy's row width covers exactly one buffer row.
    const std::vector<uint8_t> file = dx10File(5, 3, 2, 6, (5 * 3 + 2 * 1) * 12);
    Texture texture;
    ASSERT_TRUE(setDDS(texture, file));
    const auto copies = recordedOfType<RecordedCopyTextureRegion>(commands());
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].srcLocation.placedFootprint.rowWidth * 12u, 768u);
    EXPECT_EQ(copies[1].srcLocation.placedFootprint.offset % 12, 0u);
    EXPECT_EQ(copies[1].srcLocation.placedFootprint.offset % 512, 0u);
    const RecordingBuffer& buffer = recorded(*uploadBuffer);
    EXPECT_EQ(buffer.desc.size, copies[1].srcLocation.placedFootprint.offset + 768);
    for (uint32_t row = 0; row < 3; row++) {
        EXPECT_EQ(std::memcmp(&buffer.bytes[row * 768], &file[148 + row * 60], 60), 0) << row;
    }
}

class TextureDecodingOnStrictDeviceTest : public TextureDecodingTest {
protected:
    static RecordingDeviceReport strict() {
        RecordingDeviceReport report;
        report.capabilities.unalignedBlockTextures = false;
        return report;
    }
    TextureDecodingOnStrictDeviceTest() : TextureDecodingTest(strict()) {}
};

TEST_F(TextureDecodingOnStrictDeviceTest, BlockTexturesOfAnyExtentNeedTheDevicesSupport) {
    Texture texture;
    std::vector<std::string> printed;
    EXPECT_FALSE(setDDS(texture, fixtureBytes("bc1_6x6.dds"), printed));
    EXPECT_EQ(printed, std::vector<std::string>{"DDS resource extent 6x6 is unsupported by this graphics device (block 4x4)."});
    EXPECT_EQ(texture.texture, nullptr);
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), 0u);
    EXPECT_TRUE(setDDS(texture, fixtureBytes("nv_bc1.dds"), printed)) << "32 x 32 is whole blocks";
    EXPECT_TRUE(setDDS(texture, dx10File(6, 6, 1, 28, 144), printed)) << "uncompressed texels are blocks of one";
}

class TextureDecodingWithoutBcTest : public TextureDecodingTest {
protected:
    static RecordingDeviceReport withoutBc() {
        RecordingDeviceReport report;
        report.capabilities.textureCompressionBC = false;
        return report;
    }
    TextureDecodingWithoutBcTest() : TextureDecodingTest(withoutBc()) {}
};

// A texture whose fields and objects are set, so that a failed call can be seen to leave it alone.
struct Prepared {
    Texture texture;
    RenderTexture* gpu = nullptr;
    RenderBuffer* buffer = nullptr;
};

void prepare(Prepared& prepared, RenderDevice& device, std::unique_ptr<RenderBuffer>& uploadBuffer) {
    RenderTextureDesc desc;
    desc.dimension = RenderTextureDimension::TEXTURE_2D;
    desc.width = desc.height = 2;
    desc.depth = desc.mipLevels = desc.arraySize = 1;
    desc.format = RenderFormat::R8G8B8A8_UNORM;
    prepared.texture.texture = device.createTexture(desc);
    prepared.texture.width = prepared.texture.height = 2;
    prepared.texture.format = RenderFormat::R8G8B8A8_UNORM;
    prepared.texture.mipmaps = 1;
    prepared.texture.memorySize = 512;
    prepared.gpu = prepared.texture.texture.get();
    uploadBuffer = device.createBuffer({64, RenderHeapType::UPLOAD, RenderBufferFlag::NONE, false});
    prepared.buffer = uploadBuffer.get();
}

void expectUnchanged(const Prepared& prepared, const std::unique_ptr<RenderBuffer>& uploadBuffer) {
    EXPECT_EQ(prepared.texture.texture.get(), prepared.gpu);
    EXPECT_EQ(prepared.texture.width, 2u);
    EXPECT_EQ(prepared.texture.height, 2u);
    EXPECT_EQ(prepared.texture.format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(prepared.texture.mipmaps, 1u);
    EXPECT_EQ(prepared.texture.memorySize, 512u);
    EXPECT_EQ(uploadBuffer.get(), prepared.buffer);
}

TEST_F(TextureDecodingWithoutBcTest, ABlockFileIsRefusedWithTheDevicesReason) {
    Prepared prepared;
    prepare(prepared, device, uploadBuffer);
    std::vector<std::string> printed;
    EXPECT_FALSE(setDDS(prepared.texture, fixtureBytes("nv_bc1.dds"), printed));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("Unable to create DDS texture: ", 0), 0u) << printed[0];
    EXPECT_GT(printed[0].size(), std::string("Unable to create DDS texture: ").size());
    expectUnchanged(prepared, uploadBuffer);
    EXPECT_TRUE(commands().size() == 1) << "only the list's begin";
}

TEST_F(TextureDecodingTest, DeviceFaultsInSetDDSLeaveTextureAndBufferAsTheyWere) {
    struct Case {
        const char* what;
        std::function<void()> script;
        std::vector<std::string> printed;
    };
    const Case cases[] = {
        {"texture", [&] { device.failCreation(RecordingObjectKind::Texture, device.creationCount(RecordingObjectKind::Texture) + 1); },
         {"Vulkan vmaCreateImage failed (VkResult -2)",
          "Unable to create DDS texture: Vulkan vmaCreateImage failed (VkResult -2)"}},
        {"buffer", [&] { device.failCreation(RecordingObjectKind::Buffer, device.creationCount(RecordingObjectKind::Buffer) + 1); },
         {"Vulkan vmaCreateBuffer failed (VkResult -2)",
          "Unable to allocate DDS texture upload buffer: Vulkan vmaCreateBuffer failed (VkResult -2)"}},
        {"map", [&] { device.failMap(device.mapCount() + 1); },
         {"Vulkan vmaMapMemory failed (VkResult -5)",
          "Unable to map DDS texture upload buffer: Vulkan vmaMapMemory failed (VkResult -5)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepared prepared;
        prepare(prepared, device, uploadBuffer);
        c.script();
        commands().clear();
        std::vector<std::string> printed;
        EXPECT_FALSE(setDDS(prepared.texture, fixtureBytes("bc1_6x6.dds"), printed));
        EXPECT_EQ(printed, c.printed);
        expectUnchanged(prepared, uploadBuffer);
        EXPECT_TRUE(commands().empty());
    }
}

TEST_F(TextureDecodingTest, APoolWithoutItsMutexIsRefused) {
    auto pool = device.createPool({RenderHeapType::UPLOAD, 0, 0, false});
    const std::vector<uint8_t> file = fixtureBytes("bc1_6x6.dds");
    Texture texture;
    EXPECT_FALSE(TextureCache::setDDS(&texture, &device, list.get(), file.data(), file.size(), uploadBuffer, pool.get(),
                                      nullptr));
    std::mutex poolMutex;
    ASSERT_TRUE(TextureCache::setDDS(&texture, &device, list.get(), file.data(), file.size(), uploadBuffer, pool.get(),
                                     &poolMutex));
    EXPECT_NE(recorded(*uploadBuffer).pool, nullptr) << "taken from the pool";
}

TEST_F(TextureDecodingTest, PngFilesDecodeToRgbaRowsAndOtherFilesGiveNothing) {
    auto texture = TextureCache::loadTextureFromBytes(&device, list.get(), fixtureBytes("one.png"), uploadBuffer);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 1u);
    EXPECT_EQ(texture->height, 1u);
    EXPECT_EQ(texture->format, RenderFormat::R8G8B8A8_UNORM);
    EXPECT_EQ(texture->mipmaps, 1u);
    EXPECT_EQ(texture->memorySize, 256u);
    EXPECT_EQ(texture->retiredEpoch, Texture::NotRetired);
    const RecordingBuffer& buffer = recorded(*uploadBuffer);
    ASSERT_EQ(buffer.bytes.size(), 256u);
    EXPECT_EQ(std::vector<uint8_t>(buffer.bytes.begin(), buffer.bytes.begin() + 4), fixtureBytes("one.png.rgba"));
    const auto copies = recordedOfType<RecordedCopyTextureRegion>(commands());
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].srcLocation, RenderTextureCopyLocation::PlacedFootprint(uploadBuffer.get(),
                                                                                RenderFormat::R8G8B8A8_UNORM, 1, 1, 1, 64, 0));

    const auto dds = TextureCache::loadTextureFromBytes(&device, list.get(), fixtureBytes("dxt1_mips.dds"), uploadBuffer);
    ASSERT_NE(dds, nullptr);
    EXPECT_EQ(dds->mipmaps, 7u);
    EXPECT_EQ(dds->retiredEpoch, Texture::NotRetired);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case refused[] = {
        {"16385 x 1 PNG", fixtureBytes("wide_16385.png")},
        {"3 bytes", {0x89, 'P', 'N'}},
        {"JPEG", fixtureBytes("photo.jpg")},
        {"PNG signature only", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}},
        {"DDS refused", dx10File(4, 4, 1, 29, 64)},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RenderBuffer> untouched;
        testing::internal::CaptureStderr();
        EXPECT_EQ(TextureCache::loadTextureFromBytes(&device, list.get(), c.bytes, untouched), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(untouched, nullptr);
    }
}

TEST_F(TextureDecodingTest, SetRGBA32RefusesInvalidArguments) {
    const std::vector<uint8_t> pixels(16 * 4 * 4, 0x7f);
    std::mutex poolMutex;
    auto pool = device.createPool({RenderHeapType::UPLOAD, 0, 0, false});
    Texture texture;
    struct Case {
        const char* what;
        Texture* texture;
        RenderDevice* device;
        RenderCommandList* list;
        const uint8_t* pixels;
        uint64_t byteCount;
        uint32_t width, height, pitch;
        RenderPool* pool;
        std::mutex* poolMutex;
    };
    const uint8_t* p = pixels.data();
    const uint64_t n = pixels.size();
    const Case cases[] = {
        {"no texture", nullptr, &device, list.get(), p, n, 4, 4, 16, nullptr, nullptr},
        {"no device", &texture, nullptr, list.get(), p, n, 4, 4, 16, nullptr, nullptr},
        {"no command list", &texture, &device, nullptr, p, n, 4, 4, 16, nullptr, nullptr},
        {"no pixels", &texture, &device, list.get(), nullptr, n, 4, 4, 16, nullptr, nullptr},
        {"width 0", &texture, &device, list.get(), p, n, 0, 4, 16, nullptr, nullptr},
        {"height 0", &texture, &device, list.get(), p, n, 4, 0, 16, nullptr, nullptr},
        {"width 16385", &texture, &device, list.get(), p, n, 16385, 1, 16385 * 4, nullptr, nullptr},
        {"pitch below a row", &texture, &device, list.get(), p, n, 4, 4, 15, nullptr, nullptr},
        {"one byte short", &texture, &device, list.get(), p, 3 * 32 + 15, 4, 4, 32, nullptr, nullptr},
        {"pool without its mutex", &texture, &device, list.get(), p, n, 4, 4, 16, pool.get(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = "(nothing thrown)";
        try {
            TextureCache::setRGBA32(c.texture, c.device, c.list, c.pixels, c.byteCount, c.width, c.height, c.pitch,
                                    uploadBuffer, c.pool, c.poolMutex);
        } catch (const std::invalid_argument& e) {
            text = e.what();
        }
        EXPECT_EQ(text, "RGBA texture upload has invalid dimensions, source extent, stride, or pool ownership");
        EXPECT_EQ(texture.texture, nullptr);
    }
    // The shortest source that holds every row: the last row needs only its own texels.
    TextureCache::setRGBA32(&texture, &device, list.get(), p, 3 * 32 + 16, 4, 4, 32, uploadBuffer, pool.get(), &poolMutex);
    EXPECT_EQ(texture.memorySize, 4u * 256);
}

TEST_F(TextureDecodingTest, SetRGBA32DeviceFaultsThrowAndLeaveTheTextureAsItWas) {
    const std::vector<uint8_t> pixels(3 * 2 * 4, 0x11);
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string text;
    };
    const Case cases[] = {
        {"texture", [&] { device.failCreation(RecordingObjectKind::Texture, device.creationCount(RecordingObjectKind::Texture) + 1); },
         "Unable to allocate RGBA texture: Vulkan vmaCreateImage failed (VkResult -2)"},
        {"buffer", [&] { device.failCreation(RecordingObjectKind::Buffer, device.creationCount(RecordingObjectKind::Buffer) + 1); },
         "Unable to allocate RGBA texture upload buffer: Vulkan vmaCreateBuffer failed (VkResult -2)"},
        {"map", [&] { device.failMap(device.mapCount() + 1); },
         "Unable to map RGBA texture upload buffer: Vulkan vmaMapMemory failed (VkResult -5)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prepared prepared;
        prepare(prepared, device, uploadBuffer);
        c.script();
        commands().clear();
        std::string text = "(nothing thrown)";
        testing::internal::CaptureStderr();
        try {
            TextureCache::setRGBA32(&prepared.texture, &device, list.get(), pixels.data(), pixels.size(), 3, 2, 12,
                                    uploadBuffer);
        } catch (const std::runtime_error& e) {
            text = e.what();
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, c.text);
        expectUnchanged(prepared, uploadBuffer);
        EXPECT_TRUE(commands().empty());
    }
}

TEST_F(TextureDecodingTest, SetRGBA32CopiesRowsAtTheAlignedPitch) {
    // 3 x 2 texels from a source with a 16-byte pitch: rows land 256 bytes apart.
    std::vector<uint8_t> pixels(16 + 12);
    for (size_t i = 0; i < pixels.size(); i++) {
        pixels[i] = uint8_t(i + 1);
    }
    Texture texture;
    TextureCache::setRGBA32(&texture, &device, list.get(), pixels.data(), pixels.size(), 3, 2, 16, uploadBuffer);
    const RecordingBuffer& buffer = recorded(*uploadBuffer);
    ASSERT_EQ(buffer.bytes.size(), 512u);
    EXPECT_EQ(std::memcmp(&buffer.bytes[0], &pixels[0], 12), 0);
    EXPECT_EQ(std::memcmp(&buffer.bytes[256], &pixels[16], 12), 0);
    EXPECT_EQ(recorded(*texture.texture).desc.flags, RenderTextureFlag::NONE);
    EXPECT_EQ(recordedOfType<RecordedCopyTextureRegion>(commands())[0].srcLocation.placedFootprint.rowWidth, 64u);
}

} // namespace
