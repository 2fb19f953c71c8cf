/* Two routines of the hook zone that the weapon upgrade texts are inserted into, linked into the
 * cartridge and into the hook-call reference program (whose results are those of the routines with
 * no text, as with the upgrades off):
 *   cart_shotgun_fire(weapon)              (t9 << 8) | t6 after loading t9 = 0x19 and t6 = 0x0E; the
 *                                          weapon is a byte of the frame (sp + 0x47), and the
 *                                          shotgun's inline texts clear t9 and t6 before they are read
 *   cart_shocker_capacity(native, weapon)  native, or what the capacity text makes of it in a0 */
    .text
    .set noreorder

    .globl cart_shotgun_fire
    .type cart_shotgun_fire, @function
    .ent cart_shotgun_fire
cart_shotgun_fire:
    addiu   $29, $29, -0x48
    sb      $4, 0x47($29)
    ori     $25, $0, 0x19
    ori     $14, $0, 0x0E
    sll     $2, $25, 8            /* +0x10: the shotgun's t9 text */
    or      $2, $2, $14           /* +0x14: the shotgun's t6 text */
    jr      $31
    addiu   $29, $29, 0x48
    .end cart_shotgun_fire
    .size cart_shotgun_fire, . - cart_shotgun_fire

    .globl cart_shocker_capacity
    .type cart_shocker_capacity, @function
    .ent cart_shocker_capacity
cart_shocker_capacity:
    nop
    or      $2, $4, $0            /* +0x04: the capacity text replaces a0 */
    jr      $31
    nop
    .end cart_shocker_capacity
    .size cart_shocker_capacity, . - cart_shocker_capacity
