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
 *   framework .......... ORVService* exports; module location: EntryRecord,
 *                        LibraryEntry, registry records, ServiceManager and
 *                        its 32 slots, ORVSrvMgr* slot operations
 *   file manager ....... result codes, open modes, attributes, FileDateTime,
 *                        FileServiceSlots (36 slots), ORVFM* exports,
 *                        Dbcs* double-byte text routines
 *   assertion report ... ORVSAMSimpleAssertFailure
 *   assertion service .. asset records, HandlerFrame and its protocol,
 *                        AssertionServiceSlots (25 slots), ORVSAM* exports
 *   library manager .... library handles, replaceable procedures,
 *                        DlibServiceSlots (15 slots), ORVLM* exports, dtFreeLib
 *   string resources ... EstrServiceSlots (7 slots), ORVESTR* exports
 *   inter-process ...... SendKeys results, completion procedure,
 *                        IpcServiceSlots (7 slots), ORVIPC* exports,
 *                        SendKeysPlaybackHook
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
 * else the address of a heap's root segment. Every operation refuses (0 or
 * null, nothing done) a handle that is not a live heap of the instance, such
 * as the handle of a destroyed heap. A handle is only an address, though: a
 * heap created later may get the same root segment address as a destroyed
 * one, and the old handle then names the new heap. */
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
#define SEG_FAST       0x0100u /* placed by the fast profile (MMPARAM_PROFILE) */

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
    uint16_t reserved;        /* 0; root: the reserve (MMPARAM_RESERVE) */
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
/* How many released regions of each size the instance keeps for reuse when
 * this heap gives a segment or a large block back (kept in the root's
 * reserved field; 0, the default, gives every region back to the system at
 * once). A kept region goes to the next segment or large block of its
 * page-rounded size in any heap of the instance, reading as fresh pages do
 * wherever the heap or a zero-fill request relies on it; the instance's end
 * releases them all. With a reserve (this count or the budget below), a
 * stale pointer into a released segment or large block no longer faults: it
 * reads and writes the kept region or whatever block is made in it next. */
#define MMPARAM_RESERVE     4u
/* Guard pages. Parameter 5 is the guard mode (MM_GUARD_*), parameter 6 the
 * N of the sampled mode (one allocation in about N is guarded; 0 and 1 mean
 * every allocation; 1000 by default), parameter 7 the leak report (1 on).
 * The string values "HeapGuard" ("off", "after", "before" or "sample N",
 * without regard to case; anything else is off) and "HeapLeaks" ("on") under
 * the component root set the instance's defaults when an instance is made,
 * before its two heaps are.
 * A guarded block has the shape of a large block (BlkSize is the size asked
 * for, 8 for 0) in a slot of its own pages: after mode ends it at most 7
 * bytes before a no-access page, before mode starts its 20-byte header right
 * after one (so an underrun of more than 24 bytes faults at once); the bytes
 * its pages hold beyond it are a pattern checked when it is freed or
 * resized, and a write over its header is reported and put right when the
 * block is next freed, resized or asked about. A freed guarded block stays no-access in a quarantine of the
 * instance (the last 256 blocks, at most 2048 pages) before its pages are
 * reused. The sampled mode places at most 128 blocks of an instance at a
 * time (quarantined ones included); a sampled allocation beyond that, a
 * block of more than 4,186,088 bytes (1022 pages) and any allocation when 64
 * ranges of 4 MB are in use are simply not guarded. A fault on a guard page or a quarantined
 * block is reported on the debugger output and the standard error, and
 * goes on to the process's own handlers. NOOVERHEAD heaps are never guarded
 * and keep no leak report (their blocks carry no header): parameters 5 and 7
 * stay 0 there. */
#define MMPARAM_GUARD        5u
#define MMPARAM_GUARD_SAMPLE 6u
#define MMPARAM_LEAKS        7u
#define MM_GUARD_OFF    0u /* the default */
#define MM_GUARD_AFTER  1u /* every block guarded after it: overruns fault */
#define MM_GUARD_BEFORE 2u /* every block guarded before it: underruns fault */
#define MM_GUARD_SAMPLE 3u /* one allocation in N guarded after it */
/* The instance's reserve budget in KB (0, the default: none): while it is
 * set, every region any heap of the instance gives back is kept, and the
 * regions kept longest go back to the system first whenever they add up to
 * more than the budget. One value for the instance, whichever heap the
 * flags name; lowering it gives back what is over it at once. */
#define MMPARAM_RESERVE_BUDGET 8u
/* The instance's reserve age limit in milliseconds (0, the default: none):
 * a kept region that has lain unused that long goes back to the system the
 * next time the instance obtains or gives back a region, or within its next
 * 32 allocations, resizes and frees (the library runs no thread of its
 * own). One value for the instance, like the budget. */
#define MMPARAM_RESERVE_AGE    9u
/* The heap's profile: MM_PROFILE_CLASSIC (the default) places blocks as
 * described above; MM_PROFILE_FAST places them by size classes under the
 * same block layout: blocks of up to MM_MAX_SMALL bytes in segments of one
 * size class (8-byte steps up to 256 bytes, 4-byte steps in 4-byte heaps,
 * then four classes a doubling; BlkSize is the class's size), carved from
 * 4 MB reservations; large blocks in reservations of their own that they
 * grow and shrink in (a resize may leave such a block where it is). Empty
 * segments and freed large blocks are kept for reuse and go back to the
 * system beyond the budget (parameter 8; 64 MB when 0) at once, and after
 * the age limit (parameter 9; 1 second when 0) on the first allocation
 * that makes or reuses a segment or a large block, on any allocation while
 * a megabyte or more is kept, and otherwise within the next 256
 * allocations and resizes; everything kept goes back at once on
 * HeapCompact of a fast heap and whenever the system refuses memory (the
 * request is then tried again). A heap changes profile only while it holds no block
 * (otherwise nothing changes); NOOVERHEAD heaps stay classic. With
 * MMPARAM_DEFAULT it is the profile of heaps made later. The string value
 * "HeapProfile" under the component root ("fast" or "classic", without
 * regard to case; anything else is classic) sets the instance's default
 * when an instance is made, before its two heaps are. */
#define MMPARAM_PROFILE        10u
#define MM_PROFILE_CLASSIC 0u
#define MM_PROFILE_FAST    1u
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
/* Called for every block of a walk; the low 16 bits 0 stop the walk. It may
 * free the block it is shown (the walk goes on with the next one); any other
 * change to the heap during the walk is not allowed. */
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
/* The internal heap (1) holds the service objects made through the
 * instance: destroying it is refused, with the report "The internal heap
 * holds objects. Unable to destroy.", while it holds any block but the heap
 * names. */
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

/* A string value of the component settings under HKEY_LOCAL_MACHINE:
 * "Software\Tarvik\Components\" + key, or, for a key that begins with a
 * backslash, the key named by the rest of it. Answers the length of the
 * text placed in the buffer (always terminated within `length` bytes): the
 * value, or the default when the key opens but the value cannot be read.
 * 0 with an empty buffer when the key cannot be opened or the value does
 * not fit. */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceGetRegistryString(const char *key,
                                                         const char *valueName,
                                                         const char *defaultText,
                                                         char *buffer,
                                                         uint32_t length);

