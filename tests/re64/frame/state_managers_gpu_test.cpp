// The manager and quantization sections of the renderer state image: managers with every kind of
// entry written, read back into fresh managers and written again byte for byte on the software
// rasteriser (textures and buffers read back equal), the layout of small records, every check of
// the reader as one table over a plain image, the GPU budget, the writer's own refusals and the
// older schemas.

#include "frame_gpu_fixture.hpp"
#include "state_texture_records.hpp"

#include "re64/frame/framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/frame/state_capture.hpp"
#include "re64/frame/state_io_gpu_images.hpp"
#include "re64/frame/state_texture.hpp"

#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace state_managers_test {

using namespace RE64;
using frame_test::StateImage;

struct Managers {
    RenderTargetManager targets;
    FramebufferManager framebuffers;
};

constexpr uint32_t FramebufferAddress = 0x100000;
constexpr uint32_t FramebufferWidth = 40;
constexpr uint32_t FramebufferHeight = 24;
constexpr uint32_t NativeBytes = FramebufferWidth * FramebufferHeight * 2;
constexpr uint64_t TileCopyId = 7;

const FramebufferTile CachedTile{FramebufferAddress, 2, 0, 0, 0, 16, 8, FramebufferWidth, 1};

uint64_t wordAt(const std::vector<uint8_t>& image, size_t word) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        value |= uint64_t{image.at(word * 8 + i)} << (8 * i);
    }
    return value;
}

void setWord(std::vector<uint8_t>& image, size_t word, uint64_t value) {
    for (size_t i = 0; i < 8; ++i) {
        image.at(word * 8 + i) = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t floatWord(float value) { return std::bit_cast<uint32_t>(value); }

std::string failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

std::vector<uint8_t> write(const StateIO::GPUContext& gpu, Managers& managers) {
    StateIO::Writer writer;
    writer.setContext("native", "metadata");
    StateIO::managers(writer, gpu, managers.targets, managers.framebuffers);
    StateIO::quantizationHistory(writer, managers.framebuffers);
    return std::move(writer.image);
}

void read(const std::vector<uint8_t>& image, const StateIO::GPUContext& gpu, const RenderTargetManager& live,
          Managers& out, uint32_t schema = StateIO::Schema) {
    StateIO::Reader reader(image);
    reader.schema = schema;
    StateIO::managers(reader, gpu, live, out.targets, out.framebuffers);
    if (schema >= 2) {
        StateIO::quantizationHistory(reader, out.framebuffers);
    } else {
        StateIO::assumeQuantization(out.framebuffers);
    }
    StateIO::check(reader.atEnd(), "Trailing renderer save-state data");
}

StateImage bytePattern(size_t size, uint32_t seed) {
    StateImage bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 7 + seed * 31 + (i >> 5)) & 0xFF);
    }
    return bytes;
}

// One packed image a sample for a texture of `format`; depth values lie within 0 ... 1.
std::vector<StateImage> sampleImages(rhi::RenderFormat format, uint32_t width, uint32_t height, uint32_t samples,
                                     uint32_t seed) {
    std::vector<StateImage> images;
    for (uint32_t s = 0; s < samples; ++s) {
        if (format == RenderTarget::depthBufferFormat()) {
            StateImage image(size_t(width) * height * 4);
            for (size_t i = 0; i < size_t(width) * height; ++i) {
                const float depth = float((i * 13 + s + seed) % 1000) / 1000.0f;
                std::memcpy(&image[i * 4], &depth, 4);
            }
            images.push_back(image);
        } else {
            const uint32_t bytesPerPixel = stateTextureBytesPerPixel(format, true);
            images.push_back(bytePattern(size_t(width) * height * bytesPerPixel, seed + s));
        }
    }
    return images;
}

