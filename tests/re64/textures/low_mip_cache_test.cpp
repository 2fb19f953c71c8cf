// Low-mip cache files to textures on the recording driver: the layout golden, the table of defects
// that refuse a whole file, paths normalised and skipped when known, the device's limits, and device
// faults, each leaving the caller's map, counter and upload buffer as they were.

#include "re64/textures/texture_cache.hpp"
#include "low_mip_cache_support.hpp"

#include "recording/recording_command_list.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>

namespace {

using namespace rhi;
using RE64::LowMipCacheTexture;
using RE64::Texture;
using RE64::TextureCache;
using LowMipMap = std::unordered_map<std::string, LowMipCacheTexture>;

uint32_t u32At(const std::vector<uint8_t>& bytes, size_t offset) {
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Entries as the generator takes them.
std::string entry(uint32_t width, uint32_t height, uint32_t dxgi, uint32_t mips, const std::string& path,
                  const std::string& extra = "") {
    std::ostringstream out;
    out << R"({"width": )" << width << R"(, "height": )" << height << R"(, "dxgi": )" << dxgi << R"(, "mips": )"
        << mips << R"(, "path": ")" << path << '"' << (extra.empty() ? "" : ", " + extra) << "}";
    return out.str();
}

const std::string Bc1Golden = entry(6, 6, 71, 2, "tex/ab.dds");
const std::string Rgba4 = entry(4, 4, 28, 1, "b.dds");
const std::string Valid = entry(4, 4, 28, 1, "fine.dds");

// Every file the tests read, made in one Python run.
const std::map<std::string, std::vector<uint8_t>>& files() {
    static const auto made = re64_test::makeLowMipCaches("{" + [] {
        const std::pair<std::string, std::string> table[] = {
            {"golden", Bc1Golden + ", " + Rgba4},
            {"valid", Valid},
            {"version0", entry(4, 4, 28, 1, "v.dds", R"("version": 0)")},
            {"version4", entry(4, 4, 28, 1, "v.dds", R"("version": 4)")},
            {"magic", entry(4, 4, 28, 1, "m.dds", R"("magic": 1129139532)")},
            {"width0", entry(0, 4, 28, 1, "w.dds")},
            {"width16385", entry(16385, 1, 61, 1, "w.dds")},
            {"mips0", entry(4, 4, 28, 0, "m.dds")},
            {"mipsOneTooMany", entry(4, 4, 28, 4, "m.dds")},
            // One-byte texels, so that only the 256-byte rule refuses these pitches.
            {"pitch255", entry(4, 4, 61, 1, "p.dds", R"("pitches": [255])")},
            {"pitch257", entry(4, 4, 61, 1, "p.dds", R"("pitches": [257])")},
            {"sizeOneShort", entry(4, 4, 28, 1, "s.dds", R"("sizes": [1023])")},
            {"sizeOneLong", entry(4, 4, 28, 1, "s.dds", R"("sizes": [1025])")},
            {"zeroInPath", entry(4, 4, 28, 1, "", R"("path_bytes": "61006200")")},
            {"emptyPath", entry(4, 4, 28, 1, "")},
            {"formatB5G6R5", entry(4, 4, 85, 1, "f.dds")},
            {"bc5Typeless", entry(8, 8, 82, 1, "t.dds")},
            {"bc6hTypeless", entry(8, 8, 94, 1, "t.dds")},
            {"bc7Typeless", entry(8, 8, 97, 1, "t.dds")},
            {"lastLevelOneShort", entry(4, 4, 28, 1, "l.dds", R"("truncate": 1535)")},
            {"twelveByteTexels", entry(4, 1, 6, 1, "twelve.dds")},
            {"paths", entry(4, 4, 28, 1, "tex\\\\a.dds") + ", " + entry(8, 8, 71, 2, "tex/a.dds") + ", " +
                          entry(4, 4, 28, 1, "held.dds") + ", " + entry(8, 4, 71, 2, "new.dds")},
            {"held", entry(4, 4, 28, 1, "held.dds") + ", " + entry(8, 8, 71, 1, "held.dds")},
            {"bc1Unaligned", entry(6, 6, 71, 1, "u.dds")},
            {"bc1Whole", entry(8, 8, 71, 1, "u.dds")},
            {"rgbaUnaligned", entry(6, 6, 28, 1, "u.dds")},
            {"side8", entry(8, 2, 28, 1, "s.dds")},
        };
        std::string spec;
        for (const auto& [name, entries] : table) {
            spec += (spec.empty() ? "" : ", ") + ('"' + name + R"(": [)" + entries + "]");
        }
        return spec;
    }() + "}");
    return made;
}

const std::vector<uint8_t>& file(const std::string& name) {
    return files().at(name);
}

class LowMipCacheTest : public testing::Test {
protected:
    explicit LowMipCacheTest(RecordingDeviceReport report = {}) : device(report) {
        queue = device.createCommandQueue(RenderCommandListType::DIRECT);
        list = queue->createCommandList();
        list->begin();
        commands().clear();
    }