/* ---- Locating service and extension modules ---------------------------
 *
 * Registry layout under HKEY_LOCAL_MACHINE "Software\Tarvik\Components\":
 *   "SystemServices\3.1"   value <service name> = path of its module
 *   "OrvelExtensions\2.0"  value <extension name> = path of its module
 *   the root itself        directory values tried in this order:
 *                          "LocalPath", "NetworkPath", "CDPath",
 *                          "Common Directory", "Net Common Directory"
 * A module that is not found as given is looked for beside zvssn31.dll and
 * then in each directory value. */

/* Filled by a module's LibraryEntry: words 0 and 1 are the module's own,
 * word 2 receives its message procedure (set to 0 before the call). */
typedef struct EntryRecord {
    uint32_t module[2];
    MessageProc proc;
} EntryRecord;
ORV_SIZE_CHECK(EntryRecord, 12);

/* Export number 1 (by ordinal) of a service or extension module. name is
 * the service's name, an extension specification with its asterisk, or
 * null. The result is ignored. */
typedef uint32_t (ORVAPI *LibraryEntry)(EntryRecord *record, const char *name);

/* The message procedure of a service identifier: the library's own for
 * the eight standard ones, else the module named by the manager's module
 * paths or by "SystemServices\3.1". *library (when given) receives the
 * library handle of a loaded module (0 for a built-in service); the caller
 * gives it back with ORVLMFreeLib. Modules load through the default "DLIB"
 * instance. 0 when nothing yields a procedure; no library stays loaded. */
ORV_EXTERN_C MessageProc ORVAPI ORVServiceGetMsgProc(uint32_t identifier,
                                                     uint32_t *library);
ORV_EXTERN_C MessageProc ORVAPI ORVServiceGetMsgProcByName(const char *name,
                                                           const char *modulePath,
                                                           uint32_t *library);
/* Calls the entry with a fresh EntryRecord; returns what it put in word 2. */
ORV_EXTERN_C MessageProc ORVAPI ORVServiceMsgProcFromLibEntry(LibraryEntry entry,
                                                              const char *name);
/* An extension module: "*name" is looked up under "OrvelExtensions\2.0"
 * through the service manager, "!..." is refused, anything else is the
 * module's path (at most 259 characters). The procedure is sent message 11
 * with the path the module was loaded from. Without an out library the
 * module stays loaded. */
ORV_EXTERN_C MessageProc ORVAPI ORVORXGetMsgProc(const char *specification,
                                                 uint32_t *library);

/* Module kinds of WriteModuleValue, ReadModuleValue, EnumModuleValues. */
#define ORV_MODULE_EXTENSION 1u /* "OrvelExtensions\2.0" */
#define ORV_MODULE_SERVICE   2u /* "SystemServices\3.1" */

/* An open enumeration of a key's values (manager memory, heap 1). */
typedef struct RegEnum {
    void *key;      /* the open registry key */
    uint32_t index; /* of the next value */
    uint32_t count; /* values of the key when it was opened */
} RegEnum;
ORV_SIZE_CHECK(RegEnum, 12);

/* One value, as RegEnumNext fills it; both texts always terminated. */
typedef struct RegEnumEntry {
    char name[32];
    char data[512];
} RegEnumEntry;
ORV_SIZE_CHECK(RegEnumEntry, 544);

/* One in-memory module path of the service manager (manager memory,
 * heap 1, path length + 12 bytes). At most one node per identifier. */
typedef struct ModulePathNode {
    struct ModulePathNode *next;
    uint32_t identifier;
    char path[4]; /* the path with its terminator, as long as the block */
} ModulePathNode;

struct ServiceManagerSlots;

/* The "SRV " object. */
typedef struct ServiceManager {
    const struct ServiceManagerSlots *slots;
    void *mem;              /* memory service of the module paths, enumerations */
    uint32_t referenceCount;
    uint32_t osKind;
    ModulePathNode *modulePaths; /* newest first */
} ServiceManager;
ORV_SIZE_CHECK(ServiceManager, 20);

typedef struct ServiceManagerSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    ServiceContext *(ORVAPI *GetContext)(void *self);
    void *(ORVAPI *Init)(void *self, uint32_t identifier);
    void *(ORVAPI *InitByName)(void *self, const char *name, const char *modulePath,
                               uint32_t ignored);
    void *(ORVAPI *CreateInstance)(void *self, uint32_t identifier, void *mem,
                                   uint32_t *library);
    void *(ORVAPI *CreateByName)(void *self, const char *name, const char *modulePath,
                                 void *mem, uint32_t *library);
    void (ORVAPI *Term)(void *self, uint32_t identifier);
    void (ORVAPI *TermByPtr)(void *self, void *service);
    uint32_t (ORVAPI *Delete)(void *self, uint32_t identifier);
    uint32_t (ORVAPI *DeleteByPtr)(void *self, void *service);
    uint32_t (ORVAPI *RegQueryString)(void *self, const char *key, const char *valueName,
                                      const char *defaultText, char *buffer,
                                      uint32_t length);
    uint32_t (ORVAPI *RegSetString)(void *self, const char *key, const char *valueName,
                                    const char *text);
    uint32_t (ORVAPI *WriteModuleValue)(void *self, uint32_t kind, const char *name,
                                        const char *path);
    uint32_t (ORVAPI *ReadModuleValue)(void *self, uint32_t kind, const char *name,
                                       const char *defaultText, char *buffer,
                                       uint32_t length);
    RegEnum *(ORVAPI *RegEnumOpen)(void *self, const char *key);
    RegEnum *(ORVAPI *EnumModuleValues)(void *self, uint32_t kind);
    uint32_t (ORVAPI *RegEnumNext)(void *self, RegEnum *enumeration, RegEnumEntry *entry);
    void (ORVAPI *RegEnumClose)(void *self, RegEnum *enumeration);
    MessageProc (ORVAPI *GetMsgProc)(void *self, uint32_t identifier, uint32_t *library);
    MessageProc (ORVAPI *GetMsgProcByName)(void *self, const char *name,
                                           const char *modulePath, uint32_t *library);
    MessageProc (ORVAPI *MsgProcFromLibEntry)(void *self, LibraryEntry entry,
                                              const char *name);
    MessageProc (ORVAPI *ORXGetMsgProc)(void *self, const char *specification,
                                        uint32_t *library);
    void *(ORVAPI *Override)(void *self, uint32_t identifier, void *replacement,
                             uint32_t library);
    void *(ORVAPI *GetPtr)(void *self, uint32_t identifier);
    uint32_t (ORVAPI *QueryOS)(void *self, uint32_t *version);
    uint32_t (ORVAPI *ServiceAddRef)(void *self, uint32_t identifier);
    uint32_t (ORVAPI *ServiceRelease)(void *self, uint32_t identifier);
    void *(ORVAPI *GetExportProc)(void *self, const char *name, uint32_t flags);
    void (ORVAPI *SetModulePath)(void *self, uint32_t identifier, const char *path);
    uint32_t (ORVAPI *GetModulePath)(void *self, uint32_t identifier, char *buffer,
                                     uint32_t length);
} ServiceManagerSlots;
ORV_SIZE_CHECK(ServiceManagerSlots, 32 * 4);

