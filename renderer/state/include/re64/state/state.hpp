#pragma once

// The renderer's frame state: the one object the game's display lists drive on the graphics thread.
// It owns the RSP and RDP state, the native framebuffer manager, the pending draw call and its change
// set, the display-list return stack and the per-workload parameters of the extended command set. It
// brackets every display-list run with the preparation of a workload slot, checks RDRAM for the game
// CPU's writes to framebuffers, raises the console's SP and DP interrupts and repeats the last frame
// on request.
//
// Draw-call assembly, draw-state loading, the full sync, screen updates, CPU-framebuffer completion
// and the renderer state capture are operations on the same object, defined where they are built.
// Everything here runs on the graphics thread and nothing is locked; the render and present threads
// see its results only through the workload and present queues.

#include "re64/hle/camera_acquisition.hpp"
#include "re64/tools/camera_controller.hpp"
#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/deferred.hpp"
#include "re64/hle/display_list_sink.hpp"
#include "re64/gbi/display_list_guards.hpp"
#include "re64/hle/draw_call.hpp"
#include "re64/hle/draw_call_tile.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/hle/f3dqrn_records.hpp"
#include "re64/tools/frame_time_plot.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/framebuffer_operation.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/hle/interop_draw.hpp"
#include "re64/hle/interop_rsp.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/tools/preset_draw_call_library.hpp"
#include "re64/tools/preset_library_inspector.hpp"
#include "re64/tools/preset_library_lookup.hpp"
#include "re64/tools/preset_lights.hpp"
#include "re64/tools/preset_material.hpp"
#include "re64/frame/preset_scene.hpp"
#include "re64/common/math.hpp"
#include "re64/common/profiling_timer.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/frame/reinterpret_tile_key.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/frame/sprite_command.hpp"
#include "re64/passes/state_gpu_objects.hpp"
#include "re64/textures/texture_manager.hpp"
#include "re64/hle/transform_group.hpp"
#include "re64/frame/unshown_pictures.hpp"
#include "re64/frame/vi.hpp"
#include "re64/frame/vi_history.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace rhi {
class RenderDevice;
class RenderSwapChain;
} // namespace rhi

namespace RE64 {

class ConsoleCaptureSource;
class DisplayWindow;
class Interpreter;
class RenderWorker;
class ShaderLibrary;
class BufferUploader;
class WorkloadQueue;
class PresentQueue;
struct SharedQueueResources;
class RasterShaderCache;
class TextureLookup;
class TextureUploads;
class TextureCacheSync;
class RSPProcessor;
class RDRAMWriteTrace;
class EditorHost;
class PresetLookup;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
struct Workload;
struct Present;

struct State final : DisplayListSink {
    // The application's services, copied whole by setup; none of them is owned.
    struct External {
        ConsoleCaptureSource* application = nullptr; // the renderer application
        DisplayWindow* applicationWindow = nullptr;
        Interpreter* interpreter = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        BufferUploader* drawDataUploader = nullptr;
        BufferUploader* drawDataUploaderSecondary = nullptr;
        BufferUploader* tilesUploader = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        PresentQueue* presentQueue = nullptr;
        SharedQueueResources* sharedQueueResources = nullptr;
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureLookup* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        UserConfiguration* userConfig = nullptr;
        void* applicationTimestamps = nullptr;
        void* presentTimestamps = nullptr;
        uintptr_t graphicsAPI = 0;
    };
    static_assert(sizeof(External) == 21 * sizeof(void*), "External is 21 pointer-sized slots");

    using CheckInterruptsFunction = void (*)();

    static constexpr float DefaultTexcoordWrapPoint = 8092.0f;
    static constexpr uint16_t NoRefreshRate = 0xFFFF;
    static constexpr uint8_t RenderToRAMFromConfiguration = 255;
    static constexpr uint32_t NoTaskFramebuffer = 0xFFFFFFFFu;
    static constexpr uint32_t MIInterruptSP = 0x01;
    static constexpr uint32_t MIInterruptDP = 0x20;
    static constexpr uint32_t TimerSamples = 120;

    struct SunLightEstimate {
        float first = 1.5f;
        float second = 25000.0f;
        bool enabled = false;
    };
    struct ExtraParamsOverride {
        bool enabled = false;
        float value = 1.0f;
    };

