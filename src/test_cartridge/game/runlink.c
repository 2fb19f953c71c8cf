/* The game's runlink loader over its console library: DMA from the cartridge, relocation with the
 * module's list, the header table, and the instruction-cache invalidation of exactly the module's
 * code that tells the host a module is in place. */
#include "runlink.h"

#include "console.h"
#include "memory.h"

/* What the build knows of each module (linker-script symbols, absolute values). */
extern char __overlay_001_rom[], __overlay_001_link[], __overlay_001_text[], __overlay_001_data[],
    __overlay_001_relocs[];

typedef struct {
    uint32_t rom, link, text, data, relocations;
} ModuleInfo;

RunlinkHeader runlink_headers[2];

#define RELOCATION_LIMIT 256u
/* Modules move by whole 64 KiB steps, so a high half shared by several low halves stays right. */
#define MODULE_ALIGNMENT 0x10000u

static OSMesgQueue dma_queue;
static OSMesg dma_messages[2];
static OSIoMesg dma_io;
static uint8_t list_buffer[RUNLINK_LIST_HEADER + 4 * RELOCATION_LIMIT] __attribute__((aligned(8)));
static uint8_t suspended_bytes[0x1000] __attribute__((aligned(16)));
static uint32_t runlink_errors;

static ModuleInfo module_info(uint32_t m) {
    ModuleInfo info = {0, 0, 0, 0, 0};
    if (m == 1) {
        info.rom = (uint32_t)__overlay_001_rom;
        info.link = (uint32_t)__overlay_001_link;
        info.text = (uint32_t)__overlay_001_text;
        info.data = (uint32_t)__overlay_001_data;
        info.relocations = (uint32_t)__overlay_001_relocs;
    }
    return info;
}

static void dma_read(uint32_t rom, void* dram, uint32_t size) {
    if (dma_queue.msg == 0) osCreateMesgQueue(&dma_queue, dma_messages, 2);
    osInvalDCache(dram, (int32_t)size);
    osPiStartDma(&dma_io, 0, OS_READ, rom, dram, size, &dma_queue);
    osRecvMesg(&dma_queue, 0, OS_MESG_BLOCK);
}

static uint32_t read_be(const uint8_t* p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

/* Reads module m's relocation list into list_buffer; returns its entry count. */
static uint32_t load_list(const ModuleInfo* info) {
    dma_read(info->relocations, list_buffer, RUNLINK_LIST_HEADER);
    uint32_t count = read_be(list_buffer + 4);
    if (read_be(list_buffer) != RUNLINK_LIST_MAGIC || count > RELOCATION_LIMIT) {
        runlink_errors++;
        return 0;
    }
    if (count != 0) dma_read(info->relocations + RUNLINK_LIST_HEADER, list_buffer + RUNLINK_LIST_HEADER, 4 * count);
    return count;
}

static void relocate(const ModuleInfo* info, uint32_t from, uint32_t to, uint32_t base) {
    const uint32_t count = load_list(info);
    runlink_errors += runlink_relocate((uint8_t*)base, info->text + info->data, list_buffer + RUNLINK_LIST_HEADER, count,
                                       from, to);
    osWritebackDCache((void*)base, (int32_t)(info->text + info->data));
}

/* The module's data starts with its descriptor: the relocated addresses of entry and resume. */
static void fill_header(uint32_t m, const ModuleInfo* info, uint32_t base) {
    RunlinkHeader* header = &runlink_table_pointer[m];
    const uint32_t* descriptor = (const uint32_t*)(base + info->text);
    header->rom = info->rom;
    header->text = info->text;
    header->data = info->data;
    header->rodata = 0;
    header->relocations = info->relocations;
    header->init = descriptor[0] - base;
    header->resume = descriptor[1] - base;
    header->base = base;
}

uint32_t runlinkLoadOverlay(uint32_t m) {
    if (m == 0 || m >= runlink_module_count) return 0;
    const ModuleInfo info = module_info(m);
    const uint32_t size = info.text + info.data;
    const uint32_t base = (uint32_t)mmAllocAligned(size, MODULE_ALIGNMENT);
    if (base == 0) return 0;
    dma_read(info.rom, (void*)base, size);
    relocate(&info, info.link, base, base);
    fill_header(m, &info, base);
    osInvalICache((void*)base, (int32_t)info.text);
    return base;
}

uint32_t runlinkCallEntry(uint32_t m, uint32_t argument) {
    const RunlinkHeader* header = &runlink_table_pointer[m];
    uint32_t (*entry)(uint32_t) = (uint32_t (*)(uint32_t))(header->base + header->init);
    return entry(argument);
}

void runlink_free_work(uint32_t m) {
    RunlinkHeader* header = &runlink_table_pointer[m];
    const uint32_t base = header->base;
    if (base == 0) return;
    runlinkCallResumeFunction(m, 0);
    const ModuleInfo info = module_info(m);
    mmFree((void*)base, info.text + info.data);
    header->base = 0;
    relocate(&info, base, info.link, base);
}

void runlink_unload_work(uint32_t m) {
    RunlinkHeader* header = &runlink_table_pointer[m];
    const uint32_t base = header->base;
    if (base == 0) return;
    const ModuleInfo info = module_info(m);
    mmFree((void*)base, info.text + info.data);
    header->base = 0;
}

void runlinkSuspendCode(uint32_t m) {
    RunlinkHeader* header = &runlink_table_pointer[m];
    const uint32_t base = header->base;
    const ModuleInfo info = module_info(m);
    const uint32_t size = info.text + info.data;
    if (base == 0 || size > sizeof suspended_bytes) return;
    relocate(&info, base, info.link, base);
    for (uint32_t i = 0; i < size; ++i) suspended_bytes[i] = ((const uint8_t*)base)[i];
    mmFree((void*)base, size);
    header->base = 0;
}

void runlink_resume_work(uint32_t m) {
    const ModuleInfo info = module_info(m);
    const uint32_t size = info.text + info.data;
    /* A little memory is taken first so the module comes back at another address. */
    mmAlloc(MODULE_ALIGNMENT);
    const uint32_t base = (uint32_t)mmAllocAligned(size, MODULE_ALIGNMENT);
    if (base == 0) return;
    for (uint32_t i = 0; i < size; ++i) ((uint8_t*)base)[i] = suspended_bytes[i];
    relocate(&info, info.link, base, base);
    fill_header(m, &info, base);
}

uint32_t runlink_error_count(void) { return runlink_errors; }
