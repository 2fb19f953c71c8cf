#pragma once

// Tracks every framebuffer the renderer has drawn, keyed by its RDRAM address, and notices when the
// game's CPU wrote into one by comparing XXH3-64 hashes of its RDRAM bytes. It also follows
// framebuffer bytes loaded into TMEM: which TMEM words came from which framebuffer tile, and which
// tile copy holds those texels on the GPU.
//
// Every read of RDRAM is bounded by the image: a framebuffer's RAM extent is its largest drawn size
// cut at the end of the mapped RDRAM, so an image that runs past the end is hashed and stored only
// up to it. The manager takes no lock; each instance belongs to one thread at a time.
//
// GPU side: CPU-written pixels are uploaded into framebuffer changes on the graphics thread
// (uploadRAM) and drawn into render targets as operations (writeChanges). Tile copies and
// reinterpretations are set up before any of a list's commands is recorded (textures allocated,
// render targets resized), then recorded in batches: one barrier call before and one after all
// copies, likewise for the reinterpretations. A tile copy or placeholder the device refuses to make
// leaves that copy ignored with one line on stderr, so later operations are still recorded.

#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_operation.hpp"
#include "re64/frame/framebuffer_operation_records.hpp"
#include "re64/frame/framebuffer_storage.hpp"
#include "re64/gpu/framebuffer_tile.hpp"
#include "re64/gbi/rdram.hpp"
#include "rhi/render_interface.hpp"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

namespace RE64 {

class RenderTargetManager;
class RenderWorker;
class ShaderLibrary;
class TextureLookup;
class NativeTarget;

class FramebufferManager {
public:
    static constexpr uint32_t OperationSlots = 12;
    // TMEM words from here on hold palettes and the upper halves of 32-bit texels.
    static constexpr uint32_t UpperHalfWords = 256;

    struct RegionTMEM {
        uint32_t start = 0; // 64-bit TMEM words, end exclusive
        uint32_t end = 0;
        // Only its address is known when the region is made; all zero once the region is trimmed.
        FramebufferTile tile;
        uint64_t tileCopyId = 0; // 0: none yet
        // The load overlapped rows the framebuffer drew since tracking was reset.
        bool unsynchronized = false;
    };
    using RegionList = std::list<RegionTMEM>;

    struct TileCopy {
        uint64_t id = 0;
        std::unique_ptr<rhi::RenderTexture> texture;
        // Draw target over the texture (tile copies only); declared after it, so it goes first.
        std::unique_ptr<rhi::RenderFramebuffer> framebuffer;
        uint32_t textureWidth = 0; // multiples of 32
        uint32_t textureHeight = 0;
        uint32_t address = 0;
        int32_t left = 0;
        int32_t top = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint64_t usedTimestamp = 0;
        bool ulScaleS = true;
        bool ulScaleT = true;
        std::array<uint32_t, 2> texelShift{0, 0};
        std::array<uint32_t, 2> texelMask{0xFFFFFFFFu, 0xFFFFFFFFu};
        std::array<int32_t, 2> ditherOffset{0, 0};
        uint32_t ditherPattern = 0;
        float sampleScale = 1.0f;
        bool readColorFromStorage = false;
        bool readDepthFromStorage = false;
        bool discardFirst = false;
        bool ignore = false;
    };

    // A reinterpretation's destination size and sampleScale for a source copy of srcWidth x
    // srcHeight: the width shifted by the difference of the sizes, both clamped to 1..16384.
    struct ReinterpretSize {
        uint32_t width = 0;
        uint32_t height = 0;
        float sampleScale = 1.0f;

        bool operator==(const ReinterpretSize&) const = default;
    };

    // What checkRegionsTMEM found for a TMEM range; tileCopyId 0 when no copy serves it.
    struct RegionCheck {
        uint64_t tileCopyId = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        uint32_t lineWidth = 0;
        uint8_t siz = 0; // the framebuffer tile's
        uint8_t fmt = 0;
        bool reinterpret = false;
        bool unsynchronized = false;

        bool operator==(const RegionCheck&) const = default;
    };