    // Builds the RSP and RDP bound to this state and resets everything; the GPU maker (not owned, may
    // be null) makes the render-target manager now and the rest in setup. On an exception everything
    // built so far is released.
    State(uint8_t* rdram, uint32_t* miInterruptRegister, CheckInterruptsFunction checkInterrupts,
          StateGPUMaker* gpuMaker = nullptr);
    // Owned members go in reverse order; the External objects are never touched.
    ~State() override;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Copies the External block and (re)makes the GPU objects and the sample pattern; may run again.
    void setup(const External& ext);
    // The constructor's tail: flags, counters, RSP, RDP and the pending draw call.
    void reset();
    // Empties the pending draw call and marks every attribute changed.
    void resetDrawCall();

    // The display-list bracket.
    // Begins the next workload when the last one was closed; false when the workload queue stopped.
    // With a native CPU framebuffer pending, only a caller that allows it may start.
    bool prepareNextWorkload(bool allowPendingCpuFramebuffer);
    void listProcessBegin();
    void listProcessEnd();
    // Detects CPU writes to tracked framebuffers in RDRAM once per request; run before each walk.
    void checkRDRAM() override;
    void dpInterrupt() override;
    void spInterrupt();
    // The RDP's full sync: closes the workload the display lists filled since the last one (its
    // last pair, shader descriptions, draw-data uploads, tiles with the TMEM loads replayed), hands
    // it to the render thread, may present it early or hold it for the CPU, and completes the task
    // when this was its last command. The workload is handed over before any early present.
    void fullSync() override;
    // Prepares the tiles of one pair's draw calls: replays each call's TMEM loads, then uploads or
    // reinterprets its tiles. The cursors index the workload's load operations and call tiles and
    // are moved past what the pair's calls use, so the pairs in order walk each list once.
    void fullSyncFramebufferPairTiles(Workload& workload, FramebufferPair& pair, uint32_t& loadOperationCursor,
                                      uint32_t& tileCursor);
    // Rendering to RAM: renders the workload's pairs on this thread in batches (preparing each
    // pair's tiles with the two cursors on the way) and copies every rendered image back into RDRAM.
    // Takes a texture-read epoch that the full sync releases once the workload is closed. Needs the
    // GPU framebuffer renderer and a texture cache with read epochs (std::logic_error otherwise).
    void renderFramebufferPairsToRAM(Workload& workload, uint32_t& loadOperationCursor, uint32_t& tileCursor);
    // Copies rows [rowStart, rowEnd) of the framebuffer's last read-back into RDRAM at its address,
    // cut at the end of RDRAM (whole rows), through the RDRAM write trace. `pair` (may be null) names
    // the pair for the trace's lines.
    void copyFramebufferToRDRAM(Framebuffer& framebuffer, uint32_t width, uint32_t rowStart, uint32_t rowEnd,
                                uint32_t pairIndex, const char* kind, const FramebufferPair* pair);

    // Draw calls and framebuffer pairs; defined with draw-call assembly.
    // Closes the pending call when an attribute changed while it holds geometry; true when any
    // attribute changed (the draw paths then reload them).
    bool checkDrawState() override;
    // Brings the pending call up to date with the RSP and RDP for the attributes marked changed,
    // appends the tiles it samples to the workload's tile lists, takes in the newest TMEM loads and
    // clears the change set. The draw paths run it after checkDrawState returned true.
    void loadDrawState() override;
    // Closes the pending draw call into the current framebuffer pair; nothing when it is empty.
    void flush() override;
    // Sprite backgrounds bracket their draw calls so that the developer tools can find them.
    void startSpriteCommand(uint64_t address) override;
    void endSpriteCommand() override;
    // Closes the current framebuffer pair of the workload; nothing once every pair is submitted.
    void submitFramebufferPair(FramebufferFlushReason reason) override;
    // Hands the pending framebuffer operations and change addresses to the pair.
    void flushFramebufferOperations(FramebufferPair& pair);
    bool hasFramebufferOperationsPending() const;

    // Two steps of the full sync over a closed workload, with the frame state's settings: the tile
    // check and the draw-call walk (shader descriptions queued on the raster shader cache, RDP and
    // render parameters appended), then the extra parameters and lights.
    void fullSyncDrawCalls(Workload& workload);
    void fullSyncExtraParams(Workload& workload);

