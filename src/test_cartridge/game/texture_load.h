/* The test game's texture-load command builder and its title frame, under the names the real game's
 * routines have: the host calls both directly (the texture-bank self-check), the game itself never.
 *
 * A texture is its 32-byte header with the texels of one frame right behind it, as the texture banks
 * hold it. The header bytes the builder reads: width (0), height (1), the format code in the low
 * nibble of byte 2 (0 RGBA32, 1 RGBA16, 2 I8, 3 I4, 4 IA16, 5 IA8, 6 IA4, 7 CI8, 8 CI4; any other: no
 * commands at all) and the mip level count (27, 0 meaning 1). The test game's own bytes, 0 in every
 * bank texture: clamp bits (3: bit 0 across, bit 1 down), masks across (4) and down (5), sync
 * commands to append (6), the load's texel size plus 1 (7, 0 for the format's own), words of
 * padding on every row (8; the load then covers the padded rows) and the texels' address when they
 * lie elsewhere (the word at 28). Bytes 10 to 15 are the game's at run time: the texture's
 * load-command count (halfword) and their address. */
#ifndef CART_TEXTURE_LOAD_H
#define CART_TEXTURE_LOAD_H

#include <stdint.h>

/* Where the title frame's vertices, display list and triangles are kept. */
#define CART_TITLE_VERTICES_SLOT 0x800FED20u
#define CART_TITLE_LIST_SLOT 0x800FED24u
#define CART_TITLE_TRIANGLES_SLOT 0x800FED28u

/* The title frame's record: the quad's half extents and the kind of object it belongs to. */
struct cart_title_frame {
    uint16_t unused_0;
    uint16_t textures;
    int16_t half_width;
    int16_t half_height;
    uint8_t unused_8[12];
    uint8_t unused_20;
    uint8_t owner;
};

/* The title object: its kind, its texture table (the first entry is the logo's header) and list. */
struct cart_title_object {
    uint8_t active;
    uint8_t unused_1;
    uint16_t kind;
    uint16_t unused_4;
    uint16_t flags; /* bit 6: hidden */
    uint32_t unused_8[2];
    uint8_t** textures;
    uint32_t unused_20;
    uint32_t* display_list;
};

/* Writes the commands that load the texture at `header` into TMEM and describe each of its mip
 * levels as tiles 0, 1, ...: set image, set tile and load block on the load tile 7, then set tile
 * and set tile size per level. *cursor is advanced past them. */
void func_80057C50(uint32_t** cursor, const uint8_t* header);

/* Builds the title logo's display list, quad and triangles for `object` when `frame` belongs to it:
 * a call of the logo texture's load commands, the vertex load, the two triangles and the end; the
 * object is marked shown (bit 6 of its flags cleared). */
void func_800577D8(const struct cart_title_frame* frame, struct cart_title_object* object, uint32_t unused);

#endif