// The fields every manager of these tests holds; with a worker, the textures and buffers too.
void populate(Managers& m, RenderWorker* worker, uint32_t samples, bool hdr) {
    m.targets.multisampling.sampleCount = samples;
    m.targets.usesHDR = hdr;
    m.framebuffers.usedTimestamp = 11;
    m.framebuffers.writeTimestamp = 12;

    const rhi::RenderFormat colour = RenderTarget::colorBufferFormat(hdr);
    auto addTarget = [&](uint32_t address, Framebuffer::Type type, uint32_t seed) {
        const RenderTargetKey key(address, FramebufferWidth, 2, type);
        auto target = std::make_unique<RenderTarget>(address, type, m.targets.multisampling, hdr);
        target->width = FramebufferWidth;
        target->height = FramebufferHeight;
        target->format = type == Framebuffer::Type::Depth ? RenderTarget::depthBufferFormat() : colour;
        target->textureRevision = 3 + seed;
        target->downsampleMultiplier = 2;
        target->misalignX = 5;
        target->invMisalignX = 0xFFFFFFFFu; // -1
        target->resolutionScale = {2.0f, 1.5f};
        if (worker != nullptr) {
            const StateTexture record = frame_test::stateTextureOf(
                target->format, target->width, target->height,
                sampleImages(target->format, target->width, target->height, samples, seed));
            target->texture = prepareStateTexture(worker, rhi::RenderShaderFormat::SPIRV, record, 0);
        }
        m.targets.targets.emplace(key, std::move(target));
    };
    addTarget(FramebufferAddress, Framebuffer::Type::Color, 1);
    if (worker != nullptr) {
        addTarget(FramebufferAddress + 0x80000, Framebuffer::Type::Depth, 2);
    }

    Framebuffer& fb = m.framebuffers.framebuffers[FramebufferAddress];
    fb.addressStart = FramebufferAddress;
    fb.addressEnd = FramebufferAddress + NativeBytes;
    fb.siz = 2;
    fb.width = FramebufferWidth;
    fb.height = FramebufferHeight;
    fb.maxHeight = FramebufferHeight;
    fb.loadedRows = 4;
    fb.lastWriteRect = FixedRect(0, 0, 160, 96);
    fb.lastWriteType = Framebuffer::Type::Color;
    fb.lastWriteTimestamp = 12;
    fb.uploadedBytes = 100;
    fb.largestImageBytes = NativeBytes;
    fb.ramHash = 0xABCDEF;
    fb.ditherPatterns = {1, 2, 3, 4};
    fb.widthChanged = true;
    fb.displayed = true;
    NativeTarget& native = fb.nativeTarget;
    native.readBuffers.resize(1);
    native.writeBuffers.resize(1);
    native.readBufferCount = 1;
    native.writeBufferCount = 1;
    native.writeBufferIndex = 1;
    native.quantizationState = true;
    native.quantizationWidth = FramebufferWidth;
    native.colorQuantizations = {{0xFFFFFFFFu, 9}, {2, 10}};
    native.writeBuffers[0].ditherPattern = 0xFFFFFFFFu;
    native.writeBuffers[0].ditherRandomSeed = 5;
    fb.tileCopies.emplace(CachedTile, TileCopyId);
    fb.tileCopiesUsedTimestamp = 11;
    fb.tileCopiesWriteTimestamp = 12;

    FramebufferManager::TileCopy& copy = m.framebuffers.tileCopies[TileCopyId];
    copy.id = TileCopyId;
    copy.textureWidth = 64;
    copy.textureHeight = 32;
    copy.address = FramebufferAddress;
    copy.left = -2;
    copy.top = 3;
    copy.width = 16;
    copy.height = 8;
    copy.usedTimestamp = 4;
    copy.ulScaleS = false;
    copy.ditherPattern = 2;
    copy.sampleScale = 2.0f;
    copy.readColorFromStorage = true;
    copy.texelShift = {1, 2};
    copy.texelMask = {3, 4};
    copy.ditherOffset = {-1, 5};
    if (worker != nullptr) {
        const StateTexture record = frame_test::stateTextureOf(colour, 64, 32, sampleImages(colour, 64, 32, 1, 9));
        copy.texture = prepareStateTexture(worker, rhi::RenderShaderFormat::SPIRV, record, 12);
    }

    FramebufferManager::RegionTMEM region;
    region.start = 0;
    region.end = 512;
    region.tileCopyId = TileCopyId;
    region.unsynchronized = true;
    region.tile = CachedTile;
    m.framebuffers.regionsTMEM.push_back(region);
}

// --- plain images (no GPU object): layout and the reader's checks -------------------------------

// Word indices of the plain image: one render target without texture, one framebuffer whose two
// buffers have size 0, one tile copy without texture, one TMEM region, no reinterpretation, then
// the quantization section.
constexpr size_t TargetWord = 8;
constexpr size_t FramebufferWord = 22;
constexpr size_t CacheWord = 57;
constexpr size_t TileCopyWord = 68;
constexpr size_t RegionWord = 94;
constexpr size_t ReinterpretationCountWord = 107;
constexpr size_t QuantizationWord = 108;
constexpr size_t PlainWords = 119;

std::vector<uint8_t> plainImage() {
    Managers m;
    populate(m, nullptr, 1, false);
    return write({}, m);
}

TEST(StateManagerLayout, AnEmptyManagerIsItsPatternTimestampsAndFiveZeroCounts) {
    Managers m;
    m.framebuffers.usedTimestamp = 5;
    m.framebuffers.writeTimestamp = 6;
    const std::vector<uint8_t> image = write({}, m);
    const std::vector<uint64_t> expected = {1, 0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(image.size(), expected.size() * 8);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(wordAt(image, i), expected[i]) << "word " << i;
    }
}

TEST(StateManagerLayout, RecordsStandInTheirImageOrder) {
    const std::vector<uint8_t> image = plainImage();
    ASSERT_EQ(image.size(), PlainWords * 8);
    EXPECT_EQ(wordAt(image, TargetWord + 3), 1u) << "colour key type";
    EXPECT_EQ(wordAt(image, TargetWord + 9), 0xFFFFFFFFFFFFFFFFull) << "misalignment -1, sign-extended";
    EXPECT_EQ(wordAt(image, TargetWord + 12), 0u) << "an absent texture is one word";
    EXPECT_EQ(wordAt(image, FramebufferWord + 30), 0u) << "a zero-size read buffer is one word";
    EXPECT_EQ(wordAt(image, FramebufferWord + 31), 0u) << "a zero-size write buffer is one word";
    EXPECT_EQ(wordAt(image, CacheWord + 9), TileCopyId);
    // Tile copy: key, id, seven sizes, timestamp, then the sampling flags (5), dither and scale
    // (6), the four storage flags (7) and the three pairs (8).
    EXPECT_EQ(wordAt(image, TileCopyWord + 5), 0xFFFFFFFEu) << "left -2 in a u32 word";
    EXPECT_EQ(wordAt(image, TileCopyWord + 10), 0u) << "ulScaleS";
    EXPECT_EQ(wordAt(image, TileCopyWord + 11), 1u) << "ulScaleT";
    EXPECT_EQ(wordAt(image, TileCopyWord + 12), 2u) << "dither pattern";
    EXPECT_EQ(wordAt(image, TileCopyWord + 13), floatWord(2.0f)) << "texel scale";
    EXPECT_EQ(wordAt(image, TileCopyWord + 14), 1u) << "readColorFromStorage";
    EXPECT_EQ(wordAt(image, TileCopyWord + 18), 1u) << "texel shift";
    EXPECT_EQ(wordAt(image, TileCopyWord + 20), 3u) << "texel mask";
    EXPECT_EQ(wordAt(image, TileCopyWord + 22), 0xFFFFFFFFu) << "origin x -1 in a u32 word";
    EXPECT_EQ(wordAt(image, TileCopyWord + 24), 0u) << "no texture";
    EXPECT_EQ(wordAt(image, RegionWord + 1), 512u);
    EXPECT_EQ(wordAt(image, QuantizationWord + 5), 0xFFFFFFFFu) << "pattern -1 in a u32 word";
}

