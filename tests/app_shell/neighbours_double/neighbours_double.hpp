#pragma once

#include <string>
#include <vector>

// Every slot of the shell's neighbour table recording its calls, in order, into one log: "subsystem.slot
// arguments". Queries answer from the double's settings.
namespace dwg::test {

struct NeighboursDouble {
    std::vector<std::string> log;
    bool modern_controls = false;

    // Installs this double into every slot; it must outlive their use.
    void install();
    // Puts the program's slots back.
    static void uninstall();
    // The log so far, and forgets it.
    std::vector<std::string> take();
};

} // namespace dwg::test
