// Storage that the runtime core owns once its RSP part is in this build; until then the host table
// points here. Remove each definition when the runtime core defines it (the link fails on the
// duplicate otherwise).
#include "local_aot/host_api.hpp"

uint8_t dmem[4096];
uint16_t rspReciprocals[512];
uint16_t rspInverseSquareRoots[512];
