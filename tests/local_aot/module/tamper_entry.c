/* A test module whose entry point runs the real module glue (renamed dwg_glue_module_init) and then
 * spoils one field of the returned table, chosen by DWG_TEST_MODULE_CASE, so the loader's checks
 * meet a module that breaks exactly one rule. */
#include "local_aot_abi.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int dwg_glue_module_init(const DwgAotHost* host, DwgAotModule* out);

static void adjust(size_t* field, const char* text) {
    if (strcmp(text, "-1") == 0) {
        *field -= 1;
    } else if (strcmp(text, "+1") == 0) {
        *field += 1;
    } else {
        *field = strtoull(text, NULL, 0);
    }
}

__attribute__((visibility("default"))) int dwg_local_module_init(const DwgAotHost* host, DwgAotModule* out) {
    int result = dwg_glue_module_init(host, out);
    const char* spoil = getenv("DWG_TEST_MODULE_CASE");
    if (result == 0 || spoil == NULL) {
        return result;
    }
    static const struct {
        const char* name;
        size_t offset;
    } counts[] = {
        {"function_count", offsetof(DwgAotModule, function_count)},
        {"section_count", offsetof(DwgAotModule, section_count)},
        {"total_sections", offsetof(DwgAotModule, total_sections)},
        {"overlay_count", offsetof(DwgAotModule, overlay_count)},
        {"effect_spirv_size", offsetof(DwgAotModule, effect_spirv_size)},
        {"effect_dxil_size", offsetof(DwgAotModule, effect_dxil_size)},
    };
    static const struct {
        const char* name;
        size_t offset;
    } pointers[] = {
        {"functions", offsetof(DwgAotModule, functions)},
        {"sections", offsetof(DwgAotModule, sections)},
        {"audio", offsetof(DwgAotModule, audio)},
        {"overlays", offsetof(DwgAotModule, overlays)},
        {"effect_spirv", offsetof(DwgAotModule, effect_spirv)},
    };
    const char* value = strchr(spoil, '=');
    size_t name_length = value != NULL ? (size_t)(value - spoil) : strlen(spoil);
    for (size_t i = 0; i < sizeof(counts) / sizeof(counts[0]); ++i) {
        if (value != NULL && strlen(counts[i].name) == name_length && strncmp(spoil, counts[i].name, name_length) == 0) {
            adjust((size_t*)((char*)out + counts[i].offset), value + 1);
            return result;
        }
    }
    for (size_t i = 0; i < sizeof(pointers) / sizeof(pointers[0]); ++i) {
        if (value == NULL && strcmp(spoil, pointers[i].name) == 0) {
            memset((char*)out + pointers[i].offset, 0, sizeof(void*));
            return result;
        }
    }
    if (strcmp(spoil, "effect_dxil") == 0) {
        out->effect_dxil = out->effect_spirv;
        return result;
    }
    if (strcmp(spoil, "refuse") == 0) {
        return 0;
    }
    fprintf(stderr, "unknown DWG_TEST_MODULE_CASE %s\n", spoil);
    abort();
}
