#pragma once

// A game frame on the render thread: the workloads the game closed between two screen updates, the
// scenes their projections form, and how each of their transforms, view-projections, tiles and
// look-ats pairs with the frame before, so in-between frames can be drawn.
//
// Matching pairs only what is unambiguous; everything else stays unmatched and is drawn at its
// current value:
// - workloads by their position in the two frames' lists, when both frames list as many;
// - world transforms by the (id, tag) of their transform group, when the id is tagged (neither 0
//   nor 0xFFFFFFFF) and the pair occurs exactly once in each of the two workloads;
// - view-projections, tiles and look-ats by their index, when the two workloads hold as many.
//
// A frame and its map belong to the render thread alone.

#include "re64/common/math.hpp"
#include "re64/common/rigid_body.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace RE64 {

struct DrawData;
struct TransformGroup;
struct Workload;

// The workload records a frame's indices point into: the workload queue's ring slots and retained
// interpolation sources, by index.
using WorkloadRecords = std::span<Workload* const>;

// The record at `index`; throws std::out_of_range for an index outside the records or a missing one.
Workload& workloadAt(WorkloadRecords workloads, uint32_t index);

// The transform group of world transform `transformIndex`, or null when none was recorded for it.
const TransformGroup* worldTransformGroup(const DrawData& drawData, uint32_t transformIndex);
// The transform group of view-projection `viewProjIndex`, or null when none was recorded for it.
const TransformGroup* projectionTransformGroup(const DrawData& drawData, uint32_t viewProjIndex);

// One projection drawn in a scene: framebuffer pair `fbPairIndex` of workload `workloadIndex`, and
// projection `projectionIndex` of that pair.
struct ProjectionReference {
    uint32_t workloadIndex = 0;
    uint32_t fbPairIndex = 0;
    uint32_t projectionIndex = 0;

    bool operator==(const ProjectionReference&) const = default;
};

using GameScene = std::vector<ProjectionReference>;

struct GameFrameMap {
    struct TransformMatch {
        bool matched = false;
        uint32_t previousIndex = 0;
    };

    struct ViewProjectionMatch {
        RigidBody rigidBody; // interpolates the view
        bool matched = false;
        uint32_t previousIndex = 0;
        // The projection changed and is interpolated too: its first two rows (field of view and
        // aspect), or its last two (depth range and off-centre offsets).
        bool interpolateScale = false;
        bool interpolateOffset = false;
    };

    // The previous tile's texture-coordinate rectangle.
    struct TileMatch {
        float uls = 0.0f;
        float ult = 0.0f;
        float lrs = 0.0f;
        float lrt = 0.0f;
        bool matched = false;
    };

    // Current minus previous.
    struct LookAtMatch {
        float3 deltaX;
        float3 deltaY;
        bool matched = false;
    };

    // Per element index of the workload.
    struct WorkloadMatch {
        bool valid = false;
        uint32_t previousWorkloadIndex = 0;
        std::vector<TransformMatch> transforms;
        std::vector<ViewProjectionMatch> viewProjections;
        std::vector<TileMatch> tiles;
        std::vector<LookAtMatch> lookAts;
    };

    // By workload index; entries are kept (and their storage reused) from frame to frame.
    std::map<uint32_t, WorkloadMatch> workloads;

    // The valid entry of `workloadIndex`, or null.
    const WorkloadMatch* find(uint32_t workloadIndex) const;
};

class GameFrame {
public:
    // What `match` found; frame rendering decides from these what to interpolate.
    struct MatchFlags {
        bool transforms = false;      // some world transform was matched
        bool viewProjections = false; // some view-projection was matched
        bool textures = false;        // some tile or look-at was matched
    };

    std::vector<uint32_t> workloadIndices;
    // Two lists of scenes; `set` makes one scene per framebuffer pair with projections, in workload
    // and pair order, in the first list. The second list is for scenes that presets add.
    std::array<std::vector<GameScene>, 2> sceneLists;
    GameFrameMap frameMap;
    bool matched = false;    // matched against the frame before it
    bool gpuSampled = false; // the profiler samples this frame's GPU work

    // Starts the frame over from `count` workload indices, builds each workload's transform-id map
    // and the scenes, and invalidates every match entry. Throws std::out_of_range for an index
    // without a record.
    void set(WorkloadRecords workloads, const uint32_t* indices, uint32_t count);

    // Matches this frame against `previous` (whose workloads' transform-id maps `set` built), fills
    // the frame map, sets `matched` and returns it.
    bool match(WorkloadRecords workloads, const GameFrame& previous, MatchFlags& flags);

    // Renames workload `oldIndex` to `newIndex` in the list, the scenes and the match map.
    void remapWorkloadIndex(uint32_t oldIndex, uint32_t newIndex);

    // Whether any of the frame's workloads has the debugger's free camera on.
    bool isDebuggerCameraEnabled(WorkloadRecords workloads) const;

    // Fills the workload's transform-id map (tagged (id, tag) to world transform index) and its
    // transform-id list (each world transform's group id, 0xFFFFFFFF without a group).
    static void buildTransformIdMap(Workload& workload);

    // Neither 0 nor 0xFFFFFFFF.
    static bool isTaggedId(uint32_t id) { return id != 0 && id != 0xFFFFFFFFu; }
};

} // namespace RE64
