#include "re64/common/render_hooks.hpp"

#include <mutex>

namespace RE64 {

namespace {

struct RenderHooks {
    RenderHookInit init = nullptr;
    RenderHookDraw draw = nullptr;
    RenderHookDeinit deinit = nullptr;
    RenderHookPrepare prepare = nullptr;
};

std::mutex hooksMutex;
// Guarded by hooksMutex: read by the set-up and present threads, so a replacement is seen whole.
RenderHooks hooks;

RenderHooks current() {
    std::lock_guard lock(hooksMutex);
    return hooks;
}

} // namespace

void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit, RenderHookPrepare prepare) {
    std::lock_guard lock(hooksMutex);
    hooks = RenderHooks{init, draw, deinit, prepare};
}

RenderHookInit GetRenderHookInit() { return current().init; }
RenderHookDraw GetRenderHookDraw() { return current().draw; }
RenderHookDeinit GetRenderHookDeinit() { return current().deinit; }
RenderHookPrepare GetRenderHookPrepare() { return current().prepare; }

} // namespace RE64
