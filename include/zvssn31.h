/*
 * zvssn31.h - the exported interface of zvssn31.dll, the system-services
 * library of the script runtime for 32-bit Windows.
 *
 * Plain C: compiles as C99 and as C++, needs only <stdint.h>.
 *
 * Every exported function, every slot of every service, every message
 * procedure and every callback is ORVAPI (__stdcall): the object is the first
 * argument on the stack, the callee pops its arguments.
 *
 * Map of this header
 *   identifiers ........ four-character service identifiers, message numbers
 *   records ............ VersionRecord, ServiceContext, ServiceEntry
 *   service objects .... ServiceSlots (slots 0-2 common to every service)
 *   memory service ..... heap handles, block layout records, callbacks,
 *                        MemServiceSlots (23 slots), ORVMM* exports
 *   framework .......... ORVService* exports
 *   assertion report ... ORVSAMSimpleAssertFailure
 *   assertion service .. asset records, HandlerFrame and its protocol,
 *                        AssertionServiceSlots (25 slots), ORVSAM* exports
 */
#ifndef ZVSSN31_H
#define ZVSSN31_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define ORVAPI __stdcall
#elif defined(ZVSSN31_NO_STDCALL)
#define ORVAPI
#else
#error "zvssn31 is a 32-bit Windows library: compile for i686 Windows"
#endif

#ifdef __cplusplus
#define ORV_EXTERN_C extern "C"
#else
#define ORV_EXTERN_C extern
#endif

/* Size checks that work in C99 and C++ alike. */
#define ORV_SIZE_CHECK(type, bytes) \
    typedef char orv_size_check_##type[(sizeof(type) == (bytes)) ? 1 : -1]

ORV_SIZE_CHECK(uintptr_t, 4);

/* ---------------------------------------------------------------------- */
/* Identifiers and messages                                                */
/* ---------------------------------------------------------------------- */

/* The four bytes of an identifier, lowest first, spell the service's name
 * padded with blanks: ORV_ID('M','E','M',' ') == 0x204D454D. */
#define ORV_ID(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | \
     ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

#define ORV_ID_MEM  0x204D454Du /* "MEM " memory manager */
#define ORV_ID_SAM  0x204D4153u /* "SAM " assertion, exception, assets */
#define ORV_ID_FILE 0x454C4946u /* "FILE" file manager */
#define ORV_ID_DLIB 0x42494C44u /* "DLIB" dynamic-library manager */
#define ORV_ID_CLS  0x20534C43u /* "CLS " character and locale services */
#define ORV_ID_PLAT 0x54414C50u /* "PLAT" platform service */
#define ORV_ID_ESTR 0x52545345u /* "ESTR" string resources */
#define ORV_ID_IPC  0x20435049u /* "IPC " keystrokes and programs */
#define ORV_ID_SRV  0x20565253u /* "SRV " the service manager */

/* Message numbers of every MessageProc. */
#define MsgQueryVersion   0u  /* arg: interface version; 1 when arg > 2 */
#define MsgGetVersion     1u  /* arg: VersionRecord *; fills word 1 */
#define MsgCreateInstance 2u  /* arg: memory service; new object, count 0 */
#define MsgModuleLoaded   11u /* arg: path of a loaded extension module */
#define ORV_MSG_UNKNOWN   0xFFFFFFFFu /* answer to any other message */

/* Interface-query answer of slot 0 of every service: no such interface. */
#define ORV_E_NOINTERFACE 0x80004002u

/* Bit 0x10 of many flags arguments: report a failure by the result only. */
#define NoRaise 0x10u

typedef uint32_t (ORVAPI *MessageProc)(uint32_t message, uint32_t arg,
                                       uint32_t param);

/* Filled by MsgGetVersion: only `version` is written (major << 16 | minor). */
typedef struct VersionRecord {
    uint32_t reserved; /* left as the caller set it */
    uint32_t version;
} VersionRecord;
ORV_SIZE_CHECK(VersionRecord, 8);

/* ---------------------------------------------------------------------- */
/* Service context and service table                                       */
/* ---------------------------------------------------------------------- */