/* The operations of manager slots 12-19, 30 and 31, exported under
 * ORVSrvMgr + the slot's name; the manager (or a record laid out as
 * ServiceManager) is the first argument. Only the enumeration and the
 * module paths use it (its memory service, its list); the others accept
 * null. Keys are always under the component root. Key names longer than
 * 511 bytes with the root name no key. */
/* 1 with the value, or with the default when the key or value cannot be
 * read; 0 when the value does not fit the buffer. */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegQueryString(void *manager, const char *key,
                                                     const char *valueName,
                                                     const char *defaultText,
                                                     char *buffer, uint32_t length);
/* A null or empty text deletes the value. 1 on success. */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegSetString(void *manager, const char *key,
                                                   const char *valueName,
                                                   const char *text);
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrWriteModuleValue(void *manager, uint32_t kind,
                                                       const char *name,
                                                       const char *path);
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrReadModuleValue(void *manager, uint32_t kind,
                                                      const char *name,
                                                      const char *defaultText,
                                                      char *buffer, uint32_t length);
/* Null when the key has no values or cannot be opened (a missing key is
 * created). */
ORV_EXTERN_C RegEnum *ORVAPI ORVSrvMgrRegEnumOpen(void *manager, const char *key);
ORV_EXTERN_C RegEnum *ORVAPI ORVSrvMgrEnumModuleValues(void *manager, uint32_t kind);
/* 1 while a value was taken (its name and data may be empty when they did
 * not fit the entry); 0 after the last one. */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegEnumNext(void *manager, RegEnum *enumeration,
                                                  RegEnumEntry *entry);
ORV_EXTERN_C void ORVAPI ORVSrvMgrRegEnumClose(void *manager, RegEnum *enumeration);
/* A null path removes the identifier's path. */
ORV_EXTERN_C void ORVAPI ORVSrvMgrSetModulePath(void *manager, uint32_t identifier,
                                                const char *path);
/* The length of the path copied (cut to length - 1 and terminated), or 0
 * when there is none. */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrGetModulePath(void *manager, uint32_t identifier,
                                                    char *buffer, uint32_t length);

/* Start every standard service ("MEM ", "SAM ", "FILE", "DLIB", "CLS ",
 * "PLAT", "ESTR", "IPC ", then a second character-services instance on
 * character set 1 in the context word clsSecond), or add one reference to
 * each when started already. The manager, or null when the start failed:
 * a failed start is undone in reverse order and leaves the earlier starts
 * as they were. Pair every start that gave the manager with one
 * ORVSrvMgrTerm. */
ORV_EXTERN_C ServiceManager *ORVAPI ORVSrvMgrInit(void);
/* Undo one start, "MEM " last; the manager's count afterwards, 0 when it is
 * gone or there was none. */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrTerm(void);

/* Platform kinds answered by ORVServiceQueryOS. */
#define ORV_OS_NT     4u  /* the Windows NT family */
#define ORV_OS_WIN32S 8u  /* 32-bit programs on 16-bit Windows */
#define ORV_OS_WIN95  16u /* the Windows 95 family */
/* The platform kind; *version (when given) receives minor << 16 | major,
 * or 0x20001 for ORV_OS_WIN32S. */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceQueryOS(uint32_t *version);

/* The library also exports DllMain, DllGetClassObject and DllCanUnloadNow.
 * It offers no class objects: the last two answer 0 and touch nothing.
 * They are not declared here, so that this header sits beside the
 * platform's own declarations of them. */

/* ---------------------------------------------------------------------- */
/* File manager ("FILE")                                                   */
/* ---------------------------------------------------------------------- */

/* Result codes of the FILE operations: 0 success, or one of these. */
#define FM_ERR_FAILED        (-1)  /* any other failure; end of file */
#define FM_ERR_DENIED        (-2)  /* exists but refused (or exists already) */
#define FM_ERR_NOT_FOUND     (-3)  /* no such file, path or drive; bad name */
#define FM_ERR_OTHER_DEVICE  (-6)  /* Rename across devices */
#define FM_ERR_INVALID_PATH  (-8)  /* DirFirst: bad path or drive; SetAttr
                                      refused by the platform */
#define FM_ERR_LOCK_ARGUMENT (-9)  /* FileLock: invalid argument */
#define FM_ERR_LOCK_HANDLE   (-10) /* FileLock: bad handle */
#define FM_ERR_LOCK_DEADLOCK (-11) /* FileLock: the runtime's deadlock (36) */
#define FM_ERR_NO_MEMORY     (-13) /* FileCopy: no copy buffer */

/* Open mode word: access (bits 0-3), create (bit 2), sharing (bits 4-7). */
#define FM_OPEN_READ        0x0000u
#define FM_OPEN_WRITE       0x0001u
#define FM_OPEN_READWRITE   0x0002u
#define FM_OPEN_TEXT        0x0003u /* also 8-11: read-only, text mode */
#define FM_OPEN_CREATE      0x0004u /* create or truncate; 5 write-only */
#define FM_SHARE_DENY_ALL   0x0010u
#define FM_SHARE_DENY_WRITE 0x0020u
#define FM_SHARE_DENY_READ  0x0030u

/* Seek origins (those of the C runtime). */
#define FM_SEEK_SET 0u
#define FM_SEEK_CUR 1u
#define FM_SEEK_END 2u

/* FileLock modes: 1 locks (one attempt), anything else unlocks. */
#define FM_LOCK   1u
#define FM_UNLOCK 0u

/* Attribute word (DOS bits) and the search filter bits. */
#define FM_ATTR_READONLY  0x01u
#define FM_ATTR_HIDDEN    0x02u
#define FM_ATTR_SYSTEM    0x04u
#define FM_ATTR_DIRECTORY 0x10u
#define FM_ATTR_ARCHIVE   0x20u
#define FM_FILTER_ALL     0x16u /* hidden, system and directories */

/* Sizes of the buffers callers give. */
#define FM_DRIVE_BUFFER      3u   /* a drive and its colon */
#define FM_COMPONENT_BUFFER  256u /* directory, name, extension; CurDir */
#define FM_PATH_BUFFER       260u /* a whole path, made or changed in place */
#define FM_FOUND_PATH_BUFFER 257u /* PathOpen's found path */
#define FM_MAX_OPEN_PATH     256u /* longest path Open tries */
#define FM_MAX_PATH          259u /* longest path of the other operations */

/* Modification time of a file, local time. */
typedef struct FileDateTime {
    uint16_t year;   /* all four digits */
    uint16_t month;  /* 1-12 */
    uint16_t day;    /* 1-31 */
    uint16_t hour;   /* 0-23 */
    uint16_t minute; /* 0-59 */
    uint16_t second; /* 0-59 */
} FileDateTime;
ORV_SIZE_CHECK(FileDateTime, 12);