    std::vector<RecordedCommand>& commands() { return static_cast<RecordingCommandList&>(*list).commands; }
    RecordingBuffer& recorded(RenderBuffer& buffer) { return static_cast<RecordingBuffer&>(buffer); }
    RecordingTexture& recorded(RenderTexture& texture) { return static_cast<RecordingTexture&>(texture); }

    bool load(const std::vector<uint8_t>& bytes, std::string* printed = nullptr) {
        testing::internal::CaptureStderr();
        const bool result = TextureCache::setLowMipCache(&device, list.get(), bytes.data(), bytes.size(), uploadBuffer,
                                                         textures, memoryBytes);
        const std::string text = testing::internal::GetCapturedStderr();
        if (printed != nullptr) {
            *printed = text;
        } else {
            EXPECT_EQ(text, "");
        }
        return result;
    }

    // A map entry, a counter and an upload buffer that a refused file must leave alone.
    void holdPrevious() {
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = desc.height = 4;
        desc.depth = desc.mipLevels = desc.arraySize = 1;
        desc.format = RenderFormat::R8G8B8A8_UNORM;
        auto texture = std::make_unique<Texture>();
        texture->texture = device.createTexture(desc);
        heldTexture = texture.get();
        textures["held.dds"] = LowMipCacheTexture{std::move(texture), true};
        memoryBytes = 77;
        uploadBuffer = device.createBuffer({64, RenderHeapType::UPLOAD, RenderBufferFlag::NONE, false});
        heldBuffer = uploadBuffer.get();
    }

    void expectUntouched() {
        ASSERT_EQ(textures.size(), 1u);
        EXPECT_EQ(textures.at("held.dds").texture.get(), heldTexture);
        EXPECT_TRUE(textures.at("held.dds").transitioned);
        EXPECT_EQ(memoryBytes, 77u);
        EXPECT_EQ(uploadBuffer.get(), heldBuffer);
        EXPECT_TRUE(commands().empty());
    }

