#pragma once

// The texture cache. Its static members turn image files and pixels into GPU textures: each fills a
// CPU-visible upload buffer, records into the caller's command list one barrier that moves the new
// texture to the copy-destination layout and one buffer-to-texture copy per mip level, and hands the
// upload buffer to the caller, who keeps it alive until the list has executed and then moves the
// texture to the layout it is read in.
//
// Upload layout: rows at a pitch rounded up to 256 bytes, levels at offsets rounded up to 512 bytes,
// padding zero (DDS) or unwritten (RGBA), so one buffer serves all levels with one copy each.
// A pool, when given, must come with the mutex that guards it; the lock is held only around the
// buffer's creation.
//
// Uploads: the texture manager queues TMEM loads from the graphics thread; the "RE64 Texture" thread
// takes everything queued in one batch per pass, copies the TMEM bytes into one-dimensional R8_UINT
// textures on the copy worker's queue, decodes the loads that ask for it into RGBA8 textures on the
// direct worker's queue, orders that work before the workload and framebuffer queues (through one of
// eight dependency slots when they are other hardware queues), publishes the textures into the map
// under `textureMapMutex`, and then waits for the GPU and retires the batch. A batch the rhi refuses
// is dropped whole: its textures are destroyed, its uploads leave the queue and their hashes come
// back from the next `evict`, so the texture manager uploads them again.
//
// Lock order: `packChangeMutex` before everything else, `textureMapMutex` before `uploadQueueMutex`,
// and `textureMapMutex` before `streamDescStackMutex`; the upload thread never holds two of them
// otherwise.
//
// Pack sets: a load or a clear holds the upload thread at its intake and brings the streams to rest
// before it touches the set, so no pass resolves, and no stream reads, against a set being replaced;
// the queued activation changes and resolved paths, whose pack indices belong to the old set, are
// dropped with it. A pack's active state changes only in the upload thread's pass.
//
// Replacements: the upload thread collects for each upload the entry of the last active pack that
// replaces it and attaches the image at publish: one already loaded, the pack's low-mip texture while
// the full image is queued to the "RE64 Stream" threads (one request per pack path, served newest
// first in batches of 8), or, for preload and stall entries, an image loaded on the spot. Stream
// threads hand finished textures back through `streamResultQueue`; the next pass adds them to the
// replacement map and resolves the loads that waited for them again.
//
// Reads: every lookup, eviction and read epoch runs under `textureMapMutex` for its whole call.
// A reader acquires a read epoch before it takes texture pointers or slot copies out of the map and
// releases it once the GPU work that samples them has completed; a texture retired meanwhile lives
// until no epoch open at its retirement is left. Reclaimed native textures wait in 64 recycle slots
// (at most 16 MiB of `memorySize`) for an upload of the same shape; everything else reclaimed is
// destroyed on the thread that collects it.

#include "re64/textures/low_mip_cache_texture.hpp"
#include "re64/hle/replacement_lookup.hpp"
#include "re64/passes/texture.hpp"
#include "re64/passes/texture_cache_access.hpp"
#include "re64/textures/texture_map.hpp"
#include "re64/textures/texture_upload.hpp"

#include "re64/frame/texture_cache_sync.hpp"
#include "re64/textures/tmem_upload_queue.hpp"

#include "re64/textures/replacement_directory.hpp"
#include "re64/textures/replacement_map_addition.hpp"
#include "re64/textures/replacement_resolved_path.hpp"
#include "re64/common/thread.hpp"

#include "rhi/render_interface.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace RE64 {

class RenderWorker;
class ShaderLibrary;

// The descriptor set of one decode dispatch: the TMEM texture (binding 1, sampled) and the RGBA8
// output (binding 2, read-write), made on the direct worker's device.
struct TextureDecodeDescriptorSet {
    std::unique_ptr<rhi::RenderDescriptorSet> set;
    uint32_t tmemIndex = 0;
    uint32_t outputIndex = 0;
};