/* The 36 slots of a FILE object. Handles are C-runtime descriptors, valid
 * in every instance. An entry given back by DirFirst or DirNext points into
 * the instance and stays valid until its next DirFirst or DirNext. */
typedef struct FileServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    int32_t (ORVAPI *Open)(void *self, const char *path, uint16_t mode);
    int32_t (ORVAPI *PathOpen)(void *self, const char *name, uint16_t mode,
                               const char *searchList, char *foundPath,
                               uint16_t *foundLength);
    int16_t (ORVAPI *Close)(void *self, int32_t handle);
    uint16_t (ORVAPI *Write)(void *self, int32_t handle, const void *buffer,
                             uint16_t count);
    uint16_t (ORVAPI *Read)(void *self, int32_t handle, void *buffer,
                            uint16_t count);
    int32_t (ORVAPI *Seek)(void *self, int32_t handle, int32_t offset,
                           uint16_t origin);
    int16_t (ORVAPI *ChDir)(void *self, const char *path);
    int16_t (ORVAPI *CurDir)(void *self, uint16_t drive, char *buffer);
    int16_t (ORVAPI *ChDrive)(void *self, uint16_t drive);
    int16_t (ORVAPI *CurDrive)(void *self, uint16_t *drive, char *name);
    int32_t (ORVAPI *DateTime)(void *self, const char *path,
                               FileDateTime *record);
    int32_t (ORVAPI *FileSize)(void *self, const char *path);
    int16_t (ORVAPI *MkDir)(void *self, const char *path);
    int16_t (ORVAPI *RmDir)(void *self, const char *path);
    int16_t (ORVAPI *Kill)(void *self, const char *path);
    int16_t (ORVAPI *Rename)(void *self, const char *oldPath,
                             const char *newPath);
    int16_t (ORVAPI *GetAttr)(void *self, const char *path,
                              uint16_t *attributes);
    int16_t (ORVAPI *SetAttr)(void *self, const char *path,
                              uint16_t attributes);
    int16_t (ORVAPI *DirFirst)(void *self, const char *pattern,
                               uint16_t filter, char **entry);
    int16_t (ORVAPI *DirNext)(void *self, char **entry);
    int16_t (ORVAPI *EndOfFile)(void *self, int32_t handle);
    int16_t (ORVAPI *FileLock)(void *self, uint16_t mode, int32_t handle,
                               uint32_t offset, uint32_t length);
    int16_t (ORVAPI *Flush)(void *self, int32_t handle);
    void (ORVAPI *SplitPath)(void *self, const char *path, char *drive,
                             char *directory, char *name, char *extension);
    char *(ORVAPI *MakePath)(void *self, char *destination, const char *drive,
                             const char *directory, const char *name,
                             const char *extension);
    char *(ORVAPI *BaseName)(void *self, const char *path);
    char *(ORVAPI *ChangePath)(void *self, char *path, const char *drive,
                               const char *directory, const char *name,
                               const char *extension);
    char *(ORVAPI *MergePaths)(void *self, char *destination,
                               const char *source);
    char *(ORVAPI *AbsolutePath)(void *self, char *path);
    char *(ORVAPI *AddBackslash)(void *self, char *path);
    char *(ORVAPI *AppendDir)(void *self, char *directoryPath,
                              const char *directoryName);
    int16_t (ORVAPI *FileSystem)(void *self, const char *path);
    int16_t (ORVAPI *FileCopy)(void *self, const char *source,
                               const char *destination);
} FileServiceSlots;
ORV_SIZE_CHECK(FileServiceSlots, 36 * 4);

/* Version 0x30001; message 2 makes a FILE object through the given memory
 * service. */
ORV_EXTERN_C uint32_t ORVAPI FILEMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported FILE functions: a null instance means the default "FILE"
 * instance of the service context. With none, an operation that answers a
 * result code answers -1 (Read and Write 0xFFFF), DirNext and Flush 0, and
 * out arguments get what a failure gives them. The path operations ignore
 * the instance and always work. */
ORV_EXTERN_C int32_t ORVAPI ORVFMOpen(void *file, const char *path,
                                      uint16_t mode);
ORV_EXTERN_C int32_t ORVAPI ORVFMPathOpen(void *file, const char *name,
                                          uint16_t mode,
                                          const char *searchList,
                                          char *foundPath,
                                          uint16_t *foundLength);
ORV_EXTERN_C int16_t ORVAPI ORVFMClose(void *file, int32_t handle);
ORV_EXTERN_C uint16_t ORVAPI ORVFMWrite(void *file, int32_t handle,
                                        const void *buffer, uint16_t count);
ORV_EXTERN_C uint16_t ORVAPI ORVFMRead(void *file, int32_t handle,
                                       void *buffer, uint16_t count);
ORV_EXTERN_C int32_t ORVAPI ORVFMSeek(void *file, int32_t handle,
                                      int32_t offset, uint16_t origin);
