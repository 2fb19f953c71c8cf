#pragma once

// What the display-list decoders drive: the walk, the command tables, the RSP and the RDP see the
// frame only through this. Per-command data (the RSP and RDP models, RDRAM, the pending draw call
// and its change set, the return stack, the task's metadata) lies here in the open, read and written
// in place with no call; what reaches the workload, the framebuffer pairs, the tracked framebuffers,
// the traces and the application's services is a coarse operation the frame state implements. Used
// on the graphics thread only.

#include "re64/hle/camera_acquisition.hpp"
#include "re64/common/command_warning.hpp"
#include "re64/gbi/display_list.hpp"
#include "re64/gbi/display_list_guards.hpp"
#include "re64/hle/draw_call.hpp"
#include "re64/hle/draw_status.hpp"
#include "re64/hle/f3dqrn_records.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/hle/framebuffer_flush_reason.hpp"
#include "re64/hle/projection_type.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/gbi/rdram.hpp"
#include "re64/hle/rsp.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace RE64 {

struct DrawData;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
class Interpreter;

class DisplayListSink {
public:
    using TaskCompletionFunction = void (*)(void*);
    // An RDRAM range whose texture scrolls, as the game declared it for one graphics task.
    struct TextureScrollRange {
        uint32_t begin;
        uint32_t end;
        uint64_t serial;
        uint32_t wrap_s;
        uint32_t wrap_t;
        int64_t phase_s;
        int64_t phase_t;
    };
    using MatrixGeneration = std::pair<uint32_t, uint64_t>; // (RDRAM address, generation)

    DisplayListSink(const DisplayListSink&) = delete;
    DisplayListSink& operator=(const DisplayListSink&) = delete;

    // RDRAM.
    RDRAM checkedRDRAM() const { return RDRAM(rdram, rdramSize); }
    // The host pointer of an RDRAM address; throws "Display-list data outside RDRAM" outside the image.
    uint8_t* fromRDRAM(uint32_t address) const;

    // The pending draw call.
    void updateDrawStatusAttribute(DrawAttribute attribute) { drawStatus.setChanged(attribute); }
    // Closes the pending call when an attribute changed while it holds geometry; true when any
    // attribute changed (the draw paths then reload them).
    virtual bool checkDrawState() = 0;
    // Brings the pending call up to date with the RSP and RDP for the attributes marked changed.
    virtual void loadDrawState() = 0;
    // Closes the pending draw call into the current framebuffer pair; nothing when it is empty.
    virtual void flush() = 0;
    // Sprite backgrounds bracket their draw calls so that the developer tools can find them.
    virtual void startSpriteCommand(uint64_t address) = 0;
    virtual void endSpriteCommand() = 0;
    // Closes the current framebuffer pair of the workload; nothing once every pair is submitted.
    virtual void submitFramebufferPair(FramebufferFlushReason reason) = 0;

    // The workload the display lists fill.
    virtual DrawData& drawData() = 0;
    virtual void addCommandWarning(CommandWarning warning) = 0;
    // A world transform begins at this vertex of the draw data.
    virtual void addTransformVertexStart(uint32_t vertex) = 0;

