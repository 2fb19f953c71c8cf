#pragma once

// The render debugger: a panel of the developer overlay that shows one workload at a time (frame
// statistics, VI registers, warnings, sprite commands, RSP tables and the tree of framebuffer pairs,
// projections and game calls) and steers the renderer through plain fields only: `paused`, which
// the frame state's screen update reads; `renderer`, `interpolationWeight` and `camera`, which the
// frame state copies into every workload it starts; and the highlight colour of each game call of
// the inspected workload, which the framebuffer renderer lays over the call.
//
// Everything here runs on the frame state's graphics thread, inside an overlay frame; the frame
// state reads the fields on that same thread, so nothing locks.

#include "re64/frame/debugger_records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct SDL_Window;

namespace RE64 {

class FramebufferManager;
class RenderWorker;
class TextureCache;
struct DebuggerCallTools;
struct DrawCallKey;
struct VI;
struct Workload;

// Highlight colours of the colouring modes, RGBA8 packed once at start-up.
extern const uint32_t HoverHighlightColor;      // hovered calls
extern const uint32_t NativeSamplerNoneColor;   // no tile of the call uses a native sampler
extern const uint32_t NativeSamplerAnyColor;    // some do
extern const uint32_t NativeSamplerAllColor;    // all do
extern const uint32_t NativeSamplerIgnoredColor; // the call has no tiles
extern const uint32_t MatrixGroupIgnoredColor;  // the call's transform group has id 0
// The bases that random transform-group colours are added to.
inline constexpr float4 MatrixGroupAutoColorBase{0.0f, 0.0f, 0.25f, 0.5f};
inline constexpr float4 MatrixGroupAssignedColorBase{0.25f, 0.0f, 0.0f, 0.5f};

class DebuggerInspector {
public:
    // A game call of the workload: its pair, the projection within the pair and the call within it.
    struct CallIndices {
        uint32_t fbPairIndex = 0;
        uint32_t projectionIndex = 0;
        uint32_t callIndex = 0;

        bool operator==(const CallIndices&) const = default;
    };

    // What the colouring pass counted over the workload.
    struct FrameStats {
        uint32_t drawCalls = 0;
        uint32_t triangles = 0;
        uint32_t framebufferPairs = 0;
        uint32_t rdramSyncs = 0;

        bool operator==(const FrameStats&) const = default;
    };

    int32_t selectedLoadIndex = -1; // workload-wide load operation to open after a jump
    int32_t selectedTileIndex = -1; // workload-wide draw-call tile to open after a jump
    CallIndices selectedCall;       // game call to open after a jump
    std::optional<CallIndices> hoveredCall; // hovered in the pick popup during this frame
    bool jumpToSelection = false;   // for one inspect: open the tree at the selection and scroll there
    std::vector<CallIndices> popupCalls;
    bool paused = false; // every screen update draws the last workload again
    DebuggerRenderer renderer;
    float interpolationWeight = 1.0f; // of the frame drawn while paused
    DebuggerCamera camera;
    bool viewTransformGroups = false;
    bool viewNativeSamplers = false;

    DebuggerInspector() = default;

    // Draws the panel for one overlay frame (inside the caller's window) and recolours every game
    // call of the workload. `createKey`/`createRequested` are for a call's "Create draw call mod"
    // button; the request is cleared first. The framebuffer manager and the texture cache serve the
    // tile and texture tools (no texture tools without a cache); the worker and the window are not used.
    void inspect(RenderWorker* worker, const VI& vi, Workload& workload, FramebufferManager& framebufferManager,
                 TextureCache* textureCache, DrawCallKey& createKey, bool& createRequested, SDL_Window* window);

    // The colouring pass: sets the viewed framebuffer's address, gives every call but the one hovered
    // in the pick popup its colouring-mode colour (0 with no mode on), and counts the statistics.
    FrameStats colorDrawCalls(Workload& workload);

    // Picks the game calls of the workload under `point` (native framebuffer pixels): fills
    // `popupCalls` nearest first and opens the pick popup, or leaves both alone when nothing is hit.
    // Runs inside an overlay frame, in the window that calls checkPopup.
    void rightClick(const Workload& workload, float2 point);

    // Draws the pick popup while it is open (and empties `popupCalls` while it is closed): hovering
    // an entry highlights its call for this frame, choosing one selects it for the tree to jump to.
    // Entries the workload no longer has are skipped. Returns `jumpToSelection`.
    bool checkPopup(Workload& workload);

    // Takes the free camera from projection `projectionIndex` of pair `fbPairIndex`: its view, the
    // view's inverse and its projection, with the projection's planes and field of view.
    void enableFreeCamera(const Workload& workload, uint32_t fbPairIndex, uint32_t projectionIndex);

    std::string framebufferPairName(const Workload& workload, uint32_t fbPairIndex) const;
    std::string projectionName(const Workload& workload, uint32_t fbPairIndex, uint32_t projectionIndex) const;
    void highlightDrawCall(Workload& workload, const CallIndices& call) const;

private:
    void drawControls(const Workload& workload);
    void drawFreeCameraCheckbox(const Workload& workload);
    void drawWarnings(const Workload& workload);
    void drawSpriteCommands(Workload& workload);
    void drawTree(Workload& workload, const DebuggerCallTools& tools);
    void drawPair(Workload& workload, uint32_t pairIndex, const DebuggerCallTools& tools);
    void highlightPair(Workload& workload, uint32_t pairIndex) const;
    void highlightProjection(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex) const;
};

// Lexicographic by pair, then projection, then call.
bool operator<(const DebuggerInspector::CallIndices& a, const DebuggerInspector::CallIndices& b);

// The game calls of the workload that cover `point` (native framebuffer pixels), each once, nearest
// first: a rectangle call by its place in the workload (later calls are nearer), any other call by
// the depth of its first triangle under the point whose depth lies in [0, 1]. Triangles with no area,
// with a coordinate that is not a finite number, or whose indices leave the workload's lists hit
// nothing; so does a point that is not finite.
std::vector<DebuggerInspector::CallIndices> pickDrawCalls(const Workload& workload, float2 point);

// The RDP names the debugger shows for an image format and a pixel size ("Unknown (%d)" for others).
std::string debuggerFormatName(uint32_t fmt);
std::string debuggerSizeName(uint32_t siz);

} // namespace RE64