typedef struct ServiceEntry {
    void *service;      /* the object; null marks a free position */
    uint32_t library;   /* library handle of the supplying module; 0 built in */
    char name[32];      /* identifier's four bytes + NUL, or the given name */
    uint32_t identifier;/* 0 for an entry made by name */
} ServiceEntry;
ORV_SIZE_CHECK(ServiceEntry, 44);

/* The process-wide record. Words 0-9 cache the default instances: a word is
 * set when its standard service is entered in the table and cleared when
 * that object is destroyed through the table. */
typedef struct ServiceContext {
    void *manager;      /* "SRV " while started, else null */
    void *mem;
    void *sam;
    void *dlib;
    void *file;
    void *cls;
    void *clsSecond;    /* second character-service instance of the manager */
    void *plat;
    void *estr;
    void *ipc;
    ServiceEntry *table;/* array of `capacity` entries; null while empty */
    uint32_t reserved;  /* always 0 */
    uint16_t size;      /* 56 */
    uint16_t version;   /* 2 */
    uint16_t capacity;  /* positions of the table; grows by 32 */
} ServiceContext;
ORV_SIZE_CHECK(ServiceContext, 56);

/* Slots 0 to 2, the same in every service's slot table. */
typedef struct ServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
} ServiceSlots;

/* Every service object begins with its slot table. */
typedef struct ServiceObject {
    const void *slots;
} ServiceObject;

/* ---------------------------------------------------------------------- */
/* Memory service ("MEM ")                                                 */
/* ---------------------------------------------------------------------- */

/* 0 = the instance's "General Heap", 1 = its "MM Internal Heap", anything
 * else the address of a heap's root segment. */
typedef uintptr_t HeapHandle;
#define HEAP_GENERAL  ((HeapHandle)0)
#define HEAP_INTERNAL ((HeapHandle)1)

/* Allocation flag: the new bytes are zero. */
#define MM_ZERO_FILL 0x400u

/* HeapCreateEx creation flags. */
#define MM_CREATE_FREELIST      0x0020u /* free-list heap (replaces others) */
#define MM_CREATE_ADD_FREELIST  0x0080u /* adds free-list allocation */
#define MM_CREATE_ORDERED       0x0800u /* address-ordered free list, merging */
#define MM_CREATE_GRAN4         0x1000u /* 4-byte granularity */
#define MM_CREATE_MODEMARK      0x2000u /* mode mark on every segment */
#define MM_CREATE_NOOVERHEAD    0x4000u /* used blocks carry no header */
#define MM_CREATE_SMALLBLOCKS   0x8000u /* small-block segments */

/* Segment and heap flags (segment header offset 46). */
#define SEG_GRAN4      0x01u
#define SEG_NOOVERHEAD 0x02u
#define SEG_MODEMARK   0x04u
#define SEG_FREELIST   0x08u
#define SEG_ORDERED    0x10u
#define SEG_DEDICATED  0x20u
#define SEG_CORRUPT    0x40u
#define SEG_SMALLBLOCK 0x80u

/* Block types. */
#define BLK_USED  0xBAu
#define BLK_LARGE 0xBBu
#define BLK_FREE  0xBFu

#define SIG_HEAP_ROOT 0x70416548u /* "HeAp" */
#define SIG_SEGMENT   0x67457348u /* "HsEg" */

/* Largest request served inside segments; larger ones are large blocks. */
#define MM_MAX_SMALL 65440u

/* In front of every block inside a segment; the caller's pointer is +8. */
typedef struct BlockHeader {
    uint16_t type;  /* BLK_USED or BLK_FREE (0xBA..0xBF well-formed) */
    uint16_t size;  /* payload bytes, header excluded */
    uint32_t link;  /* used: its segment; free on a list: next free block */
} BlockHeader;
ORV_SIZE_CHECK(BlockHeader, 8);

/* In front of a block of more than MM_MAX_SMALL bytes, at the start of its
 * own system region; the caller's pointer is +20. */
typedef struct LargeBlockHeader {
    uint32_t next;     /* next large block of the heap */
    uint32_t region;   /* the region's own address */
    uint32_t size;     /* requested payload size, not rounded */
    uint16_t type;     /* BLK_LARGE */
    uint16_t zero;     /* 0: reads as the 16-bit size seen from p - 6 */
    uint32_t heap;     /* root segment of the heap */
} LargeBlockHeader;
ORV_SIZE_CHECK(LargeBlockHeader, 20);

