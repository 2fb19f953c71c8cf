#include "app_shell/neighbours.hpp"

#include "vorezadi/neighbours.hpp"

#include <utility>

namespace dwg::app::neighbours {

namespace {

Modernization modernization_slots;

} // namespace

Modernization& modernization() { return modernization_slots; }

void install(Modernization slots) { modernization_slots = std::move(slots); }

} // namespace dwg::app::neighbours
