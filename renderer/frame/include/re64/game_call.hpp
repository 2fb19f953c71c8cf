#pragma once

// A closed draw call as a projection keeps it.

#include "re64/draw_call.hpp"

namespace RE64 {

struct GameCall {
    DrawCall callDesc;
};

} // namespace RE64