/* Kept outside the segments, 341 to a 4096-byte page. */
typedef struct SegmentDesc {
    uint32_t base;          /* segment address; 0 while unused */
    uint32_t next;          /* next descriptor in its list */
    uint16_t failedSize;    /* requests this large or larger fail here;
                               0xFFFF nothing known, 0 closed */
    uint16_t segmentSize;   /* copy of the segment's size */
} SegmentDesc;
ORV_SIZE_CHECK(SegmentDesc, 12);

/* The first 56 bytes of every segment; fields marked root are zero in the
 * other segments of a heap. */
typedef struct SegmentHeader {
    uint32_t signature;       /* SIG_HEAP_ROOT or SIG_SEGMENT */
    uint32_t heap;            /* root segment (the root names itself) */
    uint32_t descriptor;      /* this segment's SegmentDesc */
    uint32_t largeBlocks;     /* root: large blocks, newest first */
    uint32_t firstSearch;     /* roving scan: next scan start (0 = first
                                 block); free list: first free block */
    uint32_t name;            /* root: the heap's name or 0 */
    uint32_t nextHeap;        /* root: next heap of the instance's chain */
    uint32_t ordinarySegs;    /* root: ordinary segment descriptors */
    uint32_t smallBlockSegs;  /* root: small-block segment descriptors */
    uint16_t emptyOrdinary;   /* root: ordinary segments with no used block */
    uint16_t emptySmallBlock; /* root: the same for small-block segments */
    uint16_t usedBlocks;      /* used blocks in this segment */
    uint16_t reserved;        /* 0 */
    uint16_t size;            /* segment bytes; 65535 for 64 KB */
    uint16_t flags;           /* SEG_* */
    uint16_t checkLevel;      /* 0-4, the same in every segment of a heap */
    uint16_t dedicatedThreshold; /* root */
    uint16_t growthSize;      /* root: minimum size of an added segment */
    uint16_t smallBlockSize;  /* root: 0 = no small-block segments */
} SegmentHeader;
ORV_SIZE_CHECK(SegmentHeader, 56);

/* HeapEnum fills it: the heap and its own copy of the name (or null). */
typedef struct HeapEnumRec {
    HeapHandle heap;
    const char *name;
} HeapEnumRec;
ORV_SIZE_CHECK(HeapEnumRec, 8);

/* HeapInfo items. */
#define HEAPINFO_USED_BYTES  1u
#define HEAPINFO_TOTAL_BYTES 2u
#define HEAPINFO_NAME        3u
#define HEAPINFO_CHECK_LEVEL 4u
#define HEAPINFO_USED_BLOCKS 5u

/* HeapGetSetParam parameter numbers and flags. */
#define MMPARAM_CHECK_LEVEL 1u
#define MMPARAM_SMALL_BLOCK 2u
#define MMPARAM_DEDICATED   3u
#define MMPARAM_HEAP     0x01u /* this heap */
#define MMPARAM_ALL      0x02u /* every heap of the instance */
#define MMPARAM_DEFAULT  0x04u /* the instance default */
#define MMPARAM_READ     0x08u /* read instead of write */

/* Woof operations. */
#define WOOF_INSTALL 1u /* (0, first value, second value) */
#define WOOF_REMOVE  2u /* (0, 0, 0); the answer is ignored */
#define WOOF_ALLOC   3u /* (heap, requested size, 0) */
#define WOOF_GROW    4u /* (heap, rounded new size, old size) */

/* SetErrorProc/SetWoofProc special values. */
#define MM_ERRORPROC_ASSERT ((MemErrorProc)1) /* the assertion message box */
#define MM_WOOF_COUNTING    ((WoofProc)1)     /* the built-in counting proc */

/* Called with every memory-manager report; the result is ignored. For a
 * report about a freed block, block is the address of its 8-byte header. */
typedef uint32_t (ORVAPI *MemErrorProc)(HeapHandle heap, void *block,
                                        const char *message);
/* Veto on allocations and growth: the low 16 bits, non-zero to allow. */
typedef uint32_t (ORVAPI *WoofProc)(uint32_t operation, uint32_t first,
                                    uint32_t second, uint32_t third);
