#include "re64/gbi_manager.hpp"

#include "re64/gbi_rdp.hpp"

namespace RE64 {

// Each family's command table registers its setup here as it is built.
const GBISetups& productionGBISetups() {
    static const GBISetups setups{&GBI_RDP::setup, {}};
    return setups;
}

} // namespace RE64
