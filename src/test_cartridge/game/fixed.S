/* Data at the fixed addresses where the host reads the game's state. */
    .section .heap_mode, "aw"
    .globl heap_mode
    .type heap_mode, @object
heap_mode:                      /* 0x800A33F0: 1 selects the extended heap */
    .byte 0
    .size heap_mode, 1

    .section .runlink_globals, "aw"
    .globl runlink_table_pointer
    .type runlink_table_pointer, @object
runlink_table_pointer:          /* 0x800FEAA0: the runlink header table */
    .word runlink_headers
    .size runlink_table_pointer, 4
    .word 0, 0
    .globl runlink_module_count
    .type runlink_module_count, @object
runlink_module_count:           /* 0x800FEAAC: modules in the table; module 0 is the main code */
    .word 2
    .size runlink_module_count, 4