    // The extended command set; each returns whether it took effect and changes nothing otherwise.
    bool enableExtendedGBI(uint8_t opcode) override;
    bool disableExtendedGBI() override;
    bool pushExtendedGBI(uint8_t opcode) override;
    bool popExtendedGBI() override;
    void resetExtendedGBI();
    // Per-workload parameters, cleared when the next workload is begun.
    void setRefreshRate(uint16_t rate) override;
    void setRenderToRAM(uint8_t mode) override;
    void setDitherNoiseStrength(float strength) override;
    void setExtendedRDRAM(bool enabled) override;
    // s and t in 10.2 fixed point.
    void setTexcoordWrapPoint(int16_t s, int16_t t) override;
    void clearExtended();

    // Takes the graphics task's render metadata for the run that follows: its scrolling-texture
    // ranges sorted by start, its camera samples and matrix generations sorted by RDRAM address.
    // An empty list of samples or generations means the task declared none.
    void setTaskMetadata(std::vector<TextureScrollRange> textureScrolls, std::vector<NativeCameraSample> cameraSamples,
                         std::vector<MatrixGeneration> generations);

    // Workloads and presents.
    void advanceWorkload(Workload& workload, bool paused);
    void advancePresent(Present& present, bool paused);
    // Queues the last present again, once the render and present threads caught up with it; nothing
    // before the first present.
    void redrawScreen();
    void advanceFramebufferRenderer();

    // Screen updates. Fills the present at the present queue's write slot from this VI and publishes
    // it when something changed: the registers, the CPU-drawn picture or the RAM bytes the VI shows.
    // presentNow (an early present or a CPU-framebuffer completion) publishes whatever holds and
    // leaves the VI history alone. effectWords are a validated CPU framebuffer effect packet (none:
    // null and 0); the present gets them with the per-row conversion table and, when a row needs
    // them, the legacy pixels. While the debugger holds the game, a regular update repeats the last
    // workload and present instead.
    void updateScreen(const VI& vi, bool presentNow, const uint32_t* effectWords, uint64_t effectWordCount);
    // Completes the picture the full sync held back for the CPU: checks the physical address against
    // the held VI's framebuffer and the packet, presents it with the packet and clears the hold.
    // Nothing happens when no picture is held. A wrong address (std::runtime_error), a bad packet
    // (std::invalid_argument) or a framebuffer that cannot serve the packet's sources leave the hold.
    void completeCpuFramebuffer(uint32_t address, const uint32_t* effectWords, uint64_t effectWordCount);

    // Rebuilds the sample pattern after the antialiasing setting changed.
    void updateMultisampling();

    // The state editor: one frame of the developer overlay's "Game editor" window, with the preset
    // editors beside it, and the hand-over of what it edited to the render and present threads. Runs
    // only while developer mode is on; returns at once while no overlay is open. Defined with the
    // developer tools.
    void inspect();
    // 1, 2, 4, 8 samples give 0..3; any other count keeps the code.
    void updateRenderFlagSampleCount();

