/* Placeholder bodies of the console library (see console.h). They do the least that keeps the
 * game's own state consistent: queues hold messages, DMA and save media complete at once. */
#include "console.h"

void osInitialize(void) {}

void osCreateThread(OSThread* thread, OSId id, void (*entry)(void*), void* arg, void* sp, OSPri priority) {
    (void)id; (void)entry; (void)arg; (void)sp;
    thread->next = 0;
    thread->priority = priority;
}

void osStartThread(OSThread* thread) { (void)thread; }
void osYieldThread(void) {}

void osCreateMesgQueue(OSMesgQueue* queue, OSMesg* messages, int32_t count) {
    queue->mtqueue = 0;
    queue->fullqueue = 0;
    queue->validCount = 0;
    queue->first = 0;
    queue->msgCount = count;
    queue->msg = messages;
}

int32_t osSendMesg(OSMesgQueue* queue, OSMesg message, int32_t flag) {
    (void)flag;
    if (queue->validCount >= queue->msgCount) return -1;
    queue->msg[(queue->first + queue->validCount) % queue->msgCount] = message;
    queue->validCount++;
    return 0;
}

int32_t osRecvMesg(OSMesgQueue* queue, OSMesg* message, int32_t flag) {
    (void)flag;
    if (queue->validCount == 0) return -1;
    if (message) *message = queue->msg[queue->first];
    queue->first = (queue->first + 1) % queue->msgCount;
    queue->validCount--;
    return 0;
}

void osSetEventMesg(OSEvent event, OSMesgQueue* queue, OSMesg message) { (void)event; (void)queue; (void)message; }

int32_t osSetTimer(OSTimer* timer, OSTime countdown, OSTime interval, OSMesgQueue* queue, OSMesg message) {
    timer->interval = interval;
    timer->value = countdown;
    timer->mq = queue;
    timer->msg = message;
    return osSendMesg(queue, message, OS_MESG_NOBLOCK);
}

OSTime osGetTime(void) { return 0; }

void osCreatePiManager(OSPri priority, OSMesgQueue* queue, OSMesg* messages, int32_t count) {
    (void)priority;
    osCreateMesgQueue(queue, messages, count);
}

void* osCartRomInit(void) { return 0; }

int32_t osPiStartDma(OSIoMesg* io, int32_t priority, int32_t direction, uint32_t device, void* dram, uint32_t size,
                     OSMesgQueue* queue) {
    io->hdr.pri = (uint8_t)priority;
    io->hdr.retQueue = queue;
    io->dramAddr = dram;
    io->devAddr = device;
    io->size = size;
    (void)direction;
    return osSendMesg(queue, io, OS_MESG_NOBLOCK);
}

void* osFlashInit(void) { return 0; }

int32_t osFlashWriteBuffer(OSIoMesg* io, int32_t priority, void* dram, OSMesgQueue* queue) {
    return osPiStartDma(io, priority, OS_WRITE, 0, dram, 128, queue);
}

int32_t osFlashWriteArray(uint32_t page) { (void)page; return 0; }

int32_t osFlashReadArray(OSIoMesg* io, int32_t priority, uint32_t page, void* dram, uint32_t pages, OSMesgQueue* queue) {
    return osPiStartDma(io, priority, OS_READ, page * 128, dram, pages * 128, queue);
}

void osSpTaskLoad(OSTask* task) { (void)task; }
void osSpTaskStartGo(OSTask* task) { (void)task; }

int32_t osContInit(OSMesgQueue* queue, uint8_t* pattern, OSContStatus* status) {
    (void)queue;
    *pattern = 0;
    status->type = 0;
    status->status = 0;
    status->errnum = 0;
    return 0;
}

int32_t osContStartReadData(OSMesgQueue* queue) { return osSendMesg(queue, 0, OS_MESG_NOBLOCK); }

void osContGetReadData(OSContPad* pads) {
    pads->button = 0;
    pads->stick_x = 0;
    pads->stick_y = 0;
    pads->errnum = 0;
}

int32_t osAiSetFrequency(uint32_t frequency) { return (int32_t)frequency; }
uint32_t osAiGetLength(void) { return 0; }
int32_t osAiSetNextBuffer(void* buffer, uint32_t size) { (void)buffer; (void)size; return 0; }

void osCreateViManager(OSPri priority) { (void)priority; }
void osViSetEvent(OSMesgQueue* queue, OSMesg message, uint32_t retrace_count) { (void)queue; (void)message; (void)retrace_count; }
void osViSetMode(OSViMode* mode) { (void)mode; }
void osViSetSpecialFeatures(uint32_t features) { (void)features; }
void osViSwapBuffer(void* framebuffer) { (void)framebuffer; }
void osViBlack(uint8_t black) { (void)black; }
void osInvalICache(void* address, int32_t size) { (void)address; (void)size; }
void osInvalDCache(void* address, int32_t size) { (void)address; (void)size; }
void osWritebackDCache(void* address, int32_t size) { (void)address; (void)size; }
