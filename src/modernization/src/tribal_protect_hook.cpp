// The kill hook alone in its file: a test program that lends a recording stand-in for it still
// links the death guard, which shares the protection test.

#include "modernization/tribal_hooks.hpp"

#include "tribal_protection.hpp"

extern "C" int dwg_should_protect_tribal_object(uint8_t* rdram, uint32_t object) {
    return dwg::modernization::protect_tribal_object(rdram, object) ? 1 : 0;
}