    // The workload the graphics thread fills: the workload queue's write slot.
    Workload& currentWorkload();
    // The display lists' side of it.
    DrawData& drawData() override;
    void addCommandWarning(CommandWarning warning) override;
    void addTransformVertexStart(uint32_t vertex) override;
    void beginWalk(uint32_t dlStartAddress) override;
    void endWalk() override;
    Interpreter* interpreter() const override { return external.interpreter; }
    const EmulatorConfiguration* emulatorConfig() const override { return external.emulatorConfig; }
    const EnhancementConfiguration* enhancementConfig() const override { return external.enhancementConfig; }
    const UserConfiguration* userConfig() const override { return external.userConfig; }
    // The current framebuffer pair, the framebuffer manager and the traces as the decoders reach
    // them; defined with the display lists' side of the state.
    PairProjection currentPairProjection(uint32_t transformIndex, ProjectionType type) override;
    uint32_t changePairProjection(uint32_t transformIndex, ProjectionType type) override;
    void addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress) override;
    void mergeDrawnArea(const DrawnArea& area) override;
    ImageOverlap currentPairOverlap(uint32_t start, uint32_t end) override;
    void discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) override;
    void trackFramebufferLoad(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                              uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                              bool isTileLoad) override;
    bool readsFramebufferTile(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t rowCount, bool is32) override;
    bool traceOn(Trace trace) const override;
    // Writes the whole RDRAM image to the file; throws std::runtime_error naming the path when it
    // cannot be opened or fully written.
    void dumpRDRAM(const std::filesystem::path& path) const;

    uint32_t* miInterruptRegister = nullptr;
    CheckInterruptsFunction checkInterrupts = nullptr;
    // The renderer's texture manager; its uploaded hashes are forgotten by reset. Set-up points
    // `textureManager` at it when the texture cache is the renderer's own.
    TextureManager ownedTextureManager;
    // Not owned; none until set-up wires the texture manager and cache (a tile to prepare then throws).
    TextureUploads* textureManager = nullptr;
    TextureCacheSync* textureCacheSync = nullptr;
    // The renderer's own cache for the debugger's texture-replacement tools (not owned); none with a
    // stand-in cache, whose tools then only show and copy hashes.
    TextureCache* replacementTextureCache = nullptr;
    FramebufferManager framebufferManager;
    // Where the framebuffer load tracking has the manager list the TMEM regions it inserted;
    // reused.
    std::vector<FramebufferManager::RegionList::iterator> tmemRegionScratch;
    FramebufferChangePool framebufferChangePool;
    std::unique_ptr<StateFramebufferRenderer> framebufferRenderer; // from setup
    std::unique_ptr<RenderTargetManager> renderTargetManager;
    std::unique_ptr<RenderFramebufferManager> renderFramebufferManager; // from setup
    std::unique_ptr<RSPProcessor> rspProcessor;                         // from setup, on the device
    // Kept for the developer tools; the renderer state capture refuses to run while it is not empty.
    std::vector<uint64_t> debuggerCommands;
    std::vector<uint64_t> evictedTextureHashes;
    // Made on demand by the full sync; dropped when the sample count changes.
    std::unique_ptr<RenderTarget> sharedDepthTarget;
    // The texture-read epoch rendering to RAM holds until the full sync releases it.
    uint64_t renderToRAMRead = 0;
    bool renderToRAMReadOpen = false;
    // Not owned; null for the process's trace (from the environment).
    RDRAMWriteTrace* rdramWriteTrace = nullptr;
    SpriteCommand spriteCommand;
    bool drawCallLights = false;
    std::vector<FramebufferOperation> framebufferOperations;
    std::vector<uint32_t> framebufferChangeAddresses;
    std::vector<Framebuffer*> changedFramebuffers;
    SunLightEstimate sunLightEstimate;
    ExtraParamsOverride extraParamsOverride;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    bool rdramCheckRequested = true;
    uint32_t lastWorkloadSlot = 0;
    // Screen-update state.
    VI lastScreenVI;
    uint64_t lastScreenHash = 0;
    uint32_t viCountSinceFactor = 0;
    VIHistory viHistory;
    // Present Early: finished pictures no recent VI showed, presented when the VI first shows them.
    UnshownPictures unshownPictures;
    // Developer tools: preset libraries and their inspectors, the camera controller, the debugger.
    // The libraries start empty; only the preset editors fill them.
    PresetDrawCallLibrary drawCallPresets;
    PresetLightsLibrary lightsPresets;
    PresetMaterialLibrary materialPresets;
    PresetSceneLibrary scenePresets;
    PresetLibraryLookup presetLibraries{drawCallPresets, materialPresets, lightsPresets};
    // What the full sync reads of the presets: the libraries above, unless a test sets another.
    PresetLookup* presetLookup = &presetLibraries;
    // The editors of the four libraries, drawn by inspectPresetEditors (preset_editors.hpp).
    PresetDrawCallLibraryInspector drawCallPresetsInspector;
    PresetLightsLibraryInspector lightsPresetsInspector;
    PresetMaterialLibraryInspector materialPresetsInspector;
    PresetSceneLibraryInspector scenePresetsInspector;
    CameraController cameraController;
    // The state editor's frame-time graph, with its legend choices.
    FrameTimePlot frameTimePlot;
    DebuggerInspector debuggerInspector;
    // The application the state editor asks for multisampling rebuilds and the overlay's opening
    // (not owned); none when the state runs outside one.
    EditorHost* editorHost = nullptr;
    // Where loaded textures are dumped; empty while dumping is off. Not saved. The hashes already
    // dumped into it, forgotten when another folder is chosen so that everything is dumped again.
    std::filesystem::path textureDumpPath;
    std::set<uint64_t> dumpedTextureHashes;
    std::stringstream editorStream;
    ProfilingTimer displayListTimer{TimerSamples};
    ProfilingTimer updateScreenTimer{TimerSamples};
    ProfilingTimer viChangedTimer{TimerSamples};
    bool configurationSaveRequested = false;
    uint64_t lastPresentId = 0;
    uint32_t nativeCopyCounter = 0;
    int32_t renderFlagSampleCount = 0;
    External external;
    std::array<float, 2> texcoordWrapPoint{DefaultTexcoordWrapPoint, DefaultTexcoordWrapPoint};
    uint16_t extendedRefreshRate = NoRefreshRate;
    uint8_t renderToRAM = RenderToRAMFromConfiguration;
    bool vertexTestZActive = false;
    float ditherNoiseStrength = 1.0f;
    bool taskIsFrame = true;
    uint32_t taskFramebufferAddress = NoTaskFramebuffer;
    uint16_t refreshRate = NoRefreshRate;
    bool cpuFramebufferCompletionEnabled = false;
    bool cpuFramebufferPending = false;
    uint64_t cpuFramebufferWorkloadId = 0;
    VI cpuFramebufferVI;
    uint64_t graphicsTaskId = 0;
    std::vector<uint32_t> legacyCpuSource;
    bool nextWorkloadNeeded = false;
    // The reinterpretations of the workload being closed: one tile copy per distinct key.
    ReinterpretTileMap reinterpretTileMap;

