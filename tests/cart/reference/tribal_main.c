/* The o32 reference program of the test game's Tribal classification, from the very object linked
 * into the cartridge: every actor type it calls a Tribal under qemu-mips ("tribal=<type>"), any
 * answer other than 0 or 1 ("odd=<type>"), then the number of Tribals ("count=<n>"). */
#include "fixture.h"
#include "tribal_classifier.h"

void fixture_main(void) {
    uint32_t count = 0;
    for (uint32_t type = 0; type < 0x10000u; ++type) {
        const uint32_t answer = cart_is_tribal(type);
        if (answer == 1) {
            fixture_report("tribal", type);
            ++count;
        } else if (answer != 0) {
            fixture_report("odd", type);
        }
    }
    fixture_report("count", count);
}
