#include "modernization/ship_part_scanner.hpp"

namespace dwg::modernization {

// Row values are the game's; the labels are ours (upper case, at most 17 characters).
const std::array<ShipPartObjective, ship_part_count> ship_part_objectives{{
    {32, 7, 4, 2, "HULL PLATE", "CRASH SITE", "SIGNAL BEACON", "RADIO OPERATOR"},
    {33, 7, 2, 3, "FUEL CELL", "RIVER DELTA", "BRIDGE LOWERED", "FERRYMAN"},
    {34, 7, 1, 1, "NAV COMPUTER", "OLD OBSERVATORY", "DOME OPENED", "ASTRONOMER"},
    {35, 1, 4, 2, "THRUSTER NOZZLE", "LAVA VENTS", "HEAT SUIT", "FORGE KEEPER"},
    {36, 1, 4, 2, "STABILISER FIN", "CLIFF NESTS", "CLIMBING GEAR", "FORGE KEEPER"},
    {37, 3, 4, 4, "POWER COUPLING", "SUNKEN REACTOR", "DIVING PERMIT", "HARBOUR MASTER"},
    {38, 1, 0, 0, "HEAT SHIELD", "SCORCHED PLAINS", "", ""},
    {39, 2, 0, 0, "LANDING STRUT", "FROZEN LAKE", "", ""},
    {40, 4, 1, 0, "SENSOR ARRAY", "ROBOT FACTORY", "DOME OPENED", ""},
    {41, 1, 0, 0, "COOLANT PUMP", "WATERFALL CAVES", "", ""},
    {42, 7, 1, 0, "WIRING LOOM", "TRIBAL VILLAGE", "DOME OPENED", ""},
    {43, 7, 3, 1, "IGNITION CORE", "FORTRESS VAULT", "VAULT UNSEALED", "ELDER"},
}};

} // namespace dwg::modernization