    std::map<uint32_t, Framebuffer> framebuffers;
    std::map<uint64_t, TileCopy> tileCopies;
    std::unique_ptr<rhi::RenderTexture> dummyTexture;
    // Zero bytes the placeholder palette is filled from; kept with it.
    std::unique_ptr<rhi::RenderBuffer> dummyUpload;
    std::array<std::vector<std::unique_ptr<ReinterpretDescriptorSet>>, OperationSlots> reinterpretPools;
    std::array<uint32_t, OperationSlots> reinterpretPoolUsed{};
    uint32_t operationSlot = 0;
    RegionList regionsTMEM; // newest first
    FramebufferChangePool changePool;
    uint64_t usedTimestamp = 0;  // generation of tile-copy use
    uint64_t writeTimestamp = 0; // last one handed out

    FramebufferManager();
    ~FramebufferManager();
    FramebufferManager(const FramebufferManager&) = delete;
    FramebufferManager& operator=(const FramebufferManager&) = delete;

    // Tracking of framebuffers in RDRAM.
    Framebuffer& get(uint32_t address, uint8_t siz, uint32_t width, uint32_t height);
    Framebuffer* find(uint32_t address) const;
    Framebuffer* findMostRecentContaining(uint32_t start, uint32_t end);
    uint64_t nextWriteTimestamp();
    uint64_t getUsedTimestamp() const { return usedTimestamp; }
    void resetTracking();
    void hashTracking(const RDRAM& rdram);
    void checkRAM(const RDRAM& rdram, std::vector<Framebuffer*>& changed, bool updateHashes);
    void changeRAM(const Framebuffer* written, uint32_t start, uint32_t end);
    void storeRAM(FramebufferStorage& storage, const RDRAM& rdram, uint32_t pairIndex) const;
    void performDiscards(const std::vector<uint32_t>& addresses);
    // The bytes of fb that lie in the image: its RAM extent cut at the end of rdram.
    static uint32_t ramBytes(const Framebuffer& fb, const RDRAM& rdram);

    // CPU changes. Uploads each framebuffer's rows from rdram into a change of `pool`, comparing
    // with what its native target last held, and counts the changed bytes. A framebuffer whose
    // count reaches a quarter of its RAM extent is listed in `discards` when allowed (rebuilt from
    // RDRAM at its next use); every other one gets a write operation appended to `operations`,
    // whose earlier entries are kept. Records into the worker's open list.
    void uploadRAM(RenderWorker* worker, std::span<Framebuffer* const> framebuffers, FramebufferChangePool& pool,
                   const RDRAM& rdram, bool allowDiscards, std::vector<FramebufferOperation>& operations,
                   std::vector<uint32_t>& discards, const ShaderLibrary& shaderLibrary);
    // Records the drawing of a write operation's change into the framebuffer's render target;
    // nothing for an untracked or never-written framebuffer, an unknown change or an empty target.
    void writeChanges(RenderWorker* worker, FramebufferChangePool& pool, const FramebufferOperation& operation,
                      RenderTargetManager& renderTargetManager, const ShaderLibrary& shaderLibrary);

    // Framebuffer tiles, tile copies and operations.
    bool makeFramebufferTile(const Framebuffer* fb, uint32_t start, uint32_t end, uint32_t lineWidth,
                             uint32_t rowCount, FramebufferTile& out, bool is32) const;
    static FramebufferOperation makeTileCopyTMEM(uint64_t id, const FramebufferTile& tile);
    static FramebufferOperation makeTileReintepretation(uint64_t srcId, uint8_t srcSiz, uint8_t srcFmt, uint64_t dstId,
                                                        uint8_t dstSiz, uint8_t dstFmt, bool ulScaleS, bool ulScaleT,
                                                        std::array<uint32_t, 2> texelShift,
                                                        std::array<uint32_t, 2> texelMask, uint64_t tlutHash,
                                                        uint32_t tlutFormat, uint8_t palette);
    uint64_t findTileCopyId(uint32_t width, uint32_t height);
    void clearUsedTileCopies();
    void destroyAllTileCopies();
    void resetOperations(uint32_t slot);

