#include "re64/gbi_manager.hpp"

namespace RE64 {

// Each family's command table registers its setup here as it is built.
const GBISetups& productionGBISetups() {
    static const GBISetups setups{};
    return setups;
}

} // namespace RE64
