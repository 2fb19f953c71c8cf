// The traces of generated frames: each line against a hand-worked frame, what keeps a trace quiet,
// not-found values, the line limits and the untagged-camera trace's workload and transform filters.
// The switches are read once per process, so every trace runs in a child with its variables set.
#include "re64/state/generated_frame_traces.hpp"

#include "re64/state/state.hpp"
#include "re64/hle/transform_group.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/workload_frame_render.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace RE64;

constexpr uint32_t Camera = 0x80000001u;

float4x4 translation(float x, float y, float z) {
    float4x4 m = float4x4::identity();
    m[3] = float4{x, y, z, 1.0f};
    return m;
}

float4x4 scaledTranslation(float s, float x, float y, float z) {
    float4x4 m = translation(x, y, z);
    m[0].x = s;
    m[1].y = s;
    m[2].z = s;
    return m;
}

void addTransform(Workload& workload, uint32_t id, const float4x4& world) {
    DrawData& d = workload.drawData;
    d.transformGroupIndices.resize(d.worldTransforms.size());
    TransformGroup group;
    group.matrixId = id;
    d.transformGroupIndices.push_back(uint32_t(d.transformGroups.size()));
    d.transformGroups.push_back(group);
    d.worldTransforms.push_back(toInterop(world));
}

GameFrameMap::TransformMatch matched(uint32_t previousIndex) { return {true, previousIndex}; }

// Ring slots 0..7; the frame lists slot 1 and links it to slot 0 unless a test says otherwise.
struct Frames {
    std::vector<std::unique_ptr<Workload>> slots;
    std::vector<Workload*> records;
    GameFrame current;
    GameFrame previous;
    alignas(16) unsigned char targetStorage[16] = {};
    FrameRenderRequest request;

    Frames() {
        for (int i = 0; i < 8; ++i) {
            slots.push_back(std::make_unique<Workload>());
            slots.back()->drawData = DrawData{}; // no default entries: the tests place every index
            records.push_back(slots.back().get());
            slots.back()->workloadId = 90 + uint64_t(i);
        }
        slot(0).workloadId = 99;
        slot(1).workloadId = 100;
        current.workloadIndices = {1};
        current.matched = true;
        previous.matched = true;
        link(1, 0);
        request.currentFrame = &current;
        request.previousFrame = &previous;
        request.currentWeight = 0.25f;
        request.previousWeight = 0.75f;
        request.outputTarget = target();
        request.targetModifier = 3;
        request.workerIndex = 2;
        request.outputPairIndex = 0;
    }

    Workload& slot(uint32_t i) { return *slots[i]; }
    GameFrameMap::WorkloadMatch& link(uint32_t index, uint32_t previousIndex) {
        GameFrameMap::WorkloadMatch& entry = current.frameMap.workloads[index];
        entry.valid = true;
        entry.previousWorkloadIndex = previousIndex;
        return entry;
    }
    GameFrameMap::WorkloadMatch& entry() { return current.frameMap.workloads[1]; }
    // Never dereferenced by the traces: only printed.
    RenderTarget* target() { return reinterpret_cast<RenderTarget*>(targetStorage); }
    std::string targetText() {
        char text[32];
        std::snprintf(text, sizeof text, "%p", static_cast<const void*>(target()));
        return text;
    }
    WorkloadRecords view() const { return {records.data(), records.size()}; }
};

