/* The o32 reference program of the test game's camera selector, from the very object linked into
 * the cartridge, its owner routines answering as they do outside a query: for each row of the
 * table its answer ("camera.<row>") and whether it handed the camera over ("handover.<row>"). */
#include "camera_selector.h"
#include "fixture.h"

static uint32_t records[CART_CAMERA_ROWS][CART_CAMERA_RECORD_BYTES / 4];

void fixture_main(void) {
    static const uint32_t table[CART_CAMERA_ROWS][3] = CART_CAMERA_TABLE;
    static const char* const answers[CART_CAMERA_ROWS] = {"camera.0", "camera.1", "camera.2", "camera.3",
                                                          "camera.4", "camera.5", "camera.6"};
    static const char* const handovers[CART_CAMERA_ROWS] = {"handover.0", "handover.1", "handover.2", "handover.3",
                                                            "handover.4", "handover.5", "handover.6"};
    for (int i = 0; i < CART_CAMERA_ROWS; ++i) {
        records[i][0] = table[i][0];
        records[i][1] = table[i][1];
        records[i][CART_CAMERA_LEVEL_WORD] = table[i][2];
        const uint32_t before = cart_camera_handovers;
        fixture_report(answers[i], cart_camera_select(0, (uint32_t)(uintptr_t)records[i]));
        fixture_report(handovers[i], cart_camera_handovers - before);
    }
}