TEST(StateManagerLayout, APlainImageRoundTripsByteForByte) {
    const std::vector<uint8_t> image = plainImage();
    Managers live;
    Managers restored;
    read(image, {}, live.targets, restored);
    EXPECT_EQ(write({}, restored), image);
    const Framebuffer& fb = restored.framebuffers.framebuffers.at(FramebufferAddress);
    EXPECT_EQ(fb.nativeTarget.readBuffers.size(), 1u);
    EXPECT_EQ(fb.nativeTarget.readBuffers[0].nativeBuffer, nullptr) << "size 0 leaves the buffer absent";
}

// A second framebuffer after the populated one, with one write buffer of size 0 so that its
// quantization entry has the first one's shape.
void addSecondFramebuffer(Managers& m) {
    constexpr uint32_t Address = 0x200000;
    Framebuffer& fb = m.framebuffers.framebuffers[Address];
    fb.addressStart = Address;
    fb.addressEnd = Address + NativeBytes;
    fb.siz = 2;
    fb.width = FramebufferWidth;
    fb.height = FramebufferHeight;
    fb.nativeTarget.writeBuffers.resize(1);
    fb.nativeTarget.writeBufferCount = 1;
    fb.nativeTarget.writeBuffers[0].ditherPattern = 0;
}

// Reinterpretation entries are only ever read; this one names the image's tile copy.
std::vector<uint8_t> withReinterpretation(std::vector<uint8_t> image, uint64_t target, uint64_t framebufferFormat,
                                          size_t copies = 1) {
    setWord(image, ReinterpretationCountWord, copies);
    const std::vector<uint64_t> entry = {TileCopyId, 0x55, 2, framebufferFormat, 1, 2, 1, 0, 1, 0,
                                         0xFFFFFFFFu, 0xFFFFFFFFu, 1, target};
    std::vector<uint8_t> words(entry.size() * 8);
    for (size_t i = 0; i < entry.size(); ++i) {
        setWord(words, i, entry[i]);
    }
    for (size_t i = 0; i < copies; ++i) {
        image.insert(image.begin() + (ReinterpretationCountWord + 1) * 8, words.begin(), words.end());
    }
    return image;
}

