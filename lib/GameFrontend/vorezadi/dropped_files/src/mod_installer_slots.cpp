#include "vorezadi/mod_installer.hpp"

#include <utility>

namespace vorezadi::neighbours {

ModInstallerUi& mod_installer_ui() {
    static ModInstallerUi installer;
    return installer;
}

void install(ModInstallerUi installer) { mod_installer_ui() = std::move(installer); }

} // namespace vorezadi::neighbours