/* Called for every block of a walk; the low 16 bits 0 stop the walk. */
typedef uint32_t (ORVAPI *HeapWalkProc)(void *segment, uint32_t size,
                                        uint32_t type, void *block,
                                        uint32_t parameter);

typedef struct MemServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    HeapHandle (ORVAPI *HeapCreate)(void *self, const char *name, uint32_t flags);
    HeapHandle (ORVAPI *HeapCreateEx)(void *self, const char *name, uint16_t flags,
                                      uint16_t initialSize, uint16_t growthSize);
    uint32_t (ORVAPI *HeapDestroy)(void *self, HeapHandle heap);
    void *(ORVAPI *BlkAlloc)(void *self, HeapHandle heap, uint32_t size,
                             uint32_t flags);
    uint32_t (ORVAPI *BlkSize)(void *self, void *block);
    void *(ORVAPI *BlkResize)(void *self, void *block, uint32_t newSize,
                              uint32_t flags);
    uint32_t (ORVAPI *BlkFree)(void *self, void *block);
    uint32_t (ORVAPI *HeapInfo)(void *self, HeapHandle heap, uint16_t item,
                                char *buffer, uint32_t bufferLength);
    uint32_t (ORVAPI *HeapWalk)(void *self, HeapHandle heap, HeapWalkProc proc,
                                uint32_t parameter);
    HeapHandle (ORVAPI *HeapFromBlk)(void *self, void *block);
    uint32_t (ORVAPI *HeapEnum)(void *self, HeapHandle previous,
                                HeapEnumRec *record);
    uint32_t (ORVAPI *IsFromHeap)(void *self, HeapHandle heap,
                                  const void *address);
    uint32_t (ORVAPI *HeapCompact)(void *self, HeapHandle heap);
    uint32_t (ORVAPI *SetDefaultParams)(void *self, uint32_t checkLevel,
                                        uint32_t ignored1, uint32_t ignored2,
                                        uint32_t ignored3,
                                        uint32_t dedicatedThreshold);
    uint32_t (ORVAPI *HeapSetParams)(void *self, HeapHandle heap,
                                     uint32_t checkLevel, uint32_t ignored1,
                                     uint32_t ignored2, uint32_t ignored3,
                                     uint32_t dedicatedThreshold);
    void *(ORVAPI *BlkResizeEx)(void *self, HeapHandle heap, void *block,
                                uint32_t newSize, uint32_t oldSize,
                                uint32_t flags);
    uint32_t (ORVAPI *BlkFreeEx)(void *self, HeapHandle heap, void *block,
                                 uint32_t size);
    MemErrorProc (ORVAPI *SetErrorProc)(void *self, MemErrorProc proc);
    uint32_t (ORVAPI *SetWoofProc)(void *self, WoofProc proc, uint32_t first,
                                   uint32_t second);
    uint32_t (ORVAPI *HeapGetSetParam)(void *self, uint32_t parameter,
                                       uint32_t value, uint32_t flags,
                                       HeapHandle heap);
} MemServiceSlots;
ORV_SIZE_CHECK(MemServiceSlots, 23 * 4);

/* Creation argument of MEM_MessageProc message 2 that makes a mode-1
 * instance, whose heaps carry the mode mark. */
#define MM_CREATE_MODE1 666u

ORV_EXTERN_C uint32_t ORVAPI MEM_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported memory functions: a null instance means the default "MEM "
 * instance of the service context; with none, they return 0. */
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapCreate(void *mem, const char *name,
                                               uint32_t flags);
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapCreateEx(void *mem, const char *name,
                                                 uint16_t flags,
                                                 uint16_t initialSize,
                                                 uint16_t growthSize);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapDestroy(void *mem, HeapHandle heap);
