/* Records that host hooks return by value to game code; shared by the hook header and the hosts
 * that provide the hooks. */
#ifndef DWG_HOOK_TYPES_H
#define DWG_HOOK_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    uint64_t start_ns;
    uint32_t object;
    uint32_t type;
    uint32_t level;
} dwg_actor_profile;

typedef struct {
    uint32_t address;
    uint16_t value;
    uint16_t tint;
} dwg_refraction_sample;

typedef struct {
    dwg_refraction_sample* samples;
    uint32_t count;
} dwg_refraction_capture;

#ifdef __cplusplus
}
#endif

#endif /* DWG_HOOK_TYPES_H */