TEST(StateManagerChecks, EveryMutationOfOneFieldGetsItsMessage) {
    const std::vector<uint8_t> valid = plainImage();
    const std::string range = "Renderer integer outside field range";
    const std::string bound = "Renderer save-state collection exceeds bound";
    const size_t fb = FramebufferWord;
    const size_t copy = TileCopyWord;
    const size_t q = QuantizationWord;
    struct Mutation {
        const char* name;
        std::vector<std::pair<size_t, uint64_t>> words;
        std::string failure; // empty: accepted
    };
    const std::vector<Mutation> rows = {
        {"sample count 3", {{0, 3}}, "Invalid saved GPU sample count"},
        {"sample location 8", {{2, 8}}, "Invalid saved sample location"},
        {"render targets over bound", {{7, 4097}}, bound},
        {"target address past RAM", {{TargetWord, 0x800000}}, "Invalid saved render target key"},
        {"target width 16385", {{TargetWord + 1, 16385}}, "Invalid saved render target key"},
        {"target size 4", {{TargetWord + 2, 4}}, "Invalid saved render target key"},
        {"target type none", {{TargetWord + 3, 0}}, "Invalid saved render target key"},
        {"target type not sign-extended", {{TargetWord + 3, 0xFFFFFFFFu}}, "Renderer enum outside field range"},
        {"target height 16385", {{TargetWord + 5, 16385}}, "Invalid saved render target geometry"},
        {"downsample multiplier 0", {{TargetWord + 7, 0}}, "Invalid saved render target geometry"},
        {"scale zero", {{TargetWord + 10, floatWord(0.0f)}}, "Invalid saved render target geometry"},
        {"scale NaN", {{TargetWord + 11, floatWord(std::nanf(""))}}, "Invalid saved render target geometry"},
        {"texture flag 2", {{TargetWord + 12, 2}}, range},
        {"framebuffers over bound", {{fb - 1, 4097}}, bound},
        {"framebuffer key mismatch", {{fb, FramebufferAddress + 4}}, "Saved framebuffer key mismatch"},
        {"framebuffer end off by one", {{fb + 2, FramebufferAddress + NativeBytes + 1}},
         "Invalid saved framebuffer RAM extent"},
        {"framebuffer width 0", {{fb + 4, 0}}, "Invalid saved framebuffer RAM extent"},
        {"framebuffer start past RAM", {{fb + 1, 0x800000}}, "Invalid saved framebuffer RAM extent"},
        {"format byte 6", {{fb + 12, 6}}, "Invalid saved framebuffer metadata"},
        {"last write type 3", {{fb + 13, 3}}, "Invalid saved framebuffer metadata"},
        {"RAM extent past RAM", {{fb + 16, 0x800000 - FramebufferAddress + 1}}, "Invalid saved framebuffer metadata"},
        {"changed flag 2", {{fb + 22, 2}}, range},
        {"read buffers 4097", {{fb + 27, 4097}}, "Invalid saved native buffer history"},
        {"write index past count", {{fb + 29, 2}}, "Invalid saved native buffer history"},
        {"buffer above 8 MiB", {{fb + 30, 8388609}}, "Invalid native framebuffer buffer size"},
        {"tile cache over bound", {{CacheWord - 1, 65537}}, bound},
        {"cached tile address past RAM", {{CacheWord, 0x800000}}, "Invalid saved framebuffer tile"},
        {"cached tile right before left", {{CacheWord + 3, 20}}, "Invalid saved framebuffer tile"},
        {"cached tile dither 4", {{CacheWord + 8, 4}}, "Invalid saved framebuffer tile"},
        {"cache names a missing copy", {{CacheWord + 9, 99}}, "Saved framebuffer cache references missing GPU tile"},
        {"tile copies over bound", {{copy - 1, 65537}}, bound},
        {"tile copy key 0", {{copy, 0}}, "Duplicate or zero saved GPU tile ID"},
        {"tile copy id mismatch", {{copy + 1, 8}}, "Saved GPU tile ID mismatch"},
        {"copy width past its texture", {{copy + 7, 65}}, "Invalid saved GPU tile geometry"},
        {"copy texture 16385 high", {{copy + 3, 16385}}, "Invalid saved GPU tile geometry"},
        {"copy texel scale infinite", {{copy + 13, floatWord(std::numeric_limits<float>::infinity())}},
         "Invalid saved GPU tile geometry"},
        {"regions over bound", {{RegionWord - 1, 4097}}, bound},
        {"region end 513", {{RegionWord + 1, 513}}, "Invalid saved TMEM framebuffer reference"},
        {"region start after end", {{RegionWord, 100}, {RegionWord + 1, 50}},
         "Invalid saved TMEM framebuffer reference"},
        {"region names a missing copy", {{RegionWord + 2, 9}}, "Invalid saved TMEM framebuffer reference"},
        {"region at 512 without copy", {{RegionWord, 512}, {RegionWord + 1, 512}, {RegionWord + 2, 0}}, ""},
        {"region tile format 6", {{RegionWord + 6, 6}}, "Invalid saved framebuffer tile"},
        {"reinterpretations over bound", {{ReinterpretationCountWord, 65537}}, bound},
        {"quantization owners over bound", {{q, 4097}}, bound},
        {"quantization owner count", {{q, 0}}, "Saved quantization owner count mismatch"},
        {"unknown quantization owner", {{q + 1, 0x200000}}, "Unknown saved quantization owner"},
        {"copied width 16385", {{q + 3, 16385}}, "Invalid saved quantization extent"},
        {"rows without copied width", {{q + 3, 0}}, "Invalid saved quantization extent"},
        {"rows over bound", {{q + 4, 16385}}, bound},
        {"pattern 4", {{q + 5, 4}}, "Invalid saved quantization pattern"},
        {"pattern -2", {{q + 5, 0xFFFFFFFEu}}, "Invalid saved quantization pattern"},
        {"conversion 4", {{q + 9, 4}}, "Invalid saved native write conversion"},
        {"conversion -1 without quantization", {{q + 2, 0}}, "Invalid saved native write conversion"},
        {"conversion 3 without quantization", {{q + 2, 0}, {q + 9, 3}}, ""},
    };
    for (const Mutation& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> image = valid;
        for (const auto& [word, value] : row.words) {
            setWord(image, word, value);
        }
        Managers live;
        Managers restored;
        EXPECT_EQ(failureOf([&] { read(image, {}, live.targets, restored); }), row.failure);
    }

    struct Reinterpretation {
        const char* name;
        std::vector<uint8_t> image;
        std::string failure;
    };
    const std::vector<Reinterpretation> reinterpretations = {
        {"valid reinterpretation", withReinterpretation(valid, TileCopyId, 0), ""},
        {"reinterpretation of a missing copy", withReinterpretation(valid, 9, 0),
         "Invalid saved tile reinterpretation reference"},
        {"reinterpretation format 6", withReinterpretation(valid, TileCopyId, 6),
         "Invalid saved tile reinterpretation key"},
        {"the same reinterpretation twice", withReinterpretation(valid, TileCopyId, 0, 2),
         "Invalid saved tile reinterpretation reference"},
    };
    for (const Reinterpretation& row : reinterpretations) {
        SCOPED_TRACE(row.name);
        Managers live;
        Managers restored;
        EXPECT_EQ(failureOf([&] { read(row.image, {}, live.targets, restored); }), row.failure);
    }
}

TEST(StateManagerChecks, EveryTruncationIsRefused) {
    const std::vector<uint8_t> valid = plainImage();
    for (size_t bytes = 0; bytes < valid.size(); bytes += 4) {
        SCOPED_TRACE(bytes);
        const std::vector<uint8_t> image(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(bytes));
        Managers live;
        Managers restored;
        EXPECT_FALSE(failureOf([&] { read(image, {}, live.targets, restored); }).empty());
    }
}