private:
    // Not owned; null when the GPU passes are not available.
    StateGPUMaker* gpuMaker = nullptr;
    StateGPUMaker& requireGPUMaker() const;
    // Screen-update steps: the effect packet's conversion table and legacy pixels, and the GPU
    // upload of a CPU-drawn framebuffer whose RDRAM bytes changed (true: a new picture).
    void appendCpuEffectTables(Present& present, const Framebuffer* framebuffer) const;
    bool uploadCpuPicture(Framebuffer& framebuffer, Present& present);
    // Full-sync steps after the hand-over and the tile reinterpretation.
    enum class EarlyPresent { None, Presented, CpuFramebuffer };
    EarlyPresent earlyPresent(const Workload& workload);
    // Rendering to RAM, one full sync's pass over the pairs.
    struct RenderToRAM;
    struct RenderToRAMPair;
    // The pair's framebuffers and render targets; false when its colour draw rectangle is empty.
    bool renderToRAMPair(const FramebufferPair& pair, RenderToRAMPair& out);
    void prepareRenderToRAMTargets(RenderToRAM& pass);
    void beginRenderToRAMBatch(RenderToRAM& pass);
    void renderBatches(RenderToRAM& pass, uint32_t& loadOperationCursor, uint32_t& tileCursor);
    void resizeDepthTargets(RenderToRAM& pass);
    void destroyResizedFramebuffers(RenderToRAM& pass);
    void renderPendingPairs(RenderToRAM& pass, uint32_t end);
    // Closes the texture read rendering to RAM opened; nothing when none is open.
    void releaseRenderToRAMRead();
    void recordPairOperations(RenderToRAM& pass, uint32_t pairIndex, const std::vector<FramebufferOperation>& operations);
    void recordPair(RenderToRAM& pass, uint32_t pairIndex);
    // Brings the target up to date with the framebuffer before the pair draws; true when rows came
    // from RDRAM.
    bool synchronizeRenderToRAMTarget(RenderToRAM& pass, uint32_t pairIndex, Framebuffer& framebuffer,
                                      RenderTarget& target, bool readFromRAM, uint8_t fmt);
    void fillLegacyCpuSource();
    void completeTask();
    void prepareTile(Workload& workload, FramebufferPair& pair, const DrawCall& call, DrawCallTile& tile);
    void reinterpretTile(FramebufferPair& pair, const DrawCall& call, DrawCallTile& tile, uint64_t submission);
    // The External services an operation cannot do without; std::logic_error when set-up left them out.
    Interpreter& requireInterpreter() const;
    // Inline: every drawn triangle reaches the workload through it.
    WorkloadQueue& requireWorkloadQueue() const {
        if (external.workloadQueue == nullptr) {
            missingWorkloadQueue();
        }
        return *external.workloadQueue;
    }
    [[noreturn]] static void missingWorkloadQueue();
    PresentQueue& requirePresentQueue() const;
};

} // namespace RE64
