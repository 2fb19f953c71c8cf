#include "app_shell/neighbours.hpp"

#include "vorezadi/neighbours.hpp"

#include <utility>

namespace dwg::app::neighbours {

namespace {

Enhancements enhancement_slots;
Modernization modernization_slots;

} // namespace

Enhancements& enhancements() { return enhancement_slots; }
Modernization& modernization() { return modernization_slots; }

void install(Enhancements slots) { enhancement_slots = std::move(slots); }
void install(Modernization slots) { modernization_slots = std::move(slots); }

} // namespace dwg::app::neighbours