    RecordingDevice device;
    std::unique_ptr<RenderCommandQueue> queue;
    std::unique_ptr<RenderCommandList> list;
    std::unique_ptr<RenderBuffer> uploadBuffer;
    LowMipMap textures;
    uint64_t memoryBytes = 0;
    Texture* heldTexture = nullptr;
    RenderBuffer* heldBuffer = nullptr;
};

TEST_F(LowMipCacheTest, TheFileBecomesTheUploadBufferAndEveryLevelOneCopy) {
    const std::vector<uint8_t>& bytes = file("golden");
    // The layout as the generator wrote it: 28 + 16 + 10 bytes, levels at 512 and 1024, the next
    // entry at 1280 with its single level at the next 512-byte offset.
    ASSERT_EQ(u32At(bytes, 0), RE64::ReplacementMipmapCacheHeaderMagic);
    ASSERT_EQ(std::string(bytes.begin() + 44, bytes.begin() + 54), "tex/ab.dds");
    ASSERT_EQ(u32At(bytes, 1280), RE64::ReplacementMipmapCacheHeaderMagic);
    ASSERT_EQ(bytes.size(), 1536u + 1024);

    memoryBytes = 5;
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), 2u);
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer), 1u);
    ASSERT_EQ(textures.size(), 2u);
    const LowMipCacheTexture& bc1 = textures.at("tex/ab.dds");
    const LowMipCacheTexture& rgba = textures.at("b.dds");
    EXPECT_FALSE(bc1.transitioned);
    EXPECT_EQ(bc1.texture->width, 6u);
    EXPECT_EQ(bc1.texture->height, 6u);
    EXPECT_EQ(bc1.texture->mipmaps, 2u);
    EXPECT_EQ(bc1.texture->format, RenderFormat::BC1_UNORM);
    EXPECT_EQ(bc1.texture->memorySize, 768u);
    EXPECT_EQ(bc1.texture->retiredEpoch, Texture::NotRetired);
    EXPECT_EQ(bc1.texture->creationFrame, 0u);
    EXPECT_EQ(rgba.texture->memorySize, 1024u);
    EXPECT_EQ(memoryBytes, 5u + 768 + 1024);
    const RenderTextureDesc& desc = recorded(*bc1.texture->texture).desc;
    EXPECT_EQ(desc.dimension, RenderTextureDimension::TEXTURE_2D);
    EXPECT_EQ(desc.width, 6u);
    EXPECT_EQ(desc.height, 6u);
    EXPECT_EQ(desc.depth, 1u);
    EXPECT_EQ(desc.mipLevels, 2u);
    EXPECT_EQ(desc.arraySize, 1u);
    EXPECT_EQ(desc.format, RenderFormat::BC1_UNORM);

    ASSERT_NE(uploadBuffer, nullptr);
    const RecordingBuffer& buffer = recorded(*uploadBuffer);
    EXPECT_EQ(buffer.desc.heapType, RenderHeapType::UPLOAD);
    EXPECT_FALSE(buffer.desc.committed);
    EXPECT_EQ(buffer.bytes, bytes) << "the whole file, unchanged";
    EXPECT_EQ(buffer.mapCount.load(), 0u) << "unmapped again";

    EXPECT_EQ(recordedCommandNames(commands()),
              (std::vector<std::string>{"Barriers", "CopyTextureRegion", "CopyTextureRegion", "CopyTextureRegion"}));
    const auto barriers = recordedOfType<RecordedBarriers>(commands());
    ASSERT_EQ(barriers.size(), 1u);
    EXPECT_EQ(barriers[0].stages, RenderBarrierStage::COPY);
    ASSERT_EQ(barriers[0].textureBarriers.size(), 2u);
    EXPECT_EQ(barriers[0].textureBarriers[0].texture, bc1.texture->texture.get());
    EXPECT_EQ(barriers[0].textureBarriers[1].texture, rgba.texture->texture.get());
    for (const auto& barrier : barriers[0].textureBarriers) {
        EXPECT_EQ(barrier.layout, RenderTextureLayout::COPY_DEST);
    }
    const auto copies = recordedOfType<RecordedCopyTextureRegion>(commands());
    ASSERT_EQ(copies.size(), 3u);
    using Location = RenderTextureCopyLocation;
    EXPECT_EQ(copies[0].dstLocation, Location::Subresource(bc1.texture->texture.get(), 0));
    EXPECT_EQ(copies[0].srcLocation,
              Location::PlacedFootprint(uploadBuffer.get(), RenderFormat::BC1_UNORM, 6, 6, 1, 128, 512));
    EXPECT_EQ(copies[1].dstLocation, Location::Subresource(bc1.texture->texture.get(), 1));
    EXPECT_EQ(copies[1].srcLocation,
              Location::PlacedFootprint(uploadBuffer.get(), RenderFormat::BC1_UNORM, 3, 3, 1, 128, 1024));
    EXPECT_EQ(copies[2].dstLocation, Location::Subresource(rgba.texture->texture.get(), 0));
    EXPECT_EQ(copies[2].srcLocation,
              Location::PlacedFootprint(uploadBuffer.get(), RenderFormat::R8G8B8A8_UNORM, 4, 4, 1, 64, 1536));
}

