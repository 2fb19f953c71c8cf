// The render-target and render-framebuffer managers on the recording driver: key hashes against the
// xxHash library and the xxhsum tool over the same bytes, owned and override targets, framebuffers
// built over a pair and their read-only depth variant, and the two broken cache invariants, which
// end a child process with the fatal line.
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target_manager.hpp"
#include "re64/gpu/render_worker.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"
#include "recording/recording_pipeline.hpp"
#include "recording/recording_resources.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace target_managers {

using RE64::RenderFramebufferKey;
using RE64::RenderFramebufferManager;
using RE64::RenderTarget;
using RE64::RenderTargetKey;
using RE64::RenderTargetManager;
using FbType = RE64::Framebuffer::Type;

void putLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; i++) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

std::vector<uint8_t> keyBytes(uint32_t address, uint32_t width, uint32_t siz, uint32_t type) {
    std::vector<uint8_t> bytes;
    for (uint32_t field : {address, width, siz, type}) {
        putLittle(bytes, field, 4);
    }
    return bytes;
}

// xxhsum -H3 over `bytes` written to a file.
uint64_t toolHash(const dwg::test::TempFolder& folder, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = folder.path() / "key.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const dwg::test::ProgramResult result = dwg::test::run_program({"xxhsum", "-H3", path.string()});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    std::smatch match;
    const std::regex line("= ([0-9a-f]{16})");
    if (!std::regex_search(result.out, match, line)) {
        ADD_FAILURE() << "unexpected xxhsum output: " << result.out;
        return 0;
    }
    return std::stoull(match[1].str(), nullptr, 16);
}