ORV_EXTERN_C void *ORVAPI ORVMMBlkAlloc(void *mem, HeapHandle heap,
                                        uint32_t size, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkSize(void *mem, void *block);
ORV_EXTERN_C void *ORVAPI ORVMMBlkResize(void *mem, void *block,
                                         uint32_t newSize, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkFree(void *mem, void *block);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapInfo(void *mem, HeapHandle heap,
                                           uint16_t item, char *buffer,
                                           uint32_t bufferLength);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapWalk(void *mem, HeapHandle heap,
                                           HeapWalkProc proc,
                                           uint32_t parameter);
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapFromBlk(void *mem, void *block);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapEnum(void *mem, HeapHandle previous,
                                           HeapEnumRec *record);
ORV_EXTERN_C uint32_t ORVAPI ORVMMIsFromHeap(void *mem, HeapHandle heap,
                                             const void *address);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapCompact(void *mem, HeapHandle heap);
ORV_EXTERN_C void *ORVAPI ORVMMBlkResizeEx(void *mem, HeapHandle heap,
                                           void *block, uint32_t newSize,
                                           uint32_t oldSize, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkFreeEx(void *mem, HeapHandle heap,
                                            void *block, uint32_t size);
ORV_EXTERN_C MemErrorProc ORVAPI ORVMMSetErrorProc(void *mem,
                                                   MemErrorProc proc);
ORV_EXTERN_C uint32_t ORVAPI ORVMMSetWoofProc(void *mem, WoofProc proc,
                                              uint32_t first, uint32_t second);
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapGetSetParam(void *mem, uint32_t parameter,
                                                  uint32_t value,
                                                  uint32_t flags,
                                                  HeapHandle heap);

/* ---------------------------------------------------------------------- */
/* Service framework                                                       */
/* ---------------------------------------------------------------------- */

/* The service with one more reference; "MEM " is entered first. 0 when the
 * service cannot be made. */
ORV_EXTERN_C void *ORVAPI ORVServiceInit(uint32_t identifier);
ORV_EXTERN_C void *ORVAPI ORVServiceInitByName(const char *name,
                                               const char *modulePath,
                                               uint32_t ignored);
/* Give back a reference taken by ORVServiceInit; the entry is cleared when
 * the count reaches 0. */
ORV_EXTERN_C void ORVAPI ORVServiceTerm(uint32_t identifier);
ORV_EXTERN_C void ORVAPI ORVServiceTermByPtr(void *service);
/* Destroy whatever references remain; 1 when destroyed. */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceDelete(uint32_t identifier);
ORV_EXTERN_C uint32_t ORVAPI ORVServiceDeleteByPtr(void *service);
/* A new object with count 0, entered nowhere. */
ORV_EXTERN_C void *ORVAPI ORVServiceCreateInstance(uint32_t identifier,
                                                   void *mem,
                                                   uint32_t *library);
ORV_EXTERN_C void *ORVAPI ORVServiceCreateByName(const char *name,
                                                 const char *modulePath,
                                                 void *mem, uint32_t *library);
/* Put a replacement under the identifier; returns the replaced object,
 * which the caller owns from then on. */
ORV_EXTERN_C void *ORVAPI ORVServiceOverride(uint32_t identifier,
                                             void *replacement,
                                             uint32_t library);
ORV_EXTERN_C void *ORVAPI ORVServiceGetPtr(uint32_t identifier);
ORV_EXTERN_C uint32_t ORVAPI ORVServiceAddRef(uint32_t identifier);
ORV_EXTERN_C uint32_t ORVAPI ORVServiceRelease(uint32_t identifier);
/* The process-wide context, or null while no service is entered. For
 * inspection: hosts must not change it. */
ORV_EXTERN_C ServiceContext *ORVAPI ORVServiceGetContext(void);

/* ---------------------------------------------------------------------- */
/* Assertion report                                                        */
/* ---------------------------------------------------------------------- */

#define ORV_ASSERT_ABORT  3u
#define ORV_ASSERT_RETRY  4u
#define ORV_ASSERT_IGNORE 5u

/* Shows the modal "Assertion Failure in Release Build" box and returns the
 * button chosen; Retry breaks into the debugger first. Never ends the
 * process. A null file is shown as "??". */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSimpleAssertFailure(const char *message,
                                                       const char *file,
                                                       uint32_t line);

/* ---------------------------------------------------------------------- */
/* Assertion service ("SAM ")                                              */
/* ---------------------------------------------------------------------- */

/* Record types: when a record of the asset stack is undone. */
#define ASSET_TYPE_NONE   0u /* not recorded at all */
#define ASSET_TYPE_ALWAYS 1u /* at the normal end of its scope and on an exception */
#define ASSET_TYPE_MARKER 4u /* scope marker: proc 0 save scope, proc 1 handler scope */
#define ASSET_TYPE_DONE   8u /* undone or cancelled: never undone again */
/* Every other type (2, 3, 5-7, 9-15) is undone only on an exception. */

/* Record kinds (flags bits 5-7): what undoing a record means. */
#define ASSET_KIND_RESOURCE 0x00u /* proc 2 block, 3 heap, else a release procedure */
#define ASSET_KIND_BYTE     0x20u /* value's low byte written back to address proc */
#define ASSET_KIND_WORD     0x40u /* value's low 16 bits written back */
#define ASSET_KIND_LONG     0x80u /* value written back */

#define ASSET_PROC_BLOCK 2u /* value is a block of the service's memory service */
#define ASSET_PROC_HEAP  3u /* value is a heap of the service's memory service */

/* Exception codes raised by the library. */
#define ORV_EXCEPTION_LOOKUP    1u          /* a failed lookup or load */
#define ORV_EXCEPTION_NO_MEMORY 7u          /* the service's memory operations */
#define ORV_EXCEPTION_ASSERTION 0xFFFFFFFFu /* ORVSAMAssertion */

/* A release procedure of a resource record: called with the value. */
typedef uint32_t (ORVAPI *AssetReleaseProc)(uint32_t value);

/* One record of the asset stack. */
typedef struct AssetRecord {
    uint8_t type;      /* ASSET_TYPE_* (low four bits of the flags) */
    uint8_t kind;      /* ASSET_KIND_* (flags & 0xE0) */
    uint16_t reserved;
    uint32_t value;    /* resource, saved old contents, or a marker's value */
    uint32_t proc;     /* release code or procedure, variable address, or 0/1 */
} AssetRecord;
ORV_SIZE_CHECK(AssetRecord, 12);

/* A handler scope's frame, owned by the caller (normally a local variable
 * of the function that opens the scope). Its fields follow one another
 * without a gap: next at 0, code at 4, savedBase at 8, the jump buffer at
 * 10. The jump buffer is the C runtime's jmp_buf (16 ints), filled by the
 * caller's setjmp and used by ORVSAMException's longjmp.
 *
 * The protocol:
 *   1. ORVSAMHandlerBegin(sam, &frame), then setjmp on the frame's buffer
 *      before anything that may raise;
 *   2. when setjmp returns 0: do the work, then ORVSAMHandlerEnd(sam);
 *   3. when it returns 1 an exception arrived: frame.code holds its code,
 *      the frame is still current; call ORVSAMHandlerEnd(sam) first, and
 *      only then ORVSAMException(sam, code) to pass it outward.
 *
 *     HandlerFrame frame;
 *     ORVSAMHandlerBegin(NULL, &frame);
 *     if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
 *         void *p = ORVSAMBlkAlloc(NULL, 0, 100, 2);  // freed on an exception
 *         work(p);                                     // may raise
 *         ORVSAMHandlerEnd(NULL);
 *     } else {
 *         uint32_t code = frame.code;
 *         ORVSAMHandlerEnd(NULL);
 *         report(code);
 *     }
 *
 * Between setjmp and the end of the scope the jump skips every frame in
 * between: keep nothing there that needs cleaning up (C++ objects with
 * destructors included), and keep locals that change after setjmp
 * volatile. */
#if defined(_MSC_VER)
#pragma pack(push, 1)
#endif
typedef struct
#if defined(__GNUC__)
__attribute__((packed))
#endif
HandlerFrame {
    struct HandlerFrame *next; /* the enclosing frame */
    uint32_t code;             /* written by ORVSAMException */
    uint16_t savedBase;        /* the service's frame base when linked */
    int jumpBuffer[16];        /* the C runtime's jmp_buf */
} HandlerFrame;
#if defined(_MSC_VER)
#pragma pack(pop)
#endif
ORV_SIZE_CHECK(HandlerFrame, 74);

/* The frame's jump buffer for setjmp, without taking the address of a
 * packed member. */
#define ORV_FRAME_JUMP_BUFFER(frame) ((int *)(void *)((char *)(frame) + 10))

typedef struct AssertionServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    HeapHandle (ORVAPI *HeapCreate)(void *self, const char *name, uint16_t flags);
    HeapHandle (ORVAPI *HeapCreateEx)(void *self, const char *name, uint16_t flags,
                                      uint16_t initialSize, uint16_t growthSize);
    uint32_t (ORVAPI *HeapDestroy)(void *self, HeapHandle heap);
    void *(ORVAPI *BlkAlloc)(void *self, HeapHandle heap, uint32_t size,
                             uint32_t flags);
    uint32_t (ORVAPI *BlkSize)(void *self, void *block);
    void *(ORVAPI *BlkResize)(void *self, void *block, uint32_t newSize,
                              uint32_t flags);
    uint32_t (ORVAPI *BlkFree)(void *self, void *block);
    uint32_t (ORVAPI *HeapInfo)(void *self, HeapHandle heap, uint16_t item,
                                char *buffer, uint32_t bufferLength);
    HeapHandle (ORVAPI *HeapFromBlk)(void *self, void *block);
    uint32_t (ORVAPI *AssetSave)(void *self, uint32_t value, uint32_t proc,
                                 uint16_t flags);
    uint32_t (ORVAPI *SaveBegin)(void *self, uint32_t value);
    uint32_t (ORVAPI *SaveEnd)(void *self, uint32_t ignored);
    uint32_t (ORVAPI *HandlerBegin)(void *self, HandlerFrame *frame);
    uint32_t (ORVAPI *HandlerEnd)(void *self);
    uint32_t (ORVAPI *Exception)(void *self, uint32_t code);
    uint32_t (ORVAPI *SaveByte)(void *self, void *address, uint16_t flags);
    uint32_t (ORVAPI *SaveWord)(void *self, void *address, uint16_t flags);
    uint32_t (ORVAPI *SaveLong)(void *self, void *address, uint16_t flags);
    uint32_t (ORVAPI *AssetUpdate)(void *self, uint32_t oldValue,
                                   uint32_t newValue, uint32_t proc);
    uint32_t (ORVAPI *Assertion)(void *self, uint32_t a, uint32_t b, uint32_t c);
    uint32_t (ORVAPI *HandleTraps)(void *self, uint16_t flags);
    uint32_t (ORVAPI *GetAsset)(void *self, uint32_t depth, uint32_t *proc,
                                uint32_t *type);
} AssertionServiceSlots;
ORV_SIZE_CHECK(AssertionServiceSlots, 25 * 4);

ORV_EXTERN_C uint32_t ORVAPI SAM_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "SAM " instance of
 * the service context; with none, they do nothing and return 0. The memory
 * functions' flags: bits 0-3 record type (BlkAlloc, HeapCreate*), bit 4
 * NoRaise; the memory service gets the rest. */
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapCreate(void *sam, const char *name,
                                                uint16_t flags);
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapCreateEx(void *sam, const char *name,
                                                  uint16_t flags,
                                                  uint16_t initialSize,
                                                  uint16_t growthSize);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHeapDestroy(void *sam, HeapHandle heap);
ORV_EXTERN_C void *ORVAPI ORVSAMBlkAlloc(void *sam, HeapHandle heap,
                                         uint32_t size, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMBlkSize(void *sam, void *block);
ORV_EXTERN_C void *ORVAPI ORVSAMBlkResize(void *sam, void *block,
                                          uint32_t newSize, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMBlkFree(void *sam, void *block);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHeapInfo(void *sam, HeapHandle heap,
                                            uint16_t item, char *buffer,
                                            uint32_t bufferLength);
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapFromBlk(void *sam, void *block);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssetSave(void *sam, uint32_t value,
                                             uint32_t proc, uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveBegin(void *sam, uint32_t value);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveEnd(void *sam, uint32_t ignored);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandlerBegin(void *sam, HandlerFrame *frame);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandlerEnd(void *sam);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMException(void *sam, uint32_t code);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveByte(void *sam, void *address,
                                            uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveWord(void *sam, void *address,
                                            uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveLong(void *sam, void *address,
                                            uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssertion(void *sam, uint32_t a, uint32_t b,
                                             uint32_t c);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandleTraps(void *sam, uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVSAMGetAsset(void *sam, uint32_t depth,
                                            uint32_t *proc, uint32_t *type);
/* Does nothing: give a resource back with ORVSAMBlkFree/ORVSAMHeapDestroy. */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssetRemoved(void *sam, uint32_t value);

#endif /* ZVSSN31_H */
