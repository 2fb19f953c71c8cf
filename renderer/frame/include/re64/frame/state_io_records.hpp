#pragma once

// The core and RDP sections of a renderer state capture as plain records, in image order. A capture
// copies the live values into them before writing; a restore reads into them and installs them only
// at commit. They depend on nothing but small value types, so the codecs of these two sections can
// be built and fuzzed on their own.

#include "re64/common/fixed_rect.hpp"
#include "re64/hle/load_operation.hpp"
#include "re64/load_tile.hpp"
#include "re64/common/math.hpp"
#include "re64/hle/rdp_records.hpp"
#include "re64/frame/vi.hpp"
#include "re64/frame/vi_history.hpp"

#include <array>
#include <cstdint>

namespace RE64::StateIO {

inline constexpr uint32_t RSPMemoryBytes = 4096;
inline constexpr float DefaultWrapPoint = 8092.0f;

// MI_INTR, then the eight DP command registers, in image order.
enum class CoreRegister : uint32_t {
    MIIntr,
    DPCStart,
    DPCEnd,
    DPCCurrent,
    DPCStatus,
    DPCClock,
    DPCBufBusy,
    DPCPipeBusy,
    DPCTmem,
    Count,
};

struct CoreRecord {
    uint32_t rdpHalf1 = 0;
    uint32_t rdpHalf2 = 0;
    uint16_t extendedRefreshRate = 0xFFFF;
    uint8_t renderToRAM = 255;
    bool vertexTestZActive = false;
    float ditherNoiseStrength = 1.0f;
    bool extendedRDRAM = false;
    std::array<float, 2> texcoordWrapPoint{DefaultWrapPoint, DefaultWrapPoint};
    uint32_t nativeCopyCounter = 0;
    uint64_t displayListCounter = 0;
    uint32_t displayListAddress = 0;
    bool rdramCheckRequested = false;
    bool taskIsFrame = true;
    uint16_t refreshRate = 0xFFFF;
    uint64_t lastScreenHash = 0;
    uint32_t viCountSinceFactor = 0;
    VI lastScreenVI;
    VIHistory viHistory;
    VIHistory presentVIHistory;
    uint32_t targetRate = 0;
    uint32_t stateFrameCounter = 0;
    uint32_t workloadFrameCounter = 0;
    std::array<uint32_t, static_cast<size_t>(CoreRegister::Count)> registers{};
    std::array<uint8_t, RSPMemoryBytes> dmem{};
    std::array<uint8_t, RSPMemoryBytes> imem{};
};

// What the image keeps of the RDP; the field names are the RDP's own.
struct RDPRecord {
    static constexpr int32_t StackCapacity = 16;
    static constexpr uint32_t TMEMBytes = 4096;
    static constexpr uint32_t TileCount = 8;
    static constexpr uint32_t PendingCommandCapacity = 256;

    // Carried as an enumeration word; 0 is the only reason a restore accepts.
    enum class CrashReason : int32_t { None = 0 };

    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    };
    // The extended flags word, unpacked in bit order.
    struct ExtendedFlags {
        uint32_t upscale2D = 0;
        uint32_t trueBilerp = 0;
        uint32_t scaleLOD = 0;
        uint32_t drawScale = 0;
        uint32_t drawScaleOrigin = 0;
        uint32_t drawScaleMode = 0;
    };

    std::array<uint8_t, TMEMBytes> tmem{};
    LoadTexture texture;
    std::array<LoadTile, TileCount> tiles{};
    std::array<uint64_t, TileCount> tileReplacementHashes{};
    ColorImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImageAddress = 0;
    bool depthImageChanged = false;
    ExtendedAlignment rectAlign;
    ExtendedAlignment scissorAlign;
    uint8_t rectAspect = 0;
    ExtendedFlags extendedFlags;
    std::array<LoadOperation, TMEMBytes / 8> tmemLoadOperations{};
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    int32_t combineStackSize = 1;
    std::array<uint32_t, StackCapacity> combineL{}; // the first command word
    std::array<uint32_t, StackCapacity> combineH{};
    int32_t envColorStackSize = 1;
    std::array<float4, StackCapacity> envColorStack{};
    int32_t primColorStackSize = 1;
    std::array<float4, StackCapacity> primColorStack{};
    std::array<float4, StackCapacity> primLODStack{}; // x and y are saved
    int32_t primDepthStackSize = 1;
    std::array<float4, StackCapacity> primDepthStack{}; // x and y are saved
    int32_t blendColorStackSize = 1;
    std::array<float4, StackCapacity> blendColorStack{};
    int32_t fogColorStackSize = 1;
    std::array<float4, StackCapacity> fogColorStack{};
    int32_t fillColorStackSize = 1;
    std::array<uint32_t, StackCapacity> fillColorStack{};
    int32_t scissorStackSize = 1;
    std::array<FixedRect, StackCapacity> scissorStack{};
    std::array<uint8_t, StackCapacity> scissorModeStack{};
    std::array<uint16_t, StackCapacity> scissorLeftOrigins{};
    std::array<uint16_t, StackCapacity> scissorRightOrigins{};
    std::array<int32_t, 6> convertK{};
    float3 keyCenter;
    float3 keyScale;
    uint32_t pendingCommandSize = 0;
    uint32_t pendingCommandMissing = 0;
    std::array<uint8_t, PendingCommandCapacity> pendingCommandBytes{};
    bool rectBatch = false;
    bool drawSuppressed = false;
    bool modernLightingScene = false;
    bool crashed = false;
    CrashReason crashReason = CrashReason::None;
};

// Packs the six values into the flags word; bits 27..31 come from `high`.
uint32_t packExtendedFlags(const RDPRecord::ExtendedFlags& flags, uint32_t high);
RDPRecord::ExtendedFlags unpackExtendedFlags(uint32_t word);

class Writer;
class Reader;

// The codecs: one definition each, instantiated for both directions. Every check runs after its
// group on both sides, on the values written or read.
void vi(Writer& io, VI& record);
void vi(Reader& io, VI& record);
void history(Writer& io, VIHistory& record);
void history(Reader& io, VIHistory& record);
void tile(Writer& io, LoadTile& record);
void tile(Reader& io, LoadTile& record);
void vector3(Writer& io, float3& record);
void vector3(Reader& io, float3& record);
void vector4(Writer& io, float4& record);
void vector4(Reader& io, float4& record);
void core(Writer& io, CoreRecord& record);
void core(Reader& io, CoreRecord& record);
void rdp(Writer& io, RDPRecord& record);
void rdp(Reader& io, RDPRecord& record);

} // namespace RE64::StateIO
