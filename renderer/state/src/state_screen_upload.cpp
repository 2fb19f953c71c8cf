// The screen update's upload of a framebuffer the game's CPU drew: its changed pixels go to the GPU
// on the "Framebuffer Graphics" worker and are drawn into its render target before the present is
// published, so the present thread finds the picture already there.

#include "re64/state/state.hpp"

#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"

#include <xxhash.h>

#include <stdexcept>
#include <unordered_set>
#include <vector>

namespace RE64 {

namespace {

// Scratch of the graphics thread, emptied after each use: the upload's discards (never any, since
// the screen update allows none) and the targets its operations resized (none for change writes).
thread_local std::vector<uint32_t> fbDiscards;
thread_local std::unordered_set<RenderTarget*> fbResized;

} // namespace

bool State::uploadCpuPicture(Framebuffer& fb, Present& present) {
    static constexpr uint8_t Empty = 0;
    const RDRAM image = checkedRDRAM();
    const uint32_t length = FramebufferManager::ramBytes(fb, image);
    const uint64_t hash = XXH3_64bits(length != 0 ? rdram + fb.addressStart : &Empty, length);
    if (hash == fb.ramHash) {
        return false;
    }
    RenderWorker* worker = external.framebufferGraphicsWorker;
    if (worker == nullptr || external.shaderLibrary == nullptr || renderTargetManager == nullptr) {
        throw std::logic_error("The screen update needs the framebuffer graphics worker and the shader library");
    }
    PresentQueue& presents = requirePresentQueue();
    Framebuffer* const uploaded[1] = {&fb};
    {
        // Recorded work runs and is waited for when the execution ends.
        RenderWorkerExecution execution(worker);
        present.framebufferOperations.clear();
        framebufferManager.uploadRAM(worker, uploaded, presents.presentChangePool, image, false,
                                     present.framebufferOperations, fbDiscards, *external.shaderLibrary);
        fbDiscards.clear();
        framebufferManager.performOperations(worker, &presents.presentChangePool, nullptr, *external.shaderLibrary,
                                             external.textureCache, present.framebufferOperations,
                                             *renderTargetManager, glm::vec2(1.0f, 1.0f), 0, workloadCounter,
                                             fbResized);
        fbResized.clear();
    }
    if (present.framebufferOperations.empty() ||
        present.framebufferOperations.front().type != FramebufferOperation::Type::WriteChanges) {
        present.framebufferOperations.clear();
        return false;
    }
    fb.ramHash = hash;
    present.cpuFramebufferWidth = fb.width;
    present.cpuFramebufferHeight = fb.height;
    return true;
}

} // namespace RE64
