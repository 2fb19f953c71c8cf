/* The few C library routines the compiler may call on its own. */
#include <stddef.h>

void* memcpy(void* to, const void* from, size_t size) {
    unsigned char* out = to;
    const unsigned char* in = from;
    while (size--) *out++ = *in++;
    return to;
}

void* memset(void* to, int value, size_t size) {
    unsigned char* out = to;
    while (size--) *out++ = (unsigned char)value;
    return to;
}
