// The program's registry behind the free functions.

#include "vorezadi/config_registry.hpp"
#include "vorezadi/graphics_tab.hpp"

#include "recomp/config.hpp"

#include <utility>

namespace vorezadi::config {

ConfigRegistry& program_registry() {
    // Never destroyed: the configurations serve readers on other threads until the process ends.
    static ConfigRegistry* registry = new ConfigRegistry;
    return *registry;
}

void create_tab(const std::string& name, const std::string& id, PageCallback create, TabCanCloseCallback can_close,
                TabOnCloseCallback on_close) {
    program_registry().create_tab(name, id, std::move(create), std::move(can_close), std::move(on_close));
}

recomp::config::Config& create_config_tab(const std::string& name, const std::string& id, bool requires_confirmation,
                                          PageCallback footer, PageCallback options) {
    return program_registry().create_config_tab(name, id, requires_confirmation, std::move(footer),
                                                std::move(options));
}

void set_tab_visible(const std::string& id, bool visible) { program_registry().set_tab_visible(id, visible); }
void set_tab(const std::string& id) { program_registry().set_tab(id); }
void finalize() { program_registry().finalize(); }
void init_modal() { program_registry().init_modal(); }
recomp::config::Config& get_config(const std::string& id) { return program_registry().get_config(id); }
void open() { program_registry().open(); }
void close() { program_registry().close(); }
TabbedModal* get_config_modal() { return program_registry().get_config_modal(); }
ContextId get_config_context_id() { return program_registry().get_config_context_id(); }

} // namespace vorezadi::config