TEST_F(LowMipCacheTest, OneDefectAnywhereRefusesTheWholeFileAndChangesNothing) {
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    const std::vector<uint8_t>& valid = file("valid");
    cases.push_back({"27 bytes", std::vector<uint8_t>(valid.begin(), valid.begin() + 27)});
    cases.push_back({"no bytes", {}});
    for (size_t extra = 1; extra <= 27; extra++) {
        std::vector<uint8_t> bytes = valid;
        bytes.insert(bytes.end(), extra, 0);
        std::memcpy(bytes.data() + valid.size(), valid.data(), std::min<size_t>(extra, 28));
        cases.push_back({"a valid entry and " + std::to_string(extra) + " bytes", bytes});
    }
    for (const char* name : {"version4", "magic", "width0", "width16385", "mips0", "mipsOneTooMany", "pitch255",
                             "pitch257", "sizeOneShort", "sizeOneLong", "zeroInPath", "emptyPath", "formatB5G6R5",
                             "bc5Typeless", "bc6hTypeless", "bc7Typeless", "lastLevelOneShort", "twelveByteTexels"}) {
        cases.push_back({name, file(name)});
    }
    // A good entry first: a later defect still refuses everything.
    std::vector<uint8_t> goodThenBad = file("golden");
    const std::vector<uint8_t>& bad = file("pitch257");
    goodThenBad.insert(goodThenBad.end(), bad.begin(), bad.end());
    cases.push_back({"good entries then a bad one", goodThenBad});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textures.clear();
        holdPrevious();
        commands().clear();
        const uint32_t texturesBefore = device.creationCount(RecordingObjectKind::Texture);
        const uint32_t buffersBefore = device.creationCount(RecordingObjectKind::Buffer);
        EXPECT_FALSE(load(c.bytes));
        expectUntouched();
        EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), texturesBefore);
        EXPECT_EQ(device.creationCount(RecordingObjectKind::Buffer), buffersBefore);
    }
    EXPECT_FALSE(TextureCache::setLowMipCache(&device, list.get(), nullptr, 64, uploadBuffer, textures, memoryBytes));
    expectUntouched();
}

TEST_F(LowMipCacheTest, VersionsUpToThreeReadAlike) {
    ASSERT_TRUE(load(file("version0")));
    EXPECT_EQ(textures.count("v.dds"), 1u);
}

TEST_F(LowMipCacheTest, BackslashesReadAsSlashesAndKnownPathsCreateNothing) {
    holdPrevious();
    const std::vector<uint8_t>& bytes = file("paths");
    const uint32_t texturesBefore = device.creationCount(RecordingObjectKind::Texture);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), texturesBefore + 2);
    ASSERT_EQ(textures.size(), 3u);
    ASSERT_EQ(textures.count("tex/a.dds"), 1u);
    EXPECT_EQ(textures.count("tex\\a.dds"), 0u);
    const Texture& first = *textures.at("tex/a.dds").texture;
    EXPECT_EQ(first.format, RenderFormat::R8G8B8A8_UNORM) << "the first entry of a path wins";
    EXPECT_EQ(first.width, 4u);
    EXPECT_EQ(textures.at("held.dds").texture.get(), heldTexture);
    EXPECT_TRUE(textures.at("held.dds").transitioned);
    const Texture& added = *textures.at("new.dds").texture;
    EXPECT_EQ(added.mipmaps, 2u);
    EXPECT_EQ(memoryBytes, 77u + 1024 + 256 + 256);
    EXPECT_EQ(recorded(*uploadBuffer).bytes, bytes);

    const auto barriers = recordedOfType<RecordedBarriers>(commands());
    ASSERT_EQ(barriers.size(), 1u);
    ASSERT_EQ(barriers[0].textureBarriers.size(), 2u);
    const auto copies = recordedOfType<RecordedCopyTextureRegion>(commands());
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].dstLocation, RenderTextureCopyLocation::Subresource(first.texture.get(), 0));
    // The skipped entries' levels are stepped over: the last entry's two one-row levels sit at the
    // last two 512-byte offsets of the file.
    for (uint32_t k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(copies[1 + k].dstLocation, RenderTextureCopyLocation::Subresource(added.texture.get(), k));
        EXPECT_EQ(copies[1 + k].srcLocation.placedFootprint.width, 8u >> k);
        EXPECT_EQ(copies[1 + k].srcLocation.placedFootprint.height, k == 0 ? 4u : 2u);
        EXPECT_EQ(copies[1 + k].srcLocation.placedFootprint.offset, bytes.size() - (k == 0 ? 768 : 256));
    }
}

