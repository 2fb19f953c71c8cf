#pragma once

#include "vorezadi/links/lent.hpp"
#include "vorezadi/ui_context.hpp"

#include <string>

namespace vorezadi {

class NoSettingsModal;

// The settings modal: its building and teardown with the UI, opening, closing, the tab shown and
// its context. Threads: init_modal on the UI's set-up thread under the UI's state lock,
// deinit_modal on the UI's teardown thread; open, close and set_tab on the main thread (the input
// layer, the diagnostics) or on the UI thread while an element handles an event, under the UI's
// lock; set_tab_visible at start-up or on the UI thread (the mods UI, when the mod game id
// changes); config_context_id on any thread at any time, as input routing asks it for every
// event. The library holds no lock of its own around the calls: an implementation opens the
// modal's context itself and answers config_context_id without blocking.
class SettingsModalLink {
public:
    using Null = NoSettingsModal;
    virtual ~SettingsModalLink() = default;
    // Builds the modal from the registered tabs.
    virtual void init_modal() = 0;
    // The UI is going down: the modal goes with its context.
    virtual void deinit_modal() = 0;
    virtual void open() = 0;
    // The current tab may refuse.
    virtual void close() = 0;
    // The settings menu's context; no_context while there is none.
    virtual ContextId config_context_id() = 0;
    virtual void set_tab(const std::string& tab_id) = 0;
    // Shows or hides a registered tab (a hidden tab stays out of the tab strip); an id that names
    // no tab changes nothing.
    virtual void set_tab_visible(const std::string& tab_id, bool visible) = 0;
};

// No modal: nothing is built, opened or switched, and there is no context.
class NoSettingsModal final : public SettingsModalLink {
public:
    void init_modal() override {}
    void deinit_modal() override {}
    void open() override {}
    void close() override {}
    ContextId config_context_id() override { return no_context; }
    void set_tab(const std::string&) override {}
    void set_tab_visible(const std::string&, bool) override {}
};

} // namespace vorezadi
