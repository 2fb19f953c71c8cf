#pragma once

#include "dazaredovir/error_handling.hpp"

// A fatal exit from inside the console OS layer, naming the place of failure.
#define DAZAREDOVIR_QUICK_EXIT(status)                                                                         \
    ::dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/dazaredovir/src/" __FILE_NAME__, __LINE__, \
                                              __func__, status)
