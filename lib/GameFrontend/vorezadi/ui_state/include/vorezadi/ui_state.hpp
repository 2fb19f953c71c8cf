#pragma once

// The UI's one global state: the engine with its "main" context that every UI document lives in,
// the interfaces through which the engine reaches the system, the files and the renderer, and the
// stack of shown UI contexts. The per-frame driver builds it when the renderer sets up, installs
// it, runs every frame under `ui_state_mutex` and destroys it when the renderer ends.
//
// Locks: `ui_state_mutex` (recursive) guards the installed state and everything in it; it is taken
// before any UI context's own lock. Showing and hiding close the calling thread's open context
// before they lock and reopen it after they unlock.

#include "vorezadi/event_listeners.hpp"
#include "vorezadi/file.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_render.hpp"
#include "vorezadi/ui_state_calls.hpp"
#include "vorezadi/ui_system_interface.hpp"

#include <uikit/context.hpp>
#include <uikit/engine.hpp>
#include <uikit/render.hpp>
#include <uikit_sdl/input_adapter.hpp>
#include <uikit_sdl/system_interface.hpp>

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorezadi {

// One entry of the shown stack: the document is the context's document when it was shown.
struct ShownContext {
    ContextId context;
    uikit::Document* document = nullptr;
};

class UIState {
public:
    // Builds the state on the game window, drawing through the render interface owner made on the
    // renderer's interface and device. Throws std::runtime_error "No primary font was registered
    // with vorezadi::register_primary_font" when no primary font is registered (after the engine
    // started), and passes on the owner's and the engine's set-up failures; what was built is
    // destroyed again.
    UIState(SDL_Window* window, rhi::RenderInterface* render_interface, rhi::RenderDevice* device);
    // The same, drawing through `engine_render_interface` (not owned; it must outlive the state). The
    // owner stays empty: with no renderer to hold named images, queueing one throws
    // std::logic_error and a release reaches only the engine.
    UIState(SDL_Window* window, uikit::RenderInterface* engine_render_interface);
    // Shuts the engine down (every document and texture goes). UI contexts are destroyed first
    // (destroy_all_contexts): their elements belong to this engine.
    ~UIState();
    UIState(const UIState&) = delete;
    UIState& operator=(const UIState&) = delete;

    // Input routing's state, all clear at creation.
    bool mouse_active_changed = false;
    bool input_mode_known = false;
    bool mouse_active = false;
    bool cont_active = false;
    bool stick_x_held = false;
    bool stick_y_held = false;
    uikit::Vector2i last_mouse_position{0, 0};

    // Settles the primary input mode after a frame's input: non-mouse input wins over mouse input
    // seen in the same frame (mouse_active off, cursor hidden), mouse input alone turns mouse_active
    // on and shows the cursor, a frame without either re-asserts the cursor from the known mode. The
    // element "window" of the topmost mouse-capturing context's document carries the attribute
    // "mouse-active" exactly while mouse_active is set. Under ui_state_mutex.
    void update_primary_input(bool mouse_interacted, bool non_mouse_interacted);
    // The topmost shown context that captures the mouse; no_context when none does.
    ContextId topmost_mouse_capturing_context() const;
    // Feeds SDL events of the window into the context (the routing's default delivery).
    uikit_sdl::InputAdapter& input_adapter() { return *input_adapter_; }

    // Bottom first; the top is the back.
    std::vector<ShownContext> shown_contexts;

    SDL_Window* window() const { return window_; }
    uikit::Engine& engine() { return engine_; }
    // The context "main", sized to the window in pixels at creation.
    uikit::Context& context() { return *context_; }
    RmlRenderInterface_RE64& render_owner() { return render_owner_; }
    // Whether the engine draws through the owner (false when built on an engine render interface).
    bool draws_through_owner() const { return through_owner_; }
    UiEventListenerInstancer& event_listener_instancer() { return listener_instancer_; }
    uikit_sdl::SystemInterface& system_interface() { return system_interface_; }

private:
    struct Renderer {
        uikit::RenderInterface* engine_interface = nullptr;
        rhi::RenderInterface* render_interface = nullptr;
        rhi::RenderDevice* device = nullptr;
    };
    UIState(SDL_Window* window, const Renderer& renderer);

    // Destroyed in reverse: the engine goes before the interfaces it reaches.
    SDL_Window* window_;
    bool through_owner_;
    UiSystemInterface system_interface_;
    file::FileInterface file_interface_;
    RmlRenderInterface_RE64 render_owner_;
    UiEventListenerInstancer listener_instancer_;
    uikit::Engine engine_;
    uikit::Context* context_ = nullptr; // the engine owns it
    std::unique_ptr<uikit_sdl::InputAdapter> input_adapter_; // on context_
};

// Guards the installed state; recursive, for UI actions and event handlers that run inside the
// frame that holds it.
extern std::recursive_mutex ui_state_mutex;

// Holds ui_state_mutex for its scope. The frame holds that lock while it waits for context locks,
// so a thread with a UI context open must never wait for it: debug builds assert that the calling
// thread has no context open or already holds the lock (a recursive entry does not wait).
class UiStateLock {
public:
    UiStateLock();
    ~UiStateLock();
    UiStateLock(const UiStateLock&) = delete;
    UiStateLock& operator=(const UiStateLock&) = delete;
};

// The installed state, or null; read under ui_state_mutex.
UIState* get_ui_state();
// Installs the state and points the UI core's state calls (ui_state_calls.hpp) at it; a state
// installed before is destroyed after the new one is in.
void install_ui_state(std::unique_ptr<UIState> state);
// Destroys the installed state (under the lock); none is installed afterwards.
void reset_ui_state();

// Named images (vorezadi::queue_image_from_bytes_file, queue_image_from_bytes_rgba32 and
// release_image of ui_state_calls.hpp), served by the installed state: any thread, no lock; without
// an installed state std::logic_error. The bytes go to the render interface owner's queue, which the
// present thread applies in order. A release goes to that queue at once, so it is applied after the
// registrations the thread queued before it and before those it queues afterwards (a rebuilt
// thumbnail list shows its new images, never a released name); it also queues a UI action
// (ui_actions.hpp) that releases the engine's texture of the name, which elements showing it then
// load again. A state built on an engine render interface has no image table: queueing throws
// std::logic_error there and a release reaches only the engine.

// Whether the system cursor should show: the primary input mode's choice (shown until a frame
// decides). An atomic flag: any thread; the input layer applies it to SDL's cursor.
bool get_cursor_visible();
void set_cursor_visible(bool visible);

// The size of the state's window in pixels; std::logic_error without an installed state.
void get_window_size(int& width, int& height);

} // namespace vorezadi