    // The current framebuffer pair of the workload, the one every draw goes into.
    enum class PairProjection : uint8_t {
        NoPair,  // no colour image was named yet: there is nothing to draw into
        Current, // the pair's last projection has this transform and kind
        Other,   // it has another one, or none
    };
    virtual PairProjection currentPairProjection(uint32_t transformIndex, ProjectionType type) = 0;
    // Starts a projection in the current pair and returns its index.
    virtual uint32_t changePairProjection(uint32_t transformIndex, ProjectionType type) = 0;
    // Starts a pair for these images, or reuses the last one when nothing went into it.
    virtual void addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                                    uint32_t depthAddress) = 0;
    // What a draw reached, in quarter pixels. The current pair's areas only ever grow: the scissor
    // always merges into its scissor area, a non-null viewport into its viewport area, and a
    // non-null drawn area into its colour area and, with depth set, its depth area.
    struct DrawnArea {
        FixedRect scissor;
        FixedRect viewport;
        FixedRect drawn;
        bool depth = false;
    };
    virtual void mergeDrawnArea(const DrawnArea& area) = 0;
    // Which image of the current pair a read of RDRAM [start, end) takes from where the pair drew:
    // the colour image is looked at first, the depth image only while the pair writes depth.
    enum class ImageOverlap : uint8_t { None, Color, Depth };
    virtual ImageOverlap currentPairOverlap(uint32_t start, uint32_t end) = 0;

    // The framebuffers tracked in RDRAM, as TMEM loads meet them.
    // Forgets the framebuffer regions recorded for the TMEM words a load overwrites.
    virtual void discardRegionsTMEM(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask) = 0;
    // Records which TMEM words a load filled from a tracked framebuffer, and for a tile load asks
    // for a tile copy of the pixels it read; nothing when the configuration copies on the CPU.
    virtual void trackFramebufferLoad(uint32_t tmemStart, uint32_t tmemWords, uint32_t tmemMask, uint32_t addressStart,
                                      uint32_t addressEnd, uint32_t lineWidth, uint32_t rowCount, bool is32,
                                      bool isTileLoad) = 0;
    // Whether RDRAM [start, end), read as rows of lineWidth texels, lies in a tracked framebuffer
    // as a valid framebuffer tile.
    virtual bool readsFramebufferTile(uint32_t start, uint32_t end, uint32_t lineWidth, uint32_t rowCount,
                                      bool is32) = 0;

    // The opt-in traces of the decoders, switched on as the frame's own traces are.
    enum class Trace : uint8_t { UntaggedCamera, OwnedSprite };
    virtual bool traceOn(Trace trace) const = 0;

    // The display-list call stack, bounded: a push beyond its depth throws
    // "Display-list call stack overflow"; a pop of an empty stack gives null.
    void pushReturnAddress(DisplayList* returnAddress) { returnAddressStack.push(returnAddress); }
    DisplayList* popReturnAddress() { return returnAddressStack.pop(); }

    // One walk: opened before its first command and closed on every exit, normal or thrown.
    virtual void beginWalk(uint32_t dlStartAddress) = 0;
    virtual void endWalk() = 0;
    // Detects CPU writes to tracked framebuffers in RDRAM; run before each walk.
    virtual void checkRDRAM() = 0;
    // The RDP's full sync, then its interrupt.
    virtual void fullSync() = 0;
    virtual void dpInterrupt() = 0;

    // The extended command set; each returns whether it took effect and changes nothing otherwise.
    virtual bool enableExtendedGBI(uint8_t opcode) = 0;
    virtual bool disableExtendedGBI() = 0;
    virtual bool pushExtendedGBI(uint8_t opcode) = 0;
    virtual bool popExtendedGBI() = 0;
    // Per-workload parameters, cleared when the next workload is begun.
    virtual void setRefreshRate(uint16_t rate) = 0;
    virtual void setRenderToRAM(uint8_t mode) = 0;
    virtual void setDitherNoiseStrength(float strength) = 0;
    virtual void setExtendedRDRAM(bool enabled) = 0;
    // s and t in 10.2 fixed point.
    virtual void setTexcoordWrapPoint(int16_t s, int16_t t) = 0;

    // The application's services; none (null) outside an application.
    virtual Interpreter* interpreter() const = 0;
    virtual const EmulatorConfiguration* emulatorConfig() const = 0;
    virtual const EnhancementConfiguration* enhancementConfig() const = 0;
    virtual const UserConfiguration* userConfig() const = 0;

    uint8_t* rdram = nullptr;
    // The bytes mapped behind rdram; display-list data is read only inside them.
    uint64_t rdramSize = RDRAM::DefaultSize;
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    DrawCall drawCall;
    DrawStatus drawStatus;
    ReturnStack returnAddressStack;
    // Extended RDRAM addressing for this workload: addresses with bit 31 set are physical.
    bool extendedRDRAM = false;
    // Counts the workloads begun; the id of the last one.
    uint64_t workloadCounter = 0;
    uint64_t lastWorkloadId = 0;
    // The command being run is a full sync that ends the task.
    bool taskFinal = false;
    TaskCompletionFunction taskCompletionCallback = nullptr;
    void* taskCompletionArgument = nullptr;
    // The current graphics task's metadata, copied in by the host adapter before each run.
    std::vector<TextureScrollRange> textureScrollRanges; // sorted by start
    std::vector<NativeCameraSample> nativeCameraSamples; // sorted by RDRAM address
    bool nativeCameraSamplesDeclared = false;
    std::vector<MatrixGeneration> matrixGenerations; // by address
    bool matrixGenerationsDeclared = false;

protected:
    explicit DisplayListSink(uint8_t* rdram_);
    // The RSP and RDP go last, after everything of the frame state.
    virtual ~DisplayListSink();
};

} // namespace RE64