TEST(StateManagerChecks, RenderTargetsAtTheBoundAreAcceptedAndOneMoreIsRefused) {
    Managers m;
    for (uint32_t i = 0; i < 4096; ++i) {
        m.targets.targets.emplace(RenderTargetKey(i * 0x100, 16, 2, Framebuffer::Type::Color),
                                  std::make_unique<RenderTarget>(i * 0x100, Framebuffer::Type::Color,
                                                                 rhi::RenderMultisampling{}, false));
    }
    std::vector<uint8_t> image = write({}, m);
    Managers restored;
    read(image, {}, m.targets, restored);
    EXPECT_EQ(restored.targets.targets.size(), 4096u);
    setWord(image, 7, 4097);
    Managers refused;
    EXPECT_EQ(failureOf([&] { read(image, {}, m.targets, refused); }), "Renderer save-state collection exceeds bound");
    m.targets.targets.emplace(RenderTargetKey(0x7FFF00, 16, 2, Framebuffer::Type::Color),
                              std::make_unique<RenderTarget>(0x7FFF00, Framebuffer::Type::Color,
                                                             rhi::RenderMultisampling{}, false));
    EXPECT_EQ(failureOf([&] { write({}, m); }), "Renderer save-state collection exceeds bound");
}

TEST(StateManagerChecks, DuplicateKeysAreRefused) {
    // Each row adds a second entry to one collection of the plain image, sorted after the first,
    // then gives it the first one's key in the image.
    struct Row {
        const char* name;
        std::function<void(Managers&)> addSecond;
        std::function<size_t(size_t words)> keyWord;
        uint64_t firstKey;
        const char* failure;
    };
    const std::vector<Row> rows = {
        {"render target",
         [](Managers& m) {
             auto second = std::make_unique<RenderTarget>(0x200000, Framebuffer::Type::Color,
                                                          rhi::RenderMultisampling{}, false);
             second->downsampleMultiplier = 1;
             m.targets.targets.emplace(RenderTargetKey(0x200000, FramebufferWidth, 2, Framebuffer::Type::Color),
                                       std::move(second));
         },
         [](size_t) { return TargetWord + 13; }, FramebufferAddress, "Duplicate saved render target"},
        {"framebuffer", [](Managers& m) { addSecondFramebuffer(m); }, [](size_t) { return TileCopyWord - 1; },
         FramebufferAddress, "Duplicate saved framebuffer"},
        {"framebuffer tile cache entry",
         [](Managers& m) {
             FramebufferTile other = CachedTile;
             other.ditherPattern = 2;
             m.framebuffers.framebuffers.at(FramebufferAddress).tileCopies.emplace(other, TileCopyId);
         },
         [](size_t) { return CacheWord + 10 + 8; }, CachedTile.ditherPattern,
         "Duplicate saved framebuffer tile cache entry"},
        {"tile copy",
         [](Managers& m) {
             FramebufferManager::TileCopy& copy = m.framebuffers.tileCopies[TileCopyId + 1];
             copy.id = TileCopyId + 1;
             copy.sampleScale = 1.0f;
         },
         [](size_t) { return RegionWord - 1; }, TileCopyId, "Duplicate or zero saved GPU tile ID"},
        // The second owner's entry has as many write conversions as the first framebuffer.
        {"quantization owner", [](Managers& m) { addSecondFramebuffer(m); }, [](size_t words) { return words - 6; },
         FramebufferAddress, "Duplicate saved quantization owner"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Managers m;
        populate(m, nullptr, 1, false);
        row.addSecond(m);
        std::vector<uint8_t> image = write({}, m);
        Managers live;
        {
            Managers accepted;
            ASSERT_EQ(failureOf([&] { read(image, {}, live.targets, accepted); }), "") << "before the collision";
        }
        const size_t word = row.keyWord(image.size() / 8);
        ASSERT_NE(wordAt(image, word), row.firstKey);
        setWord(image, word, row.firstKey);
        Managers restored;
        EXPECT_EQ(failureOf([&] { read(image, {}, live.targets, restored); }), row.failure);
    }
}

TEST(StateManagerChecks, ASampleCountOtherThanTheLiveOneIsRefusedBeforeAnyAllocation) {
    Managers saved;
    saved.targets.multisampling.sampleCount = 4;
    // A texture that would need a worker: the refusal must come first.
    saved.targets.targets.emplace(RenderTargetKey(0x1000, 16, 2, Framebuffer::Type::Color),
                                  std::make_unique<RenderTarget>(0x1000, Framebuffer::Type::Color,
                                                                 saved.targets.multisampling, false));
    std::vector<uint8_t> image = write({}, saved);
    // Words: count, flag, 4 x 2 locations, HDR, two timestamps, target count, key, geometry.
    setWord(image, 26, 1);
    Managers live;
    Managers restored;
    EXPECT_EQ(failureOf([&] { read(image, {}, live.targets, restored); }),
              "Restore requires the saved framebuffer precision and anti-aliasing setting");
    EXPECT_TRUE(restored.targets.targets.empty());
}

TEST(StateManagerChecks, AHugeHDRTargetExceedsTheGPUBudgetBeforeAllocation) {
    Managers saved;
    saved.targets.multisampling.sampleCount = 4;
    saved.targets.usesHDR = true;
    auto target = std::make_unique<RenderTarget>(0x1000, Framebuffer::Type::Color, saved.targets.multisampling, true);
    target->width = 16384;
    target->height = 16384;
    saved.targets.targets.emplace(RenderTargetKey(0x1000, 16384, 2, Framebuffer::Type::Color), std::move(target));
    std::vector<uint8_t> image = write({}, saved);
    // Words: count, flag, 4 x 2 locations, HDR, two timestamps, target count, key (4), geometry (8).
    const size_t present = 1 + 1 + 8 + 1 + 2 + 1 + 4 + 8;
    ASSERT_EQ(wordAt(image, present), 0u);
    setWord(image, present, 1);
    StateIO::Reader reader(image);
    Managers restored;
    EXPECT_EQ(failureOf([&] { StateIO::managers(reader, {}, saved.targets, restored.targets, restored.framebuffers); }),
              "Restored GPU state exceeds 1 GiB resource budget");
    EXPECT_EQ(reader.gpuBytes, 0u) << "8 GiB was never counted in";
}

TEST(StateManagerChecks, TheWriterRefusesHistoriesItCannotSave) {
    {
        Managers m;
        populate(m, nullptr, 1, false);
        m.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget.readBufferCount = 2;
        EXPECT_EQ(failureOf([&] { write({}, m); }), "Native buffer history exceeds owned resources");
    }
    {
        Managers m;
        populate(m, nullptr, 1, false);
        m.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget.writeBuffers[0].readbackSize = 16;
        EXPECT_EQ(failureOf([&] { write({}, m); }), "Native framebuffer buffer has no owner");
    }
    {
        Managers m;
        populate(m, nullptr, 1, false);
        Framebuffer& fb = m.framebuffers.framebuffers.at(FramebufferAddress);
        fb.addressStart = 0x7FFC00;
        fb.addressEnd = 0x7FFC00 + NativeBytes;
        EXPECT_EQ(failureOf([&] { write({}, m); }), "Invalid saved framebuffer RAM extent");
    }
    {
        Managers m;
        m.targets.overrides.emplace(RenderTargetKey(0x1000, 16, 2, Framebuffer::Type::Color), nullptr);
        EXPECT_EQ(failureOf([&] { write({}, m); }), "Cannot save temporary render target overrides");
    }
}

TEST(StateManagerSchemas, SchemaOneTakesEveryQuantizationAndTheOpenConversion) {
    std::vector<uint8_t> image = plainImage();
    image.resize(QuantizationWord * 8); // no quantization section
    Managers live;
    Managers restored;
    read(image, {}, live.targets, restored, 1);
    const NativeTarget& native = restored.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
    EXPECT_TRUE(native.quantizationState);
    ASSERT_EQ(native.writeBuffers.size(), 1u);
    EXPECT_EQ(native.writeBuffers[0].ditherPattern, 0xFFFFFFFFu);
}

// --- GPU images on the software rasteriser -------------------------------------------------------

class StateManagersGpuTest : public frame_test::FrameGpuTest {
protected:
    StateIO::GPUContext gpu() const { return {worker.get(), rhi::RenderShaderFormat::SPIRV}; }

    // The framebuffer's two buffers: a GPU-local read buffer filled through a staging copy, and a
    // host-readable write buffer written directly.
    void addBuffers(Managers& m, uint32_t seed) {
        NativeTarget& native = m.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
        const StateImage readBytes = bytePattern(NativeBytes, seed);
        const StateImage writeBytes = bytePattern(NativeBytes, seed + 1);
        native.readBuffers[0].nativeBuffer = device->createBuffer(
            {NativeBytes, rhi::RenderHeapType::DEFAULT, rhi::RenderBufferFlag::STORAGE | rhi::RenderBufferFlag::FORMATTED,
             false});
        native.readBuffers[0].bufferSize = NativeBytes;
        auto staging = device->createBuffer({NativeBytes, rhi::RenderHeapType::UPLOAD, rhi::RenderBufferFlag::NONE, false});
        std::memcpy(staging->map(0, nullptr), readBytes.data(), NativeBytes);
        staging->unmap(0, nullptr);
        run([&](rhi::RenderCommandList& list) {
            list.copyBufferRegion({native.readBuffers[0].nativeBuffer.get(), 0}, {staging.get(), 0}, NativeBytes);
        });
        native.writeBuffers[0].readbackBuffer =
            device->createBuffer({NativeBytes, rhi::RenderHeapType::READBACK, rhi::RenderBufferFlag::NONE, false});
        native.writeBuffers[0].readbackSize = NativeBytes;
        std::memcpy(native.writeBuffers[0].readbackBuffer->map(0, nullptr), writeBytes.data(), NativeBytes);
        native.writeBuffers[0].readbackBuffer->unmap(0, nullptr);
    }

    StateImage gpuLocalBytes(rhi::RenderBuffer& buffer, uint32_t size) {
        auto readback = readbackBuffer(size);
        run([&](rhi::RenderCommandList& list) {
            const rhi::RenderBufferBarrier readable{&buffer, rhi::RenderBufferAccess::READ};
            list.barriers(rhi::RenderBarrierStage::COPY, &readable, 1, nullptr, 0);
            list.copyBufferRegion({readback.get(), 0}, {&buffer, 0}, size);
        });
        return readBack<uint8_t>(*readback, size);
    }
};

TEST_F(StateManagersGpuTest, ManagersWithEveryEntryRoundTripAndReadBackEqual) {
    struct Case {
        uint32_t samples;
        bool hdr;
    };
    for (const Case c : {Case{1, false}, Case{4, false}, Case{1, true}}) {
        SCOPED_TRACE(testing::Message() << c.samples << " samples, HDR " << c.hdr);
        Managers saved;
        populate(saved, worker.get(), c.samples, c.hdr);
        addBuffers(saved, 3);
        const std::vector<uint8_t> image = write(gpu(), saved);

        Managers restored;
        read(image, gpu(), saved.targets, restored);
        EXPECT_EQ(write(gpu(), restored), image) << "written again byte for byte";

        for (auto& [key, target] : saved.targets.targets) {
            SCOPED_TRACE(key.type == Framebuffer::Type::Depth ? "depth target" : "colour target");
            const RenderTarget& back = *restored.targets.targets.at(key);
            ASSERT_NE(back.texture, nullptr);
            EXPECT_NE(back.textureView, nullptr);
            const bool resolves = !back.isDepth() && c.samples > 1;
            EXPECT_EQ(back.resolvedTexture != nullptr, resolves);
            EXPECT_EQ(back.resolvedTextureView != nullptr, resolves);
            EXPECT_EQ(back.resolvedTextureDirty, resolves);
            const StateTexture before = captureStateTexture(worker.get(), rhi::RenderShaderFormat::SPIRV,
                                                            target->texture.get(), target->width, target->height,
                                                            target->format, target->multisampling);
            const StateTexture after = captureStateTexture(worker.get(), rhi::RenderShaderFormat::SPIRV,
                                                           back.texture.get(), back.width, back.height, back.format,
                                                           back.multisampling);
            EXPECT_EQ(frame_test::stateTextureImagesOf(after), frame_test::stateTextureImagesOf(before));
        }
        const NativeTarget& native = restored.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
        ASSERT_NE(native.readBuffers[0].nativeBuffer, nullptr);
        EXPECT_EQ(gpuLocalBytes(*native.readBuffers[0].nativeBuffer, NativeBytes), bytePattern(NativeBytes, 3));
        ASSERT_NE(native.writeBuffers[0].readbackBuffer, nullptr);
        EXPECT_EQ(readBack<uint8_t>(*native.writeBuffers[0].readbackBuffer, NativeBytes), bytePattern(NativeBytes, 4));
        ASSERT_NE(restored.framebuffers.tileCopies.at(TileCopyId).texture, nullptr);
    }
}

// Walks a texture image: present, packed, delta, count, then the runs.
std::vector<StateImage> textureRuns(const std::vector<uint8_t>& image, bool& packed, bool& delta) {
    packed = wordAt(image, 1) == 1;
    delta = wordAt(image, 2) == 1;
    const uint64_t count = wordAt(image, 3);
    std::vector<StateImage> runs;
    size_t at = 4 * 8;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t length = 0;
        for (size_t b = 0; b < 8; ++b) {
            length |= uint64_t{image.at(at + b)} << (8 * b);
        }
        at += 8;
        runs.emplace_back(image.begin() + static_cast<std::ptrdiff_t>(at),
                          image.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    EXPECT_EQ(at, image.size());
    return runs;
}

TEST_F(StateManagersGpuTest, TheCommandLineToolAcceptsEveryBufferAndBlock) {
    Managers m;
    populate(m, worker.get(), 4, false);
    addBuffers(m, 5);
    const NativeTarget& native = m.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
    std::vector<StateImage> frames;
    for (bool hostReadable : {false, true}) {
        StateIO::Writer writer;
        rhi::RenderBuffer* buffer = hostReadable ? native.writeBuffers[0].readbackBuffer.get()
                                                 : native.readBuffers[0].nativeBuffer.get();
        StateIO::bufferImage(writer, gpu(), buffer, NativeBytes, hostReadable);
        EXPECT_EQ(wordAt(writer.image, 0), NativeBytes);
        EXPECT_EQ(wordAt(writer.image, 1), writer.image.size() - 16);
        frames.emplace_back(writer.image.begin() + 16, writer.image.end());
    }
    const RenderTarget& colour = *m.targets.targets.at(
        RenderTargetKey(FramebufferAddress, FramebufferWidth, 2, Framebuffer::Type::Color));
    StateIO::Writer writer;
    StateIO::textureImage(writer, gpu(), colour.texture.get(), colour.width, colour.height, colour.format,
                          colour.multisampling);
    bool packed = false;
    bool delta = false;
    const std::vector<StateImage> blocks = textureRuns(writer.image, packed, delta);
    EXPECT_TRUE(packed);
    EXPECT_TRUE(delta) << "four samples";
    EXPECT_EQ(blocks.size(), 4u);
    frames.insert(frames.end(), blocks.begin(), blocks.end());
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const dwg::test::ProgramResult result =
            dwg::test::run_program({"zstd", "-t", "-q", "-"}, std::string(frames[i].begin(), frames[i].end()));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

// Copies a schema-4 image while rewriting its texture images in an older schema's layout: no
// delta flag before 4, no packed flag before 3 and blocks of four floats a texel instead.
struct SchemaRewrite {
    const std::vector<uint8_t>& in;
    uint32_t schema;
    size_t at = 0;
    std::vector<uint8_t> out;

    // Runs of bytes leave the words after them unaligned.
    uint64_t take() {
        uint64_t value = 0;
        for (size_t i = 0; i < 8; ++i) {
            value |= uint64_t{in.at(at + i)} << (8 * i);
        }
        at += 8;
        return value;
    }
    void put(uint64_t value) {
        for (size_t i = 0; i < 8; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void copyWords(size_t words) {
        out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at),
                   in.begin() + static_cast<std::ptrdiff_t>(at + words * 8));
        at += words * 8;
    }
    void texture(rhi::RenderFormat format, uint32_t width, uint32_t height) {
        const uint64_t present = take();
        put(present);
        ASSERT_EQ(present, 1u);
        const uint64_t packed = take();
        ASSERT_EQ(packed, 1u);
        ASSERT_EQ(take(), 0u) << "one sample has no delta";
        if (schema >= 3) {
            put(packed);
        }
        const uint64_t count = take();
        put(count);
        StateTexture shape;
        shape.width = width;
        shape.height = height;
        shape.format = format;
        shape.nativeSamples = true;
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t length = take();
            const std::span<const uint8_t> block(in.data() + at, length);
            at += length;
            std::vector<uint8_t> written(block.begin(), block.end());
            if (schema < 3) {
                const StateImage pixels = unpackStateTextureBlock(block, stateTextureBlockExtent(shape, i).bytes);
                const uint64_t texels = pixels.size() / stateTextureBytesPerPixel(format, true);
                std::vector<float> floats(texels * 4);
                unpackStateTextureSamples(format, pixels, texels, floats.data());
                const auto* bytes = reinterpret_cast<const uint8_t*>(floats.data());
                written = compressStateTextureBlock(std::span<const uint8_t>(bytes, floats.size() * sizeof(float)));
            }
            put(written.size());
            out.insert(out.end(), written.begin(), written.end());
        }
    }
};

TEST_F(StateManagersGpuTest, ACaptureRewrittenToEachOlderSchemaRestoresEveryTexture) {
    Managers saved;
    populate(saved, worker.get(), 1, false);
    // Values schema 1 cannot carry, so that its assumption shows.
    NativeTarget& savedNative = saved.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
    savedNative.quantizationState = false;
    savedNative.writeBuffers[0].ditherPattern = 2;
    const std::vector<uint8_t> image = write(gpu(), saved);
    const rhi::RenderFormat colour = RenderTarget::colorBufferFormat(false);
    constexpr size_t QuantizationWords = PlainWords - QuantizationWord;
    for (uint32_t schema : {1u, 2u, 3u}) {
        SCOPED_TRACE(schema);
        // The colour and depth targets, the framebuffer and the tile copy of the plain image, each
        // with its texture after its fields.
        SchemaRewrite rewrite{image, schema};
        rewrite.copyWords(TargetWord + 12);
        ASSERT_NO_FATAL_FAILURE(rewrite.texture(colour, FramebufferWidth, FramebufferHeight));
        rewrite.copyWords(12);
        ASSERT_NO_FATAL_FAILURE(rewrite.texture(RenderTarget::depthBufferFormat(), FramebufferWidth, FramebufferHeight));
        rewrite.copyWords(1 + 45 + 1 + 24);
        ASSERT_NO_FATAL_FAILURE(rewrite.texture(colour, 64, 32));
        rewrite.copyWords(QuantizationWord - (RegionWord - 1)); // the region and reinterpretation counts
        ASSERT_EQ(image.size() - rewrite.at, QuantizationWords * 8);
        if (schema >= 2) {
            rewrite.copyWords(QuantizationWords);
        }

        Managers restored;
        read(rewrite.out, gpu(), saved.targets, restored, schema);
        const std::vector<uint8_t> again = write(gpu(), restored);
        if (schema >= 2) {
            EXPECT_EQ(again, image) << "textures read back equal, written again at schema 4";
            continue;
        }
        ASSERT_EQ(again.size(), image.size() - 2 * 8 * 2) << "no quantization rows";
        EXPECT_TRUE(std::equal(image.begin(), image.end() - QuantizationWords * 8, again.begin()));
        const NativeTarget& native = restored.framebuffers.framebuffers.at(FramebufferAddress).nativeTarget;
        EXPECT_TRUE(native.quantizationState);
        EXPECT_TRUE(native.colorQuantizations.empty());
        EXPECT_EQ(native.writeBuffers.at(0).ditherPattern, 0xFFFFFFFFu);
    }
}

TEST_F(StateManagersGpuTest, AFailureAfterEveryGPUObjectWasBuiltReleasesThemAll) {
    Managers saved;
    populate(saved, worker.get(), 4, false);
    addBuffers(saved, 3);
    const std::vector<uint8_t> valid = write(gpu(), saved);
    struct Row {
        const char* name;
        std::vector<uint8_t> image;
        const char* failure;
    };
    std::vector<uint8_t> badConversion = valid;
    setWord(badConversion, valid.size() / 8 - 2, 4); // the last write conversion
    std::vector<uint8_t> trailing = valid;
    trailing.push_back(0);
    const std::vector<Row> rows = {
        {"last write conversion 4", badConversion, "Invalid saved native write conversion"},
        {"one byte more", trailing, "Trailing renderer save-state data"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Managers restored;
        EXPECT_EQ(failureOf([&] { read(row.image, gpu(), saved.targets, restored); }), row.failure);
        EXPECT_FALSE(restored.targets.targets.empty()) << "textures were built before the failure";
    }
    // The validation layer reports any object the dropped managers left behind when the device goes.
    EXPECT_EQ(write(gpu(), saved), valid) << "the saved managers are unchanged";
}

} // namespace state_managers_test
