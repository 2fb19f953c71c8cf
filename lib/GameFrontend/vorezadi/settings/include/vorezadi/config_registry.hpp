#pragma once

// The settings modal's tab registry. While the program starts (main thread, before any UI exists)
// the application, the audio output and the tab builders register tabs and the configurations they
// show; `finalize` loads every configuration and the controls file; `init_modal`, on the UI's set-up
// thread, builds the tabbed modal from the registered tabs. From then on the modal is opened, closed
// and switched to a tab on request, from the main thread (the input layer) or the present thread
// (the UI's frame).
//
// Entries keep their addresses for the life of the registry: a configuration reference taken at
// registration stays valid. An id names one configuration only: registering a second configuration
// under a taken id is refused, since both would share one file.
//
// Registration, `finalize` and `init_modal` happen before other threads use the registry. The modal
// operations run with the modal's UI context open on the calling thread (a context the caller has
// open is set aside for the call and opened again afterwards). The configurations guard their own
// values, so their getters may be called from any thread.

#include "vorezadi/page_callback.hpp"
#include "vorezadi/settings_ids.hpp"
#include "vorezadi/tabbed_modal.hpp"
#include "vorezadi/ui_context.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recomp::config {
class Config;
}

namespace vorezadi::config {

class GraphicsTab;

// PageCallback (vorezadi/page_callback.hpp) draws a part of a settings page into the parent element.
using TabCanCloseCallback = std::function<bool(TabCloseContext reason)>;
using TabOnCloseCallback = std::function<void(TabCloseContext reason)>;

struct PendingTab {
    std::string name;
    std::string id;
    PageCallback create;
    TabCanCloseCallback can_close; // may be empty
    TabOnCloseCallback on_close;   // may be empty
    bool hidden = false;
};

class ConfigRegistry {
public:
    ConfigRegistry();
    ~ConfigRegistry();
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    // --- Registering -----------------------------------------------------------------------------
    void create_tab(const std::string& name, const std::string& id, PageCallback create,
                    TabCanCloseCallback can_close, TabOnCloseCallback on_close);
    // A configuration saved as "<id>.json" and a tab that shows it as an options page. With the
    // confirmation flag, edits stay temporary until applied and leaving the tab with unapplied
    // edits asks to apply or discard them; without it the file is written whenever the tab is left.
    // The footer callback fills the page's footer; the options callback appends to its option list.
    // An id already taken throws std::logic_error.
    recomp::config::Config& create_config_tab(const std::string& name, const std::string& id,
                                              bool requires_confirmation, PageCallback footer, PageCallback options);
    // Before the modal exists, marks a registered tab; afterwards forwarded to the modal, where an
    // unknown id changes nothing.
    void set_tab_visible(const std::string& id, bool visible);
    // Loads every configuration in registration order, then "controls.json". Once only: the
    // registry counts as loaded from the first call on, even when a load throws.
    void finalize();
    // Builds the modal from the registered tabs; once, after finalize.
    void init_modal();

    // --- The built modal ---------------------------------------------------------------------------
    void set_tab(const std::string& id);
    void open();
    // The current tab may refuse.
    void close();
    TabbedModal* get_config_modal() const;
    ContextId get_config_context_id() const;
    // Whether the modal exists (no exception either way); any thread.
    bool has_modal() const { return modal_.load() != nullptr; }
    // The UI is going down and takes the modal's context with it: the registry forgets the modal,
    // and the modal operations refuse as before init_modal. Registered tabs are kept.
    void forget_modal();

    // --- Lookups -----------------------------------------------------------------------------------
    // Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
    recomp::config::Config& get_config(const std::string& id) const;
    const std::vector<PendingTab>& get_pending_tabs() const { return pending_tabs_; }
    bool is_loaded() const { return loaded_configs_; }

    // --- The tab builders ------------------------------------------------------------------------
    // "general": the hidden debug_mode, the options the flags select, joystick_deadzone and
    // background_input_mode.
    recomp::config::Config& create_general_tab(GeneralTabOptions options, const std::string& name);
    // "sound": main_volume; the options callback appends to the page each time the tab is shown.
    recomp::config::Config& create_sound_tab(const std::string& name, PageCallback options);
    // "graphics", with apply confirmation (vorezadi/graphics_tab.hpp).
    recomp::config::Config& create_graphics_tab(const std::string& name, PageCallback footer, PageCallback options);
    GraphicsTab& graphics_tab() const { return *graphics_tab_; }
    // "controls": the bindings page (vorezadi/config_page_controls.hpp), with no configuration of
    // its own; leaving the tab, or opening the modal on it, writes "controls.json".
    void create_controls_tab(const std::string& name);

    // Throw std::runtime_error until their builder ran.
    recomp::config::Config& get_general_config() const;
    recomp::config::Config& get_sound_config() const;

private:
    struct Entry;
    recomp::config::Config* find_config(const std::string& id) const;
    TabbedModal* require_modal() const;
    bool can_close_config_tab(const std::string& id, const std::string& name, TabCloseContext reason);
    void fill_header(TabbedModal& modal);

    std::vector<std::unique_ptr<Entry>> entries_; // registration order
    std::unique_ptr<GraphicsTab> graphics_tab_;
    std::vector<PendingTab> pending_tabs_;        // the order of the tabs in the modal
    bool loaded_configs_ = false;
    bool created_general_config_ = false;
    bool created_sound_config_ = false;
    // Set on the UI's set-up thread, read by the input layer's and the UI's threads.
    std::atomic<TabbedModal*> modal_{nullptr};
    std::atomic<uint32_t> modal_context_{no_context.slot_id};
};

// The program's registry, for the free functions below and the program's settings slots.
ConfigRegistry& program_registry();

void create_tab(const std::string& name, const std::string& id, PageCallback create, TabCanCloseCallback can_close,
                TabOnCloseCallback on_close);
recomp::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation,
                                          PageCallback footer, PageCallback options);
void set_tab_visible(const std::string& id, bool visible);
void set_tab(const std::string& id);
void finalize();
void init_modal();
recomp::config::Config& get_config(const std::string& id);
void open();
void close();
TabbedModal* get_config_modal();
ContextId get_config_context_id();

} // namespace vorezadi::config
