#pragma once

#include "vorezadi/links/lent.hpp"
#include "vorezadi/page_callback.hpp"
#include "vorezadi/settings_ids.hpp"

#include <string>

namespace recomp::config {
class Config;
}

namespace vorezadi {

class NoSettingsTabs;

// The settings tabs' builders and the configurations they make (ids in vorezadi/settings_ids.hpp).
// The configurations live for the process; `finalize` loads them all, then "controls.json", once.
// Threads: the builders and finalize on the start-up's thread, before the UI runs and before any
// other thread reads a configuration; get_config on any thread afterwards (the configurations
// guard their own values). The library holds no lock around the calls.
class SettingsTabsLink {
public:
    using Null = NoSettingsTabs;
    virtual ~SettingsTabsLink() = default;
    virtual recomp::config::Config& create_graphics_tab(const std::string& title, const config::PageCallback& first,
                                                        const config::PageCallback& second) = 0;
    virtual recomp::config::Config& create_config_tab(const std::string& title, const std::string& id,
                                                      bool requires_confirmation, const config::PageCallback& first,
                                                      const config::PageCallback& second) = 0;
    virtual recomp::config::Config& create_general_tab(config::GeneralTabOptions options,
                                                       const std::string& title) = 0;
    virtual void create_controls_tab(const std::string& title) = 0;
    virtual recomp::config::Config& create_sound_tab(const std::string& title,
                                                     const config::PageCallback& options) = 0;
    // A tab whose page `create` draws, with no configuration of its own; a hidden tab stays out of
    // the tab strip until the modal's set_tab_visible shows it.
    virtual void create_page_tab(const std::string& title, const std::string& id, const config::PageCallback& create,
                                 bool hidden) = 0;
    virtual void finalize() = 0;
    // Throws std::runtime_error "Could not find config with ID '<id>'." for an unknown id.
    virtual recomp::config::Config& get_config(const std::string& id) = 0;
};

// No registry to make a configuration in: each builder and finalize throws std::logic_error, and
// get_config knows no id.
class NoSettingsTabs final : public SettingsTabsLink {
public:
    recomp::config::Config& create_graphics_tab(const std::string&, const config::PageCallback&,
                                                const config::PageCallback&) override;
    recomp::config::Config& create_config_tab(const std::string&, const std::string&, bool,
                                              const config::PageCallback&, const config::PageCallback&) override;
    recomp::config::Config& create_general_tab(config::GeneralTabOptions, const std::string&) override;
    void create_controls_tab(const std::string&) override;
    recomp::config::Config& create_sound_tab(const std::string&, const config::PageCallback&) override;
    void create_page_tab(const std::string&, const std::string&, const config::PageCallback&, bool) override;
    void finalize() override;
    recomp::config::Config& get_config(const std::string& id) override;

    // The builders' answer, and get_config's for an unknown id (any implementation may use it).
    [[noreturn]] static void not_installed();
    [[noreturn]] static void no_config(const std::string& id);
};

} // namespace vorezadi
