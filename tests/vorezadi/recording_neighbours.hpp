#pragma once

#include <vorezadi/neighbours.hpp>

#include <string>
#include <vector>

// Installs settings-UI and mods-UI slots that record each call (name and arguments, one line each)
// and answer with the values set here; the do-nothing slots come back with the object.
namespace vorezadi_test {

class RecordingNeighbours {
public:
    RecordingNeighbours();
    ~RecordingNeighbours();
    RecordingNeighbours(const RecordingNeighbours&) = delete;
    RecordingNeighbours& operator=(const RecordingNeighbours&) = delete;

    std::vector<std::string> calls;
    bool background_input_mode = false;
    bool debug_mode = false;
    std::string game_mod_id;
};

} // namespace vorezadi_test
