/* The test game's Tribal classification, which the host builds its Tribal table from when the game
 * module is registered. */
#ifndef CART_TRIBAL_CLASSIFIER_H
#define CART_TRIBAL_CLASSIFIER_H

#include <stdint.h>

/* 1 when actor type `type` (0..0xFFFF) is a Tribal, 0 otherwise. */
uint32_t cart_is_tribal(uint32_t type);

#endif
