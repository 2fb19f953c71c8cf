/* The o32 reference program: the game's computational functions, from the very objects linked
 * into the cartridge, printing their result table under qemu-mips. */
#include "compute.h"
#include "fixture.h"

void fixture_main(void) { compute_run_table(); }
