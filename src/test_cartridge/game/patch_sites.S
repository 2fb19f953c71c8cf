/* Small routines that the test configuration's instruction patch, fall-through and store hook act
 * on; the game records what they return (cart_log), so a native run shows each record at work.
 *   cart_patched_value()           1 as written; 2 with the instruction patch at +0x4
 *   cart_fall_first(x)             falls into cart_fall_second: (x + 1) * 2
 *   cart_store_site(value, where)  stores value; 0 as written, value with the hook after the store */
    .text
    .set noreorder

    .globl cart_patched_value
    .type cart_patched_value, @function
    .ent cart_patched_value
cart_patched_value:
    jr      $31
    addiu   $2, $0, 1
    .end cart_patched_value
    .size cart_patched_value, . - cart_patched_value

    .globl cart_fall_first
    .type cart_fall_first, @function
    .ent cart_fall_first
cart_fall_first:
    addiu   $4, $4, 1
    .end cart_fall_first
    .size cart_fall_first, . - cart_fall_first

    .globl cart_fall_second
    .type cart_fall_second, @function
    .ent cart_fall_second
cart_fall_second:
    jr      $31
    sll     $2, $4, 1
    .end cart_fall_second
    .size cart_fall_second, . - cart_fall_second

    .globl cart_store_site
    .type cart_store_site, @function
    .ent cart_store_site
cart_store_site:
    or      $2, $0, $0
    sw      $4, 0($5)
    jr      $31
    nop
    .end cart_store_site
    .size cart_store_site, . - cart_store_site
