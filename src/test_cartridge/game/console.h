/* The test game's own console library: the OS calls it makes, with the console's names, argument
 * lists and structure sizes. The bodies in console.c only keep the game self-contained; the
 * recompiler replaces every one of these functions with the host's entry of the same name. */
#ifndef CART_CONSOLE_H
#define CART_CONSOLE_H

#include <stdint.h>

typedef void* OSMesg;
typedef int32_t OSPri;
typedef int32_t OSId;
typedef uint64_t OSTime;
typedef uint32_t OSEvent;

typedef struct OSThread {
    struct OSThread* next;
    OSPri priority;
    uint8_t rest[0x1B0 - 8]; /* the context and the fields the OS keeps */
} OSThread;

typedef struct OSMesgQueue {
    OSThread* mtqueue;
    OSThread* fullqueue;
    int32_t validCount;
    int32_t first;
    int32_t msgCount;
    OSMesg* msg;
} OSMesgQueue;

typedef struct OSTimer {
    struct OSTimer* next;
    struct OSTimer* prev;
    OSTime interval;
    OSTime value;
    OSMesgQueue* mq;
    OSMesg msg;
} OSTimer;

typedef struct {
    uint16_t type;
    uint8_t pri;
    uint8_t status;
    OSMesgQueue* retQueue;
} OSIoMesgHdr;

typedef struct {
    OSIoMesgHdr hdr;
    void* dramAddr;
    uint32_t devAddr;
    uint32_t size;
    void* piHandle;
} OSIoMesg;

typedef struct {
    uint32_t type;
    uint32_t flags;
    uint64_t* ucode_boot;
    uint32_t ucode_boot_size;
    uint64_t* ucode;
    uint32_t ucode_size;
    uint64_t* ucode_data;
    uint32_t ucode_data_size;
    uint64_t* dram_stack;
    uint32_t dram_stack_size;
    uint64_t* output_buff;
    uint64_t* output_buff_size;
    uint64_t* data_ptr;
    uint32_t data_size;
    uint64_t* yield_data_ptr;
    uint32_t yield_data_size;
} OSTask;

/* A video mode: the VI registers it sets, those of each field after the common ones. */
typedef struct {
    uint32_t ctrl;
    uint32_t width;
    uint32_t burst;
    uint32_t vSync;
    uint32_t hSync;
    uint32_t leap;
    uint32_t hStart;
    uint32_t xScale;
    uint32_t vCurrent;
} OSViCommonRegs;

typedef struct {
    uint32_t origin;
    uint32_t yScale;
    uint32_t vStart;
    uint32_t vBurst;
    uint32_t vIntr;
} OSViFieldRegs;

typedef struct {
    uint8_t type;
    OSViCommonRegs comRegs;
    OSViFieldRegs fldRegs[2];
} OSViMode;

typedef struct {
    uint16_t button;
    int8_t stick_x;
    int8_t stick_y;
    uint8_t errnum;
} OSContPad;

typedef struct {
    uint16_t type;
    uint8_t status;
    uint8_t errnum;
} OSContStatus;

enum { OS_MESG_NOBLOCK = 0, OS_MESG_BLOCK = 1 };
enum { OS_READ = 0, OS_WRITE = 1 };
enum { OS_EVENT_SI = 5, OS_EVENT_SP = 4, OS_EVENT_DP = 9 };
enum { M_GFXTASK = 1, M_AUDTASK = 2 };
enum { OS_VI_GAMMA_OFF = 0x02, OS_VI_GAMMA_DITHER_OFF = 0x08 };

void osInitialize(void);
void osCreateThread(OSThread* thread, OSId id, void (*entry)(void*), void* arg, void* sp, OSPri priority);
void osStartThread(OSThread* thread);
void osYieldThread(void);
void osCreateMesgQueue(OSMesgQueue* queue, OSMesg* messages, int32_t count);
int32_t osSendMesg(OSMesgQueue* queue, OSMesg message, int32_t flag);
int32_t osRecvMesg(OSMesgQueue* queue, OSMesg* message, int32_t flag);
void osSetEventMesg(OSEvent event, OSMesgQueue* queue, OSMesg message);
int32_t osSetTimer(OSTimer* timer, OSTime countdown, OSTime interval, OSMesgQueue* queue, OSMesg message);
OSTime osGetTime(void);
void osCreatePiManager(OSPri priority, OSMesgQueue* queue, OSMesg* messages, int32_t count);
void* osCartRomInit(void);
int32_t osPiStartDma(OSIoMesg* io, int32_t priority, int32_t direction, uint32_t device, void* dram, uint32_t size,
                     OSMesgQueue* queue);
void* osFlashInit(void);
int32_t osFlashWriteBuffer(OSIoMesg* io, int32_t priority, void* dram, OSMesgQueue* queue);
int32_t osFlashWriteArray(uint32_t page);
int32_t osFlashReadArray(OSIoMesg* io, int32_t priority, uint32_t page, void* dram, uint32_t pages, OSMesgQueue* queue);
void osSpTaskLoad(OSTask* task);
void osSpTaskStartGo(OSTask* task);
int32_t osContInit(OSMesgQueue* queue, uint8_t* pattern, OSContStatus* status);
int32_t osContStartReadData(OSMesgQueue* queue);
void osContGetReadData(OSContPad* pads);
int32_t osAiSetFrequency(uint32_t frequency);
uint32_t osAiGetLength(void);
int32_t osAiSetNextBuffer(void* buffer, uint32_t size);
void osCreateViManager(OSPri priority);
void osViSetEvent(OSMesgQueue* queue, OSMesg message, uint32_t retrace_count);
void osViSetMode(OSViMode* mode);
void osViSetSpecialFeatures(uint32_t features);
void osViSwapBuffer(void* framebuffer);
void osViBlack(uint8_t black);
void osInvalICache(void* address, int32_t size);
void osInvalDCache(void* address, int32_t size);
void osWritebackDCache(void* address, int32_t size);

#endif
