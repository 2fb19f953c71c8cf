#pragma once

// The links the application gives the renderer context, the UI library's: its render hooks, the
// graphics reports handed on to the lent graphics settings, and its queued texture packs. For the
// tests that make a context with the UI over it, as the program does.

#include <re64/host/re64_context.hpp>
#include <vorezadi/renderer/queued_texture_packs.hpp>
#include <vorezadi/renderer_context_links.hpp>

namespace vorezadi_test {

inline RE64::HostLinks ui_host_links() {
    static vorezadi::UiRenderHooks hooks;
    static vorezadi::LentGraphicsReports reports;
    static vorezadi::renderer::QueuedTexturePacks packs;
    return {.renderHooks = &hooks, .graphicsReports = &reports, .texturePacks = &packs};
}

} // namespace vorezadi_test