TEST_F(LowMipCacheTest, AFileOfKnownImagesRecordsNothingButStillFillsItsBuffer) {
    holdPrevious();
    const std::vector<uint8_t>& bytes = file("held");
    const uint32_t texturesBefore = device.creationCount(RecordingObjectKind::Texture);
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(device.creationCount(RecordingObjectKind::Texture), texturesBefore);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(memoryBytes, 77u);
    ASSERT_NE(uploadBuffer.get(), heldBuffer);
    EXPECT_EQ(recorded(*uploadBuffer).bytes, bytes);
    EXPECT_EQ(textures.at("held.dds").texture.get(), heldTexture);
}

TEST_F(LowMipCacheTest, AMissingDeviceOrCommandListRefusesTheFile) {
    holdPrevious();
    const std::vector<uint8_t>& bytes = file("valid");
    EXPECT_FALSE(TextureCache::setLowMipCache(nullptr, list.get(), bytes.data(), bytes.size(), uploadBuffer, textures,
                                              memoryBytes));
    EXPECT_FALSE(TextureCache::setLowMipCache(&device, nullptr, bytes.data(), bytes.size(), uploadBuffer, textures,
                                              memoryBytes));
    expectUntouched();
}

TEST_F(LowMipCacheTest, DeviceFaultsNameTheFailureAndLeaveTheCallerAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> script;
        std::string printed;
    };
    const Case cases[] = {
        // The second texture fails: the first, made by this call, goes with it.
        {"texture", [&] { device.failCreation(RecordingObjectKind::Texture, device.creationCount(RecordingObjectKind::Texture) + 2); },
         "Unable to create low mip cache texture: Vulkan vmaCreateImage failed (VkResult -2)"},
        {"buffer", [&] { device.failCreation(RecordingObjectKind::Buffer, device.creationCount(RecordingObjectKind::Buffer) + 1); },
         "Unable to allocate low mip cache upload buffer: Vulkan vmaCreateBuffer failed (VkResult -2)"},
        {"map", [&] { device.failMap(device.mapCount() + 1); },
         "Unable to map low mip cache upload buffer: Vulkan vmaMapMemory failed (VkResult -5)"},
    };
    holdPrevious();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.script();
        std::string printed;
        EXPECT_FALSE(load(file("golden"), &printed));
        // The driver's own line comes first, then ours.
        ASSERT_FALSE(printed.empty());
        printed.pop_back();
        EXPECT_EQ(printed.substr(printed.rfind('\n') + 1), c.printed);
        expectUntouched();
    }
}

class LowMipCacheOnLimitedDeviceTest : public LowMipCacheTest {
protected:
    static RecordingDeviceReport limited() {
        RecordingDeviceReport report;
        report.capabilities.unalignedBlockTextures = false;
        report.capabilities.maxTextureSize = 6;
        return report;
    }
    LowMipCacheOnLimitedDeviceTest() : LowMipCacheTest(limited()) {}
};

TEST_F(LowMipCacheOnLimitedDeviceTest, BlockImagesOfAnyExtentAndLargeImagesNeedTheDevicesSupport) {
    holdPrevious();
    EXPECT_FALSE(load(file("bc1Unaligned")));
    expectUntouched();
    EXPECT_FALSE(load(file("side8"))) << "8 texels wide, above the device's 6";
    expectUntouched();
    EXPECT_TRUE(load(file("rgbaUnaligned"))) << "texels are blocks of one";
    EXPECT_EQ(textures.count("u.dds"), 1u);
}

class LowMipCacheOnStrictDeviceTest : public LowMipCacheTest {
protected:
    static RecordingDeviceReport strict() {
        RecordingDeviceReport report;
        report.capabilities.unalignedBlockTextures = false;
        return report;
    }
    LowMipCacheOnStrictDeviceTest() : LowMipCacheTest(strict()) {}
};

TEST_F(LowMipCacheOnStrictDeviceTest, WholeBlocksNeedNoSupport) {
    ASSERT_TRUE(load(file("bc1Whole")));
    EXPECT_EQ(textures.count("u.dds"), 1u);
}

} // namespace
