#pragma once

// The renderer application's component factory for tests that run the renderer on the machine's
// software rasteriser: the production components (file dialogs included), but for the present queue (the present ring with a
// consumer thread of its own), the inspector (refused without a window) and, when a test gives one, the texture cache
// (the map-backed test cache, taking pack sets as given). The render interface is made for the window the application
// asks with (none for a renderer without a window), its validation layer reporting into the running
// test. Shared by the headless renderer and the tests that build a whole renderer context.

#include "re64/app/application_components.hpp"

#include <memory>

namespace re64_test {

class TextureCacheMapDouble;

// The present queue without a present thread or swap chain: the renderer's present ring, whose
// consumer is a thread of its own that takes every published present once the render thread
// finished its workload, lets go of the present's interpolation output slot and publishes its id.
// The consumer starts in setup and is joined by waitForShutdown (or the destructor).
std::unique_ptr<RE64::PresentQueueComponent> makePresentRing();

// `textures`, when given, holds every texture there is; the factory keeps it alive with the cache it
// makes. Without it the texture cache is the renderer's own.
std::unique_ptr<RE64::ApplicationComponents> makeHeadlessComponents(
    std::shared_ptr<TextureCacheMapDouble> textures = nullptr);
// The same, but presents are shown in the application's window by the renderer's own present queue
// and its present thread, with the renderer's own developer overlay over them.
std::unique_ptr<RE64::ApplicationComponents> makeWindowComponents(std::shared_ptr<TextureCacheMapDouble> textures);

} // namespace re64_test