// Runs `body` in a child with the variables set; returns what it wrote to standard error.
std::string traceInChild(const std::vector<const char*>& variables, const std::function<void()>& body) {
    const dwg::test::ChildResult result = dwg::test::run_in_child([&] {
        for (const char* name : variables) {
            setenv(name, "1", 1);
        }
        // The parent may have read the switches already, in another test's frame rendering.
        GeneratedFrameTraceSwitches::rereadInForkedChild();
        GeneratedFrameTraceCounters::process() = GeneratedFrameTraceCounters{};
        body();
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.err;
    return result.err;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A frame with a camera, entities with matched and unmatched transforms, duplicates on both sides
// and drawn transforms for the first three only.
void fillEntityFrame(Frames& f) {
    Workload& cur = f.slot(1);
    Workload& prev = f.slot(0);
    addTransform(cur, Camera, translation(1, 0, 0));     // 0: drawn at its previous pose
    addTransform(cur, 7, translation(0, 2, 0));          // 1: drawn with an infinity
    addTransform(cur, 5, translation(0, 0, 3));          // 2: the smallest entity id, id changed
    addTransform(cur, 0, float4x4::identity());          // 3: untagged, no drawn transform
    addTransform(cur, 11, float4x4::identity());         // 4: unmatched
    addTransform(cur, 12, float4x4::identity());         // 5: previous index out of range
    addTransform(cur, 7, float4x4::identity());          // 6: no match record; shares id 7
    addTransform(prev, Camera, float4x4::identity());
    addTransform(prev, 7, float4x4::identity());
    addTransform(prev, 9, translation(0, 0, 3));
    addTransform(prev, 0, float4x4::identity());
    addTransform(prev, 9, float4x4::identity());
    float4x4 infinite = translation(0, 1, 0);
    infinite[0].y = INFINITY;
    cur.drawData.drawnWorldTransforms = {toInterop(float4x4::identity()), toInterop(infinite),
                                         toInterop(translation(0, 0, 3))};
    f.entry().transforms = {matched(0), matched(1), matched(2), matched(3), {false, 4}, matched(99)};
    GameFrame::buildTransformIdMap(cur);
    GameFrame::buildTransformIdMap(prev);
}

TEST(GeneratedFrameTraces, EntityTransformLineMatchesTheHandWorkedFrame) {
    Frames f;
    fillEntityFrame(f);
    const std::string err =
        traceInChild({"DWG_ENTITY_TRANSFORM_TRACE"}, [&] { traceEntityTransforms(f.view(), f.request); });
    EXPECT_EQ(err, "DWG_ENTITY_TRANSFORM workload=100 previous_workload=99 target_modifier=3 worker=2 "
                   "cur_weight=0.250000000 transforms=7 mapped_transforms=4 mapped_tagged=3 unmapped_tagged=3 "
                   "changed=2 id_mismatches=1 duplicate_current_ids=2 duplicate_previous_ids=2 non_finite_outputs=2 "
                   "camera_id=2147483649 camera_cur_index=0 camera_prev_index=0 camera_prev_delta=0.000000000 "
                   "camera_cur_delta=1.000000000 entity_id=5 entity_cur_index=2 entity_prev_index=2 "
                   "entity_prev_delta=0.000000000 entity_cur_delta=0.000000000 target=" +
                       f.targetText() + "\n");
}

TEST(GeneratedFrameTraces, EntityTransformReportsNotFoundWithoutAPreviousWorkload) {
    struct Case {
        const char* name;
        std::function<void(Frames&)> unlink;
    };
    const std::vector<Case> cases = {
        {"no match entry", [](Frames& f) { f.current.frameMap.workloads.clear(); }},
        {"invalid entry", [](Frames& f) { f.entry().valid = false; }},
        {"previous slot past the sources", [](Frames& f) { f.entry().previousWorkloadIndex = 6; }},
        {"previous slot without a record", [](Frames& f) { f.entry().previousWorkloadIndex = 5; f.records[5] = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames f;
        fillEntityFrame(f);
        c.unlink(f);
        const std::string err =
            traceInChild({"DWG_ENTITY_TRANSFORM_TRACE"}, [&] { traceEntityTransforms(f.view(), f.request); });
        EXPECT_EQ(err, "DWG_ENTITY_TRANSFORM workload=100 previous_workload=0 target_modifier=3 worker=2 "
                       "cur_weight=0.250000000 transforms=7 mapped_transforms=0 mapped_tagged=0 unmapped_tagged=6 "
                       "changed=0 id_mismatches=0 duplicate_current_ids=2 duplicate_previous_ids=0 "
                       "non_finite_outputs=0 camera_id=0 camera_cur_index=4294967295 camera_prev_index=4294967295 "
                       "camera_prev_delta=-1.000000000 camera_cur_delta=-1.000000000 entity_id=0 "
                       "entity_cur_index=4294967295 entity_prev_index=4294967295 entity_prev_delta=-1.000000000 "
                       "entity_cur_delta=-1.000000000 target=" +
                           f.targetText() + "\n");
    }
}

void fillPoseFrame(Frames& f) {
    Workload& cur = f.slot(1);
    cur.fbPairCount = 1;
    cur.fbPairs.resize(1);
    cur.fbPairs[0].projections.resize(3);
    cur.fbPairs[0].projectionCount = 3;
    cur.fbPairs[0].projections[0].transformIndex = 0; // matched, both deltas
    cur.fbPairs[0].projections[1].transformIndex = 1; // unmatched
    cur.fbPairs[0].projections[2].transformIndex = 2; // matched, previous index out of range
    cur.drawData.viewTransforms = {toInterop(translation(1, 0, 0)), toInterop(float4x4::identity()),
                                   toInterop(translation(0, 3, 0))};
    cur.drawData.drawnViewTransforms = {toInterop(translation(0.5f, 0, 0)), toInterop(translation(8, 0, 0)),
                                        toInterop(translation(0, 1, 0))};
    f.slot(0).drawData.viewTransforms = {toInterop(float4x4::identity())};
    f.entry().viewProjections.resize(3);
    f.entry().viewProjections[0].matched = true;
    f.entry().viewProjections[0].previousIndex = 0;
    f.entry().viewProjections[0].interpolateScale = true;
    f.entry().viewProjections[2].matched = true;
    f.entry().viewProjections[2].previousIndex = 40;
    f.entry().viewProjections[2].interpolateOffset = true;
}

TEST(GeneratedFrameTraces, GeneratedPoseLineMatchesTheHandWorkedFrame) {
    struct Case {
        const char* name;
        int32_t pair;
        const char* middle;
    };
    // Current delta 0.5 + 2 (projection 2), previous 0.5 only: projection 2's previous index is out of range.
    const std::vector<Case> cases = {
        {"valid pair", 0,
         "workload_mapped=1 target_pair_valid=1 projections=3 mapped_view_projections=2 lerp_translation=1 "
         "lerp_rotation=1 previous_delta=0.500000000 current_delta=2.500000000"},
        {"pair past the count", 1,
         "workload_mapped=1 target_pair_valid=0 projections=0 mapped_view_projections=0 lerp_translation=0 "
         "lerp_rotation=0 previous_delta=0.000000000 current_delta=0.000000000"},
        {"no pair", -1,
         "workload_mapped=1 target_pair_valid=0 projections=0 mapped_view_projections=0 lerp_translation=0 "
         "lerp_rotation=0 previous_delta=0.000000000 current_delta=0.000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames f;
        fillPoseFrame(f);
        f.previous.matched = false;
        f.request.outputPairIndex = c.pair;
        const std::string err =
            traceInChild({"DWG_GENERATED_POSE_TRACE"}, [&] { traceGeneratedPose(f.view(), f.request); });
        EXPECT_EQ(err, std::string("DWG_GENERATED_POSE workload=100 target_modifier=3 worker=2 prev_weight=0.750000000 "
                                   "cur_weight=0.250000000 prev_frame_matched=0 cur_frame_matched=1 ") +
                           c.middle + " target=" + f.targetText() + "\n");
    }
}

// Camera: scale 2, moved from z 4 to z 5. Entity 7: model from the origin to x 1, its world the
// model times the camera both times. Entity 8 has no valid model.
void fillOwnershipFrame(Frames& f, const float4x4& drawnEntity) {
    Workload& cur = f.slot(1);
    Workload& prev = f.slot(0);
    const float4x4 camera = scaledTranslation(2, 0, 0, 5);
    const float4x4 cameraBefore = scaledTranslation(2, 0, 0, 4);
    addTransform(cur, Camera, camera);
    addTransform(cur, 7, mul(translation(1, 0, 0), camera));
    addTransform(cur, 8, float4x4::identity());
    addTransform(prev, Camera, cameraBefore);
    addTransform(prev, 7, cameraBefore);
    cur.drawData.modelTransforms = {toInterop(float4x4::identity()), toInterop(translation(1, 0, 0)),
                                    toInterop(float4x4::identity())};
    cur.drawData.modelTransformFlags = {0, 1, 0};
    prev.drawData.modelTransforms = {toInterop(float4x4::identity()), toInterop(float4x4::identity())};
    prev.drawData.modelTransformFlags = {0, 1};
    cur.drawData.drawnWorldTransforms = {toInterop(camera), toInterop(drawnEntity), toInterop(float4x4::identity())};
    f.entry().transforms = {matched(0), matched(1), matched(1)};
    f.request.currentWeight = 0.5f;
}

TEST(GeneratedFrameTraces, CameraOwnershipLineMatchesTheHandWorkedFrame) {
    // The split form at weight 0.5: model x 0.5 times the camera at z 4.5 puts the origin at (1, 0, 4.5).
    float4x4 drawn = scaledTranslation(2, 2, 0, 4.5f);
    Frames f;
    fillOwnershipFrame(f, drawn);
    const std::string err =
        traceInChild({"DWG_CAMERA_OWNERSHIP_TRACE"}, [&] { traceCameraOwnership(f.view(), f.request); });
    EXPECT_EQ(err, "DWG_CAMERA_OWNERSHIP workload=100 previous_workload=99 target_modifier=3 worker=2 "
                   "cur_weight=0.500000000 camera_cur_index=0 camera_prev_index=0 eligible_entities=1 "
                   "invalid_model_pairs=1 model_camera_current_error=0.000000000 camera_model_current_error=1.000000000 "
                   "model_camera_previous_error=0.000000000 direct_split_matrix_delta=1.000000000 "
                   "direct_split_ndc_delta=1.000000000 projection_identity=1 target=" +
                       f.targetText() + "\n");
}

TEST(GeneratedFrameTraces, CameraOwnershipCountsAnUnusableWAsNoNdcDelta) {
    struct Case {
        const char* name;
        float w;
    };
    for (const Case& c : std::vector<Case>{{"tiny w", 1e-10f}, {"infinite w", INFINITY}, {"nan w", NAN}}) {
        SCOPED_TRACE(c.name);
        float4x4 drawn = scaledTranslation(2, 2, 0, 4.5f);
        drawn[3].w = c.w;
        Frames f;
        fillOwnershipFrame(f, drawn);
        f.slot(1).drawData.viewProjTransforms = {toInterop(float4x4::identity()), toInterop(translation(0, 0, 1))};
        const std::string err =
            traceInChild({"DWG_CAMERA_OWNERSHIP_TRACE"}, [&] { traceCameraOwnership(f.view(), f.request); });
        EXPECT_NE(err.find(" direct_split_ndc_delta=0.000000000 projection_identity=0 "), std::string::npos) << err;
    }
}

TEST(GeneratedFrameTraces, EntityTransformCountsNonFiniteDrawnValues) {
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(bad);
        Frames f;
        addTransform(f.slot(1), 7, float4x4::identity());
        addTransform(f.slot(0), 7, float4x4::identity());
        interop::float4x4 drawn = toInterop(float4x4::identity());
        drawn.m[15] = bad;
        f.slot(1).drawData.drawnWorldTransforms = {drawn};
        f.entry().transforms = {matched(0)};
        const std::string err =
            traceInChild({"DWG_ENTITY_TRANSFORM_TRACE"}, [&] { traceEntityTransforms(f.view(), f.request); });
        EXPECT_NE(err.find(" non_finite_outputs=1 "), std::string::npos) << err;
    }
}

using TraceCall = void (*)(WorkloadRecords, const FrameRenderRequest&, FILE*);

struct TraceKind {
    const char* variable;
    TraceCall call;
    uint32_t GeneratedFrameTraceCounters::*counter;
    const char* prefix;
};

const std::vector<TraceKind>& traceKinds() {
    static const std::vector<TraceKind> kinds = {
        {"DWG_GENERATED_POSE_TRACE", traceGeneratedPose, &GeneratedFrameTraceCounters::generatedPose,
         "DWG_GENERATED_POSE "},
        {"DWG_ENTITY_TRANSFORM_TRACE", traceEntityTransforms, &GeneratedFrameTraceCounters::entityTransforms,
         "DWG_ENTITY_TRANSFORM "},
        {"DWG_CAMERA_OWNERSHIP_TRACE", traceCameraOwnership, &GeneratedFrameTraceCounters::cameraOwnership,
         "DWG_CAMERA_OWNERSHIP "},
    };
    return kinds;
}

TEST(GeneratedFrameTraces, FrameTracesStayQuietWithoutATargetOrWorkloadsOrSwitch) {
    for (const TraceKind& kind : traceKinds()) {
        SCOPED_TRACE(kind.variable);
        Frames f;
        fillEntityFrame(f);
        const std::string err = traceInChild({kind.variable}, [&] {
            kind.call(f.view(), f.request, stderr); // this one prints
            FrameRenderRequest drawn = f.request;
            drawn.outputTarget = nullptr;
            kind.call(f.view(), drawn, stderr);
            f.current.workloadIndices.clear();
            kind.call(f.view(), f.request, stderr);
        });
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
        Frames g;
        fillEntityFrame(g);
        EXPECT_EQ(traceInChild({}, [&] { kind.call(g.view(), g.request, stderr); }), "");
    }
}

TEST(GeneratedFrameTraces, FrameTracesStopAtTheirLimit) {
    for (const TraceKind& kind : traceKinds()) {
        SCOPED_TRACE(kind.variable);
        Frames f;
        fillEntityFrame(f);
        const std::string err = traceInChild({kind.variable}, [&] {
            GeneratedFrameTraceCounters::process().*kind.counter = GeneratedFrameTraceCounters::LineLimit - 1;
            for (int i = 0; i < 3; ++i) {
                kind.call(f.view(), f.request, stderr);
            }
            if (GeneratedFrameTraceCounters::process().*kind.counter != GeneratedFrameTraceCounters::LineLimit) {
                std::fprintf(stderr, "counter moved past the limit\n");
            }
        });
        const std::vector<std::string> lines = linesOf(err);
        ASSERT_EQ(lines.size(), 1u) << err;
        EXPECT_EQ(lines[0].rfind(kind.prefix, 0), 0u) << lines[0];
    }
}

// Transform 0 (an entity before any camera), 1 the camera, 2 untagged, 3 sprite-owned; vertex v
// belongs to transform v, and every vertex is drawn.
void fillUntaggedWorkload(Workload& w, uint64_t id) {
    w.workloadId = id;
    DrawData& d = w.drawData;
    addTransform(w, 5, float4x4::identity());
    addTransform(w, Camera, translation(0, 0, 10));
    addTransform(w, 0, translation(0, 1, 0));
    addTransform(w, 0x20000001u, translation(1, 2, 3));
    d.drawnWorldTransforms = {toInterop(float4x4::identity()), toInterop(translation(0, 0, 12)),
                              toInterop(translation(0, 1, 0)), toInterop(translation(1, 2, 4))};
    d.worldIndices = {0, 1, 2, 3, 3};
    d.positions = {0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 1, 1, 1};
    d.faceIndices = {0, 1, 2, 4, 3, 2};
    d.transformAddresses = {0x100, 0x140, 0x180};
    d.modelTransforms.resize(4);
    d.modelTransformFlags = {0, 0, 0, 1};
}

struct UntaggedFrames : Frames {
    UntaggedFrames() {
        current.workloadIndices = {2, 3, 4};
        fillUntaggedWorkload(slot(2), 2079);
        fillUntaggedWorkload(slot(3), 2080);
        fillUntaggedWorkload(slot(4), 2151);
        link(3, 0).transforms = {matched(0), matched(1), matched(2), matched(0)};
    }
};

// "workload=W ... transform=T" of each line.
std::vector<std::string> printedTransforms(const std::string& err) {
    std::vector<std::string> printed;
    for (const std::string& line : linesOf(err)) {
        unsigned long workload = 0;
        unsigned transform = 0;
        if (std::sscanf(line.c_str(), "DWG_A186_VERTEX workload=%lu weight=%*f transform=%u", &workload, &transform) == 2) {
            printed.push_back(std::to_string(workload) + ":" + std::to_string(transform));
        } else {
            printed.push_back("unparsed: " + line);
        }
    }
    return printed;
}

TEST(GeneratedFrameTraces, UntaggedCameraPicksWorkloadsAndTransforms) {
    struct Case {
        const char* name;
        std::vector<const char*> variables;
        std::vector<std::string> printed;
    };
    const std::vector<Case> cases = {
        {"untagged", {"DWG_UNTAGGED_CAMERA_TRACE"}, {"2080:1", "2080:2", "2080:3"}},
        {"sprites", {"DWG_UNTAGGED_CAMERA_TRACE", "DWG_SPRITE_TRACE"}, {"2080:3", "2151:3"}},
        {"sprite switch alone", {"DWG_SPRITE_TRACE"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UntaggedFrames f;
        const std::string err = traceInChild(c.variables, [&] { traceUntaggedCamera(f.view(), f.request); });
        EXPECT_EQ(printedTransforms(err), c.printed) << err;
    }
}

TEST(GeneratedFrameTraces, UntaggedCameraLineHoldsHandComputedPositions) {
    UntaggedFrames f;
    f.current.workloadIndices = {3};
    const std::string err = traceInChild({"DWG_UNTAGGED_CAMERA_TRACE", "DWG_SPRITE_TRACE"},
                                         [&] { traceUntaggedCamera(f.view(), f.request); });
    // Vertex 4 at (1, 1, 1) is the first of transform 3 in the index list. raw: moved by (1, 2, 3);
    // presented: by (1, 2, 4); camera only: raw, back by the camera's z 10, on by its drawn z 12.
    EXPECT_EQ(err, "DWG_A186_VERTEX workload=2080 weight=0.250000000 transform=3 id=536870913 mapped=1 camera=1 "
                   "references=2 vertex=4 address=0 model_valid=1 local=1.000000,1.000000,1.000000 "
                   "raw=2.000000,3.000000,4.000000,1.000000 presented=2.000000,3.000000,5.000000,1.000000 "
                   "camera_only=2.000000,3.000000,6.000000,1.000000\n");
}

TEST(GeneratedFrameTraces, UntaggedCameraStopsMidWorkloadAtItsLimit) {
    UntaggedFrames f;
    const std::string err = traceInChild({"DWG_UNTAGGED_CAMERA_TRACE"}, [&] {
        GeneratedFrameTraceCounters::process().untaggedCamera = GeneratedFrameTraceCounters::UntaggedLineLimit - 2;
        traceUntaggedCamera(f.view(), f.request);
        traceUntaggedCamera(f.view(), f.request);
    });
    EXPECT_EQ(printedTransforms(err), (std::vector<std::string>{"2080:1", "2080:2"})) << err;
}

} // namespace

namespace {

TEST(GeneratedFrameTraces, UntaggedCameraStaysQuietWithoutATargetOrWorkloads) {
    UntaggedFrames f;
    const std::string err = traceInChild({"DWG_UNTAGGED_CAMERA_TRACE"}, [&] {
        FrameRenderRequest drawn = f.request;
        drawn.outputTarget = nullptr;
        traceUntaggedCamera(f.view(), drawn);
        f.current.workloadIndices.clear();
        traceUntaggedCamera(f.view(), f.request);
    });
    EXPECT_EQ(err, "");
}

} // namespace
