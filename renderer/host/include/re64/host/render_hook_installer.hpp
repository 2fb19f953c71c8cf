#pragma once

// How the interface drawn over the game's pictures gets its render hooks in: a renderer context
// asks its installer once, on the graphics thread, as it is made and before it sets the renderer
// up (the set-up runs the init hook). The installer registers the hooks with the renderer
// (re64/render_hooks.hpp) and returns; it may not call into the context.

namespace RE64 {

class RenderHookInstaller {
public:
    virtual ~RenderHookInstaller() = default;
    virtual void installRenderHooks() = 0;
};

// No interface over the pictures: the renderer keeps whatever hooks it had (none in a process that
// never registered any).
class NoRenderHooks final : public RenderHookInstaller {
public:
    void installRenderHooks() override {}
};

} // namespace RE64
