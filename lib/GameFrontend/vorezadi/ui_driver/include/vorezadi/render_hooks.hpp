#pragma once

// The per-frame UI driver. The UI has no thread of its own: the renderer calls four hooks that
// set_render_hooks registers with it, and the UI does all of its engine work from them. The init
// hook runs once on the thread that sets the renderer up and builds the UI; the prepare hook runs
// on the present thread before every present: it takes the queued events and UI actions, runs the
// update callback and the shown contexts' queued updates, and has the engine lay out and render
// the shown contexts into the render interface's prepared draws; the draw hook, on the same thread
// a little later, records those draws into the present's command list; the deinit hook tears the
// UI down when the renderer ends. Other threads reach the UI through the queues (ui_actions.hpp,
// ui_events.hpp) or by opening a UI context.
//
// Locks: the prepare hook holds ui_state_mutex for the whole frame and opens the shown contexts
// inside it; a failure of one piece of the frame (a UI action, the update callback, a context's
// updates, the engine's update or render) is reported once per distinct message on stderr
// ("DWG_UI_FRAME step=<piece> error=\"<message>\"") and never leaves the hook: the frame goes on
// without it, or prepares nothing when the engine's update or render failed.

#include "rhi/render_interface.hpp"

#include <cstdint>

struct SDL_Window;

namespace rhi {
class RenderCommandList;
class RenderFramebuffer;
} // namespace rhi

namespace vorezadi {

// The game window. The application shell sets it on the main thread when it creates the window,
// before the renderer exists; the init hook builds the UI state on it.
extern SDL_Window* window;

// Registers the four hooks below with the renderer (init, draw, deinit, prepare). The renderer
// context calls it, through the installer it is given (UiRenderHooks, renderer_context_links.hpp),
// before it sets the renderer up.
void set_render_hooks();

// Sets the process locale to the classic one, builds and installs the UI state on `window` and
// the renderer's interface and device, then the styling and the fixed menus. A failure after the
// state exists tears the UI down again (deinit_hook) and rethrows; a failure to build the state
// leaves the installed one as it was.
void init_hook(rhi::RenderInterface* render_interface, rhi::RenderDevice* device);
// One UI frame for a swap chain of width x height pixels (see above). Never throws.
void prepare_hook(uint32_t width, uint32_t height);
// Records the frame the last prepare_hook prepared into `command_list`, targeting `framebuffer`;
// false, recording nothing, when it prepared none. Never throws: a failure of the recording is
// reported like the prepare hook's (step "draw") and answers false.
bool draw_hook(rhi::RenderCommandList* command_list, rhi::RenderFramebuffer* framebuffer);
// Destroys every UI context and the UI state; also after an init that stopped half-way.
void deinit_hook();

} // namespace vorezadi
