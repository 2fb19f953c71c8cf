/* See texture_load.h. */
#include "texture_load.h"

#define TEXTURE_CODES 9u
#define LOAD_TILE 7u
#define MAX_LOAD_UNITS 2048u

/* Format and texel size of codes 0 to 7, a nibble each (code 8: CI 4-bit). The routines read no
 * data of the game's own: the host runs them over memory holding only what they are given. */
#define TEXTURE_FORMATS 0x23334400u
#define TEXTURE_SIZES 0x10120123u

static uint32_t* command(uint32_t* at, uint32_t w0, uint32_t w1) {
    at[0] = w0;
    at[1] = w1;
    return at + 2;
}

void func_80057C50(uint32_t** cursor, const uint8_t* header) {
    const uint32_t code = header[2] & 0xFu;
    if (code >= TEXTURE_CODES) return;
    const uint32_t width = header[0];
    const uint32_t height = header[1];
    const uint32_t fmt = code == 8 ? 2u : (TEXTURE_FORMATS >> (4 * code)) & 0xFu;
    const uint32_t siz = code == 8 ? 0u : (TEXTURE_SIZES >> (4 * code)) & 0xFu;
    uint32_t levels = header[27] == 0 ? 1u : header[27];
    if (levels > 8) levels = 8;

    const uint32_t row_bytes = siz == 3 ? width * 2 : (width << siz) >> 1;
    const uint32_t padding = header[8];
    /* One block load of every level's texels, in 16-bit units (whole texels for 32-bit ones); with
     * padded rows, of every level's whole rows: a row of `line` words is line x 4 units either way. */
    uint32_t texels = 0;
    uint32_t padded = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        texels += (width >> level) * (height >> level);
        padded += ((((row_bytes >> level) + 7) >> 3) + padding) * 4 * (height >> level);
    }
    uint32_t units = padding != 0 ? padded : siz >= 2 ? texels : siz == 1 ? (texels + 1) / 2 : (texels + 3) / 4;
    if (units > MAX_LOAD_UNITS) units = MAX_LOAD_UNITS;
    if (units == 0) units = 1;
    const uint32_t load_size = header[7] != 0 ? (header[7] - 1u) & 3u : siz == 3 ? 3u : 2u;
    const uint32_t placed = *(const uint32_t*)(header + 28);
    const uint32_t source = (placed != 0 ? placed : (uint32_t)header + 32u) & 0x1FFFFFFFu;

    uint32_t* at = *cursor;
    at = command(at, 0xFD000000u | fmt << 21 | load_size << 19, source);
    at = command(at, 0xF5000000u | fmt << 21 | load_size << 19, LOAD_TILE << 24);
    at = command(at, 0xF3000000u, LOAD_TILE << 24 | ((units - 1) & 0xFFFu) << 12);

    const uint32_t clamp = header[3];
    const uint32_t across = (clamp & 1u) ? 2u : 0u;
    const uint32_t down = (clamp & 2u) ? 2u : 0u;
    uint32_t address = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint32_t w = width >> level;
        const uint32_t h = height >> level;
        const uint32_t line = (((row_bytes >> level) + 7) >> 3) + padding;
        at = command(at, 0xF5000000u | fmt << 21 | siz << 19 | (line & 0x1FFu) << 9 | ((address >> 3) & 0x1FFu),
                     level << 24 | down << 18 | (header[5] & 0xFu) << 14 | across << 8 | (header[4] & 0xFu) << 4);
        at = command(at, 0xF2000000u, level << 24 | ((w != 0 ? w - 1 : 0) * 4u) << 12 | (h != 0 ? h - 1 : 0) * 4u);
        address += line * h * 8;
    }
    for (uint32_t i = 0; i < header[6]; ++i) at = command(at, 0xE7000000u, 0); /* pipe syncs */
    *cursor = at;
}

void func_800577D8(const struct cart_title_frame* frame, struct cart_title_object* object, uint32_t unused) {
    (void)unused;
    if (frame->owner != object->kind || frame->textures == 0) return;
    int16_t* const vertices = *(int16_t* volatile*)CART_TITLE_VERTICES_SLOT;
    uint32_t* const list = *(uint32_t* volatile*)CART_TITLE_LIST_SLOT;
    uint8_t* const triangles = *(uint8_t* volatile*)CART_TITLE_TRIANGLES_SLOT;
    const uint8_t* const texture = object->textures[0];
    const uint32_t commands = *(const uint16_t*)(texture + 10);
    const uint32_t loads = *(const uint32_t*)(texture + 12);

    /* The quad around the centre, y up, corners counter-clockwise from the top left; texture
     * coordinates in 1/32 texel. */
    const int16_t x = frame->half_width;
    const int16_t y = frame->half_height;
    const int16_t s = (int16_t)(texture[0] * 32);
    const int16_t t = (int16_t)(texture[1] * 32);
    for (uint32_t i = 0; i < 4; ++i) {
        int16_t* const vertex = vertices + 5 * i;
        const uint32_t right = i == 1 || i == 2;
        const uint32_t low = i >= 2;
        vertex[0] = right ? x : (int16_t)-x;
        vertex[1] = low ? (int16_t)-y : y;
        vertex[2] = 0;
        vertex[3] = right ? s : 0;
        vertex[4] = low ? t : 0;
    }
    /* Two triangles (3, 2, 1) and (4, 3, 1), 16 bytes each. */
    for (uint32_t i = 0; i < 32; ++i) triangles[i] = 0;
    triangles[0] = 0x40;
    triangles[1] = 3;
    triangles[2] = 2;
    triangles[3] = 1;
    triangles[16] = 0x40;
    triangles[17] = 4;
    triangles[18] = 3;
    triangles[19] = 1;

    object->flags &= (uint16_t)~0x40u; /* shown */
    uint32_t* at = list;
    at = command(at, 0x07000000u | (commands * 8u & 0xFFFFu), loads);     /* the texture's loads */
    at = command(at, 0x04000000u | 4u << 12 | 4u * 10u, (uint32_t)vertices & 0x1FFFFFFFu);
    at = command(at, 0x05110020u, (uint32_t)triangles & 0x1FFFFFFFu);
    command(at, 0xB8000000u, 0);
}
