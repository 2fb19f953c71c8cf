/* A routine of the hook zone that the robot mission's allowance text is inserted into, linked into
 * the cartridge and into the hook-call reference program (whose result is the routine's with no
 * text, as with the option off):
 *   cart_robot_allowance(limit)  the mission's initial deadline, loaded into t8 and then read back;
 *                                the allowance text replaces t8 between the two */
    .text
    .set noreorder

    .globl cart_robot_allowance
    .type cart_robot_allowance, @function
    .ent cart_robot_allowance
cart_robot_allowance:
    or      $24, $4, $0           /* t8 = the deadline */
    or      $2, $24, $0           /* +0x04: the allowance text rewrites t8 */
    jr      $31
    nop
    .end cart_robot_allowance
    .size cart_robot_allowance, . - cart_robot_allowance
