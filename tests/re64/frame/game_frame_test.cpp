// Game frames: their scenes, matching against the frame before, renaming a workload, and the
// transform processor's drawn world transforms and their uploads on the recording driver.
#include "re64/frame/draw_data_lists.hpp"
#include "re64/frame/game_frame.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/transform_processor.hpp"
#include "re64/frame/workload.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_resources.hpp"

#include "kit_glm.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Untagged = 0xFFFFFFFFu;

float4x4 translation(float x, float y, float z) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1}; }

// Its group id and where the transform puts the origin.
struct Transform {
    uint32_t id;
    float3 at;
};

class GameFrameTest : public testing::Test {
protected:
    void SetUp() override {
        for (auto& w : storage) {
            w = std::make_unique<Workload>();
        }
        for (size_t i = 0; i < storage.size(); i++) {
            pointers[i] = storage[i].get();
        }
    }

    WorkloadRecords records() const { return WorkloadRecords(pointers.data(), pointers.size()); }

    // One translation and one group of its own per transform.
    void giveTransforms(uint32_t w, const std::vector<Transform>& transforms) {
        DrawData& d = storage[w]->drawData;
        d.worldTransforms.clear();
        d.transformGroups.clear();
        d.transformGroupIndices.clear();
        for (const Transform& t : transforms) {
            d.transformGroupIndices.push_back(uint32_t(d.transformGroups.size()));
            TransformGroup group;
            group.matrixId = t.id;
            d.transformGroups.push_back(group);
            d.worldTransforms.push_back(toInterop(translation(t.at.x, t.at.y, t.at.z)));
        }
    }

    // `count` view-projections, tiles and look-ats, each valued by `seed`.
    void giveElements(uint32_t w, uint32_t count, float seed) {
        DrawData& d = storage[w]->drawData;
        d.viewTransforms.assign(count, toInterop(translation(seed, 0, 0)));
        d.projTransforms.assign(count, toInterop(float4x4::identity()));
        d.viewProjTransforms.assign(count, toInterop(translation(seed, 0, 0)));
        d.rdpTiles.assign(count, {});
        d.rspLookAts.assign(count, {});
        for (uint32_t i = 0; i < count; i++) {
            d.rdpTiles[i].uls = seed + float(i);
            d.rspLookAts[i].x = float3(seed + float(i));
        }
    }

    // Frames `previous` (workload 0) and `current` (workload 1), matched.
    bool matchFrames(GameFrame::MatchFlags& flags) {
        const uint32_t zero = 0;
        const uint32_t one = 1;
        previous.set(records(), &zero, 1);
        current.set(records(), &one, 1);
        return current.match(records(), previous, flags);
    }

    std::array<std::unique_ptr<Workload>, 6> storage;
    std::array<Workload*, 6> pointers{};
    GameFrame previous;
    GameFrame current;
};

// Element by element, within float rounding.
void expectMatrix(const interop::float4x4& got, const float4x4& want) {
    re64_test::expectNear(fromInterop(got), want, 1e-5f);
}

