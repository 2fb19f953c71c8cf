#pragma once

#include "vorezadi/config_registry.hpp"

#include "recomp/config.hpp"

namespace vorezadi::config {

struct ConfigRegistry::Entry {
    recomp::config::Config config;
};

} // namespace vorezadi::config
