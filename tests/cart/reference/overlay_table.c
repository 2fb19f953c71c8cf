/* The o32 reference program of the cartridge's runlink module: its entry and resume callback, from
 * the very object linked into the cartridge, called in a fixed order. Each line is
 * "<function>.<argument in hex>=<result>", so a native run can replay the same calls from the table. */
#include "fixture.h"

#include <stdint.h>

uint32_t overlay_entry(uint32_t argument);
uint32_t overlay_resume(uint32_t argument);

typedef struct {
    uint32_t resume; /* 1: the resume callback, 0: the entry */
    uint32_t argument;
} OverlayCall;

/* Every selector of both switches, both steps, wrapping arguments, and the entry again after the
 * resume callback has changed the module's counter (also past 2^32). */
static const OverlayCall calls[] = {
    {0, 0u},          {0, 1u},          {0, 2u},  {0, 3u},  {0, 4u},  {0, 5u},  {0, 6u},          {0, 7u},
    {0, 8u},          {0, 9u},          {0, 10u}, {0, 11u}, {0, 12u}, {0, 13u}, {0, 14u},         {0, 15u},
    {0, 16u},         {0, 17u},         {0, 62u}, {0, 63u}, {0, 0x80000000u}, {0, 0x12345678u}, {0, 0xFFFFFFFFu},
    {1, 7u},          {0, 0u},          {0, 1u},  {0, 5u},  {0, 0xFFFFFFFFu}, {1, 0xFFFFFFF0u}, {0, 2u},
    {0, 3u},          {0, 0xDEADBEEFu}, {1, 0u},
};

void fixture_main(void) {
    for (uint32_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
        const char* name = calls[i].resume ? "overlay_resume." : "overlay_entry.";
        char label[40];
        uint32_t n = 0;
        while (name[n] != '\0') {
            label[n] = name[n];
            n++;
        }
        for (int shift = 28; shift >= 0; shift -= 4) label[n++] = "0123456789ABCDEF"[(calls[i].argument >> shift) & 15];
        label[n] = '\0';
        const uint32_t argument = calls[i].argument;
        fixture_report(label, calls[i].resume ? overlay_resume(argument) : overlay_entry(argument));
    }
}