ORV_EXTERN_C int16_t ORVAPI ORVFMChDir(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMCurDir(void *file, uint16_t drive,
                                        char *buffer);
ORV_EXTERN_C int16_t ORVAPI ORVFMChDrive(void *file, uint16_t drive);
ORV_EXTERN_C int16_t ORVAPI ORVFMCurDrive(void *file, uint16_t *drive,
                                          char *name);
ORV_EXTERN_C int32_t ORVAPI ORVFMDateTime(void *file, const char *path,
                                          FileDateTime *record);
ORV_EXTERN_C int32_t ORVAPI ORVFMFileSize(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMMkDir(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMRmDir(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMKill(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMRename(void *file, const char *oldPath,
                                        const char *newPath);
ORV_EXTERN_C int16_t ORVAPI ORVFMGetAttr(void *file, const char *path,
                                         uint16_t *attributes);
ORV_EXTERN_C int16_t ORVAPI ORVFMSetAttr(void *file, const char *path,
                                         uint16_t attributes);
ORV_EXTERN_C int16_t ORVAPI ORVFMDirFirst(void *file, const char *pattern,
                                          uint16_t filter, char **entry);
ORV_EXTERN_C int16_t ORVAPI ORVFMDirNext(void *file, char **entry);
ORV_EXTERN_C int16_t ORVAPI ORVFMEndOfFile(void *file, int32_t handle);
ORV_EXTERN_C int16_t ORVAPI ORVFMFileLock(void *file, uint16_t mode,
                                          int32_t handle, uint32_t offset,
                                          uint32_t length);
ORV_EXTERN_C int16_t ORVAPI ORVFMFlush(void *file, int32_t handle);
ORV_EXTERN_C void ORVAPI ORVFMSplitPath(void *file, const char *path,
                                        char *drive, char *directory,
                                        char *name, char *extension);
ORV_EXTERN_C char *ORVAPI ORVFMMakePath(void *file, char *destination,
                                        const char *drive,
                                        const char *directory,
                                        const char *name,
                                        const char *extension);
ORV_EXTERN_C char *ORVAPI ORVFMBaseName(void *file, const char *path);
ORV_EXTERN_C char *ORVAPI ORVFMChangePath(void *file, char *path,
                                          const char *drive,
                                          const char *directory,
                                          const char *name,
                                          const char *extension);
ORV_EXTERN_C char *ORVAPI ORVFMMergePaths(void *file, char *destination,
                                          const char *source);
ORV_EXTERN_C char *ORVAPI ORVFMAbsolutePath(void *file, char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMFileSystem(void *file, const char *path);
ORV_EXTERN_C int16_t ORVAPI ORVFMFileCopy(void *file, const char *source,
                                          const char *destination);

/* Double-byte text routines of the active code page; the system metric
 * that tells whether double-byte sets are enabled is asked once. */
ORV_EXTERN_C uint16_t ORVAPI DbcsEnabled(void);
/* 0 whenever double-byte sets are off. */
ORV_EXTERN_C uint32_t ORVAPI DbcsIsLeadByte(uint8_t byte);
/* First / last character whose first byte is `byte`, or null. With
 * double-byte sets on the terminating zero is never found. */
ORV_EXTERN_C char *ORVAPI DbcsStrChr(const char *text, uint8_t byte);
ORV_EXTERN_C char *ORVAPI DbcsStrRChr(const char *text, uint8_t byte);
/* Where the last character begins; the text itself when it is empty. */
ORV_EXTERN_C char *ORVAPI DbcsLastChar(const char *text);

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
 * A frame whose marker finds no room on a full asset stack (5,439 records)
 * is not linked: its exceptions go to the enclosing frame.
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

/* ---------------------------------------------------------------------- */
/* Library manager ("DLIB")                                                */
/* ---------------------------------------------------------------------- */

/* A library handle: the high 16 bits are the instance's generation counter
 * after it was advanced for the handle, the low 16 bits the table index + 1.
 * A handle is valid while its entry holds exactly it: once the entry is
 * freed and reused the old handle no longer matches. 0 is no handle. */

/* Library kinds of a table entry. */
#define LIB_KIND_SYSTEM 0u    /* loaded with the system loader */
#define LIB_KIND_STATIC 1u    /* a static library: module is its resolver */
/* 2 to 1023: other built-in kinds; nothing is freed for them. */
#define LIB_KIND_CUSTOM 1024u /* this and above: the replaceable procedures */

/* Flags of the loading and lookup operations (16 bits). */
#define LIB_ASSET_TYPE 0x000Fu /* non-zero: save the handle as a "SAM " asset
                                  of that type, released with dtFreeLib */
/* 0x0010 is NoRaise: a failure returns 0 without exception 1. */

/* One entry of an instance's library table, 16 bytes. */
typedef struct LibEntry {
    uint32_t module;         /* system module; resolver (kind 1); custom value */
    uint32_t kind;           /* LIB_KIND_* */
    uint32_t referenceCount; /* 0: the entry is free and all zero */
    uint32_t handle;         /* the handle given out for the entry */
} LibEntry;
ORV_SIZE_CHECK(LibEntry, 16);

/* A static library's resolver, called in place of the system's procedure
 * lookup: by name, or by ordinal when name is null. */
typedef void *(ORVAPI *StaticLibResolver)(const char *name, uint32_t ordinal);
/* The replaceable loader. It enters what it loaded with EnterLib under a
 * kind of LIB_KIND_CUSTOM or more and returns the handle, or 0. */
typedef uint32_t (ORVAPI *LoadLibProc)(const char *name, void *loaderData,
                                       void **entry, void *dlib,
                                       uint16_t flags);
/* Frees an entry of a custom kind. */
typedef uint32_t (ORVAPI *FreeLibProc)(uint32_t module, uint32_t kind,
                                       void *dlib);
/* Resolves a procedure of a custom kind: by name, or by ordinal when name
 * is null. */
typedef void *(ORVAPI *GetProcProc)(uint32_t module, uint32_t kind,
                                    const char *name, uint32_t ordinal,
                                    void *dlib);
/* LookupLib's comparison: the low 16 bits non-zero when the entry matches. */
typedef uint32_t (ORVAPI *LibMatchProc)(uint32_t module, uint32_t entryModule,
                                        uint32_t entryKind);

typedef struct DlibServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    uint32_t (ORVAPI *LoadLib)(void *self, const char *name, uint16_t flags);
    uint32_t (ORVAPI *LoadLibEx)(void *self, const char *name, void *loaderData,
                                 void **entry, uint16_t builtInOnly,
                                 uint16_t flags);
    /* kind < 0 matches every kind; a null match compares the modules. */
    uint32_t (ORVAPI *LookupLib)(void *self, uint32_t module, int32_t kind,
                                 LibMatchProc match);
    /* existing 0: a new entry; else one more reference on that handle. */
    uint32_t (ORVAPI *EnterLib)(void *self, uint32_t existing, uint32_t module,
                                uint32_t kind, uint32_t ignored,
                                uint16_t flags);
    uint32_t (ORVAPI *FreeLib)(void *self, uint32_t handle);
    void *(ORVAPI *GetProc)(void *self, uint32_t handle, uint16_t ordinal,
                            uint16_t flags);
    void *(ORVAPI *GetProcByName)(void *self, uint32_t handle, const char *name,
                                  uint16_t flags);
    /* A name "#N" stands for ordinal N when N is 1 to 65535 in decimal
     * digits alone; any other "#" name finds nothing. */
    void *(ORVAPI *GetProcEx)(void *self, uint32_t handle, const char *name,
                              uint16_t ordinal, uint16_t flags);
    uint32_t (ORVAPI *SetLoadLibProc)(void *self, LoadLibProc proc);
    uint32_t (ORVAPI *SetFreeLibProc)(void *self, FreeLibProc proc);
    uint32_t (ORVAPI *SetGetProcProc)(void *self, GetProcProc proc);
    /* A null resolver removes the definition. Names begin with "%". */
    uint32_t (ORVAPI *DefineStaticLib)(void *self, const char *name,
                                       StaticLibResolver resolver);
} DlibServiceSlots;
ORV_SIZE_CHECK(DlibServiceSlots, 15 * 4);

ORV_EXTERN_C uint32_t ORVAPI DLIBMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "DLIB" instance of
 * the service context; with none, they do nothing and return 0. Unless
 * NoRaise is in the flags, a failed load or lookup raises exception 1 on
 * the default "SAM " instance. */
ORV_EXTERN_C uint32_t ORVAPI ORVLMLoadLib(void *dlib, const char *name,
                                          uint16_t flags);
/* *entry (when given) receives the library's export with ordinal 1, or 0. */
ORV_EXTERN_C uint32_t ORVAPI ORVLMLoadLibEx(void *dlib, const char *name,
                                            void *loaderData, void **entry,
                                            uint16_t builtInOnly,
                                            uint16_t flags);
/* An invalid handle is ignored. */
ORV_EXTERN_C uint32_t ORVAPI ORVLMFreeLib(void *dlib, uint32_t handle);
ORV_EXTERN_C void *ORVAPI ORVLMGetProc(void *dlib, uint32_t handle,
                                       uint16_t ordinal, uint16_t flags);
ORV_EXTERN_C void *ORVAPI ORVLMGetProcByName(void *dlib, uint32_t handle,
                                             const char *name, uint16_t flags);
ORV_EXTERN_C void *ORVAPI ORVLMGetProcEx(void *dlib, uint32_t handle,
                                         const char *name, uint16_t ordinal,
                                         uint16_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetLoadLibProc(void *dlib, LoadLibProc proc);
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetFreeLibProc(void *dlib, FreeLibProc proc);
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetGetProcProc(void *dlib, GetProcProc proc);
ORV_EXTERN_C uint32_t ORVAPI ORVLMDefineStaticLib(void *dlib, const char *name,
                                                  StaticLibResolver resolver);
/* ORVLMFreeLib(NULL, handle): the release procedure of a handle saved as an
 * asset. */
ORV_EXTERN_C uint32_t ORVAPI dtFreeLib(uint32_t handle);

/* ---------------------------------------------------------------------- */
/* Platform service ("PLAT")                                               */
/* ---------------------------------------------------------------------- */

/* The local date and time, the tick count, the international settings of
 * the profile section "intl", environment variables, a message box and the
 * input method's state. PlatServiceSlots (13 slots), ORVPF* exports. */

/* GetDate fills it, SetDate takes it. */
typedef struct DateRecord {
    uint16_t year;  /* four digits */
    uint16_t month; /* 1-12 */
    uint16_t day;   /* 1-31 */
} DateRecord;
ORV_SIZE_CHECK(DateRecord, 6);

/* GetTime fills it, SetTime takes it. */
typedef struct TimeRecord {
    uint16_t hour;       /* 0-23 */
    uint16_t minute;
    uint16_t second;
    uint16_t hundredths; /* 0-99 */
} TimeRecord;
ORV_SIZE_CHECK(TimeRecord, 8);

/* GetProfile's indexes into the settings of the profile section "intl":
 * 0-8 numbers, 9-17 texts. 8, 16 and 17 are read from HKEY_USERS
 * ".DEFAULT\Control Panel\International" before the profile. */
#define PF_ITLZERO        0u  /* "iTLZero" */
#define PF_ITIME          1u  /* "iTime" */
#define PF_ICURRENCY      2u  /* "iCurrency" */
#define PF_ICURRDIGITS    3u  /* "iCurrDigits" */
#define PF_INEGCURR       4u  /* "iNegCurr" */
#define PF_IDIGITS        5u  /* "iDigits" */
#define PF_ILZERO         6u  /* "iLZero" */
#define PF_ICOUNTRY       7u  /* "iCountry" */
#define PF_ICALENDARTYPE  8u  /* "iCalendarType", registry first */
#define PF_SDECIMAL       9u  /* "sDecimal" */
#define PF_STHOUSAND      10u /* "sThousand" */
#define PF_SDATE          11u /* "sDate" */
#define PF_STIME          12u /* "sTime" */
#define PF_S1159          13u /* "s1159" */
#define PF_S2359          14u /* "s2359" */
#define PF_SCURRENCY      15u /* "sCurrency" */
#define PF_SSHORTDATE     16u /* "sShortDate", registry first */
#define PF_SLONGDATE      17u /* "sLongDate", registry first */
#define PF_SETTING_COUNT  18u
/* The text buffer GetProfile is given holds at least this many bytes. */
#define PF_TEXT_BUFFER    80u

/* Input-method status codes of IMEStatus, and the modes of IMESetMode. */
#define PF_IME_NONE            0u /* no input method available */
#define PF_IME_CLOSED          2u /* the input method is off */
#define PF_IME_NATIVE          4u /* hiragana, hangul, ... */
#define PF_IME_FULL_KATAKANA   5u /* or hanja conversion (country 82) */
#define PF_IME_HALF_KATAKANA   6u
#define PF_IME_FULL_ALPHANUM   7u
#define PF_IME_HALF_ALPHANUM   8u
/* IMESetMode's country code that makes mode 5 hanja conversion. */
#define PF_COUNTRY_KOREA       82u

typedef struct PlatServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    uint32_t (ORVAPI *GetDate)(void *self, DateRecord *date);
    int16_t (ORVAPI *SetDate)(void *self, const DateRecord *date);
    uint32_t (ORVAPI *GetTime)(void *self, TimeRecord *time);
    int16_t (ORVAPI *SetTime)(void *self, const TimeRecord *time);
    /* *result: the number, or the buffer's address for a text. */
    int16_t (ORVAPI *GetProfile)(void *self, uint16_t index, uint32_t *result,
                                 char *buffer);
    /* With a name: *result = its value or null, answer 1. Without: *result
     * = entry `index` ("NAME=value") of the environment, or 0 past its end. */
    int16_t (ORVAPI *Environ)(void *self, uint16_t index, const char *name,
                              char **result);
    uint32_t (ORVAPI *MsgBox)(void *self, const char *text, uint16_t style,
                              const char *title);
    int16_t (ORVAPI *IMEStatus)(void *self, uint32_t ignored);
    int16_t (ORVAPI *IMESetMode)(void *self, uint16_t mode, uint16_t country);
    /* *ticksPerSecond (when given) = 1000; answers the tick count. */
    uint32_t (ORVAPI *GetTicks)(void *self, uint32_t *ticksPerSecond);
} PlatServiceSlots;
ORV_SIZE_CHECK(PlatServiceSlots, 13 * 4);

ORV_EXTERN_C uint32_t ORVAPI PLATMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "PLAT" instance of
 * the service context; with none, they do nothing and return 0. GetTicks
 * has no export. */
ORV_EXTERN_C uint32_t ORVAPI ORVPFGetDate(void *plat, DateRecord *date);
/* 1 when the clock was set, 0 when the privilege or the platform refused. */
ORV_EXTERN_C int16_t ORVAPI ORVPFSetDate(void *plat, const DateRecord *date);
ORV_EXTERN_C uint32_t ORVAPI ORVPFGetTime(void *plat, TimeRecord *time);
ORV_EXTERN_C int16_t ORVAPI ORVPFSetTime(void *plat, const TimeRecord *time);
ORV_EXTERN_C int16_t ORVAPI ORVPFGetProfile(void *plat, uint16_t index,
                                            uint32_t *result, char *buffer);
ORV_EXTERN_C int16_t ORVAPI ORVPFEnviron(void *plat, uint16_t index,
                                         const char *name, char **result);
/* Task-modal unless the style asks for system-modal (0x1000); answers the
 * button pressed (IDOK 1 ... IDNO 7). */
ORV_EXTERN_C uint32_t ORVAPI ORVPFMsgBox(void *plat, const char *text,
                                         uint16_t style, const char *title);
ORV_EXTERN_C int16_t ORVAPI ORVPFIMEStatus(void *plat, uint32_t ignored);
/* 1 done (also with no input context), 0 no input method. */
ORV_EXTERN_C int16_t ORVAPI ORVPFIMESetMode(void *plat, uint16_t mode,
                                            uint16_t country);

/* ---------------------------------------------------------------------- */
/* String resources ("ESTR")                                               */
/* ---------------------------------------------------------------------- */

/* A resource handle is the module handle of the loaded resource library. */
typedef struct EstrServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    /* A name without extension gets ".dll". Tried as given (the system's
     * search), then in the "Path" value of "\Software\Tarvik\" +
     * productKey (when given), then in the component directory values. */
    void *(ORVAPI *ResourceOpen)(void *self, const char *productKey,
                                 const char *fileName, uint32_t flags);
    uint32_t (ORVAPI *ResourceClose)(void *self, void *resource);
    /* Characters copied (16 bits), the text always terminated; 0 for a
     * missing or empty string and for a size below 1. */
    uint32_t (ORVAPI *GetString)(void *self, void *resource, uint32_t number,
                                 char *buffer, uint32_t size, uint32_t flags);
    uint32_t (ORVAPI *GetStringUni)(void *self, void *resource, uint32_t ignored,
                                    uint32_t number, uint16_t *buffer,
                                    uint32_t size, uint32_t flags);
} EstrServiceSlots;
ORV_SIZE_CHECK(EstrServiceSlots, 7 * 4);

ORV_EXTERN_C uint32_t ORVAPI ESTRMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "ESTR" instance of
 * the service context; with none, they return 0. Unless NoRaise is in the
 * flags, a library found nowhere or a string that gives nothing raises
 * exception 1 on the default "SAM " instance. */
ORV_EXTERN_C void *ORVAPI ORVESTRResourceOpen(void *estr, const char *productKey,
                                              const char *fileName,
                                              uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVESTRResourceClose(void *estr, void *resource);
ORV_EXTERN_C uint32_t ORVAPI ORVESTRGetString(void *estr, void *resource,
                                              uint32_t number, char *buffer,
                                              uint32_t size, uint32_t flags);
ORV_EXTERN_C uint32_t ORVAPI ORVESTRGetStringUni(void *estr, void *resource,
                                                 uint32_t ignored, uint32_t number,
                                                 uint16_t *buffer, uint32_t size,
                                                 uint32_t flags);

/* ---------------------------------------------------------------------- */
/* Character and locale services ("CLS ")                                  */
/* ---------------------------------------------------------------------- */

/* The converter library the service binds, by ordinals; it is searched
 * under its bare name, beside zvssn31.dll, then in the component root's
 * directory values. */
#define CLS_CONVERTER_FILE "zvscsn10.dll"

/* Character set numbers index the 16 converter pairs of a locale state: 0
 * the ANSI code page, 1 wide text (converter 160, two-byte terminator), 2
 * and 5 converter 256, 3 converter 82, 4 the keyboard layout's code page;
 * 13 to 15 are the conversion targets between set 1 and sets 2 and 5; 6
 * to 12 have no converter. */
#define CLS_SET_COUNT 16u

/* Converter identifiers, as entry 2 takes them; 0xFFFF marks an
 * unassigned pair. Entry 1660 gives the identifier of a code page. */
#define CLS_CONV_82       82u
#define CLS_CONV_160      160u
#define CLS_CONV_256      256u
#define CLS_CONV_NONE     0xFFFFu

/* The answer of the converter's classification entries that means yes. */
#define CLS_YES 1550u

/* The 66 slots. Texts are addresses in the encoding of the set the
 * operation works in; a status is the converter entry's 32-bit result,
 * kept as the instance's last status. */
typedef struct ClsServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    uint32_t (ORVAPI *SetCharSet)(void *self, uint32_t set);
    uint32_t (ORVAPI *GetCharSet)(void *self);
    uint32_t (ORVAPI *ConvertFrom)(void *self, const void *source, void *destination,
                                   uint32_t fromSet, uint32_t toSet);
    uint32_t (ORVAPI *Convert)(void *self, const void *source, void *destination,
                               uint32_t toSet);
    uint32_t (ORVAPI *ConvertNFrom)(void *self, const void *source, void *destination,
                                    uint32_t length, uint32_t fromSet, uint32_t toSet);
    uint32_t (ORVAPI *ConvertN)(void *self, const void *source, void *destination,
                                uint32_t length, uint32_t toSet);
    uint32_t (ORVAPI *ConvertedSize)(void *self, const void *source, uint32_t toSet);
    /* Compare*: the converter's signed 16-bit answer, sign-extended; -1
     * when it writes none. */
    int32_t (ORVAPI *Compare)(void *self, const void *text1, const void *text2);
    int32_t (ORVAPI *CompareN)(void *self, const void *text1, const void *text2,
                               uint32_t length);
    int32_t (ORVAPI *CompareOpt1)(void *self, const void *text1, const void *text2);
    int32_t (ORVAPI *CompareOpt1N)(void *self, const void *text1, const void *text2,
                                   uint32_t length);
    int32_t (ORVAPI *CompareOpt)(void *self, const void *text1, const void *text2,
                                 uint32_t options);
    int32_t (ORVAPI *CompareOptN)(void *self, const void *text1, const void *text2,
                                  uint32_t length, uint32_t options);
    void *(ORVAPI *MapMode2)(void *self, void *text);
    void *(ORVAPI *MapMode1)(void *self, void *text);
    void *(ORVAPI *Copy)(void *self, void *destination, const void *source);
    void *(ORVAPI *CopyN)(void *self, void *destination, const void *source,
                          uint32_t length);
    uint32_t (ORVAPI *LengthIn)(void *self, const void *text, uint32_t set);
    uint32_t (ORVAPI *Length)(void *self, const void *text);
    uint32_t (ORVAPI *SizeIn)(void *self, const void *text, uint32_t set);
    uint32_t (ORVAPI *Size)(void *self, const void *text);
    void *(ORVAPI *Op1060)(void *self, void *text1, const void *text2);
    void *(ORVAPI *Op1070N)(void *self, void *text1, const void *text2, uint32_t count);
    const void *(ORVAPI *Move1390)(void *self, const void *position);
    const void *(ORVAPI *Move1400)(void *self, const void *position);
    const void *(ORVAPI *Move1370)(void *self, const void *position);
    const void *(ORVAPI *Move1380)(void *self, const void *position, uint32_t argument);
    const void *(ORVAPI *Move1300)(void *self, const void *position, uint32_t argument);
    const void *(ORVAPI *Move1290)(void *self, const void *position, uint32_t argument);
    const void *(ORVAPI *Move1410)(void *self, const void *position, uint32_t argument);
    uint32_t (ORVAPI *Query1330)(void *self, uint32_t argument1, uint32_t argument2);
    uint32_t (ORVAPI *Query1340)(void *self, uint32_t argument1, uint32_t argument2);
    const void *(ORVAPI *Move1350)(void *self, const void *position, uint32_t argument);
    const void *(ORVAPI *Move1420)(void *self, const void *position, uint32_t argument);
    double (ORVAPI *StrToDouble)(void *self, const void *text, uint32_t argument);
    uint32_t (ORVAPI *Query1250)(void *self, const void *text);
    uint32_t (ORVAPI *Query1240)(void *self, const void *text);
    /* Is*: 1 in the low 16 bits when the entry answers CLS_YES, else 0. */
    uint32_t (ORVAPI *Is1520)(void *self, const void *position);
    uint32_t (ORVAPI *Is1530)(void *self, const void *position);
    uint32_t (ORVAPI *Is1550)(void *self, const void *position);
    uint32_t (ORVAPI *Is1570)(void *self, const void *position);
    uint32_t (ORVAPI *Is1580)(void *self, const void *position);
    uint32_t (ORVAPI *Is1640)(void *self, const void *position);
    uint32_t (ORVAPI *Is1590)(void *self, const void *position);
    uint32_t (ORVAPI *Is1630)(void *self, const void *position);
    uint32_t (ORVAPI *Is1600)(void *self, const void *position);
    uint32_t (ORVAPI *Is1610)(void *self, const void *position);
    /* The byte at position in the system's ANSI code page, whatever the
     * current set. */
    uint32_t (ORVAPI *IsLeadByte)(void *self, const void *position);
    /* A new instance on the same locale state, in the same set, with one
     * reference; null when none can be made. */
    void *(ORVAPI *Clone)(void *self);
    uint32_t (ORVAPI *Call1255)(void *self, uint32_t argument1, uint32_t argument2,
                                uint32_t argument3);
    uint32_t (ORVAPI *IsDBCSEnabled)(void *self);
    uint32_t (ORVAPI *ConvertBufFrom)(void *self, const void *source, void *destination,
                                      uint32_t sourceLength, uint32_t capacity,
                                      uint32_t fromSet, uint32_t toSet);
    /* With the target set equal to the current one: the smaller of the
     * two counts copied, nothing appended, the last status answered. */
    uint32_t (ORVAPI *ConvertBuf)(void *self, const void *source, void *destination,
                                  uint32_t sourceLength, uint32_t capacity,
                                  uint32_t toSet);
    /* Re-targets set 4 in the shared locale state; 0xFFFFFFFF on the NT
     * family, where it changes nothing. */
    uint32_t (ORVAPI *SetKeyboardLayout)(void *self, uint32_t layout);
    /* 0 to 255; 0xFFFFFFFF refuses anything larger. */
    uint32_t (ORVAPI *SetConvOption)(void *self, uint32_t value);
    uint32_t (ORVAPI *GetConvOption)(void *self);
    void *(ORVAPI *MapMode8)(void *self, void *text);
    void *(ORVAPI *MapMode4)(void *self, void *text);
    const void *(ORVAPI *Move1360)(void *self, const void *position);
    uint32_t (ORVAPI *Query1500In)(void *self, uint32_t argument1, uint32_t argument2,
                                   uint32_t set);
    uint32_t (ORVAPI *Query1500)(void *self, uint32_t argument1, uint32_t argument2);
    uint32_t (ORVAPI *ConvertBuf2From)(void *self, const void *source, void *destination,
                                       uint32_t sourceLength, uint32_t capacity,
                                       uint32_t fromSet, uint32_t toSet);
    uint32_t (ORVAPI *ConvertBuf2)(void *self, const void *source, void *destination,
                                   uint32_t sourceLength, uint32_t capacity,
                                   uint32_t toSet);
} ClsServiceSlots;
ORV_SIZE_CHECK(ClsServiceSlots, 66 * 4);

/* Message 2 binds the converter library (once for all instances), builds a
 * locale state with its converters and answers the first instance on it
 * (count 0, set 1); null, with everything given back, when the library is
 * missing or lacks an entry, or a converter or block cannot be had. */
ORV_EXTERN_C uint32_t ORVAPI CLS_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* The directory of the converter's data file for locale states built from
 * now on, kept with a trailing backslash in 260 bytes. A null path, or one
 * that does not fit with its backslash, leaves the setting as it was. */
ORV_EXTERN_C void ORVAPI ORVSrvMgrSetTLBPath(const char *path);
/* Inter-process service ("IPC ")                                          */
/* ---------------------------------------------------------------------- */

/* SendKeys results. */
#define SENDKEYS_QUEUED     0    /* the list is queued; it plays later */
#define SENDKEYS_BAD_KEYS   (-1) /* a syntax error, or nothing to send */
#define SENDKEYS_NO_MEMORY  (-2) /* no memory, or more than a list holds */
#define SENDKEYS_NO_HOOK    (-3) /* the keys cannot be played */

/* The most event bytes one key list holds. */
#define SENDKEYS_MAX_EVENTS 63488u

/* Shell results below 32 are failures. */
#define SHELL_ERR_OTHER     1u
#define SHELL_ERR_NOT_FOUND 2u /* no such program */
#define SHELL_ERR_NO_PATH   3u /* no such folder */
#define SHELL_ERR_NO_MEMORY 4u
#define SHELL_ERR_NOT_EXE   5u /* the file is not a program */
#define SHELL_MINIMIZED_STYLE 255u /* shown minimized (show command 2) */

/* Called once for every queued key list, after it has been played or
 * cancelled, on the thread that plays the keys; the result is ignored. */
typedef uint32_t (ORVAPI *SendKeysCompletionProc)(uint32_t argument);

typedef struct IpcServiceSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    /* module: the module the journal-playback hook is installed under. */
    int16_t (ORVAPI *SendKeys)(void *self, const char *keys, void *module,
                               SendKeysCompletionProc completion,
                               uint32_t argument);
    uint32_t (ORVAPI *SendKeysCancel)(void *self); /* answers 0 */
    uint16_t (ORVAPI *Shell)(void *self, const char *commandLine,
                             uint16_t windowStyle);
    int16_t (ORVAPI *AppActivate)(void *self, const char *title);
} IpcServiceSlots;
ORV_SIZE_CHECK(IpcServiceSlots, 7 * 4);

ORV_EXTERN_C uint32_t ORVAPI IPC_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the object entered in the
 * service table under "IPC " (ORVServiceGetPtr), looked up at each call.
 * With none, they call nothing and answer SENDKEYS_NO_HOOK, 0 (cancel),
 * SHELL_ERR_OTHER and 0 (activate). */
ORV_EXTERN_C int16_t ORVAPI ORVIPCSendKeys(void *ipc, const char *keys,
                                           void *module,
                                           SendKeysCompletionProc completion,
                                           uint32_t argument);
ORV_EXTERN_C uint32_t ORVAPI ORVIPCSendKeysCancel(void *ipc);
ORV_EXTERN_C uint16_t ORVAPI ORVIPCShell(void *ipc, const char *commandLine,
                                         uint16_t windowStyle);
ORV_EXTERN_C int16_t ORVAPI ORVIPCAppActivate(void *ipc, const char *title);

/* The journal-playback hook procedure SendKeys installs: (hook code,
 * wParam, lParam = the EVENTMSG record for code 1). Called by the system,
 * or by whoever plays the queue in its place. */
ORV_EXTERN_C int32_t ORVAPI SendKeysPlaybackHook(int32_t code, uint32_t wParam,
                                                 int32_t lParam);

#endif /* ZVSSN31_H */