    // Operations on the render side. Setup allocates tile-copy textures and grows the render
    // targets they read (adding those that grew to `resized`); recording records every operation
    // into the worker's open list. `storage` and `pool` refill resized targets from the workload's
    // snapshots at `pairIndex`; `nativeTarget` stands in for each framebuffer's own when given.
    void setupOperations(RenderWorker* worker, std::span<const FramebufferOperation> operations,
                         glm::vec2 resolutionScale, RenderTargetManager& renderTargetManager,
                         std::unordered_set<RenderTarget*>& resized);
    void recordOperations(RenderWorker* worker, FramebufferChangePool* pool, const FramebufferStorage* storage,
                          const ShaderLibrary& shaderLibrary, TextureLookup* textureCache,
                          std::span<const FramebufferOperation> operations, RenderTargetManager& renderTargetManager,
                          glm::vec2 resolutionScale, uint32_t pairIndex, uint64_t submission,
                          NativeTarget* nativeTarget);
    // Slot 0 reset, every operation set up, then all recorded.
    void performOperations(RenderWorker* worker, FramebufferChangePool* pool, const FramebufferStorage* storage,
                           const ShaderLibrary& shaderLibrary, TextureLookup* textureCache,
                           std::span<const FramebufferOperation> operations, RenderTargetManager& renderTargetManager,
                           glm::vec2 resolutionScale, uint32_t pairIndex, uint64_t submission,
                           std::unordered_set<RenderTarget*>& resized);

    static ReinterpretSize reinterpretSize(uint32_t srcWidth, uint32_t srcHeight, uint8_t srcSiz, uint8_t dstSiz);
    // The push constants a reinterpretation operation dispatches with into `dst`; the noise seed
    // is the destination id plus `writeTimestamp`, low 32 bits.
    static FbReinterpretCB reinterpretConstants(const TileCopy& dst, const FramebufferOperation& operation,
                                                uint64_t writeTimestamp, bool usesHDR);
    // TextureCopyPS's constants for a copy from a target of targetWidth x targetHeight: the copy's
    // origin, and its size clipped to the target (never below 0).
    static TextureCopyCB copyConstants(const TileCopy& copy, uint32_t targetWidth, uint32_t targetHeight);

    // TMEM regions filled from framebuffers.
    void insertRegionsTMEM(uint32_t fbAddress, uint32_t tmemStart, uint32_t size, uint32_t mask, bool is32,
                           bool unsynchronized, std::vector<RegionList::iterator>* out);
    void discardRegionsTMEM(uint32_t tmemStart, uint32_t count, uint32_t mask);
    void synchronizeRegionsTMEM();
    RegionCheck checkRegionsTMEM(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth, uint8_t siz, uint8_t fmt,
                                 uint16_t tileSize, bool checkSecondRange, uint8_t palette) const;

private:
    void discardRangeTMEM(uint32_t start, uint32_t end);
    void createTileCopySetup(RenderWorker* worker, const FramebufferOperation& operation, glm::vec2 resolutionScale,
                             RenderTargetManager& renderTargetManager, std::unordered_set<RenderTarget*>& resized);
    void reinterpretTileSetup(RenderWorker* worker, const FramebufferOperation& operation, bool usesHDR);
    // Makes sure copy has a texture of at least width x height (and a framebuffer when asked);
    // false, with the copy ignored and holding neither, when the device refuses.
    bool prepareCopyTexture(RenderWorker* worker, TileCopy& copy, uint32_t width, uint32_t height, bool usesHDR,
                            bool withFramebuffer);
    void createTileCopyRecord(RenderWorker* worker, const FramebufferOperation& operation, FramebufferChangePool* pool,
                              const FramebufferStorage* storage, const ShaderLibrary& shaderLibrary,
                              RenderTargetManager& renderTargetManager, uint32_t pairIndex, NativeTarget* nativeTarget,
                              CommandListCopies& copies, CommandListDiscards& discards);
    void reinterpretTileRecord(RenderWorker* worker, const FramebufferOperation& operation, TextureLookup* textureCache,
                               uint64_t submission, bool usesHDR, CommandListReinterpretations& reinterpretations,
                               CommandListDiscards& discards);
    // The 1 x 1 placeholder palette, made (and filled with a zero entry) on first need; null when
    // the device refuses.
    rhi::RenderTexture* placeholderPalette(RenderWorker* worker);
    ReinterpretDescriptorSet* nextReinterpretSet(RenderWorker* worker);
};

} // namespace RE64