class TextureCache : public TextureCacheAccess,
                     public ReplacementLookup,
                     public TextureCacheSync,
                     public TMEMUploadQueue {
public:
    static constexpr uint32_t RecycleSlotCount = 64;
    static constexpr uint64_t RecycleBudgetBytes = 0x1000000; // 16 MiB of `memorySize`
    static constexpr uint64_t LastEpoch = 0xFFFFFFFFFFFFFFFEull; // the largest epoch ever issued
    static constexpr uint32_t DependencySlotCount = 8;
    static constexpr uint32_t TMEMBytes = 4096; // every TMEM texture, whatever its upload carried

    // The workers that order a batch's decode work before a consumer queue that is another hardware
    // queue than the direct worker's; empty when the queues are shared (queue order does it then).
    struct WorkloadDependencySlot {
        std::unique_ptr<RenderWorker> workloadWorker;
        std::unique_ptr<RenderWorker> framebufferWorker;
        std::unique_ptr<rhi::RenderCommandSemaphore> workloadSemaphore;
        std::unique_ptr<rhi::RenderCommandSemaphore> framebufferSemaphore;
        bool pending = false; // a signal of the slot has not been waited for yet
    };

    // One queued load of a pack image for the stream threads.
    struct StreamDescription {
        uint32_t directoryIndex = 0;
        std::string relativePath;
        bool fromPreload = false; // queued by the pack loader rather than by the upload thread
    };

    // One image a stream thread loaded, its copies complete, for the upload thread to take.
    struct StreamResult {
        std::unique_ptr<Texture> texture;
        uint32_t directoryIndex = 0;
        std::string relativePath;
        bool fromPreload = false;
    };

    class StreamThread;

    // How a stream thread lowers its priority; a seam for tests of the refusal.
    using PriorityFunction = bool (*)(Thread::Priority priority);

    // The renderer's "Texture Direct", "Texture Copy", "Workload Graphics" and "Framebuffer Graphics"
    // workers (not owned; they outlive the cache), the stream threads it may use and its shader
    // library, whose texture-decode pipeline must be built. Starts the upload thread and the stream
    // threads, which lower their priority through `setStreamPriority`. Throws
    // std::invalid_argument for a missing worker or library, std::runtime_error for a library without
    // the decode pipeline, and passes on what the rhi or a render worker throws; nothing is left
    // running then.
    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, RenderWorker* workloadWorker,
                 RenderWorker* framebufferWorker, uint32_t streamThreadCount, const ShaderLibrary* shaderLibrary,
                 PriorityFunction setStreamPriority = &Thread::setCurrentThreadPriority);
    // Unloads the packs, drops the queued stream requests and stops the stream threads once their
    // batches are done, lets the upload thread finish its pass (and take what is still queued), joins
    // it, waits for the dependency slots' pending signals and releases everything.
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The slot of `hash`, marked used in `frame`; false and index 0 for an unknown hash. Replacements
    // are not looked at.
    bool useTexture(uint64_t hash, uint64_t frame, uint32_t& textureIndex) override;
    // Whether an active pack holds `hash` itself (no older hash version is computed).
    bool hasReplacement(uint64_t hash) override;
    // The TMEM bytes of the slot of `hash`; empty for an unknown hash.
    std::vector<uint8_t> copyTextureTMEM(uint64_t hash);
    // The TMEM texture of the native texture in slot `index`, as useTexture gives it (a palette is a
    // raw TMEM load, so it has no other); null for a free slot or an index past the slots.
    rhi::RenderTexture* getTexture(uint32_t index) override;
    // useTexture and getTexture under one hold of the map's mutex.
    rhi::RenderTexture* useTextureResource(uint64_t hash, uint64_t frame) override;
    // Evicts the slots stale in `frame` (their hashes in `evictedHashes`, emptied first) and collects
    // the retired textures; the hashes of uploads dropped with a refused batch since the last call
    // follow. True when any slot was evicted or any upload dropped.
    bool evict(uint64_t frame, std::vector<uint64_t>& evictedHashes) override;
    uint64_t acquireTextureRead() override;
    void releaseTextureRead(uint64_t epoch) override;
    void copyTextureMap(TextureMapSnapshot& out) override;
    // A recycled native texture of the upload's width, height, decode flag and TMEM size, taken out of
    // its slot (the lowest such slot), or null.
    std::unique_ptr<Texture> takeNativeTextureStorage(const TextureUpload& upload);
    // Publishes a native texture made elsewhere under `hash`, used in `frame` (its creation frame
    // too), as the upload thread publishes its own; null then. A hash the cache holds keeps its
    // texture, and the given one comes back.
    std::unique_ptr<Texture> publishTexture(uint64_t hash, uint64_t frame, std::unique_ptr<Texture> texture);
    // Retires a texture the cache owns no more (as clearing a pack set retires its replacements). It
    // is stamped, then recycled or destroyed, by the next collection: the next acquire, release or
    // eviction.
    void retireTexture(std::unique_ptr<Texture> texture);
    // Continues the read epochs after `lastIssued` (a session's epochs resumed, or the end of them
    // reached sooner). Throws std::invalid_argument for an epoch issued already or past `LastEpoch`.
    void resumeReadEpochsAfter(uint64_t lastIssued);
    // The replacement pool's budget; the upload thread's next publish evicts down to it.
    void setReplacementPoolMaxSize(uint64_t bytes);
    // The budget set-up gives the pool on a device reporting `deviceMemoryBytes`: 512 MiB when twice
    // the memory is below 1.5 GiB, else two thirds of twice the memory.
    static uint64_t replacementPoolSizeFor(uint64_t deviceMemoryBytes);
    void getReplacementPoolStats(uint64_t& usedBytes, uint64_t& cachedBytes, uint64_t& maxBytes);

    // A new texture from the bytes of a DDS or PNG file (told apart by their first four bytes), or
    // null when the bytes are not a usable file of either kind.
    static std::unique_ptr<Texture> loadTextureFromBytes(rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                                                         const std::vector<uint8_t>& bytes,
                                                         std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                                                         rhi::RenderPool* pool = nullptr,
                                                         std::mutex* poolMutex = nullptr);

    // Fills `texture` with every mip level of a DDS file, in the file's own GPU format. False when
    // the file is refused or the device cannot make the texture; the texture and the caller's upload
    // buffer are then exactly as before.
    static bool setDDS(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                       const uint8_t* bytes, uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                       rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Fills `texture` with 8-bit RGBA pixels, `rowPitch` bytes apart. Throws std::invalid_argument
    // for invalid arguments and std::runtime_error when the device refuses the texture, the buffer or
    // its mapping; the texture and the caller's upload buffer are then as before.
    static void setRGBA32(Texture* texture, rhi::RenderDevice* device, rhi::RenderCommandList* commandList,
                          const uint8_t* pixels, uint64_t byteCount, uint32_t width, uint32_t height,
                          uint32_t rowPitch, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                          rhi::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr);

    // Makes a texture for every image of a pack's low-mip cache file whose path `textures` does not
    // hold yet. The file's bytes are already laid out as the copies read them, so they become the
    // upload buffer unchanged; one barrier command and one copy per level are recorded. False when
    // the file is refused as a whole, the device lacks what it needs, or the device refuses a texture,
    // the buffer or its mapping (printing one line then); `uploadBuffer`, `textures` and
    // `memoryBytes` are then exactly as before and nothing is recorded.
    static bool setLowMipCache(rhi::RenderDevice* device, rhi::RenderCommandList* commandList, const uint8_t* bytes,
                               uint64_t byteCount, std::unique_ptr<rhi::RenderBuffer>& uploadBuffer,
                               std::unordered_map<std::string, LowMipCacheTexture>& textures, uint64_t& memoryBytes);

    // Queues one TMEM load for the upload thread: `bytes` (4096 of them) or none (null or a count of
    // 0) for an empty texture, which gets 4096 bytes of zeros. Called on the graphics thread.
    void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t* bytes, int32_t byteCount,
                            int32_t width, int32_t height, uint32_t tlut, const LoadTile& loadTile,
                            bool decodeTMEM) override;
    // Queues TMEM loads for the upload thread in one intake, so that its next pass takes them
    // together. Each carries 4096 bytes or none; throws std::invalid_argument as queueGPUUploadTMEM
    // does, queuing none of them.
    void queueGPUUploads(std::vector<TextureUpload> uploads);
    // Returns when the upload, resolved-path, stream-result and pack-activation queues are empty and
    // the upload thread idle.
    void waitForUploadThreadIdle();
    // Holds the upload thread at its intake, as a pack-set change does, until as many releases:
    // what is queued meanwhile stays queued (for a view stepping through it); a pass already running
    // finishes. Whatever waits for the thread to go idle (addReplacement too) waits for the release
    // while work is queued. A release without a hold throws std::logic_error.
    void holdUploadIntake();
    void releaseUploadIntake();
    // Returns when no stream request is queued and every stream thread waits for work; with
    // `clearQueue`, the queued requests are dropped first (those a thread took still finish).
    void waitForAllStreamThreads(bool clearQueue);
    // Brings replacement streaming to rest: queued requests are dropped, the batches in flight finish
    // and are taken by the upload thread, results still handed over are destroyed and the stream
    // statistics read 0.
    void drainReplacementStreams();
    // Pack sets. Loads the packs (folders or ".rtz" archives, paths kept as given), highest priority
    // last, and makes them the set in use: their low-mip caches are uploaded on the "Texture Loader"
    // worker, the streams and the upload thread are brought to rest, the old set is retired under
    // `textureMapMutex`, the cached loads are queued to be resolved against the new set, and only
    // then are the new set's preloads queued for the stream threads.
    // False when a pack cannot be read, the previous set staying in use; `replacementLoadError` then
    // names the pack and the reason. An empty list unloads every pack.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    // A set of one pack.
    bool loadReplacementDirectory(const ReplacementDirectory& directory);
    // Why the last load failed, naming the pack; empty after a load that succeeded.
    std::string replacementLoadError() const;
    // The loaded packs in priority order, each with the active state the upload thread last applied.
    std::vector<ReplacementDirectory> loadedReplacementDirectories() const;
    // Unloads every pack: streams and the upload thread brought to rest, replacements detached, the
    // replacement map's textures retired.
    void clearReplacementDirectories();
    // Queues a loaded pack's new active state for the upload thread; false, nothing queued, when no
    // loaded pack has exactly this path.
    bool queueReplacementDirectoryEnabled(const std::filesystem::path& path, bool enabled);
    // Queues the new active state of the pack at `index` of the set; the pass drops a change naming
    // a pack outside the set it applies it to.
    void queueReplacementDirectoryEnabled(uint64_t index, bool enabled);
    // Appends the replacement of one cached load (at most one record, its hash set to `hash`): the
    // entry of the last active pack holding the load under the pack's hash version, computed from
    // `bytesTMEM` for versions 5 and lower when `bytesPresent`. With `onlyHash`, a pack is only
    // looked at when the load's hash for its version equals it. The caller holds `textureMapMutex`.
    void addResolvedPaths(uint64_t hash, uint32_t width, uint32_t height, uint32_t tlut, const LoadTile& loadTile,
                          const std::vector<uint8_t>& bytesTMEM, bool bytesPresent,
                          std::vector<ReplacementResolvedPath>& out, uint64_t onlyHash = 0);
    // Queues the replacement of every cached load again for the upload thread (only those matching
    // `onlyHash` when it is not 0), emptying `resolvedPathQueue` first with `clearQueue`. Takes
    // `textureMapMutex`; `reloadReplacementsLocked` is for callers that hold it.
    void reloadReplacements(bool clearQueue, uint64_t onlyHash = 0);
    void reloadReplacementsLocked(bool clearQueue, uint64_t onlyHash = 0);
    // Queues `request` for the stream threads and wakes them.
    void queueStream(StreamDescription request);
    // Queues `requests` at once (the last is served first) and wakes the stream threads.
    void queueStreams(std::vector<StreamDescription> requests);
    // Returns when every upload queued before the call is published (or dropped with a refused
    // batch); not until its GPU work completes.
    void waitForGPUUploads() override;
    void resetStreamPerformanceCounters();
    void addStreamLoadTime(uint64_t microseconds);
    // Microseconds; 0 before any load.
    uint64_t getAverageStreamLoadTime();
    // Whether every texel of a decoded load has full alpha, by the rule of its format; false for
    // formats the rule does not cover, palettes, loads of over 8192 texels and layouts that leave
    // TMEM.
    static bool isOpaqueLoad(const std::vector<uint8_t>& bytesTMEM, int32_t width, int32_t height, uint32_t tlut,
                             const LoadTile& tile);

    // Editing the database of the one loaded pack (pack 0). With any other number of packs loaded
    // every edit is ignored and those with a result return false. Each takes `textureMapMutex` for its
    // run, updates the database and the pack's map and queues the changed replacements again.
    // A hash the database lacks is ignored; a hash the pack's map lacks changes only the database.
    void setReplacementShift(uint64_t hash, ReplacementShift shift);
    void setReplacementOperation(uint64_t hash, ReplacementOperation operation);
    // Re-resolves every record of the pack's map and queues every cached load again.
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    // Stores `entry` as the database entry of `hash` (its hash set to it), a new one or in place of
    // the old; when the pack's map holds the hash, as setReplacementShift does.
    void setReplacementEntry(uint64_t hash, ReplacementTexture entry);
    // Makes the pack's image file at `relativePath` (backslashes taken as slashes; inside the pack:
    // not absolute, no "..") the replacement of `hash`: its entry and record are stored and the image,
    // loaded on the "Texture Loader" worker unless the pack already holds it, reaches the upload
    // thread. Brings the upload thread and the streams to rest first, and holds off pack-set changes
    // meanwhile. False, nothing changed, for a path outside the pack or a missing, empty or unusable
    // image.
    bool addReplacement(uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    void removeUnusedEntriesFromDatabase();
    // Writes the database to the pack folder's "re64.json" through "re64.json.new", keeping the
    // previous file as "re64.json.old". False for an archive pack, a database that cannot be
    // serialised or a refused file step (one line on stderr each); "re64.json" is then as it was.
    bool saveReplacementDatabase();

    // Whether the replacement map's textures are used: the renderer switches it as packs load.
    std::atomic<bool>& replacementMapEnabled() { return textureMap.replacementMapEnabled; }
    // Calls `read` with the replacement map (the packs, their database and resolved entries) under
    // `textureMapMutex`, and returns what it returns.
    template <typename Read>
    decltype(auto) readReplacementMap(Read&& read) const {
        std::lock_guard lock(textureMapMutex);
        return read(static_cast<const ReplacementMap&>(textureMap.replacementMap));
    }

    // Views of the state below for the tools and the tests. Each copies under the mutex that guards
    // what it reads; none is on a path a draw or an upload takes.

    // What the slot of one cached load holds. The textures stay alive while a read epoch acquired
    // before the view was taken is open.
    struct TextureSlotView {
        uint64_t hash = 0;
        uint32_t index = 0;
        Texture* texture = nullptr;     // the native texture
        Texture* replacement = nullptr; // null: none attached
        bool replacementReferenced = false;
    };
    // The slot of `hash`; none for a hash the cache does not hold.
    std::optional<TextureSlotView> findTextureSlot(uint64_t hash) const;
    // Every occupied slot, by index.
    std::vector<TextureSlotView> textureSlots() const;
    // The occupied slots, most recently used first, each with the frame of its last use.
    TextureMap::AccessList slotsByLastUse() const;

    // Where the cache's textures are in their lifetime, and the read epochs that decide it.
    struct TextureLifetimeState {
        uint64_t residentTextures = 0; // occupied slots
        uint32_t mapVersion = 0;       // changes when a slot is taken or its replacements change
        std::vector<Texture*> retiredTextures; // waiting for the reads open at their retirement
        std::vector<uint64_t> openReadEpochs;  // ascending
        uint64_t lastReadEpoch = 0;            // 0 before the first
        uint64_t reclaimedTextures = 0;        // retired textures destroyed
        std::array<const Texture*, RecycleSlotCount> recycledTextures{};
        uint64_t recycledBytes = 0;            // `memorySize` in the recycle slots
        uint64_t reusedNativeTextures = 0;     // recycled textures taken by uploads
    };
    TextureLifetimeState textureLifetimeState() const;

    // The upload thread's queues and whether a pass is running.
    struct UploadQueueState {
        size_t uploads = 0;
        std::vector<ReplacementResolvedPath> resolvedPaths;
        size_t streamResults = 0;
        std::vector<std::pair<uint64_t, bool>> directoryChanges; // pack index, active
        bool intakeHeld = false;
        bool passRunning = false;
    };
    UploadQueueState uploadQueueState();

    // The stream threads' queue and their statistics.
    struct StreamQueueState {
        std::vector<StreamDescription> requests; // the last is served first
        int32_t busyThreads = 0;
        uint64_t loadCount = 0; // images loaded since the statistics were last reset
    };
    StreamQueueState streamQueueState();

    // The semaphores a batch's submissions wait for and signal, and the dependency slots.
    struct DependencySlotState {
        const rhi::RenderCommandSemaphore* workloadSemaphore = nullptr;
        const rhi::RenderCommandSemaphore* framebufferSemaphore = nullptr;
        bool hasWorkloadWorker = false;
        bool hasFramebufferWorker = false;
        bool pending = false;
    };
    struct UploadSynchronizationState {
        const rhi::RenderCommandSemaphore* copySemaphore = nullptr;    // copies before the decode
        const rhi::RenderCommandSemaphore* recycleSemaphore = nullptr; // recycle work before the copies
        std::array<DependencySlotState, DependencySlotCount> slots;
        uint32_t nextSlot = 0;
    };
    // The upload thread's own state: read it while the thread is idle (after waitForUploadThreadIdle).
    UploadSynchronizationState uploadSynchronizationState() const;

    // The workers and stream thread count the cache was built with.
    RenderWorker* textureDirectWorker() const { return directWorker; }
    RenderWorker* textureCopyWorker() const { return copyWorker; }
    uint32_t configuredStreamThreadCount() const { return streamThreadCount; }

private:
    // The upload thread's replacement stages work on the state below.
    friend struct ReplacementStages;

    // Set at construction.
    const ShaderLibrary* const shaderLibrary;
    RenderWorker* const directWorker;
    RenderWorker* const copyWorker;
    const uint32_t streamThreadCount;

    std::vector<TextureUpload> uploadQueue; // guarded by uploadQueueMutex; not yet published
    // Guarded by uploadQueueMutex: replacements to attach to cached loads (hash = the load's key).
    std::vector<ReplacementResolvedPath> resolvedPathQueue;
    std::vector<StreamResult> streamResultQueue; // guarded by uploadQueueMutex; not yet taken
    // Guarded by uploadQueueMutex: pack activation changes (pack index, active), one per pack.
    std::vector<std::pair<uint64_t, bool>> directoryEnableQueue;
    // Guarded by uploadQueueMutex: holds of the upload thread's intake (a pack set being replaced or
    // cleared, or `holdUploadIntake`); the upload thread takes no work at its intake meanwhile.
    uint32_t intakeHolds = 0;
    std::mutex uploadQueueMutex;
    std::condition_variable uploadQueueChanged;  // work was queued, or the cache is going
    std::condition_variable uploadQueueFinished; // a batch was published, or the thread went idle
    bool uploadThreadActive = false;             // guarded by uploadQueueMutex
    std::atomic<bool> uploadThreadRunning{true};

    // The upload thread's own: they only grow, one entry per upload of the largest batch so far.
    std::vector<std::unique_ptr<rhi::RenderBuffer>> tmemUploadBuffers; // growth guarded by uploadBufferPoolMutex
    std::vector<TextureDecodeDescriptorSet> decodeDescriptorSets;
    std::unique_ptr<rhi::RenderPool> uploadBufferPool;
    std::mutex uploadBufferPoolMutex;

    std::array<WorkloadDependencySlot, DependencySlotCount> workloadDependencySlots; // upload thread's own
    uint32_t workloadDependencyCursor = 0;                                          // upload thread's own
    std::unique_ptr<RenderWorker> loaderWorker;  // "Texture Loader": pack loading
    std::unique_ptr<RenderWorker> recycleWorker; // "Texture Recycle": layouts of recycled TMEM textures
    std::unique_ptr<rhi::RenderCommandSemaphore> recycleSemaphore; // recycle work before the copies
    std::unique_ptr<rhi::RenderCommandSemaphore> copySemaphore;    // copies before the decode

    // Upload buffers of the replacements the current batch loads on the spot; the upload thread's own.
    std::vector<std::unique_ptr<rhi::RenderBuffer>> replacementUploadBuffers;

    std::vector<StreamDescription> streamDescStack; // guarded by streamDescStackMutex; the top is the back
    std::mutex streamDescStackMutex;
    std::condition_variable streamDescStackChanged; // a request was pushed, or the threads are stopping
    std::condition_variable streamThreadsResting;   // a stream thread went back to waiting for work
    // Stream threads not waiting for work; guarded by streamDescStackMutex.
    int32_t streamDescStackActiveCount = 0;
    const PriorityFunction setStreamPriority;

    std::mutex streamLoadTimeMutex;
    uint64_t streamLoadTimeTotal = 0; // guarded by streamLoadTimeMutex; microseconds
    uint64_t streamLoadCount = 0;     // guarded by streamLoadTimeMutex

    // Hashes of uploads dropped with a refused batch, handed out by the next `evict`.
    std::vector<uint64_t> droppedUploadHashes; // guarded by textureMapMutex

    // Declared before `recycledTextures` so that the recycle slots are emptied before the map goes.
    TextureMap textureMap;     // guarded by textureMapMutex, with its replacement map
    mutable std::mutex textureMapMutex;
    uint64_t lastReadEpoch = 0;             // guarded by textureMapMutex; 0 before the first
    std::vector<uint64_t> activeReadEpochs; // guarded by textureMapMutex; ascending
    uint64_t reclaimedTextureCount = 0;     // guarded by textureMapMutex; retired textures destroyed
    std::array<std::unique_ptr<Texture>, RecycleSlotCount> recycledTextures; // guarded by textureMapMutex
    uint64_t recycledBytes = 0;             // guarded by textureMapMutex; `memorySize` in the slots
    uint64_t reusedNativeTextureCount = 0;  // guarded by textureMapMutex; recycled textures taken

    class UploadBatch;
    class PackChangeHold;

    // Stamps, recycles or destroys the retired textures. The caller holds `textureMapMutex`.
    void collectEvictedTextures();
    // Queues one pack activation change, replacing a queued one of the same pack. The caller holds
    // `uploadQueueMutex`.
    void queueDirectoryChangeLocked(uint64_t index, bool enabled);

    // The upload thread's activation stage: applies the queued changes (those naming a pack outside
    // the set are dropped), re-resolves the cached loads into `resolvedPaths` and drops the queued
    // on-demand streams of packs switched off.
    void applyDirectoryChanges(const std::vector<std::pair<uint64_t, bool>>& changes,
                               std::vector<ReplacementResolvedPath>& resolvedPaths);
    // Retires the set in use and swaps `next` in (null: no set); the caller holds a `PackChangeHold`.
    void replacePackSet(ReplacementMap* next);
    void setReplacementLoadError(std::string error);
    // Stores the changed entry of `hash` in the one loaded pack's database and, when the pack's map
    // holds the hash, its values in the record (operation and shift resolved again) and queues the
    // loads of that hash again. The caller holds `textureMapMutex` and has checked that one pack is
    // loaded.
    void storeReplacementTextureLocked(uint64_t hash, ReplacementTexture texture);
    // Changes one value of the database entry of `hash`, if the one loaded pack's database has one.
    template <typename Change>
    void changeReplacementEntry(uint64_t hash, Change change);

    std::mutex databaseSaveMutex; // one database save at a time; taken before `textureMapMutex`
    std::mutex packChangeMutex; // one pack-set change at a time; taken before every other mutex
    mutable std::mutex replacementLoadErrorMutex;
    std::string replacementLoadErrorText; // guarded by replacementLoadErrorMutex

    void uploadThreadLoop();
    void createWorkers(RenderWorker* workloadWorker, RenderWorker* framebufferWorker);
    // A batch the rhi refused: its uploads leave the queue, their hashes wait for the next `evict`,
    // the waiters wake and one line names the rhi's reason.
    void dropBatch(const std::vector<TextureUpload>& batch, const char* reason);
    // Stops and joins the upload thread (which runs one last pass over what is still queued).
    void stopUploadThread();

    void startStreamThreads();
    // Drops the queued requests, lets the threads finish their batches and joins them.
    void stopStreamThreads();

    std::thread uploadThread; // "RE64 Texture"; started by the constructor once the rest is built
    // The "RE64 Stream" threads; made by the constructor after the upload thread.
    std::vector<std::unique_ptr<StreamThread>> streamThreads;
};

} // namespace RE64