TEST_F(GameFrameTest, MatchAndInterpolatedTransformsTable) {
    struct Expected {
        bool matched;
        uint32_t previousIndex;
    };
    struct Case {
        const char* name;
        std::vector<Transform> before;
        std::vector<Transform> now;
        uint32_t elementsBefore;
        uint32_t elementsNow;
        std::vector<Expected> expected;
        bool projectionsMatched;
    };
    const Case cases[] = {
        {"same ids, in another order",
         {{5, {0, 0, 0}}, {7, {10, 10, 10}}},
         {{7, {20, 30, 10}}, {5, {4, -8, 2}}},
         2, 2, {{true, 1}, {true, 0}}, true},
        {"a new id", {{5, {0, 0, 0}}}, {{5, {8, 8, 8}}, {9, {1, 2, 3}}}, 1, 1, {{true, 0}, {false, 0}}, true},
        {"a repeated id",
         {{5, {0, 0, 0}}, {6, {2, 2, 2}}},
         {{5, {1, 1, 1}}, {5, {3, 3, 3}}, {6, {6, 6, 6}}},
         3, 3, {{false, 0}, {false, 0}, {true, 1}}, true},
        {"untagged ids", {{0, {0, 0, 0}}, {Untagged, {1, 1, 1}}}, {{0, {4, 4, 4}}, {Untagged, {5, 5, 5}}}, 2, 2,
         {{false, 0}, {false, 0}}, true},
        {"changed counts", {{5, {0, 0, 0}}}, {{5, {2, 4, 6}}}, 2, 3, {{true, 0}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        giveTransforms(0, c.before);
        giveTransforms(1, c.now);
        giveElements(0, c.elementsBefore, 1.0f);
        giveElements(1, c.elementsNow, 2.0f);
        GameFrame::MatchFlags flags;
        ASSERT_TRUE(matchFrames(flags));
        EXPECT_TRUE(current.matched);
        const GameFrameMap::WorkloadMatch* entry = current.frameMap.find(1);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->previousWorkloadIndex, 0u);
        ASSERT_EQ(entry->transforms.size(), c.expected.size());
        bool anyMatched = false;
        for (size_t t = 0; t < c.expected.size(); t++) {
            SCOPED_TRACE(testing::Message() << "transform " << t);
            EXPECT_EQ(entry->transforms[t].matched, c.expected[t].matched);
            if (c.expected[t].matched) {
                EXPECT_EQ(entry->transforms[t].previousIndex, c.expected[t].previousIndex);
            }
            anyMatched |= c.expected[t].matched;
        }
        EXPECT_EQ(flags.transforms, anyMatched);
        EXPECT_EQ(flags.viewProjections, c.projectionsMatched);
        EXPECT_EQ(flags.textures, c.projectionsMatched);
        for (const auto& m : entry->viewProjections) {
            EXPECT_EQ(m.matched, c.projectionsMatched);
        }
        for (const auto& m : entry->tiles) {
            EXPECT_EQ(m.matched, c.projectionsMatched);
        }
        for (const auto& m : entry->lookAts) {
            EXPECT_EQ(m.matched, c.projectionsMatched);
        }

        // Drawn at weight 0.5, the frame before at 0.25: a matched translation moves that far from
        // the previous one; an unmatched one stays where it is now in both.
        TransformProcessor processor;
        TransformProcessor::ProcessParams params{nullptr, records(), &current, &previous, 0.5f, 0.25f, true, false};
        processor.process(params);
        const DrawData& d = storage[1]->drawData;
        ASSERT_EQ(d.drawnWorldTransforms.size(), c.now.size());
        for (size_t t = 0; t < c.now.size(); t++) {
            SCOPED_TRACE(testing::Message() << "drawn transform " << t);
            const float3 to = c.now[t].at;
            const float3 from = c.expected[t].matched ? c.before[c.expected[t].previousIndex].at : to;
            const float3 half = from + (to - from) * 0.5f;
            const float3 quarter = from + (to - from) * 0.25f;
            expectMatrix(d.drawnWorldTransforms[t], translation(half.x, half.y, half.z));
            expectMatrix(d.drawnPrevWorldTransforms[t], translation(quarter.x, quarter.y, quarter.z));
            // The inverse of a translation moves back; transposed, that sits in the last column.
            expectMatrix(d.drawnInvTWorldTransforms[t],
                         {1, 0, 0, -half.x, 0, 1, 0, -half.y, 0, 0, 1, -half.z, 0, 0, 0, 1});
        }
        // Without the previous frame nothing moves.
        params.previousFrame = nullptr;
        processor.process(params);
        for (size_t t = 0; t < c.now.size(); t++) {
            SCOPED_TRACE(testing::Message() << "unmatched drawn transform " << t);
            expectMatrix(d.drawnWorldTransforms[t], translation(c.now[t].at.x, c.now[t].at.y, c.now[t].at.z));
            expectMatrix(d.drawnPrevWorldTransforms[t], translation(c.now[t].at.x, c.now[t].at.y, c.now[t].at.z));
        }
    }
}

TEST_F(GameFrameTest, ATransformThatDoesNotDecomposeIsLerpedElementByElement) {
    giveTransforms(0, {{5, {0, 0, 0}}, {6, {0, 0, 0}}});
    giveTransforms(1, {{5, {0, 0, 0}}, {6, {0, 0, 0}}});
    // A quarter turn about z for both; the second group asks for no decomposition.
    const float4x4 turn{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    storage[1]->drawData.worldTransforms.assign(2, toInterop(turn));
    storage[1]->drawData.transformGroups[1].decompose = 0;
    GameFrame::MatchFlags flags;
    ASSERT_TRUE(matchFrames(flags));
    TransformProcessor processor;
    processor.process({nullptr, records(), &current, &previous, 0.5f, 0.0f, true, false});
    const float h = std::sqrt(0.5f);
    const DrawData& d = storage[1]->drawData;
    expectMatrix(d.drawnWorldTransforms[0], {h, h, 0, 0, -h, h, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expectMatrix(d.drawnWorldTransforms[1], {0.5f, 0.5f, 0, 0, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expectMatrix(d.drawnPrevWorldTransforms[1], float4x4::identity());
}

TEST_F(GameFrameTest, TheModernSetTakesTheModelMatrixWhereOneWasRecorded) {
    giveTransforms(0, {{5, {0, 0, 0}}, {6, {1, 1, 1}}});
    giveTransforms(1, {{5, {4, 0, 0}}, {6, {3, 3, 3}}});
    for (uint32_t w : {0u, 1u}) {
        DrawData& d = storage[w]->drawData;
        d.modelTransforms.assign(2, toInterop(translation(w == 0 ? 10.0f : 20.0f, 0, 0)));
        d.modelTransformFlags = {1, 0};
    }
    GameFrame::MatchFlags flags;
    ASSERT_TRUE(matchFrames(flags));
    TransformProcessor processor;
    processor.process({nullptr, records(), &current, &previous, 0.5f, 0.0f, true, true});
    const DrawData& d = storage[1]->drawData;
    ASSERT_EQ(d.drawnModernWorldTransforms.size(), 2u);
    expectMatrix(d.modernWorldTransforms[0], translation(20, 0, 0));
    expectMatrix(d.drawnModernWorldTransforms[0], translation(15, 0, 0));
    expectMatrix(d.drawnModernPrevWorldTransforms[0], translation(10, 0, 0));
    expectMatrix(d.drawnModernWorldTransforms[1], translation(2, 2, 2));
    expectMatrix(d.drawnModernInvTWorldTransforms[1], {1, 0, 0, -2, 0, 1, 0, -2, 0, 0, 1, -2, 0, 0, 0, 1});
    // A transform scaled to nothing still gets finite normals.
    storage[1]->drawData.worldTransforms[1] = toInterop(float4x4());
    processor.process({nullptr, records(), &current, nullptr, 1.0f, 0.0f, false, false});
    expectMatrix(d.drawnInvTWorldTransforms[1], float4x4::identity());
}

TEST_F(GameFrameTest, NothingMatchesWhenTheFramesListDifferentNumbersOfWorkloads) {
    giveTransforms(0, {{5, {0, 0, 0}}});
    giveTransforms(1, {{5, {1, 0, 0}}});
    const uint32_t none = 0;
    const uint32_t one = 1;
    previous.set(records(), &none, 0);
    current.set(records(), &one, 1);
    GameFrame::MatchFlags flags{true, true, true};
    EXPECT_FALSE(current.match(records(), previous, flags));
    EXPECT_FALSE(current.matched);
    EXPECT_EQ(current.frameMap.find(1), nullptr);
    EXPECT_FALSE(flags.transforms || flags.viewProjections || flags.textures);
    // An index without a record is refused and leaves the frame as it was.
    const uint32_t missing = 9;
    EXPECT_THROW(current.set(records(), &missing, 1), std::out_of_range);
    EXPECT_EQ(current.workloadIndices, std::vector<uint32_t>{1});
}

TEST_F(GameFrameTest, SetBuildsScenesAndTheTransformIdMap) {
    Workload& w = *storage[2];
    giveTransforms(2, {{5, {0, 0, 0}}, {Untagged, {0, 0, 0}}, {5, {0, 0, 0}}, {0x80000001u, {0, 0, 0}}});
    w.drawData.transformGroups[2].tag = 3;
    adjustVector(w.fbPairs, 3);
    w.fbPairCount = 3;
    w.fbPairs[0].changeProjection(0, Projection::Type::Perspective);
    w.fbPairs[0].changeProjection(1, Projection::Type::Orthographic);
    w.fbPairs[2].changeProjection(0, Projection::Type::Rectangle);
    GameFrame frame;
    const uint32_t index = 2;
    frame.set(records(), &index, 1);
    ASSERT_EQ(frame.sceneLists[0].size(), 2u);
    EXPECT_EQ(frame.sceneLists[0][0], (GameScene{{2, 0, 0}, {2, 0, 1}}));
    EXPECT_EQ(frame.sceneLists[0][1], (GameScene{{2, 2, 0}}));
    EXPECT_TRUE(frame.sceneLists[1].empty());
    EXPECT_EQ(w.transformIds, (std::vector<uint32_t>{5, Untagged, 5, 0x80000001u}));
    using Key = std::pair<uint32_t, uint64_t>;
    const std::multimap<Key, uint32_t> expected{{{5, 0}, 0}, {{5, 3}, 2}, {{0x80000001u, 0}, 3}};
    EXPECT_EQ(w.transformIdMap, expected);

    EXPECT_FALSE(frame.isDebuggerCameraEnabled(records()));
    w.debuggerCamera.enabled = true;
    EXPECT_TRUE(frame.isDebuggerCameraEnabled(records()));
}

TEST_F(GameFrameTest, RemapWorkloadIndexMovesTheMatchMaps) {
    giveTransforms(0, {{5, {0, 0, 0}}});
    giveTransforms(1, {{5, {1, 0, 0}}});
    adjustVector(storage[1]->fbPairs, 1);
    storage[1]->fbPairCount = 1;
    storage[1]->fbPairs[0].changeProjection(0, Projection::Type::Perspective);
    GameFrame::MatchFlags flags;
    ASSERT_TRUE(matchFrames(flags));
    current.remapWorkloadIndex(1, 4);
    EXPECT_EQ(current.workloadIndices, std::vector<uint32_t>{4});
    EXPECT_EQ(current.sceneLists[0][0], (GameScene{{4, 0, 0}}));
    EXPECT_EQ(current.frameMap.find(1), nullptr);
    const GameFrameMap::WorkloadMatch* moved = current.frameMap.find(4);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->previousWorkloadIndex, 0u);
    ASSERT_EQ(moved->transforms.size(), 1u);
    EXPECT_TRUE(moved->transforms[0].matched);

    // The renamed frame matches as the previous one: the next frame pairs with the copy at 4.
    storage[4]->retainInterpolationSource(*storage[1]);
    giveTransforms(3, {{5, {3, 0, 0}}});
    GameFrame next;
    const uint32_t three = 3;
    next.set(records(), &three, 1);
    ASSERT_TRUE(next.match(records(), current, flags));
    EXPECT_EQ(next.frameMap.find(3)->previousWorkloadIndex, 4u);
    EXPECT_TRUE(next.frameMap.find(3)->transforms[0].matched);
}

TEST_F(GameFrameTest, TransformUploadsAreRecordedIntoBothSetsOfPairs) {
    rhi::RecordingDevice device;
    RenderWorker worker(&device, "Interpolation Graphics", rhi::RenderCommandListType::DIRECT);
    giveTransforms(0, {{5, {0, 0, 0}}, {6, {1, 2, 3}}});
    giveTransforms(1, {{5, {4, 0, 0}}, {6, {2, 2, 2}}});
    GameFrame::MatchFlags flags;
    ASSERT_TRUE(matchFrames(flags));
    TransformProcessor processor;
    processor.setup(&worker);
    for (bool modern : {false, true}) {
        SCOPED_TRACE(modern ? "modern" : "first set only");
        const TransformProcessor::ProcessParams params{&worker, records(), &current, &previous, 0.5f, 0.25f, true, modern};
        processor.process(params);
        processor.upload(params);
        DrawData& d = storage[1]->drawData;
        auto& pairs = storage[1]->drawBuffers.pairs;
        struct Target {
            const std::vector<interop::float4x4>* list;
            uint32_t pair;
        };
        std::vector<Target> targets = {{&d.drawnWorldTransforms, DrawBufferPair::WorldTransforms},
                                       {&d.drawnPrevWorldTransforms, DrawBufferPair::PrevWorldTransforms},
                                       {&d.drawnInvTWorldTransforms, DrawBufferPair::InvTWorldTransforms}};
        if (modern) {
            targets.push_back({&d.drawnModernWorldTransforms, DrawBufferPair::ModernWorldTransforms});
            targets.push_back({&d.drawnModernPrevWorldTransforms, DrawBufferPair::ModernPrevWorldTransforms});
            targets.push_back({&d.drawnModernInvTWorldTransforms, DrawBufferPair::ModernInvTWorldTransforms});
        }
        const auto& list = processor.uploadList().list();
        ASSERT_EQ(list.size(), targets.size());
        worker.commandList->begin();
        processor.uploadList().uploader()->commandListBeforeBarriers(&worker);
        processor.uploadList().uploader()->commandListCopyResources(&worker);
        processor.uploadList().uploader()->commandListAfterBarriers(&worker);
        worker.commandList->end();
        processor.uploadList().uploader()->wait();
        worker.execute();
        worker.wait();
        for (size_t i = 0; i < targets.size(); i++) {
            SCOPED_TRACE(testing::Message() << "upload " << i);
            EXPECT_EQ(list[i].data, targets[i].list->data());
            EXPECT_EQ(list[i].begin, 0u);
            EXPECT_EQ(list[i].end, 2u);
            EXPECT_EQ(list[i].stride, 64u);
            EXPECT_EQ(list[i].bufferFlags, 4u);
            EXPECT_TRUE(list[i].formats.empty());
            ASSERT_EQ(list[i].bufferPair, &pairs[targets[i].pair]);
            ASSERT_NE(pairs[targets[i].pair].gpuBuffer, nullptr);
            const auto& bytes = static_cast<const rhi::RecordingBuffer&>(*pairs[targets[i].pair].gpuBuffer).bytes;
            ASSERT_GE(bytes.size(), 128u);
            EXPECT_EQ(std::memcmp(bytes.data(), targets[i].list->data(), 128), 0);
        }
    }
}

} // namespace