TEST(RenderTargetKeys, HashesAreXXH3OfTheirBytes) {
    const dwg::test::TempFolder folder("re64-keys");
    struct Case {
        const char* name;
        RenderTargetKey color, depth;
        uint32_t modifier;
    };
    const Case cases[] = {
        {"colour and depth", {0x100000, 320, 2, FbType::Color}, {0x200000, 320, 2, FbType::Depth}, 0},
        {"colour only with modifier", {0x3DA800, 640, 3, FbType::Color}, {}, 0x80000001u},
        {"all bytes high", {0xFFFFFFFFu, 0xFFFFFFFFu, 3, FbType::Depth}, {0x12345678, 1, 0, FbType::Color}, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> colorBytes =
            keyBytes(c.color.address, c.color.width, c.color.siz, uint32_t(c.color.type));
        EXPECT_EQ(c.color.hash(), XXH3_64bits(colorBytes.data(), colorBytes.size()));
        EXPECT_EQ(c.color.hash(), toolHash(folder, colorBytes));

        const RenderFramebufferKey key{c.color, c.depth, c.modifier};
        std::vector<uint8_t> record;
        putLittle(record, c.color.hash(), 8);
        putLittle(record, c.depth.hash(), 8);
        putLittle(record, c.modifier, 4);
        putLittle(record, 0, 4);
        ASSERT_EQ(record.size(), 24u);
        EXPECT_EQ(key.hash(), XXH3_64bits(record.data(), record.size()));
        EXPECT_EQ(key.hash(), toolHash(folder, record));
    }
}

TEST(RenderTargetKeys, EmptinessAndEquality) {
    EXPECT_TRUE(RenderTargetKey().isEmpty());
    EXPECT_TRUE(RenderTargetKey(0x1000, 0, 2, FbType::Color).isEmpty());
    EXPECT_TRUE(RenderTargetKey(0x1000, 320, 2, FbType::None).isEmpty());
    EXPECT_FALSE(RenderTargetKey(0, 1, 0, FbType::Depth).isEmpty());
    EXPECT_NE(RenderTargetKey(0x1000, 320, 2, FbType::Color), RenderTargetKey(0x1000, 320, 3, FbType::Color));
    EXPECT_NE((RenderFramebufferKey{{0x1000, 320, 2, FbType::Color}, {}, 0}),
              (RenderFramebufferKey{{0x1000, 320, 2, FbType::Color}, {}, 1}));
}

TEST(RenderTargetManagerTest, KeysOverridesAndDestroyAll) {
    RenderTargetManager manager;
    rhi::RenderMultisampling four;
    four.sampleCount = 4;
    manager.setMultisampling(four);
    manager.setUsesHDR(true);

    const RenderTargetKey key16(0x100000, 320, 2, FbType::Color);
    const RenderTargetKey key32(0x100000, 320, 3, FbType::Color);
    RenderTarget* owned = manager.get(key16, false);
    ASSERT_NE(owned, nullptr);
    EXPECT_TRUE(owned->isEmpty());
    EXPECT_EQ(owned->address, 0x100000u);
    EXPECT_EQ(owned->type, FbType::Color);
    EXPECT_EQ(owned->multisampling.sampleCount, 4u);
    EXPECT_TRUE(owned->usesHDR);
    EXPECT_EQ(manager.get(key16, false), owned);
    EXPECT_NE(manager.get(key32, false), owned) << "keys differing only in siz are two targets";

    RenderTarget replacement(0x100000, FbType::Color, {}, false);
    manager.setOverride(key16, &replacement);
    EXPECT_EQ(manager.get(key16, false), &replacement);
    EXPECT_EQ(manager.get(key16, true), owned);
    manager.removeOverride(key16);
    manager.removeOverride(key16); // nothing to remove: nothing happens
    EXPECT_EQ(manager.get(key16, false), owned);

    manager.setOverride(key32, &replacement);
    manager.destroyAll();
    EXPECT_TRUE(manager.targets.empty());
    EXPECT_EQ(manager.get(key32, false), &replacement) << "overrides survive destroyAll";
    RenderTarget* fresh = manager.get(key16, false);
    EXPECT_TRUE(fresh->isEmpty());
    EXPECT_EQ(manager.targets.size(), 1u);
    manager.removeOverride(key32);
}

// A recording device with a worker that has its list open, for targets with textures.
struct Recorded {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<RE64::RenderWorker> worker;

    Recorded() : device(renderInterface.createDevice("")) {
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Managers", rhi::RenderCommandListType::DIRECT);
        worker->commandList->begin();
    }
};

// A 64 x 48 colour and depth target of the manager's own, sized on the recording device.
struct SizedPair {
    Recorded r;
    RenderTargetManager targets;
    const RenderTargetKey colorKey{0x100000, 64, 2, FbType::Color};
    const RenderTargetKey depthKey{0x200000, 64, 2, FbType::Depth};
    RenderTarget* color = targets.get(colorKey);
    RenderTarget* depth = targets.get(depthKey);

    SizedPair() {
        color->resize(r.worker.get(), 64, 48);
        depth->resize(r.worker.get(), 64, 48);
    }
};

const rhi::RecordingFramebuffer& recorded(const rhi::RenderFramebuffer* framebuffer) {
    return static_cast<const rhi::RecordingFramebuffer&>(*framebuffer);
}

TEST(RenderFramebufferManagerTest, BuildsPairsAndDropsThemWithTheirTargets) {
    SizedPair pair;
    auto& [r, targets, colorKey, depthKey, color, depth] = pair;
    RenderFramebufferManager manager(r.device.get());
    const RenderFramebufferKey colorOnlyKey{colorKey, {}, 0};
    RE64::RenderFramebufferStorage* colorOnly = manager.get(colorOnlyKey, color, nullptr);
    ASSERT_NE(colorOnly->framebuffer, nullptr);
    EXPECT_EQ(recorded(colorOnly->framebuffer.get()).colorAttachments.size(), 1u);
    EXPECT_EQ(recorded(colorOnly->framebuffer.get()).depthAttachment, nullptr);
    EXPECT_EQ(colorOnly->readOnlyDepthFramebuffer, nullptr);
    EXPECT_EQ(colorOnly->colorRevision, color->textureRevision);
    EXPECT_EQ(colorOnly->depthRevision, 0u);
    EXPECT_EQ(manager.get(colorOnlyKey, color, nullptr), colorOnly);

    const RenderFramebufferKey pairKey{colorKey, depthKey, 7};
    RE64::RenderFramebufferStorage* both = manager.get(pairKey, color, depth);
    EXPECT_EQ(recorded(both->framebuffer.get()).colorAttachments.size(), 1u);
    EXPECT_FALSE(recorded(both->framebuffer.get()).depthAttachmentReadOnly);
    ASSERT_NE(both->readOnlyDepthFramebuffer, nullptr);
    EXPECT_TRUE(recorded(both->readOnlyDepthFramebuffer.get()).depthAttachmentReadOnly);
    EXPECT_NE(recorded(both->readOnlyDepthFramebuffer.get()).depthAttachment, nullptr);
    EXPECT_EQ(manager.framebuffers.size(), 2u);

    // The colour target grows: both entries over it go, and the next request builds anew.
    ASSERT_TRUE(color->resize(r.worker.get(), 128, 96));
    manager.destroyAllWithRenderTarget(color);
    EXPECT_TRUE(manager.framebuffers.empty());
    RE64::RenderFramebufferStorage* rebuilt = manager.get(pairKey, color, depth);
    EXPECT_EQ(rebuilt->colorRevision, color->textureRevision);
    ASSERT_EQ(recorded(rebuilt->framebuffer.get()).colorAttachments.size(), 1u);
    EXPECT_EQ(static_cast<const rhi::RenderTexture*>(recorded(rebuilt->framebuffer.get()).colorAttachments[0]),
              color->texture.get());

    manager.get(RenderFramebufferKey{{}, depthKey, 0}, nullptr, depth);
    manager.destroyAllWithRenderTarget(color);
    EXPECT_EQ(manager.framebuffers.size(), 1u) << "the depth-only entry does not use the colour target";
    manager.destroyAll();
    EXPECT_TRUE(manager.framebuffers.empty());
}

TEST(RenderFramebufferManagerTest, BrokenInvariantsEndTheProcess) {
    const std::regex fatal(
        "^RE64_RENDER_FATAL framebuffer cache invariant=([a-z-]+) modifier=([0-9]+) requested_color=(\\S+) "
        "requested_depth=(\\S+) cached_color=(\\S+) cached_depth=(\\S+)\n$");
    struct Case {
        const char* name;
        const char* invariant;
        bool cachedFirst; // an entry for the key exists before the failing request
        bool resizeFirst; // the colour target is recreated in between
        bool passColor;   // the failing request passes the colour target
        bool otherDepth;  // the failing request passes another depth target
    };
    const Case cases[] = {
        {"missing colour, nothing cached", "missing-target", false, false, false, false},
        {"missing colour with an entry cached", "missing-target", true, false, false, false},
        {"colour recreated without dropping the entry", "target-or-revision-mismatch", true, true, true, false},
        {"another depth target", "target-or-revision-mismatch", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const dwg::test::ChildResult child = dwg::test::run_in_child([&c] {
            SizedPair pair;
            auto& [r, targets, colorKey, depthKey, color, depth] = pair;
            RenderTarget* otherDepth = targets.get(RenderTargetKey(0x300000, 64, 2, FbType::Depth));
            RenderFramebufferManager manager(r.device.get());
            const RenderFramebufferKey key{colorKey, depthKey, 42};
            if (c.cachedFirst) {
                manager.get(key, color, depth);
            }
            if (c.resizeFirst) {
                color->resize(r.worker.get(), 128, 96);
            }
            std::printf("requested %p %p cached %p %p\n", static_cast<void*>(c.passColor ? color : nullptr),
                        static_cast<void*>(c.otherDepth ? otherDepth : depth),
                        static_cast<void*>(c.cachedFirst && std::string(c.invariant) != "missing-target" ? color : nullptr),
                        static_cast<void*>(c.cachedFirst && std::string(c.invariant) != "missing-target" ? depth : nullptr));
            std::fflush(stdout);
            manager.get(key, c.passColor ? color : nullptr, c.otherDepth ? otherDepth : depth);
            std::printf("returned\n");
        });
        ASSERT_TRUE(child.exited);
        EXPECT_EQ(child.status, 1);
        EXPECT_EQ(child.out.find("returned"), std::string::npos);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(child.err, match, fatal)) << child.err;
        EXPECT_EQ(match[1].str(), c.invariant);
        EXPECT_EQ(match[2].str(), "42");
        char expected[256];
        std::snprintf(expected, sizeof(expected), "requested %s %s cached %s %s\n", match[3].str().c_str(),
                      match[4].str().c_str(), match[5].str().c_str(), match[6].str().c_str());
        EXPECT_EQ(child.out, expected);
    }
}

} // namespace target_managers
