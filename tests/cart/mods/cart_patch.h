/* The cartridge's ROM-patch mod sets the runlink module's second weight (7 in the cartridge) to this
 * value; the mod runs write it into the ROM and the qemu reference into the module's data. */
#ifndef CART_PATCH_H
#define CART_PATCH_H

#define CART_PATCH_WEIGHT 0x107u

#endif
