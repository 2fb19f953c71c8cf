#pragma once

#include <string>
#include <vector>

// Every program option's value as its owner holds it now, read back through the owner's own readers:
// one "key value" line per option in tab order (graphics, qol, general), enumerations as their
// numbers. The hidden bookkeeping options have no owner and no line.
namespace dwg::test {

std::vector<std::string> option_readout();

// The lines of `after` that differ from `before` (both from option_readout).
std::vector<std::string> changed_options(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Moves every owner away from the value the option's default would give it (flags flipped, numbers
// and choices to another value in range), so that a push of the defaults shows in the readout.
void unsettle_options();
// Puts every owner back at the value of its option's default.
void settle_options();

} // namespace dwg::test
