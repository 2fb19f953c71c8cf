#pragma once

#include "dazaredovir/error_handling.hpp"

// A fatal exit from inside the runtime core, naming the place of failure.
#define RECOMP_QUICK_EXIT(status)                                                                            \
    ::dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/" __FILE_NAME__, __LINE__, \
                                              __func__, status)
