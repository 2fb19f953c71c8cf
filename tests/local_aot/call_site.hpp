#pragma once

#include "recomp.h"

// A call whose return address is known: calls target(rdram, ctx) from a fixed instruction, so a
// callee that returns straight here sees dwg_test_call_through_return as its return address.
extern "C" void dwg_test_call_through(uint8_t* rdram, recomp_context* ctx, recomp_func_t* target);
extern "C" const char dwg_test_call_through_return[];
