#include "vorezadi/ui_state.hpp"

#include "shown_context_calls.hpp"
#include "vorezadi/color_hack.hpp"
#include "vorezadi/fonts.hpp"
#include "vorezadi/frame_requests.hpp"
#include "vorezadi/paths.hpp"
#include "vorezadi/ui_actions.hpp"

#include <uikit/font.hpp>
#include <uikit/input.hpp>

#include <atomic>
#include <cassert>
#include <stdexcept>
#include <utility>

namespace vorezadi {

std::recursive_mutex ui_state_mutex;

namespace {

// How many UiStateLocks the calling thread holds.
thread_local int ui_state_lock_depth = 0;

} // namespace

UiStateLock::UiStateLock() {
    assert((ui_state_lock_depth > 0 || !has_open_context()) &&
           "waiting for ui_state_mutex with a UI context open can deadlock against the frame");
    ui_state_mutex.lock();
    ++ui_state_lock_depth;
}

UiStateLock::~UiStateLock() {
    --ui_state_lock_depth;
    ui_state_mutex.unlock();
}

namespace {

std::unique_ptr<UIState> installed_state; // guarded by ui_state_mutex
// The installed state for the callers that take no lock (named images, the window size); written
// with installed_state.
std::atomic<UIState*> lock_free_state{nullptr};

std::string asset_text(const std::string& name) { return file::path_to_utf8(file::get_asset_path(name.c_str())); }

// The faces in their order: the emoji as a fallback for every face, the button prompts, the primary
// font, the extras. The registered family names the primary file and every extra of the primary
// file's own family (a family registered under another name than the file states keeps its bold
// and italic files with it). A file that does not load leaves the engine's diagnostic naming it.
void load_fonts(uikit::Engine& engine) {
    uikit::load_font_face(engine, asset_text("NotoEmoji-Regular.ttf"), true);
    uikit::load_font_face(engine, asset_text("promptfont/promptfont.ttf"), false);
    if (get_primary_font().empty()) {
        throw std::runtime_error("No primary font was registered with vorezadi::register_primary_font");
    }
    const std::string primary = asset_text(get_primary_font());
    const std::string& family = get_primary_font_family();
    const std::string primary_own_family = uikit::font_file_family(engine, primary);
    uikit::load_font_face(engine, primary, false, uikit::font_weight_automatic, family);
    for (const std::string& extra_name : get_extra_fonts()) {
        const std::string extra = asset_text(extra_name);
        const bool primary_family =
            !primary_own_family.empty() && uikit::font_file_family(engine, extra) == primary_own_family;
        uikit::load_font_face(engine, extra, false, uikit::font_weight_automatic,
                              primary_family ? std::string_view(family) : std::string_view());
    }
}

UIState& required_state(const char* what) {
    UIState* state = lock_free_state.load(std::memory_order_acquire);
    if (state == nullptr) {
        throw std::logic_error(std::string("No UI state: ") + what + " needs one");
    }
    return *state;
}

RmlRenderInterface_RE64& image_owner() {
    UIState& state = required_state("a UI image");
    if (!state.draws_through_owner()) {
        throw std::logic_error("UI images need the renderer: this UI state draws through an engine render interface");
    }
    return state.render_owner();
}

void queue_state_image_file(const std::string& name, const std::vector<char>& bytes) {
    image_owner().queue_image_from_bytes_file(name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    request_frame();
}

void queue_state_image_rgba32(const std::string& name, const std::vector<char>& bytes, uint32_t width,
                              uint32_t height) {
    image_owner().queue_image_from_bytes_rgba32(name, std::vector<uint8_t>(bytes.begin(), bytes.end()), width,
                                                height);
    request_frame();
}

void release_state_image(const std::string& name) {
    UIState& state = required_state("releasing a UI image");
    // In the owner's queue at once, in order with this thread's registrations: a name released and
    // registered again keeps its new image.
    if (state.draws_through_owner()) {
        state.render_owner().release_image(name);
    }
    queue_ui_action([name] {
        UiStateLock lock;
        if (UIState* installed = get_ui_state()) {
            uikit::release_texture(installed->engine(), name);
        }
    });
}

} // namespace

UIState::UIState(SDL_Window* window, rhi::RenderInterface* render_interface, rhi::RenderDevice* device)
    : UIState(window, Renderer{nullptr, render_interface, device}) {}

UIState::UIState(SDL_Window* window, uikit::RenderInterface* engine_render_interface)
    : UIState(window, Renderer{engine_render_interface, nullptr, nullptr}) {}

UIState::UIState(SDL_Window* window, const Renderer& renderer)
    : window_(window), through_owner_(renderer.engine_interface == nullptr) {
    if (window == nullptr) {
        throw std::invalid_argument("The UI state needs the game window");
    }
    uikit::RenderInterface* engine_interface = renderer.engine_interface;
    if (through_owner_) {
        render_owner_.init(renderer.render_interface, renderer.device);
        engine_interface = render_owner_.get_rml_interface();
    }
    engine_.set_system_interface(&system_interface_);
    engine_.set_file_interface(&file_interface_);
    uikit::set_render_interface(engine_, engine_interface);
    engine_.register_event_listener_instancer(&listener_instancer_);
    if (!engine_.initialise()) {
        throw std::runtime_error("The UI engine could not be initialised");
    }
    register_custom_elements(engine_);
    apply_color_hack(engine_);
    int width = 0;
    int height = 0;
    SDL_GetWindowSizeInPixels(window_, &width, &height);
    context_ = engine_.create_context("main", {width, height});
    if (context_ == nullptr) {
        throw std::runtime_error("The UI engine could not create its context");
    }
    uikit::set_debugger_visible(*context_, false);
    input_adapter_ = std::make_unique<uikit_sdl::InputAdapter>(*context_, window_);
    load_fonts(engine_);
}

UIState::~UIState() {
    engine_.shutdown();
}

UIState* get_ui_state() { return installed_state.get(); }

void install_ui_state(std::unique_ptr<UIState> state) {
    UiStateCalls calls = detail::shown_context_calls();
    calls.queue_image_from_bytes_file = queue_state_image_file;
    calls.queue_image_from_bytes_rgba32 = queue_state_image_rgba32;
    calls.release_image = release_state_image;
    install_ui_state_calls(std::move(calls));
    std::unique_ptr<UIState> previous;
    {
        UiStateLock lock;
        previous = std::move(installed_state);
        installed_state = std::move(state);
        lock_free_state.store(installed_state.get(), std::memory_order_release);
    }
    // `previous` goes now, once nothing can reach it.
}

void reset_ui_state() {
    std::unique_ptr<UIState> previous;
    {
        UiStateLock lock;
        previous = std::move(installed_state);
        lock_free_state.store(nullptr, std::memory_order_release);
    }
}

void get_window_size(int& width, int& height) {
    SDL_GetWindowSizeInPixels(required_state("the window size").window(), &width, &height);
}

} // namespace vorezadi
