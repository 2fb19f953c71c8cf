#include "vorezadi/mod_installation.hpp"

namespace vorezadi::ModInstaller {

neighbours::ModInstallerUi installer_slots() {
    neighbours::ModInstallerUi slots;
    slots.start_mod_installation = start_mod_installation;
    slots.finish_mod_installation = finish_mod_installation;
    slots.cancel_mod_installation = cancel_mod_installation;
    return slots;
}

} // namespace vorezadi::ModInstaller
