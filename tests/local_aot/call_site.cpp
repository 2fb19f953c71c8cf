#include "call_site.hpp"

asm(R"(
    .text
    .p2align 4
    .globl dwg_test_call_through
    .type dwg_test_call_through, @function
dwg_test_call_through:
    subq $8, %rsp
    callq *%rdx
    .globl dwg_test_call_through_return
dwg_test_call_through_return:
    addq $8, %rsp
    retq
    .size dwg_test_call_through, .-dwg_test_call_through
)");
