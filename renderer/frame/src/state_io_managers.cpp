// The manager sections: the render-target manager's sample pattern and HDR flag, the framebuffer
// manager's timestamps and the five collections, and the quantization sections after them.
//
// Entries of the collections (render targets, framebuffers with their buffers, tile copies with
// their textures, TMEM regions, reinterpretations and quantization histories) are not carried by
// this build: a manager that holds any is refused on both sides with one clear message, so that
// nothing is silently dropped from a save.

#include "re64/state_capture.hpp"
#include "re64/state_io.hpp"

namespace RE64::StateIO {

namespace {

constexpr uint64_t RenderTargetBound = 4096;
constexpr uint64_t FramebufferBound = 4096;
constexpr uint64_t TileCopyBound = 65536;
constexpr uint64_t RegionBound = 4096;
constexpr uint64_t ReinterpretationBound = 65536;
constexpr uint64_t QuantizationOwnerBound = 4096;

constexpr const char* EntriesUnsupported = "Renderer save-state manager entries are not part of this build yet";

bool validSampleCount(uint32_t count) { return count == 1 || count == 2 || count == 4 || count == 8; }

// One collection: its count, then its entries. No entry codec exists yet, so only empty ones pass.
template <typename IO>
void emptyCollection(IO& io, uint64_t liveCount, uint64_t bound) {
    uint64_t count = liveCount;
    io.count(count, bound);
    check(count == 0, EntriesUnsupported);
}

template <typename IO>
void managersCodec(IO& io, RenderTargetManager& targets, FramebufferManager& framebuffers) {
    rhi::RenderMultisampling& multisampling = targets.multisampling;
    io.field(multisampling.sampleCount);
    check(validSampleCount(multisampling.sampleCount), "Invalid saved GPU sample count");
    io.field(multisampling.sampleLocationsEnabled);
    for (uint32_t i = 0; i < multisampling.sampleCount; ++i) {
        rhi::RenderSampleLocation& location = multisampling.sampleLocations[i];
        io.field(location.x);
        io.field(location.y);
        check(location.x >= -8 && location.x <= 7 && location.y >= -8 && location.y <= 7,
              "Invalid saved sample location");
    }
    io.field(targets.usesHDR);
    check(targets.overrides.empty(), "Cannot save temporary render target overrides");
    io.field(framebuffers.usedTimestamp);
    io.field(framebuffers.writeTimestamp);
    emptyCollection(io, targets.targets.size(), RenderTargetBound);
    emptyCollection(io, framebuffers.framebuffers.size(), FramebufferBound);
    emptyCollection(io, framebuffers.tileCopies.size(), TileCopyBound);
    emptyCollection(io, framebuffers.regionsTMEM.size(), RegionBound);
    // The manager keeps no reinterpretations between workloads: the full sync rebuilds them.
    emptyCollection(io, 0, ReinterpretationBound);
}

template <typename IO>
void quantizationCodec(IO& io, FramebufferManager& framebuffers) {
    uint64_t owners = framebuffers.framebuffers.size();
    io.count(owners, QuantizationOwnerBound);
    check(owners == framebuffers.framebuffers.size(), "Saved quantization owner count mismatch");
    check(owners == 0, EntriesUnsupported);
}

} // namespace

void managers(Writer& io, RenderTargetManager& targets, FramebufferManager& framebuffers) {
    managersCodec(io, targets, framebuffers);
}
void managers(Reader& io, RenderTargetManager& targets, FramebufferManager& framebuffers) {
    managersCodec(io, targets, framebuffers);
}
void quantizationHistory(Writer& io, FramebufferManager& framebuffers) { quantizationCodec(io, framebuffers); }
void quantizationHistory(Reader& io, FramebufferManager& framebuffers) { quantizationCodec(io, framebuffers); }

} // namespace RE64::StateIO
