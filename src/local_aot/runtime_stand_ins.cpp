// Storage that the runtime core owns once its RSP and overlay parts are in this build; until then
// the host table points here. Remove each definition when the runtime core defines it (the link
// fails on the duplicate otherwise).
#include "local_aot/host_api.hpp"

#include "recomp.h"

uint8_t dmem[4096];
uint16_t rspReciprocals[512];
uint16_t rspInverseSquareRoots[512];
extern "C" {
int32_t* section_addresses = nullptr;
}
