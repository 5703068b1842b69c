/**
 * \file zvssn31.h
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
/** The calling convention of every export, slot, message procedure and
 * callback: __stdcall (arguments on the stack, the object first, the callee
 * pops them). Callbacks given to the library must be declared with it. */
#define ORVAPI __stdcall
#elif defined(ZVSSN31_NO_STDCALL)
#define ORVAPI
#else
#error "zvssn31 is a 32-bit Windows library: compile for i686 Windows"
#endif

#ifdef __cplusplus
#define ORV_EXTERN_C extern "C"
#else
/** Declares an exported function: extern "C" in C++, extern in C. */
#define ORV_EXTERN_C extern
#endif

/** Size checks that work in C99 and C++ alike. */
#define ORV_SIZE_CHECK(type, bytes) \
    typedef char orv_size_check_##type[(sizeof(type) == (bytes)) ? 1 : -1]

ORV_SIZE_CHECK(uintptr_t, 4);

/* ---------------------------------------------------------------------- */
/* Identifiers and messages                                                */
/* ---------------------------------------------------------------------- */
/** \defgroup framework_model Identifiers, messages and the service context
 * The four-character service identifiers, the message numbers every message procedure answers, the process-wide service context and its table, and the first three slots every service object shares.
 * \{ */

/** The four bytes of an identifier, lowest first, spell the service's name
 * padded with blanks: ORV_ID('M','E','M',' ') == 0x204D454D. */
#define ORV_ID(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | \
     ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

#define ORV_ID_MEM  0x204D454Du /**< "MEM " memory manager */
#define ORV_ID_SAM  0x204D4153u /**< "SAM " assertion, exception, assets */
#define ORV_ID_FILE 0x454C4946u /**< "FILE" file manager */
#define ORV_ID_DLIB 0x42494C44u /**< "DLIB" dynamic-library manager */
#define ORV_ID_CLS  0x20534C43u /**< "CLS " character and locale services */
#define ORV_ID_PLAT 0x54414C50u /**< "PLAT" platform service */
#define ORV_ID_ESTR 0x52545345u /**< "ESTR" string resources */
#define ORV_ID_IPC  0x20435049u /**< "IPC " keystrokes and programs */
#define ORV_ID_SRV  0x20565253u /**< "SRV " the service manager */

/** Message numbers of every MessageProc. */
#define MsgQueryVersion   0u  /**< arg: interface version; 1 when arg > 2 */
#define MsgGetVersion     1u  /**< arg: VersionRecord *; fills word 1 */
#define MsgCreateInstance 2u  /**< arg: memory service; new object, count 0 */
#define MsgModuleLoaded   11u /**< arg: path of a loaded extension module */
#define ORV_MSG_UNKNOWN   0xFFFFFFFFu /**< answer to any other message */

/** Interface-query answer of slot 0 of every service: no such interface. */
#define ORV_E_NOINTERFACE 0x80004002u

/** Bit 0x10 of many flags arguments: report a failure by the result only. */
#define NoRaise 0x10u

/** The message procedure of a service or extension module, and of each
 * standard service (MEM_MessageProc ...): message 0 (MsgQueryVersion)
 * answers 1 when arg, the interface version asked for, is above 2, else 0;
 * message 1 (MsgGetVersion) writes the version into the VersionRecord arg
 * points to and answers 0; message 2 (MsgCreateInstance) makes a new object
 * with count 0 through the memory service arg and answers it, or 0; an
 * extension module is also sent message 11 (MsgModuleLoaded). Any other
 * message answers ORV_MSG_UNKNOWN. */
typedef uint32_t (ORVAPI *MessageProc)(uint32_t message, uint32_t arg,
                                       uint32_t param);

/** Filled by MsgGetVersion: only `version` is written (major << 16 | minor). */
typedef struct VersionRecord {
    uint32_t reserved; /**< left as the caller set it */
    uint32_t version;  /**< major << 16 | minor: 0x30001 for the standard services */
} VersionRecord;
ORV_SIZE_CHECK(VersionRecord, 8);

/* ---------------------------------------------------------------------- */
/* Service context and service table                                       */
/* ---------------------------------------------------------------------- */

/** One position of the service table (ServiceContext::table). */
typedef struct ServiceEntry {
    void *service;      /**< the object; null marks a free position */
    uint32_t library;   /**< library handle of the supplying module; 0 built in */
    char name[32];      /**< identifier's four bytes + NUL, or the given name */
    uint32_t identifier; /**< the identifier; 0 for an entry made by name */
} ServiceEntry;
ORV_SIZE_CHECK(ServiceEntry, 44);

/** The process-wide record. Words 0-9 cache the default instances: a word is
 * set when its standard service is entered in the table and cleared when
 * that object is destroyed through the table. */
typedef struct ServiceContext {
    void *manager;      /**< "SRV " while started, else null */
    void *mem; /**< the default "MEM " instance, or null */
    void *sam; /**< the default "SAM " instance, or null */
    void *dlib; /**< the default "DLIB" instance, or null */
    void *file; /**< the default "FILE" instance, or null */
    void *cls; /**< the default "CLS " instance, or null */
    void *clsSecond;    /**< second character-service instance of the manager */
    void *plat; /**< the default "PLAT" instance, or null */
    void *estr; /**< the default "ESTR" instance, or null */
    void *ipc; /**< the default "IPC " instance, or null */
    ServiceEntry *table; /**< array of `capacity` entries; null while empty */
    uint32_t reserved;  /**< always 0 */
    uint16_t size;      /**< 56 */
    uint16_t version;   /**< 2 */
    uint16_t capacity;  /**< positions of the table; grows by 32 */
} ServiceContext;
ORV_SIZE_CHECK(ServiceContext, 56);

/** Slots 0 to 2, the same in every service's slot table. */
typedef struct ServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
} ServiceSlots;

/** Every service object begins with its slot table. */
typedef struct ServiceObject {
    const void *slots; /**< the service's slot table (MemServiceSlots ...) */
} ServiceObject;

/* ---------------------------------------------------------------------- */
/* Memory service ("MEM ")                                                 */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup mem Memory manager ("MEM ")
 * Heaps of segments and large blocks, block allocation, freeing and resizing, heap checking, walking and statistics, the error and veto procedures, the guard pages and the reserve. A null instance is the default "MEM " instance of the service context.
 * \{ */

/** 0 = the instance's "General Heap", 1 = its "MM Internal Heap", anything
 * else the address of a heap's root segment. Every operation refuses (0 or
 * null, nothing done) a handle that is not a live heap of the instance, such
 * as the handle of a destroyed heap. A handle is only an address, though: a
 * heap created later may get the same root segment address as a destroyed
 * one, and the old handle then names the new heap. */
typedef uintptr_t HeapHandle;
#define HEAP_GENERAL  ((HeapHandle)0) /**< the instance's "General Heap" */
#define HEAP_INTERNAL ((HeapHandle)1) /**< its "MM Internal Heap": service objects */

/** Allocation flag: the new bytes are zero. */
#define MM_ZERO_FILL 0x400u

/** HeapCreateEx creation flags. */
#define MM_CREATE_FREELIST      0x0020u /**< free-list heap (replaces others) */
#define MM_CREATE_ADD_FREELIST  0x0080u /**< adds free-list allocation */
#define MM_CREATE_ORDERED       0x0800u /**< address-ordered free list, merging */
#define MM_CREATE_GRAN4         0x1000u /**< 4-byte granularity */
#define MM_CREATE_MODEMARK      0x2000u /**< mode mark on every segment */
#define MM_CREATE_NOOVERHEAD    0x4000u /**< used blocks carry no header */
#define MM_CREATE_SMALLBLOCKS   0x8000u /**< small-block segments */

/** Segment and heap flags (segment header offset 46). */
#define SEG_GRAN4      0x01u /**< 4-byte granularity (else 8) */
#define SEG_NOOVERHEAD 0x02u /**< used blocks carry no header */
#define SEG_MODEMARK   0x04u /**< the segment carries the mode mark */
#define SEG_FREELIST   0x08u /**< free-list allocation */
#define SEG_ORDERED    0x10u /**< address-ordered free list, merging */
#define SEG_DEDICATED  0x20u /**< a segment of one block above the threshold */
#define SEG_CORRUPT    0x40u /**< a check found it damaged: no longer searched */
#define SEG_SMALLBLOCK 0x80u /**< a small-block segment */
#define SEG_FAST       0x0100u /**< placed by the fast profile (MMPARAM_PROFILE) */

/** Block types. */
#define BLK_USED  0xBAu /**< a used block inside a segment */
#define BLK_LARGE 0xBBu /**< a large block, in a region of its own */
#define BLK_FREE  0xBFu /**< a free block inside a segment */

#define SIG_HEAP_ROOT 0x70416548u /**< "HeAp" */
#define SIG_SEGMENT   0x67457348u /**< "HsEg" */

/** Largest request served inside segments; larger ones are large blocks. */
#define MM_MAX_SMALL 65440u

/** In front of every block inside a segment; the caller's pointer is +8. */
typedef struct BlockHeader {
    uint16_t type;  /**< BLK_USED or BLK_FREE (0xBA..0xBF well-formed) */
    uint16_t size;  /**< payload bytes, header excluded */
    uint32_t link;  /**< used: its segment; free on a list: next free block */
} BlockHeader;
ORV_SIZE_CHECK(BlockHeader, 8);

/** In front of a block of more than MM_MAX_SMALL bytes, 4 bytes into its
 * own system region; the caller's pointer is +20 (region + 24, 8-aligned). */
typedef struct LargeBlockHeader {
    uint32_t next;     /**< next large block of the heap */
    uint32_t region;   /**< the region's own address */
    uint32_t size;     /**< requested payload size, not rounded */
    uint16_t type;     /**< BLK_LARGE */
    uint16_t zero;     /**< 0: reads as the 16-bit size seen from p - 6 */
    uint32_t heap;     /**< root segment of the heap */
} LargeBlockHeader;
ORV_SIZE_CHECK(LargeBlockHeader, 20);

/** Kept outside the segments, 341 to a 4096-byte page. */
typedef struct SegmentDesc {
    uint32_t base;          /**< segment address; 0 while unused */
    uint32_t next;          /**< next descriptor in its list */
    uint16_t failedSize;    /**< requests this large or larger fail here;
                               0xFFFF nothing known, 0 closed */
    uint16_t segmentSize;   /**< copy of the segment's size */
} SegmentDesc;
ORV_SIZE_CHECK(SegmentDesc, 12);

/** The first 56 bytes of every segment; fields marked root are zero in the
 * other segments of a heap. */
typedef struct SegmentHeader {
    uint32_t signature;       /**< SIG_HEAP_ROOT or SIG_SEGMENT */
    uint32_t heap;            /**< root segment (the root names itself) */
    uint32_t descriptor;      /**< this segment's SegmentDesc */
    uint32_t largeBlocks;     /**< root: large blocks, newest first */
    uint32_t firstSearch;     /**< roving scan: next scan start (0 = first
                                 block); free list: first free block */
    uint32_t name;            /**< root: the heap's name or 0 */
    uint32_t nextHeap;        /**< root: next heap of the instance's chain */
    uint32_t ordinarySegs;    /**< root: ordinary segment descriptors */
    uint32_t smallBlockSegs;  /**< root: small-block segment descriptors */
    uint16_t emptyOrdinary;   /**< root: ordinary segments with no used block */
    uint16_t emptySmallBlock; /**< root: the same for small-block segments */
    uint16_t usedBlocks;      /**< used blocks in this segment */
    uint16_t reserved;        /**< 0; root: the reserve (MMPARAM_RESERVE) */
    uint16_t size;            /**< segment bytes; 65535 for 64 KB */
    uint16_t flags;           /**< SEG_* */
    uint16_t checkLevel;      /**< 0-4, the same in every segment of a heap */
    uint16_t dedicatedThreshold; /**< root */
    uint16_t growthSize;      /**< root: minimum size of an added segment */
    uint16_t smallBlockSize;  /**< root: 0 = no small-block segments */
} SegmentHeader;
ORV_SIZE_CHECK(SegmentHeader, 56);

/** HeapEnum fills it: the heap and its own copy of the name (or null). */
typedef struct HeapEnumRec {
    HeapHandle heap;  /**< the heap delivered */
    const char *name; /**< its name, or null for a heap without one */
} HeapEnumRec;
ORV_SIZE_CHECK(HeapEnumRec, 8);

/** HeapInfo items. */
#define HEAPINFO_USED_BYTES  1u /**< bytes in use (0 for NOOVERHEAD heaps) */
#define HEAPINFO_TOTAL_BYTES 2u /**< bytes obtained from the system */
#define HEAPINFO_NAME        3u /**< 0; the name copied into the buffer as strncpy does */
#define HEAPINFO_CHECK_LEVEL 4u /**< the check level, 0-4 */
#define HEAPINFO_USED_BLOCKS 5u /**< used blocks (0 for NOOVERHEAD heaps) */

/** HeapGetSetParam parameter numbers and flags. A value that parameters 4
 * to 10 cannot hold is refused (the call answers 0 and nothing changes),
 * never cut:
 *
 *     1 check level              0 to 4
 *     2 small-block size         16 bits (the low 16 bits of a larger value)
 *     3 dedicated threshold      16 bits (the low 16 bits of a larger value)
 *     4 reserve count per size   0 to 65535
 *     5 guard mode               0 to 3 (MM_GUARD_*)
 *     6 sampled mode's N         0 to 65535
 *     7 leak report              0 or 1
 *     8 reserve budget in KB     0 to 4194303 (4 GB less 1 KB)
 *     9 reserve age limit in ms  0 to 4294967295
 *    10 profile                  0 classic or 1 fast
 */
#define MMPARAM_CHECK_LEVEL 1u /**< check level, 0-4 (default 0) */
#define MMPARAM_SMALL_BLOCK 2u /**< small-block size (default 32; flag 0x8000 heaps) */
#define MMPARAM_DEDICATED   3u /**< dedicated-segment threshold (default 32768) */
/** How many released regions of each size the instance keeps for reuse when
 * this heap gives a segment or a large block back (kept in the root's
 * reserved field; 0, the default, gives every region back to the system at
 * once). A kept region goes to the next segment or large block of its
 * page-rounded size in any heap of the instance, reading as fresh pages do
 * wherever the heap or a zero-fill request relies on it; the instance's end
 * releases them all. With a reserve (this count or the budget below), a
 * stale pointer into a released segment or large block no longer faults: it
 * reads and writes the kept region or whatever block is made in it next. */
#define MMPARAM_RESERVE     4u
/** Guard pages. Parameter 5 is the guard mode (MM_GUARD_*), parameter 6 the
 * N of the sampled mode (one allocation in about N is guarded; 0 and 1 mean
 * every allocation; 1000 by default), parameter 7 the leak report (1 on).
 * The string values "HeapGuard" ("off", "after", "before" or "sample N",
 * without regard to case; anything else is off) and "HeapLeaks" ("on") under
 * the component root set the instance's defaults when an instance is made,
 * before its two heaps are.
 * A guarded block has the shape of a large block seen from its pointer p
 * (type 0xBB at p - 8, its heap at p - 4; BlkSize is the size asked for, 8
 * for 0) in a slot of its own pages: after mode ends it at most 7 bytes
 * before a no-access page, with the whole 20-byte large-block header in
 * front; before mode starts its 8-byte header view right after one, so any
 * write in front of p - 8 faults at once (p - 12, the size of other large
 * blocks, lies on the no-access page: ask BlkSize). The library keeps
 * what it needs of the block in its own record, never reading it from the
 * header. The bytes its pages hold beyond it are a pattern, and its header
 * is compared with the record, when it is freed or resized: a write found
 * there is put right and reported like a fault (on the debugger output and
 * the standard error, whatever the check level) and to the error routine.
 * A freed guarded block stays no-access in a quarantine of the instance
 * (the last 256 blocks, at most 2048 pages) before its pages are
 * reused. The sampled mode places at most 128 blocks of an instance at a
 * time (quarantined ones included); a sampled allocation beyond that, a
 * block of more than 4,186,088 bytes (1022 pages) and any allocation when 64
 * ranges of 4 MB are in use are simply not guarded. A fault on a guard
 * page or a quarantined block is reported on the debugger output and the standard error, and
 * goes on to the process's own handlers. NOOVERHEAD heaps are never guarded
 * and keep no leak report (their blocks carry no header): parameters 5 and 7
 * stay 0 there. */
#define MMPARAM_GUARD        5u /**< guard mode, MM_GUARD_* */
#define MMPARAM_GUARD_SAMPLE 6u /**< N of the sampled guard mode */
#define MMPARAM_LEAKS        7u /**< leak report, 1 on */
#define MM_GUARD_OFF    0u /**< the default */
#define MM_GUARD_AFTER  1u /**< every block guarded after it: overruns fault */
#define MM_GUARD_BEFORE 2u /**< every block guarded before it: underruns fault */
#define MM_GUARD_SAMPLE 3u /**< one allocation in N guarded after it */
/** The instance's reserve budget in KB (0, the default: none): while it is
 * set, every region any heap of the instance gives back is kept, and the
 * regions kept longest go back to the system first whenever they add up to
 * more than the budget. One value for the instance, whichever heap the
 * flags name; lowering it gives back what is over it at once. */
#define MMPARAM_RESERVE_BUDGET 8u
/** The instance's reserve age limit in milliseconds (0, the default: none):
 * a kept region that has lain unused that long goes back to the system the
 * next time the instance obtains or gives back a region, or within its next
 * 32 allocations, resizes and frees (the library runs no thread of its
 * own). One value for the instance, like the budget. */
#define MMPARAM_RESERVE_AGE    9u
/** The heap's profile: MM_PROFILE_CLASSIC (the default) places blocks as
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
#define MM_PROFILE_CLASSIC 0u /**< the default placement */
#define MM_PROFILE_FAST    1u /**< size classes under the same block layout */
#define MMPARAM_HEAP     0x01u /**< this heap */
#define MMPARAM_ALL      0x02u /**< every heap of the instance */
#define MMPARAM_DEFAULT  0x04u /**< the instance default */
#define MMPARAM_READ     0x08u /**< read instead of write */

/** Woof operations. */
#define WOOF_INSTALL 1u /**< (0, first value, second value) */
#define WOOF_REMOVE  2u /**< (0, 0, 0); the answer is ignored */
#define WOOF_ALLOC   3u /**< (heap, requested size, 0) */
#define WOOF_GROW    4u /**< (heap, rounded new size, old size) */

/** SetErrorProc/SetWoofProc special values. */
#define MM_ERRORPROC_ASSERT ((MemErrorProc)1) /**< the assertion message box */
#define MM_WOOF_COUNTING    ((WoofProc)1)     /**< the built-in counting proc */

/** Called with every memory-manager report; the result is ignored. For a
 * report about a freed block, block is the address of its 8-byte header. */
typedef uint32_t (ORVAPI *MemErrorProc)(HeapHandle heap, void *block,
                                        const char *message);
/** Veto on allocations and growth: the low 16 bits, non-zero to allow. */
typedef uint32_t (ORVAPI *WoofProc)(uint32_t operation, uint32_t first,
                                    uint32_t second, uint32_t third);
/** Called for every block of a walk; the low 16 bits 0 stop the walk. It may
 * free the block it is shown (the walk goes on with the next one); any other
 * change to the heap during the walk is not allowed. */
typedef uint32_t (ORVAPI *HeapWalkProc)(void *segment, uint32_t size,
                                        uint32_t type, void *block,
                                        uint32_t parameter);

/** The 23 slots of a "MEM " object, in slot order. */
typedef struct MemServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVMMHeapCreate() on this instance. */
    HeapHandle (ORVAPI *HeapCreate)(void *self, const char *name, uint32_t flags);
    /** Slot 4: ORVMMHeapCreateEx() on this instance. */
    HeapHandle (ORVAPI *HeapCreateEx)(void *self, const char *name, uint16_t flags,
                                      uint16_t initialSize, uint16_t growthSize);
    /** Slot 5: ORVMMHeapDestroy() on this instance. */
    uint32_t (ORVAPI *HeapDestroy)(void *self, HeapHandle heap);
    /** Slot 6: ORVMMBlkAlloc() on this instance. */
    void *(ORVAPI *BlkAlloc)(void *self, HeapHandle heap, uint32_t size,
                             uint32_t flags);
    /** Slot 7: ORVMMBlkSize() on this instance. */
    uint32_t (ORVAPI *BlkSize)(void *self, void *block);
    /** Slot 8: ORVMMBlkResize() on this instance. */
    void *(ORVAPI *BlkResize)(void *self, void *block, uint32_t newSize,
                              uint32_t flags);
    /** Slot 9: ORVMMBlkFree() on this instance. */
    uint32_t (ORVAPI *BlkFree)(void *self, void *block);
    /** Slot 10: ORVMMHeapInfo() on this instance. */
    uint32_t (ORVAPI *HeapInfo)(void *self, HeapHandle heap, uint16_t item,
                                char *buffer, uint32_t bufferLength);
    /** Slot 11: ORVMMHeapWalk() on this instance. */
    uint32_t (ORVAPI *HeapWalk)(void *self, HeapHandle heap, HeapWalkProc proc,
                                uint32_t parameter);
    /** Slot 12: ORVMMHeapFromBlk() on this instance. */
    HeapHandle (ORVAPI *HeapFromBlk)(void *self, void *block);
    /** Slot 13: ORVMMHeapEnum() on this instance. */
    uint32_t (ORVAPI *HeapEnum)(void *self, HeapHandle previous,
                                HeapEnumRec *record);
    /** Slot 14: ORVMMIsFromHeap() on this instance. */
    uint32_t (ORVAPI *IsFromHeap)(void *self, HeapHandle heap,
                                  const void *address);
    /** Slot 15: ORVMMHeapCompact() on this instance. */
    uint32_t (ORVAPI *HeapCompact)(void *self, HeapHandle heap);
    /** Slot 16: instance defaults: HeapGetSetParam(MMPARAM_CHECK_LEVEL,
     * checkLevel, MMPARAM_DEFAULT, 0), then the same for MMPARAM_DEDICATED
     * with dedicatedThreshold; the ignored values are not read. Answers 0. */
    uint32_t (ORVAPI *SetDefaultParams)(void *self, uint32_t checkLevel,
                                        uint32_t ignored1, uint32_t ignored2,
                                        uint32_t ignored3,
                                        uint32_t dedicatedThreshold);
    /** Slot 17: the same as slot 16 for one heap (MMPARAM_HEAP); answers 0. */
    uint32_t (ORVAPI *HeapSetParams)(void *self, HeapHandle heap,
                                     uint32_t checkLevel, uint32_t ignored1,
                                     uint32_t ignored2, uint32_t ignored3,
                                     uint32_t dedicatedThreshold);
    /** Slot 18: ORVMMBlkResizeEx() on this instance. */
    void *(ORVAPI *BlkResizeEx)(void *self, HeapHandle heap, void *block,
                                uint32_t newSize, uint32_t oldSize,
                                uint32_t flags);
    /** Slot 19: ORVMMBlkFreeEx() on this instance. */
    uint32_t (ORVAPI *BlkFreeEx)(void *self, HeapHandle heap, void *block,
                                 uint32_t size);
    /** Slot 20: ORVMMSetErrorProc() on this instance. */
    MemErrorProc (ORVAPI *SetErrorProc)(void *self, MemErrorProc proc);
    /** Slot 21: ORVMMSetWoofProc() on this instance. */
    uint32_t (ORVAPI *SetWoofProc)(void *self, WoofProc proc, uint32_t first,
                                   uint32_t second);
    /** Slot 22: ORVMMHeapGetSetParam() on this instance. */
    uint32_t (ORVAPI *HeapGetSetParam)(void *self, uint32_t parameter,
                                       uint32_t value, uint32_t flags,
                                       HeapHandle heap);
} MemServiceSlots;
ORV_SIZE_CHECK(MemServiceSlots, 23 * 4);

/** Creation argument of MEM_MessageProc message 2 that makes a mode-1
 * instance, whose heaps carry the mode mark. */
#define MM_CREATE_MODE1 666u

/** The message procedure of "MEM " (see MessageProc): version 0x30001;
 * message 2 makes an instance with its general and internal heaps and count
 * 0 (arg MM_CREATE_MODE1 makes a mode-1 instance; arg is no memory service
 * here), or answers 0 when memory runs out. */
ORV_EXTERN_C uint32_t ORVAPI MEM_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported memory functions: a null instance means the default "MEM "
 * instance of the service context; with none, they return 0. Failures are
 * answered by the result alone: nothing raises, and a report goes to the
 * error routine (ORVMMSetErrorProc), silent by default. */

/** Makes a heap of default flags.
 * \param mem the instance, or null for the default one
 * \param name the heap's name, copied (null: none)
 * \param flags ignored
 * \return the heap, or 0 when memory runs out */
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapCreate(void *mem, const char *name,
                                               uint32_t flags);
/** Makes a heap with creation flags and sizes.
 * \param mem the instance, or null for the default one
 * \param name the heap's name, copied (null: none)
 * \param flags MM_CREATE_* bits
 * \param initialSize bytes of the first segment
 * \param growthSize least size of each segment added later
 * \return the heap, or 0 when memory runs out */
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapCreateEx(void *mem, const char *name,
                                                 uint16_t flags,
                                                 uint16_t initialSize,
                                                 uint16_t growthSize);
/** Destroys a heap and every block in it; at check level 4 a message box
 * shows its statistics first. The internal heap (1) holds the service objects made through the
 * instance: destroying it is refused, with the report "The internal heap
 * holds objects. Unable to destroy.", while it holds any block but the heap
 * names.
 * \param mem the instance, or null for the default one
 * \param heap the heap; a handle that is no live heap does nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapDestroy(void *mem, HeapHandle heap);
/** Allocates a block; a size of 0 gives an 8-byte block, more than
 * MM_MAX_SMALL bytes a large block.
 * \param mem the instance, or null for the default one
 * \param heap the heap (HEAP_GENERAL, HEAP_INTERNAL or a handle)
 * \param size bytes asked for
 * \param flags MM_ZERO_FILL, or 0
 * \return the block, or null (no memory, a Woof veto, a large block in a
 *         NOOVERHEAD heap: "NOOVERHEAD blocks larger then 64K is not
 *         allowed", or no such heap); only the NOOVERHEAD case is reported */
ORV_EXTERN_C void *ORVAPI ORVMMBlkAlloc(void *mem, HeapHandle heap,
                                        uint32_t size, uint32_t flags);
/** The payload size of a block: what it can hold, at least what was asked.
 * \param mem the instance, or null for the default one
 * \param block the block
 * \return the size, or 0 with the report "Block has been corrupted or heap
 *         is NOOVERHEAD" for a block without a valid header */
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkSize(void *mem, void *block);
/** Resizes a block, in place when it can, else by moving its bytes.
 * \param mem the instance, or null for the default one
 * \param block the block; null gives null and allocates nothing
 * \param newSize the new size
 * \param flags MM_ZERO_FILL: the added bytes are zero
 * \return the block's address (possibly the old one), or null with the old
 *         block unchanged (no memory, or a Woof veto on growth) */
ORV_EXTERN_C void *ORVAPI ORVMMBlkResize(void *mem, void *block,
                                         uint32_t newSize, uint32_t flags);
/** Frees a block. Failures are reported, not answered: "Free memory block
 * being freed again." (a double free), "Memory block has been
 * overwritten.", "Memory block does not belong to this heap. Unable to
 * free."; nothing is freed then. At check level 1 or more with no error
 * procedure, a report opens the assertion box.
 * \param mem the instance, or null for the default one
 * \param block the block; null does nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkFree(void *mem, void *block);
/** One figure of a heap.
 * \param mem the instance, or null for the default one
 * \param heap the heap
 * \param item HEAPINFO_*
 * \param buffer receives the name for HEAPINFO_NAME, as strncpy copies it
 *        (not terminated when the name fills it); else unused
 * \param bufferLength its size in bytes
 * \return the figure (HEAPINFO_*); 0 for HEAPINFO_NAME, an unknown item or a
 *         heap that is none */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapInfo(void *mem, HeapHandle heap,
                                           uint16_t item, char *buffer,
                                           uint32_t bufferLength);
/** Shows every block of a heap, used and free, to a procedure, segment by
 * segment in list order, then the large blocks; a damaged segment ends its
 * own part of the walk.
 * \param mem the instance, or null for the default one
 * \param heap the heap
 * \param proc called for each block (HeapWalkProc); 0 stops the walk
 * \param parameter handed to every call
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapWalk(void *mem, HeapHandle heap,
                                           HeapWalkProc proc,
                                           uint32_t parameter);
/** The heap a block belongs to.
 * \param mem the instance, or null for the default one
 * \param block the block
 * \return the heap (the root segment's address), or 0 with the report
 *         "Block has been corrupted or heap is NOOVERHEAD" */
ORV_EXTERN_C HeapHandle ORVAPI ORVMMHeapFromBlk(void *mem, void *block);
/** Enumerates the instance's heaps: start with previous 0, then pass the
 * heap last delivered.
 * \param mem the instance, or null for the default one
 * \param previous 0, or the heap delivered last
 * \param record receives the next heap and its name
 * \return 1 while a heap was delivered, 0 after the last one */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapEnum(void *mem, HeapHandle previous,
                                           HeapEnumRec *record);
/** Whether an address lies in a block of a heap.
 * \param mem the instance, or null for the default one
 * \param heap the heap
 * \param address any address
 * \return 1 when it lies strictly inside one of the heap's segments or
 *         large blocks' regions, else 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMIsFromHeap(void *mem, HeapHandle heap,
                                             const void *address);
/** Does nothing: blocks never move.
 * \param mem the instance, or null for the default one
 * \param heap the heap, not used
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapCompact(void *mem, HeapHandle heap);
/** Resizes a block of a NOOVERHEAD heap, whose size the caller keeps; for
 * any other heap (or a null block) ORVMMBlkResize.
 * \param mem the instance, or null for the default one
 * \param heap the heap of the block
 * \param block the block
 * \param newSize the new size
 * \param oldSize the size it was allocated with
 * \param flags MM_ZERO_FILL: the added bytes are zero
 * \return the block's address, or null (no memory, a size above
 *         MM_MAX_SMALL, a block in none of the heap's segments) */
ORV_EXTERN_C void *ORVAPI ORVMMBlkResizeEx(void *mem, HeapHandle heap,
                                           void *block, uint32_t newSize,
                                           uint32_t oldSize, uint32_t flags);
/** Frees a block of a NOOVERHEAD heap, whose size the caller keeps; for any
 * other heap as ORVMMBlkFree, the size unused. Reports as ORVMMBlkFree, and
 * "NOOVERHEAD Heap corrupted." for a NOOVERHEAD heap without segments.
 * \param mem the instance, or null for the default one
 * \param heap the heap of the block
 * \param block the block; null does nothing
 * \param size the size it was allocated (or last resized) with
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVMMBlkFreeEx(void *mem, HeapHandle heap,
                                            void *block, uint32_t size);
/** Installs the error procedure every report of the instance goes to.
 * Reports are made while a procedure is installed or the general heap's
 * check level is not 0; with no procedure (or MM_ERRORPROC_ASSERT) they go
 * to ORVSAMSimpleAssertFailure, a modal box.
 * \param mem the instance, or null for the default one
 * \param proc the procedure, MM_ERRORPROC_ASSERT, or null (none)
 * \return the procedure installed before */
ORV_EXTERN_C MemErrorProc ORVAPI ORVMMSetErrorProc(void *mem,
                                                   MemErrorProc proc);
/** Installs a veto on allocations and growth (WoofProc). An installed one is
 * first removed (WOOF_REMOVE); the new one is called with WOOF_INSTALL.
 * MM_WOOF_COUNTING installs the built-in counting procedure: first value the
 * target, second the period; it refuses the target-th allocation or growth
 * and every period-th after it (target 5, period 3: the 5th, 8th, 11th ...).
 * \param mem the instance, or null for the default one
 * \param proc the procedure, MM_WOOF_COUNTING, or null (none)
 * \param first handed to WOOF_INSTALL
 * \param second handed to WOOF_INSTALL
 * \return the low 16 bits of the last call's answer (installation, else
 *         removal), 0 when no procedure was called */
ORV_EXTERN_C uint32_t ORVAPI ORVMMSetWoofProc(void *mem, WoofProc proc,
                                              uint32_t first, uint32_t second);
/** Reads or writes a heap parameter (MMPARAM_*), for one heap, every heap or
 * the instance default.
 * \param mem the instance, or null for the default one
 * \param parameter MMPARAM_CHECK_LEVEL ... MMPARAM_PROFILE
 * \param value the value to write (ignored when reading)
 * \param flags MMPARAM_HEAP, MMPARAM_ALL, MMPARAM_DEFAULT, with MMPARAM_READ
 * \param heap the heap for MMPARAM_HEAP
 * \return the value read; 0 after a write, and 0 for every refusal (reading
 *         with MMPARAM_ALL, a check level above 4, an unknown parameter, a
 *         heap that is none) */
ORV_EXTERN_C uint32_t ORVAPI ORVMMHeapGetSetParam(void *mem, uint32_t parameter,
                                                  uint32_t value,
                                                  uint32_t flags,
                                                  HeapHandle heap);

/* ---------------------------------------------------------------------- */
/* Service framework                                                       */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup framework Service framework and module location
 * Entering, taking and giving back services through the service table; creating instances; the component settings in the registry; locating service and extension modules.
 * \{ */

/** Enters a service in the service table, or takes one more reference on
 * the entered one; "MEM " is entered first, and the service is made through
 * it (message 2 of its message procedure, found by ORVServiceGetMsgProc).
 * \param identifier the service's identifier (ORV_ID_*)
 * \return the service object, or 0 when the memory service cannot be
 *         entered, no message procedure is found or message 2 answers null;
 *         nothing is entered then */
ORV_EXTERN_C void *ORVAPI ORVServiceInit(uint32_t identifier);
/** ORVServiceInit for a service named by text, made from a module when it
 * is not entered yet; a name already entered gives that entry, whatever
 * the path ("FILE" finds the entry made by identifier, "CLS " only with its
 * blank).
 * \param name the name, at most 31 characters
 * \param modulePath the module to load, or null to locate it by name
 * \param ignored not used
 * \return the service object with one more reference, or 0 as ORVServiceInit */
ORV_EXTERN_C void *ORVAPI ORVServiceInitByName(const char *name,
                                               const char *modulePath,
                                               uint32_t ignored);
/** Gives back a reference taken by ORVServiceInit: ORVServiceTermByPtr on
 * the entered object. An identifier never entered does nothing.
 * \param identifier the service's identifier */
ORV_EXTERN_C void ORVAPI ORVServiceTerm(uint32_t identifier);
/** Gives back one reference of an entered object (its Release slot); the
 * entry is cleared, and its module freed, when the count reaches 0. When
 * the last entry goes, the table and the context are let go.
 * \param service the object; one not in the table does nothing */
ORV_EXTERN_C void ORVAPI ORVServiceTermByPtr(void *service);
/** Destroys an entered service whatever references remain, and clears its
 * entry; the caller makes sure nothing uses it afterwards.
 * \param identifier the service's identifier
 * \return 1 when destroyed; 0 when there is none, or for a default instance
 *         while the service manager is started */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceDelete(uint32_t identifier);
/** ORVServiceDelete of the entry that holds an object.
 * \param service the object
 * \return 1 when destroyed, else 0 as ORVServiceDelete */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceDeleteByPtr(void *service);
/** Makes a new object of a service, with count 0, entered nowhere: message 2
 * of the procedure ORVServiceGetMsgProc finds.
 * \param identifier the service's identifier
 * \param mem the memory service the object is made through (null for "MEM ")
 * \param library receives the library handle of the service's module (0 for
 *        a built-in service), or null; the caller frees it with ORVLMFreeLib
 * \return the object, or 0 (no procedure, or message 2 answered null; the
 *         module is then freed) */
ORV_EXTERN_C void *ORVAPI ORVServiceCreateInstance(uint32_t identifier,
                                                   void *mem,
                                                   uint32_t *library);
/** ORVServiceCreateInstance for a service named by text.
 * \param name the service's name
 * \param modulePath its module, or null to locate it by name
 * \param mem the memory service the object is made through
 * \param library receives the module's library handle, or null
 * \return the object with count 0, or 0 */
ORV_EXTERN_C void *ORVAPI ORVServiceCreateByName(const char *name,
                                                 const char *modulePath,
                                                 void *mem, uint32_t *library);
/** Puts a replacement under the identifier, with the references the
 * replaced object had plus one; the replaced object is the caller's from
 * then on.
 * \param identifier the service's identifier; "SRV " is refused
 * \param replacement the new object
 * \param library the library handle of the replacement's module, or 0
 * \return the object that was replaced, or 0 (none, or "SRV ") */
ORV_EXTERN_C void *ORVAPI ORVServiceOverride(uint32_t identifier,
                                             void *replacement,
                                             uint32_t library);
/** The object entered under an identifier, taking no reference.
 * \param identifier the service's identifier
 * \return the object, or 0 when there is none (or no context) */
ORV_EXTERN_C void *ORVAPI ORVServiceGetPtr(uint32_t identifier);
/** Calls the AddRef slot of the entered object.
 * \param identifier the service's identifier
 * \return the new count, or 0 when nothing is entered under it */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceAddRef(uint32_t identifier);
/** Calls the Release slot of the entered object; the entry is never cleared
 * here (ORVServiceTerm does that).
 * \param identifier the service's identifier
 * \return the count after the release, or 0 when nothing is entered */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceRelease(uint32_t identifier);
/** The process-wide context, or null while no service is entered. For
 * inspection: hosts must not change it.
 * \return the context, or null */
ORV_EXTERN_C ServiceContext *ORVAPI ORVServiceGetContext(void);

/** A string value of the component settings under HKEY_LOCAL_MACHINE:
 * "Software\Tarvik\Components\" + key, or, for a key that begins with a
 * backslash, the key named by the rest of it.
 * \param key the subkey ("" for the component root itself)
 * \param valueName the value's name
 * \param defaultText given when the key opens but the value cannot be read
 * \param buffer receives the text, always terminated within length bytes
 * \param length the buffer's size
 * \return the length of the text placed in the buffer; 0 with an empty
 *         buffer when the key cannot be opened or the value does not fit */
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

/** Filled by a module's LibraryEntry: words 0 and 1 are the module's own,
 * word 2 receives its message procedure (set to 0 before the call). */
typedef struct EntryRecord {
    uint32_t module[2]; /**< the module's own words, not read by the library */
    MessageProc proc;   /**< receives the module's message procedure */
} EntryRecord;
ORV_SIZE_CHECK(EntryRecord, 12);

/** Export number 1 (by ordinal) of a service or extension module. name is
 * the service's name, an extension specification with its asterisk, or
 * null. The result is ignored. */
typedef uint32_t (ORVAPI *LibraryEntry)(EntryRecord *record, const char *name);

/** The message procedure of a service identifier: the library's own for
 * the eight standard ones, else the module named by the manager's module
 * paths or by "SystemServices\3.1". Modules load through the default "DLIB"
 * instance and are looked for as the map above says.
 * \param identifier the service's identifier
 * \param library receives the library handle of a loaded module (0 for a
 *        built-in service), or null; the caller gives it back with
 *        ORVLMFreeLib
 * \return the procedure, or 0 when nothing yields one; no library stays
 *         loaded then */
ORV_EXTERN_C MessageProc ORVAPI ORVServiceGetMsgProc(uint32_t identifier,
                                                     uint32_t *library);
/** ORVServiceGetMsgProc for a service named by text.
 * \param name the service's name, looked up under "SystemServices\3.1"
 * \param modulePath the module, or null to look the name up
 * \param library receives the module's library handle, or null
 * \return the procedure, or 0 */
ORV_EXTERN_C MessageProc ORVAPI ORVServiceGetMsgProcByName(const char *name,
                                                           const char *modulePath,
                                                           uint32_t *library);
/** Calls a module's entry with a fresh EntryRecord.
 * \param entry the module's export number 1
 * \param name handed to the entry
 * \return what the entry put in the record's proc word (0 before the call) */
ORV_EXTERN_C MessageProc ORVAPI ORVServiceMsgProcFromLibEntry(LibraryEntry entry,
                                                              const char *name);
/** An extension module: "*name" is looked up under "OrvelExtensions\2.0"
 * through the service manager, "!..." is refused, anything else is the
 * module's path (at most 259 characters). The procedure is sent message 11
 * with the path the module was loaded from.
 * \param specification "*name", or the module's path
 * \param library receives the module's library handle, or null: the module
 *        then stays loaded
 * \return the module's procedure, or 0 (not found, refused, or no entry) */
ORV_EXTERN_C MessageProc ORVAPI ORVORXGetMsgProc(const char *specification,
                                                 uint32_t *library);

/** Module kinds of WriteModuleValue, ReadModuleValue, EnumModuleValues. */
#define ORV_MODULE_EXTENSION 1u /**< "OrvelExtensions\2.0" */
#define ORV_MODULE_SERVICE   2u /**< "SystemServices\3.1" */

/** An open enumeration of a key's values (manager memory, heap 1). */
typedef struct RegEnum {
    void *key;      /**< the open registry key */
    uint32_t index; /**< of the next value */
    uint32_t count; /**< values of the key when it was opened */
} RegEnum;
ORV_SIZE_CHECK(RegEnum, 12);

/** One value, as RegEnumNext fills it; both texts always terminated. */
typedef struct RegEnumEntry {
    char name[32];  /**< the value's name; empty when it did not fit */
    char data[512]; /**< its text; empty when it did not fit */
} RegEnumEntry;
ORV_SIZE_CHECK(RegEnumEntry, 544);

/** \} */
/** \defgroup srvmgr Service manager ("SRV ")
 * The manager object and its 32 slots, the registry and module-path operations exported under ORVSrvMgr, starting and stopping every standard service, and the platform kind.
 * \{ */

/** One in-memory module path of the service manager (manager memory,
 * heap 1, path length + 12 bytes). At most one node per identifier. */
typedef struct ModulePathNode {
    struct ModulePathNode *next; /**< the next node, older */
    uint32_t identifier;         /**< the service it names a module for */
    char path[4]; /**< the path with its terminator, as long as the block */
} ModulePathNode;

struct ServiceManagerSlots;

/** The "SRV " object. */
typedef struct ServiceManager {
    const struct ServiceManagerSlots *slots; /**< its 32 slots */
    void *mem;              /**< memory service of the module paths, enumerations */
    uint32_t referenceCount; /**< starts not yet stopped */
    uint32_t osKind;         /**< ORVServiceQueryOS(null) once started */
    ModulePathNode *modulePaths; /**< newest first */
} ServiceManager;
ORV_SIZE_CHECK(ServiceManager, 20);

/** The 32 slots of the "SRV " object: the framework's operations, the
 * registry and module paths, and thirty exports by name, for modules that
 * hold only the manager. */
typedef struct ServiceManagerSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: start: ORVServiceInit of the eight standard services in
     * order and the second character-services instance; answers the
     * manager's new count, 0 when a service could not be had (the ones
     * entered by this start are given back). */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: stop: undoes one start, "MEM " last; answers the count left,
     * 0 when the manager is gone. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVServiceGetContext(); self is not used. */
    ServiceContext *(ORVAPI *GetContext)(void *self);
    /** Slot 4: forwards to ORVServiceInit(); self is not used. */
    void *(ORVAPI *Init)(void *self, uint32_t identifier);
    /** Slot 5: forwards to ORVServiceInitByName(); self is not used. */
    void *(ORVAPI *InitByName)(void *self, const char *name, const char *modulePath,
                               uint32_t ignored);
    /** Slot 6: forwards to ORVServiceCreateInstance(); self is not used. */
    void *(ORVAPI *CreateInstance)(void *self, uint32_t identifier, void *mem,
                                   uint32_t *library);
    /** Slot 7: forwards to ORVServiceCreateByName(); self is not used. */
    void *(ORVAPI *CreateByName)(void *self, const char *name, const char *modulePath,
                                 void *mem, uint32_t *library);
    /** Slot 8: forwards to ORVServiceTerm(); self is not used. */
    void (ORVAPI *Term)(void *self, uint32_t identifier);
    /** Slot 9: forwards to ORVServiceTermByPtr(); self is not used. */
    void (ORVAPI *TermByPtr)(void *self, void *service);
    /** Slot 10: forwards to ORVServiceDelete(); self is not used. */
    uint32_t (ORVAPI *Delete)(void *self, uint32_t identifier);
    /** Slot 11: forwards to ORVServiceDeleteByPtr(); self is not used. */
    uint32_t (ORVAPI *DeleteByPtr)(void *self, void *service);
    /** Slot 12: ORVSrvMgrRegQueryString() with self as the manager. */
    uint32_t (ORVAPI *RegQueryString)(void *self, const char *key, const char *valueName,
                                      const char *defaultText, char *buffer,
                                      uint32_t length);
    /** Slot 13: ORVSrvMgrRegSetString() with self as the manager. */
    uint32_t (ORVAPI *RegSetString)(void *self, const char *key, const char *valueName,
                                    const char *text);
    /** Slot 14: ORVSrvMgrWriteModuleValue() with self as the manager. */
    uint32_t (ORVAPI *WriteModuleValue)(void *self, uint32_t kind, const char *name,
                                        const char *path);
    /** Slot 15: ORVSrvMgrReadModuleValue() with self as the manager. */
    uint32_t (ORVAPI *ReadModuleValue)(void *self, uint32_t kind, const char *name,
                                       const char *defaultText, char *buffer,
                                       uint32_t length);
    /** Slot 16: ORVSrvMgrRegEnumOpen() with self as the manager. */
    RegEnum *(ORVAPI *RegEnumOpen)(void *self, const char *key);
    /** Slot 17: ORVSrvMgrEnumModuleValues() with self as the manager. */
    RegEnum *(ORVAPI *EnumModuleValues)(void *self, uint32_t kind);
    /** Slot 18: ORVSrvMgrRegEnumNext() with self as the manager. */
    uint32_t (ORVAPI *RegEnumNext)(void *self, RegEnum *enumeration, RegEnumEntry *entry);
    /** Slot 19: ORVSrvMgrRegEnumClose() with self as the manager. */
    void (ORVAPI *RegEnumClose)(void *self, RegEnum *enumeration);
    /** Slot 20: forwards to ORVServiceGetMsgProc(); self is not used. */
    MessageProc (ORVAPI *GetMsgProc)(void *self, uint32_t identifier, uint32_t *library);
    /** Slot 21: forwards to ORVServiceGetMsgProcByName(); self is not used. */
    MessageProc (ORVAPI *GetMsgProcByName)(void *self, const char *name,
                                           const char *modulePath, uint32_t *library);
    /** Slot 22: forwards to ORVServiceMsgProcFromLibEntry(); self is not used. */
    MessageProc (ORVAPI *MsgProcFromLibEntry)(void *self, LibraryEntry entry,
                                              const char *name);
    /** Slot 23: forwards to ORVORXGetMsgProc(); self is not used. */
    MessageProc (ORVAPI *ORXGetMsgProc)(void *self, const char *specification,
                                        uint32_t *library);
    /** Slot 24: forwards to ORVServiceOverride(); self is not used. */
    void *(ORVAPI *Override)(void *self, uint32_t identifier, void *replacement,
                             uint32_t library);
    /** Slot 25: forwards to ORVServiceGetPtr(); self is not used. */
    void *(ORVAPI *GetPtr)(void *self, uint32_t identifier);
    /** Slot 26: forwards to ORVServiceQueryOS(); self is not used. */
    uint32_t (ORVAPI *QueryOS)(void *self, uint32_t *version);
    /** Slot 27: forwards to ORVServiceAddRef(); self is not used. */
    uint32_t (ORVAPI *ServiceAddRef)(void *self, uint32_t identifier);
    /** Slot 28: forwards to ORVServiceRelease(); self is not used. */
    uint32_t (ORVAPI *ServiceRelease)(void *self, uint32_t identifier);
    /** Slot 29: the address of one of thirty exports (the SAM, FILE and
     * memory functions a module calls) by its exact, case-sensitive name;
     * 0 for any other name.
     * \exception ORV_EXCEPTION_LOOKUP an unknown name, unless flags hold NoRaise */
    void *(ORVAPI *GetExportProc)(void *self, const char *name, uint32_t flags);
    /** Slot 30: ORVSrvMgrSetModulePath() with self as the manager. */
    void (ORVAPI *SetModulePath)(void *self, uint32_t identifier, const char *path);
    /** Slot 31: ORVSrvMgrGetModulePath() with self as the manager. */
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
/** A string value under the component root.
 * \param manager the manager, or null
 * \param key the subkey under the component root
 * \param valueName the value's name
 * \param defaultText copied when the key or value cannot be read
 * \param buffer receives the value or the default, terminated
 * \param length the buffer's size
 * \return 1 with the value or the default; 0 when the value does not fit */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegQueryString(void *manager, const char *key,
                                                     const char *valueName,
                                                     const char *defaultText,
                                                     char *buffer, uint32_t length);
/** Writes a string value under the component root, making the key.
 * \param manager the manager, or null
 * \param key the subkey under the component root
 * \param valueName the value's name
 * \param text the text; null or empty deletes the value
 * \return 1 on success, else 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegSetString(void *manager, const char *key,
                                                   const char *valueName,
                                                   const char *text);
/** Registers a module: ORVSrvMgrRegSetString under the key of its kind.
 * \param manager the manager, or null
 * \param kind ORV_MODULE_EXTENSION or ORV_MODULE_SERVICE
 * \param name the value's name: the extension or service name
 * \param path the module's path; null or empty removes the value
 * \return 1 on success; 0 on failure or for another kind */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrWriteModuleValue(void *manager, uint32_t kind,
                                                       const char *name,
                                                       const char *path);
/** Reads a module's path: ORVSrvMgrRegQueryString under the key of its kind.
 * \param manager the manager, or null
 * \param kind ORV_MODULE_EXTENSION or ORV_MODULE_SERVICE
 * \param name the extension or service name
 * \param defaultText copied when the value cannot be read
 * \param buffer receives the path or the default
 * \param length the buffer's size
 * \return 1, or 0 when the value does not fit or for another kind */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrReadModuleValue(void *manager, uint32_t kind,
                                                      const char *name,
                                                      const char *defaultText,
                                                      char *buffer, uint32_t length);
/** Opens an enumeration of a key's values, in the manager's memory.
 * \param manager the manager, whose memory service holds the record
 * \param key the subkey under the component root (a missing key is created)
 * \return the enumeration, or null when the key has no values or cannot be
 *         opened */
ORV_EXTERN_C RegEnum *ORVAPI ORVSrvMgrRegEnumOpen(void *manager, const char *key);
/** ORVSrvMgrRegEnumOpen of the key of a module kind.
 * \param manager the manager
 * \param kind ORV_MODULE_EXTENSION or ORV_MODULE_SERVICE
 * \return the enumeration, or null (no values, or another kind) */
ORV_EXTERN_C RegEnum *ORVAPI ORVSrvMgrEnumModuleValues(void *manager, uint32_t kind);
/** Takes the next value of an enumeration.
 * \param manager the manager, or null
 * \param enumeration from ORVSrvMgrRegEnumOpen
 * \param entry receives the value's name and text
 * \return 1 while a value was taken (its name and data may be empty when
 *         they did not fit the entry); 0 after the last one */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrRegEnumNext(void *manager, RegEnum *enumeration,
                                                  RegEnumEntry *entry);
/** Closes an enumeration's key and gives its record back.
 * \param manager the manager whose memory holds it
 * \param enumeration the enumeration; null does nothing */
ORV_EXTERN_C void ORVAPI ORVSrvMgrRegEnumClose(void *manager, RegEnum *enumeration);
/** Sets the module a service identifier is loaded from, before the
 * registry is asked (in the manager's memory, one path per identifier).
 * \param manager the manager
 * \param identifier the service's identifier
 * \param path the module's path; null removes the identifier's path */
ORV_EXTERN_C void ORVAPI ORVSrvMgrSetModulePath(void *manager, uint32_t identifier,
                                                const char *path);
/** The module path set for an identifier.
 * \param manager the manager
 * \param identifier the service's identifier
 * \param buffer receives the path, cut to length - 1 and terminated
 * \param length the buffer's size
 * \return the length of the path copied, or 0 when there is none */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrGetModulePath(void *manager, uint32_t identifier,
                                                    char *buffer, uint32_t length);

/** Start every standard service ("MEM ", "SAM ", "FILE", "DLIB", "CLS ",
 * "PLAT", "ESTR", "IPC ", then a second character-services instance on
 * character set 1 in the context word clsSecond), or add one reference to
 * each when started already. The manager, or null when the start failed:
 * a failed start is undone in reverse order and leaves the earlier starts
 * as they were. Pair every start that gave the manager with one
 * ORVSrvMgrTerm.
 * \return the manager, or null when a service could not be had (the
 *         character services without zvscsn10.dll, for one) */
ORV_EXTERN_C ServiceManager *ORVAPI ORVSrvMgrInit(void);
/** Undoes one start, "MEM " last.
 * \return the manager's count afterwards, 0 when it is gone or there was
 *         none */
ORV_EXTERN_C uint32_t ORVAPI ORVSrvMgrTerm(void);

/** Platform kinds answered by ORVServiceQueryOS. */
#define ORV_OS_NT     4u  /**< the Windows NT family */
#define ORV_OS_WIN32S 8u  /**< 32-bit programs on 16-bit Windows */
#define ORV_OS_WIN95  16u /**< the Windows 95 family */
/** The platform kind.
 * \param version receives minor << 16 | major of the system's version, or
 *        0x20001 for ORV_OS_WIN32S; may be null
 * \return ORV_OS_NT, ORV_OS_WIN32S or ORV_OS_WIN95 */
ORV_EXTERN_C uint32_t ORVAPI ORVServiceQueryOS(uint32_t *version);

/* The library also exports DllMain, DllGetClassObject and DllCanUnloadNow.
 * It offers no class objects: the last two answer 0 and touch nothing.
 * They are not declared here, so that this header sits beside the
 * platform's own declarations of them. */

/* ---------------------------------------------------------------------- */
/* File manager ("FILE")                                                   */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup file File manager ("FILE") and double-byte text
 * Files as C-runtime descriptors, directories, drives, attributes, enumeration and path manipulation; the double-byte text routines of the active code page.
 * \{ */

/** Result codes of the FILE operations: 0 success, or one of these. */
#define FM_ERR_FAILED        (-1)  /**< any other failure; end of file */
#define FM_ERR_DENIED        (-2)  /**< exists but refused (or exists already) */
#define FM_ERR_NOT_FOUND     (-3)  /**< no such file, path or drive; bad name */
#define FM_ERR_OTHER_DEVICE  (-6)  /**< Rename across devices */
#define FM_ERR_INVALID_PATH  (-8)  /**< DirFirst: bad path or drive; SetAttr
                                      refused by the platform */
#define FM_ERR_LOCK_ARGUMENT (-9)  /**< FileLock: invalid argument */
#define FM_ERR_LOCK_HANDLE   (-10) /**< FileLock: bad handle */
#define FM_ERR_LOCK_DEADLOCK (-11) /**< FileLock: the runtime's deadlock (36) */
#define FM_ERR_NO_MEMORY     (-13) /**< FileCopy: no copy buffer */

/** Open mode word: access (bits 0-3), create (bit 2), sharing (bits 4-7). */
#define FM_OPEN_READ        0x0000u /**< read-only, binary */
#define FM_OPEN_WRITE       0x0001u /**< write-only, binary */
#define FM_OPEN_READWRITE   0x0002u /**< read and write, binary */
#define FM_OPEN_TEXT        0x0003u /**< also 8-11: read-only, text mode */
#define FM_OPEN_CREATE      0x0004u /**< create or truncate; 5 write-only */
#define FM_SHARE_DENY_ALL   0x0010u /**< others may neither read nor write */
#define FM_SHARE_DENY_WRITE 0x0020u /**< others may not write */
#define FM_SHARE_DENY_READ  0x0030u /**< others may not read */

/** Seek origins (those of the C runtime). */
#define FM_SEEK_SET 0u /**< from the start */
#define FM_SEEK_CUR 1u /**< from the current position */
#define FM_SEEK_END 2u /**< from the end */

/** FileLock modes: 1 locks (one attempt), anything else unlocks. */
#define FM_LOCK   1u
#define FM_UNLOCK 0u /**< unlocks */

/** Attribute word (DOS bits) and the search filter bits. */
#define FM_ATTR_READONLY  0x01u /**< read-only */
#define FM_ATTR_HIDDEN    0x02u /**< hidden */
#define FM_ATTR_SYSTEM    0x04u /**< system */
#define FM_ATTR_DIRECTORY 0x10u /**< a directory */
#define FM_ATTR_ARCHIVE   0x20u /**< changed since the last backup */
#define FM_FILTER_ALL     0x16u /**< hidden, system and directories */

/** Sizes of the buffers callers give. */
#define FM_DRIVE_BUFFER      3u   /**< a drive and its colon */
#define FM_COMPONENT_BUFFER  256u /**< directory, name, extension; CurDir */
#define FM_PATH_BUFFER       260u /**< a whole path, made or changed in place */
#define FM_FOUND_PATH_BUFFER 257u /**< PathOpen's found path */
#define FM_MAX_OPEN_PATH     256u /**< longest path Open tries */
#define FM_MAX_PATH          259u /**< longest path of the other operations */

/** Modification time of a file, local time. */
typedef struct FileDateTime {
    uint16_t year;   /**< all four digits */
    uint16_t month;  /**< 1-12 */
    uint16_t day;    /**< 1-31 */
    uint16_t hour;   /**< 0-23 */
    uint16_t minute; /**< 0-59 */
    uint16_t second; /**< 0-59 */
} FileDateTime;
ORV_SIZE_CHECK(FileDateTime, 12);

/** The 36 slots of a FILE object. Handles are C-runtime descriptors, valid
 * in every instance. An entry given back by DirFirst or DirNext points into
 * the instance and stays valid until its next DirFirst or DirNext. */
typedef struct FileServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVFMOpen() on this instance. */
    int32_t (ORVAPI *Open)(void *self, const char *path, uint16_t mode);
    /** Slot 4: ORVFMPathOpen() on this instance. */
    int32_t (ORVAPI *PathOpen)(void *self, const char *name, uint16_t mode,
                               const char *searchList, char *foundPath,
                               uint16_t *foundLength);
    /** Slot 5: ORVFMClose() on this instance. */
    int16_t (ORVAPI *Close)(void *self, int32_t handle);
    /** Slot 6: ORVFMWrite() on this instance. */
    uint16_t (ORVAPI *Write)(void *self, int32_t handle, const void *buffer,
                             uint16_t count);
    /** Slot 7: ORVFMRead() on this instance. */
    uint16_t (ORVAPI *Read)(void *self, int32_t handle, void *buffer,
                            uint16_t count);
    /** Slot 8: ORVFMSeek() on this instance. */
    int32_t (ORVAPI *Seek)(void *self, int32_t handle, int32_t offset,
                           uint16_t origin);
    /** Slot 9: ORVFMChDir() on this instance. */
    int16_t (ORVAPI *ChDir)(void *self, const char *path);
    /** Slot 10: ORVFMCurDir() on this instance. */
    int16_t (ORVAPI *CurDir)(void *self, uint16_t drive, char *buffer);
    /** Slot 11: ORVFMChDrive() on this instance. */
    int16_t (ORVAPI *ChDrive)(void *self, uint16_t drive);
    /** Slot 12: ORVFMCurDrive() on this instance. */
    int16_t (ORVAPI *CurDrive)(void *self, uint16_t *drive, char *name);
    /** Slot 13: ORVFMDateTime() on this instance. */
    int32_t (ORVAPI *DateTime)(void *self, const char *path,
                               FileDateTime *record);
    /** Slot 14: ORVFMFileSize() on this instance. */
    int32_t (ORVAPI *FileSize)(void *self, const char *path);
    /** Slot 15: ORVFMMkDir() on this instance. */
    int16_t (ORVAPI *MkDir)(void *self, const char *path);
    /** Slot 16: ORVFMRmDir() on this instance. */
    int16_t (ORVAPI *RmDir)(void *self, const char *path);
    /** Slot 17: ORVFMKill() on this instance. */
    int16_t (ORVAPI *Kill)(void *self, const char *path);
    /** Slot 18: ORVFMRename() on this instance. */
    int16_t (ORVAPI *Rename)(void *self, const char *oldPath,
                             const char *newPath);
    /** Slot 19: ORVFMGetAttr() on this instance. */
    int16_t (ORVAPI *GetAttr)(void *self, const char *path,
                              uint16_t *attributes);
    /** Slot 20: ORVFMSetAttr() on this instance. */
    int16_t (ORVAPI *SetAttr)(void *self, const char *path,
                              uint16_t attributes);
    /** Slot 21: ORVFMDirFirst() on this instance. */
    int16_t (ORVAPI *DirFirst)(void *self, const char *pattern,
                               uint16_t filter, char **entry);
    /** Slot 22: ORVFMDirNext() on this instance. */
    int16_t (ORVAPI *DirNext)(void *self, char **entry);
    /** Slot 23: ORVFMEndOfFile() on this instance. */
    int16_t (ORVAPI *EndOfFile)(void *self, int32_t handle);
    /** Slot 24: ORVFMFileLock() on this instance. */
    int16_t (ORVAPI *FileLock)(void *self, uint16_t mode, int32_t handle,
                               uint32_t offset, uint32_t length);
    /** Slot 25: ORVFMFlush() on this instance. */
    int16_t (ORVAPI *Flush)(void *self, int32_t handle);
    /** Slot 26: ORVFMSplitPath() on this instance. */
    void (ORVAPI *SplitPath)(void *self, const char *path, char *drive,
                             char *directory, char *name, char *extension);
    /** Slot 27: ORVFMMakePath() on this instance. */
    char *(ORVAPI *MakePath)(void *self, char *destination, const char *drive,
                             const char *directory, const char *name,
                             const char *extension);
    /** Slot 28: ORVFMBaseName() on this instance. */
    char *(ORVAPI *BaseName)(void *self, const char *path);
    /** Slot 29: ORVFMChangePath() on this instance. */
    char *(ORVAPI *ChangePath)(void *self, char *path, const char *drive,
                               const char *directory, const char *name,
                               const char *extension);
    /** Slot 30: ORVFMMergePaths() on this instance. */
    char *(ORVAPI *MergePaths)(void *self, char *destination,
                               const char *source);
    /** Slot 31: ORVFMAbsolutePath() on this instance. */
    char *(ORVAPI *AbsolutePath)(void *self, char *path);
    /** Slot 32: appends a backslash to a path in place unless it ends in one
     * (an empty path stays empty); answers the path. No export. */
    char *(ORVAPI *AddBackslash)(void *self, char *path);
    /** Slot 33: appends a directory name to a directory path in place, with
     * a backslash between; answers the path. No export. */
    char *(ORVAPI *AppendDir)(void *self, char *directoryPath,
                              const char *directoryName);
    /** Slot 34: ORVFMFileSystem() on this instance. */
    int16_t (ORVAPI *FileSystem)(void *self, const char *path);
    /** Slot 35: ORVFMFileCopy() on this instance. */
    int16_t (ORVAPI *FileCopy)(void *self, const char *source,
                               const char *destination);
} FileServiceSlots;
ORV_SIZE_CHECK(FileServiceSlots, 36 * 4);

/** The message procedure of "FILE" (see MessageProc): version 0x30001;
 * message 2 makes a FILE object through the given memory service, or
 * answers null when it cannot. */
ORV_EXTERN_C uint32_t ORVAPI FILEMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported FILE functions: a null instance means the default "FILE"
 * instance of the service context. With none, an operation that answers a
 * result code answers -1 (Read and Write 0xFFFF), DirNext and Flush 0, and
 * out arguments get what a failure gives them. The path operations ignore
 * the instance and always work. */
/** Opens a file (the C runtime's _sopen), under an error mode that keeps the
 * system's "no disk" boxes away.
 * \param file the instance, or null for the default one
 * \param path the file, at most FM_MAX_OPEN_PATH characters (longer: -1 at once)
 * \param mode access, FM_OPEN_CREATE and sharing bits (FM_OPEN_*, FM_SHARE_*)
 * \return a handle (0 or more); FM_ERR_NOT_FOUND, FM_ERR_DENIED (it exists
 *         but is refused) or FM_ERR_FAILED */
ORV_EXTERN_C int32_t ORVAPI ORVFMOpen(void *file, const char *path,
                                      uint16_t mode);
/** Opens a file by name, trying each directory of a search list when the
 * name alone does not open; never creates. Absolute names are not searched.
 * \param file the instance, or null for the default one
 * \param name the file's name
 * \param mode as ORVFMOpen, without FM_OPEN_CREATE (-1 with it)
 * \param searchList directories separated by semicolons, or null
 * \param foundPath receives the path that opened (FM_FOUND_PATH_BUFFER bytes), or null
 * \param foundLength receives its length when foundPath is given
 * \return a handle; FM_ERR_DENIED when the name alone is refused; FM_ERR_FAILED
 *         when nothing opened */
ORV_EXTERN_C int32_t ORVAPI ORVFMPathOpen(void *file, const char *name,
                                          uint16_t mode,
                                          const char *searchList,
                                          char *foundPath,
                                          uint16_t *foundLength);
/** Closes a file.
 * \param file the instance, or null for the default one
 * \param handle the handle
 * \return 0, or FM_ERR_FAILED for a bad handle */
ORV_EXTERN_C int16_t ORVAPI ORVFMClose(void *file, int32_t handle);
/** Writes bytes (_write).
 * \param file the instance, or null for the default one
 * \param handle the handle
 * \param buffer the bytes
 * \param count how many, at most 65535
 * \return the number written, or 0xFFFF on error */
ORV_EXTERN_C uint16_t ORVAPI ORVFMWrite(void *file, int32_t handle,
                                        const void *buffer, uint16_t count);
/** Reads bytes (_read).
 * \param file the instance, or null for the default one
 * \param handle the handle
 * \param buffer receives the bytes
 * \param count how many, at most 65535
 * \return the number read (0 at the end of the file), or 0xFFFF on error */
ORV_EXTERN_C uint16_t ORVAPI ORVFMRead(void *file, int32_t handle,
                                       void *buffer, uint16_t count);
/** Moves the file position (_lseek).
 * \param file the instance, or null for the default one
 * \param handle the handle
 * \param offset bytes from the origin
 * \param origin FM_SEEK_SET, FM_SEEK_CUR or FM_SEEK_END
 * \return the new position from the start, or -1 */
ORV_EXTERN_C int32_t ORVAPI ORVFMSeek(void *file, int32_t handle,
                                      int32_t offset, uint16_t origin);
/** Changes the current directory.
 * \param file the instance, or null for the default one
 * \param path the directory, at most FM_MAX_PATH characters
 * \return 0, or -1 */
ORV_EXTERN_C int16_t ORVAPI ORVFMChDir(void *file, const char *path);
/** The current directory of a drive.
 * \param file the instance, or null for the default one
 * \param drive 0 the current drive, 1 A, 2 B ...
 * \param buffer receives the directory (FM_COMPONENT_BUFFER bytes)
 * \return 0, or -1 (no such drive) */
ORV_EXTERN_C int16_t ORVAPI ORVFMCurDir(void *file, uint16_t drive,
                                        char *buffer);
/** Changes the current drive.
 * \param file the instance, or null for the default one
 * \param drive 1 A, 2 B ...
 * \return 0, or -1 */
ORV_EXTERN_C int16_t ORVAPI ORVFMChDrive(void *file, uint16_t drive);
/** The current drive.
 * \param file the instance, or null for the default one
 * \param drive receives its number (1 A, 2 B ...)
 * \param name receives "X:" (FM_DRIVE_BUFFER bytes), or null
 * \return always 0 */
ORV_EXTERN_C int16_t ORVAPI ORVFMCurDrive(void *file, uint16_t *drive,
                                          char *name);
/** The modification time of a file, local time.
 * \param file the instance, or null for the default one
 * \param path the file
 * \param record receives the date and time
 * \return 0; FM_ERR_FAILED, FM_ERR_DENIED or FM_ERR_NOT_FOUND */
ORV_EXTERN_C int32_t ORVAPI ORVFMDateTime(void *file, const char *path,
                                          FileDateTime *record);
/** The size of a file.
 * \param file the instance, or null for the default one
 * \param path the file
 * \return its size in bytes, or -1 */
ORV_EXTERN_C int32_t ORVAPI ORVFMFileSize(void *file, const char *path);
/** Makes a directory.
 * \param file the instance, or null for the default one
 * \param path the directory or file, at most FM_MAX_PATH characters
 * \return 0; FM_ERR_FAILED, FM_ERR_DENIED or FM_ERR_NOT_FOUND */
ORV_EXTERN_C int16_t ORVAPI ORVFMMkDir(void *file, const char *path);
/** Removes an empty directory.
 * \param file the instance, or null for the default one
 * \param path the directory or file, at most FM_MAX_PATH characters
 * \return 0; FM_ERR_FAILED, FM_ERR_DENIED or FM_ERR_NOT_FOUND */
ORV_EXTERN_C int16_t ORVAPI ORVFMRmDir(void *file, const char *path);
/** Deletes a file.
 * \param file the instance, or null for the default one
 * \param path the directory or file, at most FM_MAX_PATH characters
 * \return 0; FM_ERR_FAILED, FM_ERR_DENIED or FM_ERR_NOT_FOUND */
ORV_EXTERN_C int16_t ORVAPI ORVFMKill(void *file, const char *path);
/** Renames or moves a file or directory.
 * \param file the instance, or null for the default one
 * \param oldPath its path
 * \param newPath the new path
 * \return 0; FM_ERR_FAILED, FM_ERR_DENIED (the new name exists),
 *         FM_ERR_NOT_FOUND or FM_ERR_OTHER_DEVICE */
ORV_EXTERN_C int16_t ORVAPI ORVFMRename(void *file, const char *oldPath,
                                        const char *newPath);
/** The attribute word of a file or directory.
 * \param file the instance, or null for the default one
 * \param path the file or directory
 * \param attributes receives FM_ATTR_* bits
 * \return 0, or -1 */
ORV_EXTERN_C int16_t ORVAPI ORVFMGetAttr(void *file, const char *path,
                                         uint16_t *attributes);
/** Sets the attribute word of a file or directory.
 * \param file the instance, or null for the default one
 * \param path the file or directory
 * \param attributes FM_ATTR_* bits
 * \return 0; FM_ERR_DENIED, or FM_ERR_INVALID_PATH when the platform refuses */
ORV_EXTERN_C int16_t ORVAPI ORVFMSetAttr(void *file, const char *path,
                                         uint16_t attributes);
/** Starts a search of a directory; the instance keeps one search at a time
 * (a new one closes the old). A pattern "X:" means the drive's current
 * directory, one ending in a backslash or colon gets "*.*". Plain files
 * always match; the filter adds hidden (FM_ATTR_HIDDEN), system and
 * directory entries ("." and ".." among them).
 * \param file the instance, or null for the default one
 * \param pattern the pattern, such as "C:\\dir\\*.txt"
 * \param filter FM_ATTR_HIDDEN, FM_ATTR_SYSTEM, FM_ATTR_DIRECTORY or FM_FILTER_ALL
 * \param entry receives the first matching name (pointing into the
 *        instance, valid until its next DirFirst or DirNext), or null
 * \return 0 with the first entry, or 0 with a null entry when the platform
 *         found entries but none matched the filter; FM_ERR_NOT_FOUND (no
 *         match, null entry); FM_ERR_INVALID_PATH (empty pattern, missing
 *         folder or drive); FM_ERR_DENIED; 4 (too many open files) or 10000
 *         (another platform error) */
ORV_EXTERN_C int16_t ORVAPI ORVFMDirFirst(void *file, const char *pattern,
                                          uint16_t filter, char **entry);
/** The next entry of the search DirFirst started.
 * \param file the instance, or null for the default one
 * \param entry receives the next matching name, or null at the end (and
 *        every time after it)
 * \return always 0: the end shows as a null entry */
ORV_EXTERN_C int16_t ORVAPI ORVFMDirNext(void *file, char **entry);
/** Whether a file is at its end: reads one byte and goes back.
 * \param file the instance, or null for the default one
 * \param handle the handle
 * \return 0 when one more byte can be read; -1 at the end, and on a read error */
ORV_EXTERN_C int16_t ORVAPI ORVFMEndOfFile(void *file, int32_t handle);
/** Locks or unlocks a byte range (_locking; one attempt, no waiting). The
 * file position is kept.
 * \param file the instance, or null for the default one
 * \param mode FM_LOCK, anything else unlocks
 * \param handle the handle
 * \param offset the range's start from the start of the file
 * \param length its length in bytes
 * \return 0; FM_ERR_DENIED (locked already), FM_ERR_LOCK_ARGUMENT,
 *         FM_ERR_LOCK_HANDLE, FM_ERR_LOCK_DEADLOCK or FM_ERR_FAILED */
ORV_EXTERN_C int16_t ORVAPI ORVFMFileLock(void *file, uint16_t mode,
                                          int32_t handle, uint32_t offset,
                                          uint32_t length);
/** Does nothing: the runtime's descriptors are not buffered.
 * \param file the instance, or null for the default one
 * \param handle the handle, not used
 * \return always 0 */
ORV_EXTERN_C int16_t ORVAPI ORVFMFlush(void *file, int32_t handle);
/** Splits a path into drive, directory (with its last backslash), name and
 * extension (with its dot); each given buffer is set, empty when the part
 * is missing. Double-byte characters are kept whole.
 * \param file ignored: the path operations keep no state
 * \param path the path
 * \param drive receives the drive (FM_DRIVE_BUFFER bytes), or null
 * \param directory receives the directory (FM_COMPONENT_BUFFER bytes), or null
 * \param name receives the name (FM_COMPONENT_BUFFER bytes), or null
 * \param extension receives the extension (FM_COMPONENT_BUFFER bytes), or null */
ORV_EXTERN_C void ORVAPI ORVFMSplitPath(void *file, const char *path,
                                        char *drive, char *directory,
                                        char *name, char *extension);
/** Makes a path of at most FM_MAX_PATH characters from its parts, adding
 * the colon, backslash and dot where they are missing.
 * \param file ignored: the path operations keep no state
 * \param destination receives the path (FM_PATH_BUFFER bytes)
 * \param drive the drive, or null
 * \param directory the directory, or null
 * \param name the name, or null
 * \param extension the extension, or null
 * \return destination */
ORV_EXTERN_C char *ORVAPI ORVFMMakePath(void *file, char *destination,
                                        const char *drive,
                                        const char *directory,
                                        const char *name,
                                        const char *extension);
/** The file name of a path: what follows its last backslash.
 * \param file ignored: the path operations keep no state
 * \param path the path
 * \return a pointer into path, at its file name (path itself without a backslash) */
ORV_EXTERN_C char *ORVAPI ORVFMBaseName(void *file, const char *path);
/** Replaces parts of a path in place: a null part keeps it, an empty one
 * removes it.
 * \param file ignored: the path operations keep no state
 * \param path the path (FM_PATH_BUFFER bytes)
 * \param drive the new drive, or null
 * \param directory the new directory, or null
 * \param name the new name, or null
 * \param extension the new extension, or null
 * \return path */
ORV_EXTERN_C char *ORVAPI ORVFMChangePath(void *file, char *path,
                                          const char *drive,
                                          const char *directory,
                                          const char *name,
                                          const char *extension);
/** Fills the parts a path lacks from another; the directory only when the
 * drives agree or one is missing.
 * \param file ignored: the path operations keep no state
 * \param destination the path, changed in place (FM_PATH_BUFFER bytes)
 * \param source the path the missing parts come from
 * \return destination */
ORV_EXTERN_C char *ORVAPI ORVFMMergePaths(void *file, char *destination,
                                          const char *source);
/** Makes a path absolute in place against the current drive and directory,
 * resolving "." and ".." segments; network names keep their empty drive.
 * \param file ignored: the path operations keep no state
 * \param path the path (FM_PATH_BUFFER bytes)
 * \return path */
ORV_EXTERN_C char *ORVAPI ORVFMAbsolutePath(void *file, char *path);
/** The file system kind of a path: always the one kind there is.
 * \param file ignored: the path operations keep no state
 * \param path the path, not used
 * \return always 0 */
ORV_EXTERN_C int16_t ORVAPI ORVFMFileSystem(void *file, const char *path);
/** Copies a file, the destination replaced.
 * \param file the instance, or null for the default one
 * \param source the file to copy
 * \param destination the new file
 * \return 0, or a negative result code (FM_ERR_NO_MEMORY: no copy buffer) */
ORV_EXTERN_C int16_t ORVAPI ORVFMFileCopy(void *file, const char *source,
                                          const char *destination);

/** Whether double-byte character sets are enabled (the system metric 42,
 * asked once). The double-byte text routines below work in the active code
 * page.
 * \return non-zero when they are */
ORV_EXTERN_C uint16_t ORVAPI DbcsEnabled(void);
/** Whether a byte begins a two-byte character of the active code page.
 * \param byte the byte
 * \return non-zero when it is a lead byte; 0 whenever double-byte sets are off */
ORV_EXTERN_C uint32_t ORVAPI DbcsIsLeadByte(uint8_t byte);
/** The first character whose first byte is `byte`. With double-byte sets on
 * the terminating zero is never found.
 * \param text the text
 * \param byte the byte looked for
 * \return where that character begins, or null */
ORV_EXTERN_C char *ORVAPI DbcsStrChr(const char *text, uint8_t byte);
/** The last character whose first byte is `byte`, as DbcsStrChr.
 * \param text the text
 * \param byte the byte looked for
 * \return where that character begins, or null */
ORV_EXTERN_C char *ORVAPI DbcsStrRChr(const char *text, uint8_t byte);
/** Where the last character of a text begins.
 * \param text the text
 * \return its last character; the text itself when it is empty */
ORV_EXTERN_C char *ORVAPI DbcsLastChar(const char *text);

/* ---------------------------------------------------------------------- */
/* Assertion report                                                        */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup sam Assertion report and assertion service ("SAM ")
 * The assertion message box; the asset stack, handler frames and exceptions; saved variables; the memory operations that record what they make.
 * \{ */

#define ORV_ASSERT_ABORT  3u /**< Abort was chosen (the process goes on) */
#define ORV_ASSERT_RETRY  4u /**< Retry: the debugger was broken into first */
#define ORV_ASSERT_IGNORE 5u /**< Ignore was chosen */

/** Shows the modal "Assertion Failure in Release Build" box and returns the
 * button chosen; Retry breaks into the debugger first. Never ends the
 * process. A null file is shown as "??". Needs no service and may be called
 * from any thread; the box blocks the calling task until it is answered.
 * With the component value ReportOutput "stderr" or "debug" (read on every
 * call) the text is written there instead and the answer is Ignore, the
 * box's default button.
 * \param message the text after "Error:"
 * \param file the source file, or null
 * \param line the line number
 * \return ORV_ASSERT_ABORT, ORV_ASSERT_RETRY or ORV_ASSERT_IGNORE */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSimpleAssertFailure(const char *message,
                                                       const char *file,
                                                       uint32_t line);

/* ---------------------------------------------------------------------- */
/* Assertion service ("SAM ")                                              */
/* ---------------------------------------------------------------------- */

/** Record types: when a record of the asset stack is undone. */
#define ASSET_TYPE_NONE   0u /**< not recorded at all */
#define ASSET_TYPE_ALWAYS 1u /**< at the normal end of its scope and on an exception */
#define ASSET_TYPE_MARKER 4u /**< scope marker: proc 0 save scope, proc 1 handler scope */
#define ASSET_TYPE_DONE   8u /**< undone or cancelled: never undone again */
/* Every other type (2, 3, 5-7, 9-15) is undone only on an exception. */

/** Record kinds (flags bits 5-7): what undoing a record means. */
#define ASSET_KIND_RESOURCE 0x00u /**< proc 2 block, 3 heap, else a release procedure */
#define ASSET_KIND_BYTE     0x20u /**< value's low byte written back to address proc */
#define ASSET_KIND_WORD     0x40u /**< value's low 16 bits written back */
#define ASSET_KIND_LONG     0x80u /**< value written back */

#define ASSET_PROC_BLOCK 2u /**< value is a block of the service's memory service */
#define ASSET_PROC_HEAP  3u /**< value is a heap of the service's memory service */

/** Exception codes raised by the library. */
#define ORV_EXCEPTION_LOOKUP    1u          /**< a failed lookup or load */
#define ORV_EXCEPTION_NO_MEMORY 7u          /**< the service's memory operations */
#define ORV_EXCEPTION_ASSERTION 0xFFFFFFFFu /**< ORVSAMAssertion */

/** A release procedure of a resource record: called with the record's value
 * when it is undone; the result is ignored. */
typedef uint32_t (ORVAPI *AssetReleaseProc)(uint32_t value);

/** One record of the asset stack. */
typedef struct AssetRecord {
    uint8_t type;      /**< ASSET_TYPE_* (low four bits of the flags) */
    uint8_t kind;      /**< ASSET_KIND_* (flags & 0xE0) */
    uint16_t reserved; /**< 0 */
    uint32_t value;    /**< resource, saved old contents, or a marker's value */
    uint32_t proc;     /**< release code or procedure, variable address, or 0/1 */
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
/** A handler scope's frame (above): 74 bytes, packed. */
typedef struct
#if defined(__GNUC__)
__attribute__((packed))
#endif
HandlerFrame {
    struct HandlerFrame *next; /**< the enclosing frame */
    uint32_t code;             /**< written by ORVSAMException */
    uint16_t savedBase;        /**< the service's frame base when linked */
    int jumpBuffer[16];        /**< the C runtime's jmp_buf */
} HandlerFrame;
#if defined(_MSC_VER)
#pragma pack(pop)
#endif
ORV_SIZE_CHECK(HandlerFrame, 74);

/** The frame's jump buffer for setjmp, without taking the address of a
 * packed member. */
#define ORV_FRAME_JUMP_BUFFER(frame) ((int *)(void *)((char *)(frame) + 10))

/** The 25 slots of a "SAM " object, in slot order. */
typedef struct AssertionServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVSAMHeapCreate() on this instance. */
    HeapHandle (ORVAPI *HeapCreate)(void *self, const char *name, uint16_t flags);
    /** Slot 4: ORVSAMHeapCreateEx() on this instance. */
    HeapHandle (ORVAPI *HeapCreateEx)(void *self, const char *name, uint16_t flags,
                                      uint16_t initialSize, uint16_t growthSize);
    /** Slot 5: ORVSAMHeapDestroy() on this instance. */
    uint32_t (ORVAPI *HeapDestroy)(void *self, HeapHandle heap);
    /** Slot 6: ORVSAMBlkAlloc() on this instance. */
    void *(ORVAPI *BlkAlloc)(void *self, HeapHandle heap, uint32_t size,
                             uint32_t flags);
    /** Slot 7: ORVSAMBlkSize() on this instance. */
    uint32_t (ORVAPI *BlkSize)(void *self, void *block);
    /** Slot 8: ORVSAMBlkResize() on this instance. */
    void *(ORVAPI *BlkResize)(void *self, void *block, uint32_t newSize,
                              uint32_t flags);
    /** Slot 9: ORVSAMBlkFree() on this instance. */
    uint32_t (ORVAPI *BlkFree)(void *self, void *block);
    /** Slot 10: ORVSAMHeapInfo() on this instance. */
    uint32_t (ORVAPI *HeapInfo)(void *self, HeapHandle heap, uint16_t item,
                                char *buffer, uint32_t bufferLength);
    /** Slot 11: ORVSAMHeapFromBlk() on this instance. */
    HeapHandle (ORVAPI *HeapFromBlk)(void *self, void *block);
    /** Slot 12: ORVSAMAssetSave() on this instance. */
    uint32_t (ORVAPI *AssetSave)(void *self, uint32_t value, uint32_t proc,
                                 uint16_t flags);
    /** Slot 13: ORVSAMSaveBegin() on this instance. */
    uint32_t (ORVAPI *SaveBegin)(void *self, uint32_t value);
    /** Slot 14: ORVSAMSaveEnd() on this instance. */
    uint32_t (ORVAPI *SaveEnd)(void *self, uint32_t ignored);
    /** Slot 15: ORVSAMHandlerBegin() on this instance. */
    uint32_t (ORVAPI *HandlerBegin)(void *self, HandlerFrame *frame);
    /** Slot 16: ORVSAMHandlerEnd() on this instance. */
    uint32_t (ORVAPI *HandlerEnd)(void *self);
    /** Slot 17: ORVSAMException() on this instance. */
    uint32_t (ORVAPI *Exception)(void *self, uint32_t code);
    /** Slot 18: ORVSAMSaveByte() on this instance. */
    uint32_t (ORVAPI *SaveByte)(void *self, void *address, uint16_t flags);
    /** Slot 19: ORVSAMSaveWord() on this instance. */
    uint32_t (ORVAPI *SaveWord)(void *self, void *address, uint16_t flags);
    /** Slot 20: ORVSAMSaveLong() on this instance. */
    uint32_t (ORVAPI *SaveLong)(void *self, void *address, uint16_t flags);
    /** Slot 21: finds the newest record with value oldValue and this proc,
     * of any type, and gives it newValue; a newValue of 0 also marks it
     * ASSET_TYPE_DONE, never undone. No match changes nothing. Answers 0.
     * No export (ORVSAMBlkFree and ORVSAMHeapDestroy use it). */
    uint32_t (ORVAPI *AssetUpdate)(void *self, uint32_t oldValue,
                                   uint32_t newValue, uint32_t proc);
    /** Slot 22: ORVSAMAssertion() on this instance. */
    uint32_t (ORVAPI *Assertion)(void *self, uint32_t a, uint32_t b, uint32_t c);
    /** Slot 23: ORVSAMHandleTraps() on this instance. */
    uint32_t (ORVAPI *HandleTraps)(void *self, uint16_t flags);
    /** Slot 24: ORVSAMGetAsset() on this instance. */
    uint32_t (ORVAPI *GetAsset)(void *self, uint32_t depth, uint32_t *proc,
                                uint32_t *type);
} AssertionServiceSlots;
ORV_SIZE_CHECK(AssertionServiceSlots, 25 * 4);

/** The message procedure of "SAM " (see MessageProc): version 0x30001;
 * message 2 makes an object with an empty asset stack through the given
 * memory service, or answers null. */
ORV_EXTERN_C uint32_t ORVAPI SAM_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "SAM " instance of
 * the service context; with none, they do nothing and return 0. The memory
 * functions' flags: bits 0-3 record type (BlkAlloc, HeapCreate*), bit 4
 * NoRaise; the memory service gets the rest. */
/** Makes a heap through the service's memory service, recording it on the
 * asset stack when the flags give a record type.
 * \param sam the instance, or null for the default one
 * \param name the heap's name, or null
 * \param flags bits 0-3 a record type (ASSET_TYPE_*; 0 records nothing),
 *        NoRaise; bits 5-15 go to the memory service
 * \return the heap, or 0
 * \exception ORV_EXCEPTION_NO_MEMORY no heap or block, unless flags hold
 *            NoRaise; with no handler frame the raise undoes the whole asset
 *            stack and the call answers 0 */
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapCreate(void *sam, const char *name,
                                                uint16_t flags);
/** ORVMMHeapCreateEx through the service, recording the heap as
 * ORVSAMHeapCreate does.
 * \param sam the instance, or null for the default one
 * \param name the heap's name, or null
 * \param flags record type and NoRaise in bits 0-4; MM_CREATE_* above them
 * \param initialSize bytes of the first segment
 * \param growthSize least size of a segment added later
 * \return the heap, or 0
 * \exception ORV_EXCEPTION_NO_MEMORY no heap or block, unless flags hold
 *            NoRaise; with no handler frame the raise undoes the whole asset
 *            stack and the call answers 0 */
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapCreateEx(void *sam, const char *name,
                                                  uint16_t flags,
                                                  uint16_t initialSize,
                                                  uint16_t growthSize);
/** Destroys a heap, cancelling its newest record first so that no exception
 * destroys it again. Never raises.
 * \param sam the instance, or null for the default one
 * \param heap the heap
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHeapDestroy(void *sam, HeapHandle heap);
/** Allocates a block, recording it on the asset stack when the flags give a
 * record type: an exception then frees it (type 1 also the normal end of
 * the scope).
 * \param sam the instance, or null for the default one
 * \param heap the heap of the service's memory service
 * \param size bytes asked for
 * \param flags bits 0-3 a record type, NoRaise; MM_ZERO_FILL goes on
 * \return the block, or 0
 * \exception ORV_EXCEPTION_NO_MEMORY no heap or block, unless flags hold
 *            NoRaise; with no handler frame the raise undoes the whole asset
 *            stack and the call answers 0 */
ORV_EXTERN_C void *ORVAPI ORVSAMBlkAlloc(void *sam, HeapHandle heap,
                                         uint32_t size, uint32_t flags);
/** The payload size of a block; never raises.
 * \param sam the instance, or null for the default one
 * \param block the block
 * \return ORVMMBlkSize of the block */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMBlkSize(void *sam, void *block);
/** Resizes a block; its record follows it when it moves. A resize never
 * adds a record.
 * \param sam the instance, or null for the default one
 * \param block the block
 * \param newSize the new size
 * \param flags NoRaise; MM_ZERO_FILL goes on
 * \return the block's address, or 0 with the block unchanged
 * \exception ORV_EXCEPTION_NO_MEMORY no heap or block, unless flags hold
 *            NoRaise; with no handler frame the raise undoes the whole asset
 *            stack and the call answers 0 */
ORV_EXTERN_C void *ORVAPI ORVSAMBlkResize(void *sam, void *block,
                                          uint32_t newSize, uint32_t flags);
/** Frees a block and cancels its newest record. Never raises.
 * \param sam the instance, or null for the default one
 * \param block the block; null does nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMBlkFree(void *sam, void *block);
/** ORVMMHeapInfo through the service's memory service; never raises.
 * \param sam the instance, or null for the default one
 * \param heap the heap
 * \param item HEAPINFO_*
 * \param buffer receives the name for HEAPINFO_NAME
 * \param bufferLength its size
 * \return as ORVMMHeapInfo */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHeapInfo(void *sam, HeapHandle heap,
                                            uint16_t item, char *buffer,
                                            uint32_t bufferLength);
/** ORVMMHeapFromBlk through the service's memory service; never raises.
 * \param sam the instance, or null for the default one
 * \param block the block
 * \return the heap, or 0 */
ORV_EXTERN_C HeapHandle ORVAPI ORVSAMHeapFromBlk(void *sam, void *block);
/** Pushes a record on the asset stack. The stack grows by 32 records up to
 * 5,439; a record that finds no room is not made, and nothing says so.
 * \param sam the instance, or null for the default one
 * \param value the resource or the saved contents
 * \param proc ASSET_PROC_BLOCK, ASSET_PROC_HEAP, a release procedure
 *        (AssetReleaseProc) or the saved variable's address
 * \param flags the record type (bits 0-3; ASSET_TYPE_NONE records nothing)
 *        and kind (ASSET_KIND_*)
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssetSave(void *sam, uint32_t value,
                                             uint32_t proc, uint16_t flags);
/** Opens a save scope: pushes a scope marker.
 * \param sam the instance, or null for the default one
 * \param value the marker's value, given back by ORVSAMSaveEnd
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveBegin(void *sam, uint32_t value);
/** Closes the innermost scope normally: undoes its ASSET_TYPE_ALWAYS
 * records, drops the others and its marker.
 * \param sam the instance, or null for the default one
 * \param ignored not used
 * \return the value of the marker that closed the scope, or 0 on an empty
 *         stack */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveEnd(void *sam, uint32_t ignored);
/** Opens a handler scope: links the frame and pushes its marker. Fill the
 * frame's jump buffer with setjmp right after (see HandlerFrame).
 * \param sam the instance, or null for the default one
 * \param frame the caller's frame, which must outlive the scope
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandlerBegin(void *sam, HandlerFrame *frame);
/** Closes the innermost handler scope normally (as ORVSAMSaveEnd) and
 * unlinks its frame; also the first call after an exception arrived.
 * \param sam the instance, or null for the default one
 * \return the value of the marker that closed it (the frame), or 0 on an
 *         empty stack */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandlerEnd(void *sam);
/** Raises an exception: undoes every record down to the innermost handler
 * marker (all types but ASSET_TYPE_DONE, save scopes passed through), then
 * stores the code in that frame and long-jumps to it (setjmp answers 1).
 * With no handler frame it undoes the whole stack, every record of the
 * process on this instance included, and returns: the caller goes on after
 * the call.
 * \param sam the instance, or null for the default one
 * \param code the exception's code, written to HandlerFrame::code
 * \return 0, only when no handler frame was current */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMException(void *sam, uint32_t code);
/** Saves a variable's byte on the asset stack, to be written back when the
 * record is undone (an exception; ASSET_TYPE_ALWAYS also the normal end of
 * the scope).
 * \param sam the instance, or null for the default one
 * \param address the variable
 * \param flags the record type; 0 saves nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveByte(void *sam, void *address,
                                            uint16_t flags);
/** Saves a variable's 16-bit word on the asset stack, to be written back when the
 * record is undone (an exception; ASSET_TYPE_ALWAYS also the normal end of
 * the scope).
 * \param sam the instance, or null for the default one
 * \param address the variable
 * \param flags the record type; 0 saves nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveWord(void *sam, void *address,
                                            uint16_t flags);
/** Saves a variable's 32-bit word on the asset stack, to be written back when the
 * record is undone (an exception; ASSET_TYPE_ALWAYS also the normal end of
 * the scope).
 * \param sam the instance, or null for the default one
 * \param address the variable
 * \param flags the record type; 0 saves nothing
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMSaveLong(void *sam, void *address,
                                            uint16_t flags);
/** Reports a broken invariant as an exception: ORVSAMException(null,
 * ORV_EXCEPTION_ASSERTION) on the default instance, whatever instance is given.
 * \param sam the instance, or null for the default one
 * \param a not used
 * \param b not used
 * \param c not used
 * \return 0, only when no handler frame was current
 * \exception ORV_EXCEPTION_ASSERTION always */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssertion(void *sam, uint32_t a, uint32_t b,
                                             uint32_t c);
/** Stores trap flags; nothing in the library reads them.
 * \param sam the instance, or null for the default one
 * \param flags the flags
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMHandleTraps(void *sam, uint16_t flags);
/** A record of the asset stack, counted from the newest.
 * \param sam the instance, or null for the default one
 * \param depth 0 for the newest record
 * \param proc receives its proc, or null
 * \param type receives its type, or null
 * \return its value; 0 beyond the stack (nothing written), which looks like
 *         a record whose value is 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMGetAsset(void *sam, uint32_t depth,
                                            uint32_t *proc, uint32_t *type);
/** Does nothing: give a resource back with ORVSAMBlkFree/ORVSAMHeapDestroy.
 * \param sam not used
 * \param value not used
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVSAMAssetRemoved(void *sam, uint32_t value);

/* ---------------------------------------------------------------------- */
/* Library manager ("DLIB")                                                */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup dlib Library manager ("DLIB")
 * Loading and freeing libraries through a table of handles, procedure lookup by ordinal and name, static libraries and the replaceable loader.
 * \{ */

/* A library handle: the high 16 bits are the instance's generation counter
 * after it was advanced for the handle, the low 16 bits the table index + 1.
 * A handle is valid while its entry holds exactly it: once the entry is
 * freed and reused the old handle no longer matches. 0 is no handle. */

/** Library kinds of a table entry. */
#define LIB_KIND_SYSTEM 0u    /**< loaded with the system loader */
#define LIB_KIND_STATIC 1u    /**< a static library: module is its resolver */
/** 2 to 1023: other built-in kinds; nothing is freed for them. */
#define LIB_KIND_CUSTOM 1024u /**< this and above: the replaceable procedures */

/** Flags of the loading and lookup operations (16 bits). */
#define LIB_ASSET_TYPE 0x000Fu /**< non-zero: save the handle as a "SAM " asset
                                  of that type, released with dtFreeLib */
/* 0x0010 is NoRaise: a failure returns 0 without exception 1. */

/** One entry of an instance's library table, 16 bytes. */
typedef struct LibEntry {
    uint32_t module;         /**< system module; resolver (kind 1); custom value */
    uint32_t kind;           /**< LIB_KIND_* */
    uint32_t referenceCount; /**< 0: the entry is free and all zero */
    uint32_t handle;         /**< the handle given out for the entry */
} LibEntry;
ORV_SIZE_CHECK(LibEntry, 16);

/** A static library's resolver, called in place of the system's procedure
 * lookup: by name, or by ordinal when name is null. */
typedef void *(ORVAPI *StaticLibResolver)(const char *name, uint32_t ordinal);
/** The replaceable loader. It enters what it loaded with EnterLib under a
 * kind of LIB_KIND_CUSTOM or more and returns the handle, or 0. */
typedef uint32_t (ORVAPI *LoadLibProc)(const char *name, void *loaderData,
                                       void **entry, void *dlib,
                                       uint16_t flags);
/** Frees an entry of a custom kind. */
typedef uint32_t (ORVAPI *FreeLibProc)(uint32_t module, uint32_t kind,
                                       void *dlib);
/** Resolves a procedure of a custom kind: by name, or by ordinal when name
 * is null. */
typedef void *(ORVAPI *GetProcProc)(uint32_t module, uint32_t kind,
                                    const char *name, uint32_t ordinal,
                                    void *dlib);
/** LookupLib's comparison: the low 16 bits non-zero when the entry matches. */
typedef uint32_t (ORVAPI *LibMatchProc)(uint32_t module, uint32_t entryModule,
                                        uint32_t entryKind);

/** The 15 slots of a "DLIB" object, in slot order. */
typedef struct DlibServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVLMLoadLib() on this instance. */
    uint32_t (ORVAPI *LoadLib)(void *self, const char *name, uint16_t flags);
    /** Slot 4: ORVLMLoadLibEx() on this instance. */
    uint32_t (ORVAPI *LoadLibEx)(void *self, const char *name, void *loaderData,
                                 void **entry, uint16_t builtInOnly,
                                 uint16_t flags);
    /** Slot 5: the handle of a loaded entry of that module and kind; kind
     * < 0 matches every kind; a null match compares the modules. Answers the
     * handle, or 0 when no entry in use matches. No export. */
    uint32_t (ORVAPI *LookupLib)(void *self, uint32_t module, int32_t kind,
                                 LibMatchProc match);
    /** Slot 6: existing 0: a new entry for module and kind; else one more
     * reference on that handle. With a record type in flags the handle is
     * saved as a "SAM " asset, released with dtFreeLib. Answers the handle,
     * or 0 (an invalid existing handle, or a full table of 4088 entries).
     * No export. */
    uint32_t (ORVAPI *EnterLib)(void *self, uint32_t existing, uint32_t module,
                                uint32_t kind, uint32_t ignored,
                                uint16_t flags);
    /** Slot 7: ORVLMFreeLib() on this instance. */
    uint32_t (ORVAPI *FreeLib)(void *self, uint32_t handle);
    /** Slot 8: ORVLMGetProc() on this instance. */
    void *(ORVAPI *GetProc)(void *self, uint32_t handle, uint16_t ordinal,
                            uint16_t flags);
    /** Slot 9: ORVLMGetProcByName() on this instance. */
    void *(ORVAPI *GetProcByName)(void *self, uint32_t handle, const char *name,
                                  uint16_t flags);
    /** Slot 10: ORVLMGetProcEx() on this instance.
     * A name "#N" stands for ordinal N when N is 1 to 65535 in decimal
     * digits alone; any other "#" name finds nothing. */
    void *(ORVAPI *GetProcEx)(void *self, uint32_t handle, const char *name,
                              uint16_t ordinal, uint16_t flags);
    /** Slot 11: ORVLMSetLoadLibProc() on this instance. */
    uint32_t (ORVAPI *SetLoadLibProc)(void *self, LoadLibProc proc);
    /** Slot 12: ORVLMSetFreeLibProc() on this instance. */
    uint32_t (ORVAPI *SetFreeLibProc)(void *self, FreeLibProc proc);
    /** Slot 13: ORVLMSetGetProcProc() on this instance. */
    uint32_t (ORVAPI *SetGetProcProc)(void *self, GetProcProc proc);
    /** Slot 14: ORVLMDefineStaticLib() on this instance.
     * A null resolver removes the definition. Names begin with "%". */
    uint32_t (ORVAPI *DefineStaticLib)(void *self, const char *name,
                                       StaticLibResolver resolver);
} DlibServiceSlots;
ORV_SIZE_CHECK(DlibServiceSlots, 15 * 4);

/** The message procedure of "DLIB" (see MessageProc): version 0x30000;
 * message 2 makes an object with an empty table through the given memory
 * service, or answers null. */
ORV_EXTERN_C uint32_t ORVAPI DLIBMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "DLIB" instance of
 * the service context; with none, they do nothing and return 0. Unless
 * NoRaise is in the flags, a failed load or lookup raises exception 1 on
 * the default "SAM " instance. */
/** Loads a library (ORVLMLoadLibEx with no loader data or entry). A file is
 * loaded with LoadLibraryA (then with the altered search path), under an
 * error mode that keeps the system's boxes away; a name beginning with "%"
 * is a static library when one of that name is defined. Loading a library
 * again gives the same handle with one more reference.
 * \param dlib the instance, or null for the default one
 * \param name the file, or "%name" of a static library
 * \param flags a record type (bits 0-3: save the handle as an asset), NoRaise
 * \return the handle, or 0
 * \exception ORV_EXCEPTION_LOOKUP nothing loaded, unless flags hold NoRaise; with no
 *            handler frame the raise undoes the whole asset stack of the
 *            default "SAM " instance */
ORV_EXTERN_C uint32_t ORVAPI ORVLMLoadLib(void *dlib, const char *name,
                                          uint16_t flags);
/** *entry (when given) receives the library's export with ordinal 1, or 0.
 * Loads a library through the replaceable loader (when one is set and
 * builtInOnly is 0) or the built-in one.
 * \param dlib the instance, or null for the default one
 * \param name the file, or "%name" of a static library
 * \param loaderData handed to the replaceable loader
 * \param entry receives the library's export with ordinal 1, or 0; may be null
 * \param builtInOnly non-zero: the built-in loader even when one is set
 * \param flags a record type, NoRaise
 * \return the handle, or 0
 * \exception ORV_EXCEPTION_LOOKUP nothing loaded, unless flags hold NoRaise; with no
 *            handler frame the raise undoes the whole asset stack of the
 *            default "SAM " instance */
ORV_EXTERN_C uint32_t ORVAPI ORVLMLoadLibEx(void *dlib, const char *name,
                                            void *loaderData, void **entry,
                                            uint16_t builtInOnly,
                                            uint16_t flags);
/** An invalid handle is ignored.
 * Gives back one reference of a handle; at 0 the library is freed
 * (FreeLibrary, or the replaceable free procedure for a custom kind) and
 * the handle becomes invalid. An asset saved for it is not touched.
 * \param dlib the instance, or null for the default one
 * \param handle the handle
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVLMFreeLib(void *dlib, uint32_t handle);
/** A procedure of a library by ordinal.
 * \param dlib the instance, or null for the default one
 * \param handle the library's handle
 * \param ordinal the export's number
 * \param flags NoRaise
 * \return its address, or 0
 * \exception ORV_EXCEPTION_LOOKUP an invalid handle or no such export, unless flags hold NoRaise; with no
 *            handler frame the raise undoes the whole asset stack of the
 *            default "SAM " instance */
ORV_EXTERN_C void *ORVAPI ORVLMGetProc(void *dlib, uint32_t handle,
                                       uint16_t ordinal, uint16_t flags);
/** A procedure of a library by name.
 * \param dlib the instance, or null for the default one
 * \param handle the library's handle
 * \param name the export's name, or "#N" for ordinal N
 * \param flags NoRaise
 * \return its address, or 0
 * \exception ORV_EXCEPTION_LOOKUP an invalid handle or no such export, unless flags hold NoRaise; with no
 *            handler frame the raise undoes the whole asset stack of the
 *            default "SAM " instance */
ORV_EXTERN_C void *ORVAPI ORVLMGetProcByName(void *dlib, uint32_t handle,
                                             const char *name, uint16_t flags);
/** A procedure of a library by name, or by ordinal when the name is null.
 * \param dlib the instance, or null for the default one
 * \param handle the library's handle
 * \param name the export's name, "#N" for ordinal N, or null
 * \param ordinal the export's number when name is null
 * \param flags NoRaise
 * \return its address, or 0
 * \exception ORV_EXCEPTION_LOOKUP an invalid handle or no such export, unless flags hold NoRaise; with no
 *            handler frame the raise undoes the whole asset stack of the
 *            default "SAM " instance */
ORV_EXTERN_C void *ORVAPI ORVLMGetProcEx(void *dlib, uint32_t handle,
                                         const char *name, uint16_t ordinal,
                                         uint16_t flags);
/** Sets the replaceable loader.
 * \param dlib the instance, or null for the default one
 * \param proc the procedure (LoadLibProc), or null to remove it
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetLoadLibProc(void *dlib, LoadLibProc proc);
/** Sets the free procedure of custom kinds.
 * \param dlib the instance, or null for the default one
 * \param proc the procedure (FreeLibProc), or null to remove it
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetFreeLibProc(void *dlib, FreeLibProc proc);
/** Sets the procedure lookup of custom kinds.
 * \param dlib the instance, or null for the default one
 * \param proc the procedure (GetProcProc), or null to remove it
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVLMSetGetProcProc(void *dlib, GetProcProc proc);
/** Defines, replaces or removes a static library: a resolver that answers
 * its procedures in place of the system's lookup. Handles already loaded
 * keep their resolver.
 * \param dlib the instance, or null for the default one
 * \param name the name, beginning with "%", compared without regard to case
 * \param resolver the resolver, or null to remove the definition
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVLMDefineStaticLib(void *dlib, const char *name,
                                                  StaticLibResolver resolver);
/** ORVLMFreeLib(NULL, handle): the release procedure of a handle saved as an
 * asset.
 * \param handle the handle
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI dtFreeLib(uint32_t handle);

/* ---------------------------------------------------------------------- */
/* Platform service ("PLAT")                                               */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup plat Platform service ("PLAT")
 * The local date and time, the international settings, environment variables, the message box, the input method and the tick count.
 * \{ */

/* The local date and time, the tick count, the international settings of
 * the profile section "intl", environment variables, a message box and the
 * input method's state. PlatServiceSlots (13 slots), ORVPF* exports. */

/** GetDate fills it, SetDate takes it. */
typedef struct DateRecord {
    uint16_t year;  /**< four digits */
    uint16_t month; /**< 1-12 */
    uint16_t day;   /**< 1-31 */
} DateRecord;
ORV_SIZE_CHECK(DateRecord, 6);

/** GetTime fills it, SetTime takes it. */
typedef struct TimeRecord {
    uint16_t hour;       /**< 0-23 */
    uint16_t minute;     /**< 0-59 */
    uint16_t second;     /**< 0-59 */
    uint16_t hundredths; /**< 0-99 */
} TimeRecord;
ORV_SIZE_CHECK(TimeRecord, 8);

/** GetProfile's indexes into the settings of the profile section "intl":
 * 0-8 numbers, 9-17 texts. 8, 16 and 17 are read from HKEY_USERS
 * ".DEFAULT\Control Panel\International" before the profile. */
#define PF_ITLZERO        0u  /**< "iTLZero" */
#define PF_ITIME          1u  /**< "iTime" */
#define PF_ICURRENCY      2u  /**< "iCurrency" */
#define PF_ICURRDIGITS    3u  /**< "iCurrDigits" */
#define PF_INEGCURR       4u  /**< "iNegCurr" */
#define PF_IDIGITS        5u  /**< "iDigits" */
#define PF_ILZERO         6u  /**< "iLZero" */
#define PF_ICOUNTRY       7u  /**< "iCountry" */
#define PF_ICALENDARTYPE  8u  /**< "iCalendarType", registry first */
#define PF_SDECIMAL       9u  /**< "sDecimal" */
#define PF_STHOUSAND      10u /**< "sThousand" */
#define PF_SDATE          11u /**< "sDate" */
#define PF_STIME          12u /**< "sTime" */
#define PF_S1159          13u /**< "s1159" */
#define PF_S2359          14u /**< "s2359" */
#define PF_SCURRENCY      15u /**< "sCurrency" */
#define PF_SSHORTDATE     16u /**< "sShortDate", registry first */
#define PF_SLONGDATE      17u /**< "sLongDate", registry first */
#define PF_SETTING_COUNT  18u /**< indexes from this on find nothing */
/** The text buffer GetProfile is given holds at least this many bytes. */
#define PF_TEXT_BUFFER    80u

/** Input-method status codes of IMEStatus, and the modes of IMESetMode. */
#define PF_IME_NONE            0u /**< no input method available */
#define PF_IME_CLOSED          2u /**< the input method is off */
#define PF_IME_NATIVE          4u /**< hiragana, hangul, ... */
#define PF_IME_FULL_KATAKANA   5u /**< or hanja conversion (country 82) */
#define PF_IME_HALF_KATAKANA   6u /**< half-width katakana */
#define PF_IME_FULL_ALPHANUM   7u /**< full-width letters and digits */
#define PF_IME_HALF_ALPHANUM   8u /**< half-width letters and digits */
/** IMESetMode's country code that makes mode 5 hanja conversion. */
#define PF_COUNTRY_KOREA       82u

/** The 13 slots of a "PLAT" object, in slot order. */
typedef struct PlatServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVPFGetDate() on this instance. */
    uint32_t (ORVAPI *GetDate)(void *self, DateRecord *date);
    /** Slot 4: ORVPFSetDate() on this instance. */
    int16_t (ORVAPI *SetDate)(void *self, const DateRecord *date);
    /** Slot 5: ORVPFGetTime() on this instance. */
    uint32_t (ORVAPI *GetTime)(void *self, TimeRecord *time);
    /** Slot 6: ORVPFSetTime() on this instance. */
    int16_t (ORVAPI *SetTime)(void *self, const TimeRecord *time);
    /** Slot 7: ORVPFGetProfile() on this instance.
     * *result: the number, or the buffer's address for a text. */
    int16_t (ORVAPI *GetProfile)(void *self, uint16_t index, uint32_t *result,
                                 char *buffer);
    /** Slot 8: ORVPFEnviron() on this instance.
     * With a name: *result = its value or null, answer 1. Without: *result
     * = entry `index` ("NAME=value") of the environment, or 0 past its end. */
    int16_t (ORVAPI *Environ)(void *self, uint16_t index, const char *name,
                              char **result);
    /** Slot 9: ORVPFMsgBox() on this instance. */
    uint32_t (ORVAPI *MsgBox)(void *self, const char *text, uint16_t style,
                              const char *title);
    /** Slot 10: ORVPFIMEStatus() on this instance. */
    int16_t (ORVAPI *IMEStatus)(void *self, uint32_t ignored);
    /** Slot 11: ORVPFIMESetMode() on this instance. */
    int16_t (ORVAPI *IMESetMode)(void *self, uint16_t mode, uint16_t country);
    /** Slot 12: the system's tick count (GetTickCount). No export.
     * *ticksPerSecond (when given) = 1000; answers the tick count. */
    uint32_t (ORVAPI *GetTicks)(void *self, uint32_t *ticksPerSecond);
} PlatServiceSlots;
ORV_SIZE_CHECK(PlatServiceSlots, 13 * 4);

/** The message procedure of "PLAT" (see MessageProc): version 0x30001;
 * message 2 makes an object through the given memory service, or answers
 * null. */
ORV_EXTERN_C uint32_t ORVAPI PLATMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "PLAT" instance of
 * the service context; with none, they do nothing and return 0. GetTicks
 * has no export. */
/** The local date.
 * \param plat the instance, or null for the default one
 * \param date receives year, month and day
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVPFGetDate(void *plat, DateRecord *date);
/** Sets the local date, the time of day kept. The system-time privilege is
 * asked for first.
 * \param plat the instance, or null for the default one
 * \param date the new date
 * \return 1 when the clock was set; 0 for an invalid date, or when the
 *         privilege or the platform refused */
ORV_EXTERN_C int16_t ORVAPI ORVPFSetDate(void *plat, const DateRecord *date);
/** The local time of day.
 * \param plat the instance, or null for the default one
 * \param time receives hour, minute, second and hundredths
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVPFGetTime(void *plat, TimeRecord *time);
/** Sets the local time of day, the date kept.
 * \param plat the instance, or null for the default one
 * \param time the new time
 * \return 1 when the clock was set, 0 when refused */
ORV_EXTERN_C int16_t ORVAPI ORVPFSetTime(void *plat, const TimeRecord *time);
/** One international setting of the profile section "intl" (PF_*): numbers
 * 0-8, texts 9-17 (8, 16 and 17 read from the registry's defaults first).
 * \param plat the instance, or null for the default one
 * \param index PF_ITLZERO ... PF_SLONGDATE
 * \param result receives the number, or the buffer's address for a text
 *        (0 for an index past PF_SETTING_COUNT)
 * \param buffer receives a text (PF_TEXT_BUFFER bytes)
 * \return 1 when found; 0 for a missing or empty setting or an unknown index */
ORV_EXTERN_C int16_t ORVAPI ORVPFGetProfile(void *plat, uint16_t index,
                                            uint32_t *result, char *buffer);
/** An environment variable by name, or an entry of the environment by index.
 * \param plat the instance, or null for the default one
 * \param index with no name: the entry's index from 0
 * \param name the variable's name (without regard to case), or null
 * \param result with a name: its value or null; without: the entry
 *        "NAME=value", left as it was past the end
 * \return 1 with a name, also when it is not set; without one 1 for an
 *         entry, 0 past the end */
ORV_EXTERN_C int16_t ORVAPI ORVPFEnviron(void *plat, uint16_t index,
                                         const char *name, char **result);
/** Shows a message box and waits for it: task-modal unless the style asks
 * for system-modal (0x1000).
 * \param plat the instance, or null for the default one
 * \param text the text
 * \param style the MessageBoxA style (buttons, icon, modality)
 * \param title the caption
 * \return the button pressed (IDOK 1 ... IDNO 7); 0 when no box could be
 *         shown */
ORV_EXTERN_C uint32_t ORVAPI ORVPFMsgBox(void *plat, const char *text,
                                         uint16_t style, const char *title);
/** The input method's state for the active window (through IMM32.DLL, loaded
 * only where double-byte sets are on).
 * \param plat the instance, or null for the default one
 * \param ignored not examined
 * \return PF_IME_NONE (no input method) or another PF_IME_* status */
ORV_EXTERN_C int16_t ORVAPI ORVPFIMEStatus(void *plat, uint32_t ignored);
/** Sets the input method's mode for the active window.
 * \param plat the instance, or null for the default one
 * \param mode PF_IME_CLOSED ... PF_IME_HALF_ALPHANUM
 * \param country PF_COUNTRY_KOREA makes mode 5 hanja conversion
 * \return 1 done (also with no input context), 0 no input method */
ORV_EXTERN_C int16_t ORVAPI ORVPFIMESetMode(void *plat, uint16_t mode,
                                            uint16_t country);

/* ---------------------------------------------------------------------- */
/* String resources ("ESTR")                                               */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup estr String resources ("ESTR")
 * Resource libraries found by product key and component directories, and the strings in their string tables.
 * \{ */

/** A resource handle is the module handle of the loaded resource library. */
/** The 7 slots of an "ESTR" object, in slot order. */
typedef struct EstrServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVESTRResourceOpen() on this instance.
     * A name without extension gets ".dll". Tried as given (the system's
     * search), then in the "Path" value of "\Software\Tarvik\" +
     * productKey (when given), then in the component directory values. */
    void *(ORVAPI *ResourceOpen)(void *self, const char *productKey,
                                 const char *fileName, uint32_t flags);
    /** Slot 4: ORVESTRResourceClose() on this instance. */
    uint32_t (ORVAPI *ResourceClose)(void *self, void *resource);
    /** Slot 5: ORVESTRGetString() on this instance.
     * Characters copied (16 bits), the text always terminated; 0 for a
     * missing or empty string and for a size below 1. */
    uint32_t (ORVAPI *GetString)(void *self, void *resource, uint32_t number,
                                 char *buffer, uint32_t size, uint32_t flags);
    /** Slot 6: ORVESTRGetStringUni() on this instance. */
    uint32_t (ORVAPI *GetStringUni)(void *self, void *resource, uint32_t ignored,
                                    uint32_t number, uint16_t *buffer,
                                    uint32_t size, uint32_t flags);
} EstrServiceSlots;
ORV_SIZE_CHECK(EstrServiceSlots, 7 * 4);

/** The message procedure of "ESTR" (see MessageProc): version 0x30001;
 * message 2 makes an object through the given memory service, or answers
 * null. */
ORV_EXTERN_C uint32_t ORVAPI ESTRMessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the default "ESTR" instance of
 * the service context; with none, they return 0. Unless NoRaise is in the
 * flags, a library found nowhere or a string that gives nothing raises
 * exception 1 on the default "SAM " instance. */
/** Loads a resource library, as slot 3 says where it is looked for.
 * \param estr the instance, or null for the default one
 * \param productKey the product whose "Path" value is tried, or null
 * \param fileName the library's file name (".dll" added without an extension)
 * \param flags NoRaise
 * \return the resource handle (the library's module handle), or null
 * \exception ORV_EXCEPTION_LOOKUP a library found nowhere, unless flags hold NoRaise; when
 *            the raise finds no handler frame the call answers null */
ORV_EXTERN_C void *ORVAPI ORVESTRResourceOpen(void *estr, const char *productKey,
                                              const char *fileName,
                                              uint32_t flags);
/** Frees a resource library.
 * \param estr the instance, or null for the default one
 * \param resource the handle from ORVESTRResourceOpen
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVESTRResourceClose(void *estr, void *resource);
/** A string of a resource library's string table, in the system's ANSI code
 * page (LoadStringA): a longer string is cut, the text always terminated.
 * \param estr the instance, or null for the default one
 * \param resource the handle from ORVESTRResourceOpen
 * \param number the string's number
 * \param buffer receives the text
 * \param size the buffer's size in characters
 * \param flags NoRaise
 * \return the characters copied (16 bits); 0 for a missing or empty string
 *         and for a size below 1
 * \exception ORV_EXCEPTION_LOOKUP a string that gives nothing, unless flags hold NoRaise; when
 *            the raise finds no handler frame the call answers 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVESTRGetString(void *estr, void *resource,
                                              uint32_t number, char *buffer,
                                              uint32_t size, uint32_t flags);
/** ORVESTRGetString in UTF-16 (LoadStringW).
 * \param estr the instance, or null for the default one
 * \param resource the handle from ORVESTRResourceOpen
 * \param ignored not used
 * \param number the string's number
 * \param buffer receives the text
 * \param size the buffer's size in 16-bit characters
 * \param flags NoRaise
 * \return the characters copied (16 bits), or 0
 * \exception ORV_EXCEPTION_LOOKUP a string that gives nothing, unless flags hold NoRaise; when
 *            the raise finds no handler frame the call answers 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVESTRGetStringUni(void *estr, void *resource,
                                                 uint32_t ignored, uint32_t number,
                                                 uint16_t *buffer, uint32_t size,
                                                 uint32_t flags);

/* ---------------------------------------------------------------------- */
/* Character and locale services ("CLS ")                                  */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup cls Character and locale services ("CLS ")
 * Character-set conversion and locale-dependent text operations, forwarded to the converter library zvscsn10.dll. Reached through the slots only: the service has no exported functions but its message procedure and ORVSrvMgrSetTLBPath.
 * \{ */

/** The converter library the service binds, by ordinals; it is searched
 * under its bare name, beside zvssn31.dll, then in the component root's
 * directory values. */
#define CLS_CONVERTER_FILE "zvscsn10.dll"

/** \name Character sets
 * A character set number indexes one of the 16 converter pairs of a locale
 * state: SetCharSet makes one current, and the conversions name their
 * target by it. The converter identifiers are those of zvscsn10.h (82
 * ASCII, 160 UTF-16, 256 UTF-8, 0x10000 + a code page); the default string
 * is the replacement of a character a narrow or wide target lacks, 0x7F.
 * Sets 6 to 12 have no converter: an operation in one of them, or into
 * one, is not defined. A conversion between CLS_SET_WIDE and CLS_SET_UTF8
 * or CLS_SET_UTF8_WIDE goes to the target pair 13, 14 or 15 instead.
 * \{ */
#define CLS_SET_ANSI         0u  /**< the system's ANSI code page (GetACP) */
#define CLS_SET_WIDE         1u  /**< UTF-16, two-byte terminator (converter 160); a new instance's set */
#define CLS_SET_UTF8         2u  /**< UTF-8 (converter 256) */
#define CLS_SET_ASCII        3u  /**< 7-bit ASCII (converter 82), country 1, language "en" */
#define CLS_SET_KEYBOARD     4u  /**< the keyboard layout's code page (the ANSI one on the NT family); SetKeyboardLayout re-targets it */
#define CLS_SET_UTF8_WIDE    5u  /**< UTF-8 with the wide default string, whose option byte SetConvOption writes */
#define CLS_SET_NONE_6       6u  /**< no converter */
#define CLS_SET_NONE_7       7u  /**< no converter */
#define CLS_SET_NONE_8       8u  /**< no converter */
#define CLS_SET_NONE_9       9u  /**< no converter */
#define CLS_SET_NONE_10      10u /**< no converter */
#define CLS_SET_NONE_11      11u /**< no converter */
#define CLS_SET_NONE_12      12u /**< no converter */
#define CLS_SET_WIDE_TO_UTF8_WIDE 13u /**< UTF-8: the target of CLS_SET_WIDE to CLS_SET_UTF8_WIDE */
#define CLS_SET_WIDE_TO_UTF8 14u /**< UTF-8: the target of CLS_SET_WIDE to CLS_SET_UTF8 */
#define CLS_SET_UTF8_TO_WIDE 15u /**< UTF-16: the target of CLS_SET_UTF8 or CLS_SET_UTF8_WIDE to CLS_SET_WIDE */
#define CLS_SET_COUNT        16u /**< the number of sets */
/** \} */

/** Converter identifiers, as entry 2 takes them; 0xFFFF marks an
 * unassigned pair. Entry 1660 gives the identifier of a code page. */
#define CLS_CONV_82       82u /**< ASCII */
#define CLS_CONV_160      160u /**< UTF-16 */
#define CLS_CONV_256      256u /**< UTF-8 */
#define CLS_CONV_NONE     0xFFFFu /**< an unassigned pair */

/** The answer of the converter's classification entries that means yes. */
#define CLS_YES 1550u

/** The 66 slots of a "CLS " object, in slot order. Texts are addresses in
 * the encoding of the set the operation works in (the instance's current
 * set unless a slot names another); a status is the converter entry's
 * 32-bit result (0 done, 1 characters replaced, 2 no room, 3 invalid input
 * replaced, 4 bad argument), kept as the instance's last status. An entry
 * that writes no out value leaves the preset the slot names as the answer.
 * The names say what the converter library zvscsn10.dll does; the ordinal
 * of the entry each slot forwards to stands beside it. */
typedef struct ClsServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the
     * instance was destroyed (its locale state goes with the last instance
     * that shares it). */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: makes a set (CLS_SET_*) the current one; answers 0. */
    uint32_t (ORVAPI *SetCharSet)(void *self, uint32_t set);
    /** Slot 4: answers the current set (CLS_SET_WIDE for a new instance). */
    uint32_t (ORVAPI *GetCharSet)(void *self);
    /** Slot 5: Convert with fromSet current for the call; answers its status. */
    uint32_t (ORVAPI *ConvertFrom)(void *self, const void *source, void *destination,
                                   uint32_t fromSet, uint32_t toSet);
    /** Slot 6 (entries 1120, 1080): converts the terminated source from the
     * current set into toSet, terminated (two zero bytes for CLS_SET_WIDE).
     * There is no destination size: the destination holds at most
     * 3 * Length(source) + 4 bytes with the lowest bit cleared, and
     * ConvertedSize answers the exact size. A character the target lacks
     * becomes its fallback in zvscsn10.tbl, else the platform's best-fit
     * character while the target's option bit 0 is set, else the
     * replacement byte 0x7F (the locale state's default string; UTF-8 and
     * UTF-16 targets need none): status 1; invalid input is replaced too,
     * status 3. With toSet equal to the current set the bytes are copied
     * (entry 1080). Answers the status. */
    uint32_t (ORVAPI *Convert)(void *self, const void *source, void *destination,
                               uint32_t toSet);
    /** Slot 7: ConvertN with fromSet current for the call. */
    uint32_t (ORVAPI *ConvertNFrom)(void *self, const void *source, void *destination,
                                    uint32_t length, uint32_t fromSet, uint32_t toSet);
    /** Slot 8 (entries 1120, 1090): Convert of exactly length units of the
     * source, zero units included; with equal sets at most length units are
     * copied. The destination needs what Convert's does. Answers the status. */
    uint32_t (ORVAPI *ConvertN)(void *self, const void *source, void *destination,
                                uint32_t length, uint32_t toSet);
    /** Slot 9: the size in bytes of the source once converted to toSet,
     * without its terminator (a trial conversion into a scratch block of
     * 3 * Length + 4 bytes; that worst case when no block can be had). */
    uint32_t (ORVAPI *ConvertedSize)(void *self, const void *source, uint32_t toSet);
    /** Slot 10 (entry 1440): compares by code point; answers -1, 0 or 1 (text
     * 1 below, equal, above), sign-extended; -1 when the entry writes none. */
    int32_t (ORVAPI *Compare)(void *self, const void *text1, const void *text2);
    /** Slot 11 (entry 1440): Compare of at most length units of each text. */
    int32_t (ORVAPI *CompareN)(void *self, const void *text1, const void *text2,
                               uint32_t length);
    /** Slot 12 (entry 1471): linguistic comparison in the locale, case
     * ignored (option 1); answers as Compare. */
    int32_t (ORVAPI *CompareOpt1)(void *self, const void *text1, const void *text2);
    /** Slot 13 (entry 1471): CompareOpt1 of at most length units. */
    int32_t (ORVAPI *CompareOpt1N)(void *self, const void *text1, const void *text2,
                                   uint32_t length);
    /** Slot 14 (entry 1471): linguistic comparison with options (1 case, 2
     * width, 4 kana type, 8 accents, 0x10 symbols ignored); as Compare. */
    int32_t (ORVAPI *CompareOpt)(void *self, const void *text1, const void *text2,
                                 uint32_t options);
    /** Slot 15 (entry 1471): CompareOpt of at most length units. */
    int32_t (ORVAPI *CompareOptN)(void *self, const void *text1, const void *text2,
                                  uint32_t length, uint32_t options);
    /** Slot 16 (entry 1170, mode 2): lower case in place, each character kept
     * when its mapping takes another number of bytes; answers text. */
    void *(ORVAPI *MapLower)(void *self, void *text);
    /** Slot 17 (entry 1170, mode 1): upper case in place; answers text. */
    void *(ORVAPI *MapUpper)(void *self, void *text);
    /** Slot 18 (entry 1080): copies the terminated source with its
     * terminator, bytes as they are; answers destination. */
    void *(ORVAPI *Copy)(void *self, void *destination, const void *source);
    /** Slot 19 (entry 1090): copies at most length units, never part of a
     * character, always terminated; answers destination. */
    void *(ORVAPI *CopyN)(void *self, void *destination, const void *source,
                          uint32_t length);
    /** Slot 20: Length with set current for the call. */
    uint32_t (ORVAPI *LengthIn)(void *self, const void *text, uint32_t set);
    /** Slot 21 (entry 1480): the text's length in UTF-16 units, what bounds
     * every conversion of it; 0 when the entry writes none. */
    uint32_t (ORVAPI *Length)(void *self, const void *text);
    /** Slot 22: Size with set current for the call. */
    uint32_t (ORVAPI *SizeIn)(void *self, const void *text, uint32_t set);
    /** Slot 23 (entry 1490): the text's size in bytes with its terminator; 0
     * when the entry writes none. */
    uint32_t (ORVAPI *Size)(void *self, const void *text);
    /** Slot 24 (entry 1060): appends text2 to text1, which must have room;
     * answers text1. */
    void *(ORVAPI *Append)(void *self, void *text1, const void *text2);
    /** Slot 25 (entry 1070): appends at most count characters of text2, then
     * a terminator; answers text1. */
    void *(ORVAPI *AppendN)(void *self, void *text1, const void *text2, uint32_t count);
    /** Slot 26 (entry 1390): the position past the word characters there
     * (letters, digits and "_"). Every move answers the moved position,
     * never past the terminator; the caller's variable is not changed. */
    const void *(ORVAPI *SkipWord)(void *self, const void *position);
    /** Slot 27 (entry 1400): the position of the terminator. */
    const void *(ORVAPI *ToEnd)(void *self, const void *position);
    /** Slot 28 (entry 1370): the position past the white space there. */
    const void *(ORVAPI *SkipSpace)(void *self, const void *position);
    /** Slot 29 (entry 1380): the first character equal to code point
     * codePoint, else the terminator. */
    const void *(ORVAPI *ToChar)(void *self, const void *position, uint32_t codePoint);
    /** Slot 30 (entry 1300): one character back, never before start (the
     * text's start, given as a number). */
    const void *(ORVAPI *Back)(void *self, const void *position, uint32_t start);
    /** Slot 31 (entry 1290): count characters forward. */
    const void *(ORVAPI *Forward)(void *self, const void *position, uint32_t count);
    /** Slot 32 (entry 1410): the first character that occurs in the
     * terminated text at address characters, else the terminator. */
    const void *(ORVAPI *ToCharOf)(void *self, const void *position, uint32_t characters);
    /** Slot 33 (entry 1330): the byte offset of the first character equal to
     * codePoint in the text at address text (0 finds the terminator), or
     * 0xFFFFFFFF; 0 when the entry writes none. */
    uint32_t (ORVAPI *FindChar)(void *self, uint32_t text, uint32_t codePoint);
    /** Slot 34 (entry 1340): the byte offset of the first occurrence of the
     * text at address pattern in the text at address text, on character
     * boundaries, or 0xFFFFFFFF; an empty pattern is found at 0. */
    uint32_t (ORVAPI *FindText)(void *self, uint32_t text, uint32_t pattern);
    /** Slot 35 (entry 1350): the position past the characters that occur in
     * the terminated text at address characters. */
    const void *(ORVAPI *SkipChars)(void *self, const void *position, uint32_t characters);
    /** Slot 36 (entry 1420): back to the start of the word the position is
     * in or after, never before start. */
    const void *(ORVAPI *WordStart)(void *self, const void *position, uint32_t start);
    /** Slot 37 (entry 1260): the decimal number after optional white space
     * (the locale's decimal separator or "."), 0.0 when there is none; end,
     * when not 0, is the address of a pointer that receives the position
     * after it. */
    double (ORVAPI *StrToDouble)(void *self, const void *text, uint32_t end);
    /** Slot 38 (entry 1250): the text's display width in columns, 2 for a
     * wide character; 0 when the entry writes none. */
    uint32_t (ORVAPI *Width)(void *self, const void *text);
    /** Slot 39 (entry 1240): the decimal integer after optional white space,
     * held within the 32-bit signed range; 0 when there is none. */
    uint32_t (ORVAPI *ToInt)(void *self, const void *text);
    /** Slot 40 (entry 1520): 1 when the character at the position is a
     * letter, else 0 (also at the terminator). Every Is slot answers 1 only
     * for the entry's CLS_YES and leaves the last status alone. */
    uint32_t (ORVAPI *IsLetter)(void *self, const void *position);
    /** Slot 41 (entry 1530): 1 for a digit. */
    uint32_t (ORVAPI *IsDigit)(void *self, const void *position);
    /** Slot 42 (entry 1550): 1 for white space. */
    uint32_t (ORVAPI *IsSpace)(void *self, const void *position);
    /** Slot 43 (entry 1570): 1 for upper case. */
    uint32_t (ORVAPI *IsUpper)(void *self, const void *position);
    /** Slot 44 (entry 1580): 1 for lower case. */
    uint32_t (ORVAPI *IsLower)(void *self, const void *position);
    /** Slot 45 (entry 1640): 1 for a wide character (CJK ideographs, kana,
     * Hangul, full-width forms). */
    uint32_t (ORVAPI *IsWide)(void *self, const void *position);
    /** Slot 46 (entry 1590): 1 for punctuation. */
    uint32_t (ORVAPI *IsPunct)(void *self, const void *position);
    /** Slot 47 (entry 1630): 1 for a control character. */
    uint32_t (ORVAPI *IsControl)(void *self, const void *position);
    /** Slot 48 (entry 1600): 1 for a letter or digit. */
    uint32_t (ORVAPI *IsAlnum)(void *self, const void *position);
    /** Slot 49 (entry 1610): 1 for 0-9, a-f or A-F. */
    uint32_t (ORVAPI *IsHexDigit)(void *self, const void *position);
    /** Slot 50: whether the byte at position is a lead byte of the system's
     * ANSI code page, whatever the current set. */
    uint32_t (ORVAPI *IsLeadByte)(void *self, const void *position);
    /** Slot 51: a new instance on the same locale state, in the same set,
     * with one reference; null when none can be made. */
    void *(ORVAPI *Clone)(void *self);
    /** Slot 52 (entry 1255): the byte length of the character at the
     * position (address), 0 at the terminator; codePoint, when not 0, is
     * the address of a 32-bit word that receives its code point. The
     * answer is the entry's, not recorded. */
    uint32_t (ORVAPI *CharAt)(void *self, uint32_t position, uint32_t codePoint,
                              uint32_t reserved);
    /** Slot 53: the low 16 bits of the system's double-byte flag (metric 42). */
    uint32_t (ORVAPI *IsDBCSEnabled)(void *self);
    /** Slot 54: ConvertBuf with fromSet current for the call. */
    uint32_t (ORVAPI *ConvertBufFrom)(void *self, const void *source, void *destination,
                                      uint32_t sourceLength, uint32_t capacity,
                                      uint32_t fromSet, uint32_t toSet);
    /** Slot 55 (entry 1690): converts sourceLength bytes into at most
     * capacity bytes, no terminator added, ending on a whole character; an
     * incomplete last character is left unread. With the target set equal
     * to the current one: the smaller of the two counts copied, nothing
     * appended, the last status answered. Answers the status (2 when the
     * room ran out). */
    uint32_t (ORVAPI *ConvertBuf)(void *self, const void *source, void *destination,
                                  uint32_t sourceLength, uint32_t capacity,
                                  uint32_t toSet);
    /** Slot 56: re-targets CLS_SET_KEYBOARD to a keyboard layout's code page,
     * in the shared locale state; 0 done, the entry's non-zero result when
     * the code page has no converter, 0xFFFFFFFF on the NT family, where it
     * changes nothing. */
    uint32_t (ORVAPI *SetKeyboardLayout)(void *self, uint32_t layout);
    /** Slot 57: the conversion option, 0 to 255, written into the option
     * byte of the converters of sets 5 and 13 (bit 0: best-fit mapping);
     * 0, or 0xFFFFFFFF refusing anything larger. */
    uint32_t (ORVAPI *SetConvOption)(void *self, uint32_t value);
    /** Slot 58: the conversion option (1 when the locale state was built). */
    uint32_t (ORVAPI *GetConvOption)(void *self);
    /** Slot 59 (entry 1170, mode 8): hiragana to katakana in place; answers text. */
    void *(ORVAPI *MapKatakana)(void *self, void *text);
    /** Slot 60 (entry 1170, mode 4): katakana to hiragana in place; answers text. */
    void *(ORVAPI *MapHiragana)(void *self, void *text);
    /** Slot 61 (entry 1360): one character forward (staying at the terminator). */
    const void *(ORVAPI *Next)(void *self, const void *position);
    /** Slot 62: CountChars with set current for the call. */
    uint32_t (ORVAPI *CountCharsIn)(void *self, uint32_t position1, uint32_t position2,
                                    uint32_t set);
    /** Slot 63 (entry 1500): the number of characters from address position1
     * up to position2; 0 when the entry writes none (position2 before
     * position1). */
    uint32_t (ORVAPI *CountChars)(void *self, uint32_t position1, uint32_t position2);
    /** Slot 64: ConvertBuf2 with fromSet current for the call. */
    uint32_t (ORVAPI *ConvertBuf2From)(void *self, const void *source, void *destination,
                                       uint32_t sourceLength, uint32_t capacity,
                                       uint32_t fromSet, uint32_t toSet);
    /** Slot 65 (entry 1690): ConvertBuf always through the library, also for
     * equal sets, an incomplete last character counted as invalid. */
    uint32_t (ORVAPI *ConvertBuf2)(void *self, const void *source, void *destination,
                                   uint32_t sourceLength, uint32_t capacity,
                                   uint32_t toSet);
} ClsServiceSlots;
ORV_SIZE_CHECK(ClsServiceSlots, 66 * 4);

#ifndef ZVSSN31_NO_ORDINAL_SLOT_NAMES
/** \name Earlier slot names
 * The slots once named by mode or by their entry's ordinal, for code
 * written against those names; define ZVSSN31_NO_ORDINAL_SLOT_NAMES before
 * including this header to leave them out.
 * \{ */
#define MapMode2    MapLower     /**< ClsServiceSlots::MapLower */
#define MapMode1    MapUpper     /**< ClsServiceSlots::MapUpper */
#define MapMode8    MapKatakana  /**< ClsServiceSlots::MapKatakana */
#define MapMode4    MapHiragana  /**< ClsServiceSlots::MapHiragana */
#define Op1060      Append       /**< ClsServiceSlots::Append */
#define Op1070N     AppendN      /**< ClsServiceSlots::AppendN */
#define Move1390    SkipWord     /**< ClsServiceSlots::SkipWord */
#define Move1400    ToEnd        /**< ClsServiceSlots::ToEnd */
#define Move1370    SkipSpace    /**< ClsServiceSlots::SkipSpace */
#define Move1380    ToChar       /**< ClsServiceSlots::ToChar */
#define Move1300    Back         /**< ClsServiceSlots::Back */
#define Move1290    Forward      /**< ClsServiceSlots::Forward */
#define Move1410    ToCharOf     /**< ClsServiceSlots::ToCharOf */
#define Move1350    SkipChars    /**< ClsServiceSlots::SkipChars */
#define Move1420    WordStart    /**< ClsServiceSlots::WordStart */
#define Move1360    Next         /**< ClsServiceSlots::Next */
#define Query1330   FindChar     /**< ClsServiceSlots::FindChar */
#define Query1340   FindText     /**< ClsServiceSlots::FindText */
#define Query1250   Width        /**< ClsServiceSlots::Width */
#define Query1240   ToInt        /**< ClsServiceSlots::ToInt */
#define Query1500In CountCharsIn /**< ClsServiceSlots::CountCharsIn */
#define Query1500   CountChars   /**< ClsServiceSlots::CountChars */
#define Is1520      IsLetter     /**< ClsServiceSlots::IsLetter */
#define Is1530      IsDigit      /**< ClsServiceSlots::IsDigit */
#define Is1550      IsSpace      /**< ClsServiceSlots::IsSpace */
#define Is1570      IsUpper      /**< ClsServiceSlots::IsUpper */
#define Is1580      IsLower      /**< ClsServiceSlots::IsLower */
#define Is1640      IsWide       /**< ClsServiceSlots::IsWide */
#define Is1590      IsPunct      /**< ClsServiceSlots::IsPunct */
#define Is1630      IsControl    /**< ClsServiceSlots::IsControl */
#define Is1600      IsAlnum      /**< ClsServiceSlots::IsAlnum */
#define Is1610      IsHexDigit   /**< ClsServiceSlots::IsHexDigit */
#define Call1255    CharAt       /**< ClsServiceSlots::CharAt */
/** \} */
#endif

/** Message 2 binds the converter library (once for all instances), builds a
 * locale state with its converters and answers the first instance on it
 * (count 0, set 1); null, with everything given back, when the library is
 * missing or lacks an entry, or a converter or block cannot be had. */
ORV_EXTERN_C uint32_t ORVAPI CLS_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/** The directory of the converter's data file for locale states built from
 * now on, kept with a trailing backslash in 260 bytes. A null path, or one
 * that does not fit with its backslash, leaves the setting as it was.
 * \param path the directory of zvscsn10.tbl, or null */
ORV_EXTERN_C void ORVAPI ORVSrvMgrSetTLBPath(const char *path);

/* ---------------------------------------------------------------------- */
/* Inter-process service ("IPC ")                                          */
/* ---------------------------------------------------------------------- */
/** \} */
/** \defgroup ipc Keystrokes and programs ("IPC ")
 * Sending keystrokes to the active window, starting programs and activating their windows.
 * \{ */

/** SendKeys results. */
#define SENDKEYS_QUEUED     0    /**< the list is queued; it plays later */
#define SENDKEYS_BAD_KEYS   (-1) /**< a syntax error, or nothing to send */
#define SENDKEYS_NO_MEMORY  (-2) /**< no memory, or more than a list holds */
#define SENDKEYS_NO_HOOK    (-3) /**< the keys cannot be played */

/** The most event bytes one key list holds. */
#define SENDKEYS_MAX_EVENTS 63488u

/** Shell results below 32 are failures. */
#define SHELL_ERR_OTHER     1u
#define SHELL_ERR_NOT_FOUND 2u /**< no such program */
#define SHELL_ERR_NO_PATH   3u /**< no such folder */
#define SHELL_ERR_NO_MEMORY 4u /**< not enough memory, or an invalid handle */
#define SHELL_ERR_NOT_EXE   5u /**< the file is not a program */
#define SHELL_MINIMIZED_STYLE 255u /**< shown minimized (show command 2) */

/** Called once for every queued key list, after it has been played or
 * cancelled, on the thread that plays the keys; the result is ignored. */
typedef uint32_t (ORVAPI *SendKeysCompletionProc)(uint32_t argument);

/** The 7 slots of an "IPC " object, in slot order. */
typedef struct IpcServiceSlots {
    /** Slot 0: answers ORV_E_NOINTERFACE (0x80004002) for every interface and leaves *out as it was. */
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    /** Slot 1: adds one reference; answers the new count. */
    uint32_t (ORVAPI *AddRef)(void *self);
    /** Slot 2: gives one reference back; answers the new count, 0 when the object was destroyed. */
    uint32_t (ORVAPI *Release)(void *self);
    /** Slot 3: ORVIPCSendKeys() on this instance.
     * module: the module the journal-playback hook is installed under. */
    int16_t (ORVAPI *SendKeys)(void *self, const char *keys, void *module,
                               SendKeysCompletionProc completion,
                               uint32_t argument);
    /** Slot 4: ORVIPCSendKeysCancel() on this instance. */
    uint32_t (ORVAPI *SendKeysCancel)(void *self); /**< answers 0 */
    /** Slot 5: ORVIPCShell() on this instance. */
    uint16_t (ORVAPI *Shell)(void *self, const char *commandLine,
                             uint16_t windowStyle);
    /** Slot 6: ORVIPCAppActivate() on this instance. */
    int16_t (ORVAPI *AppActivate)(void *self, const char *title);
} IpcServiceSlots;
ORV_SIZE_CHECK(IpcServiceSlots, 7 * 4);

/** The message procedure of "IPC " (see MessageProc): version 0x30001;
 * message 2 makes an object through the given memory service, or answers
 * null. */
ORV_EXTERN_C uint32_t ORVAPI IPC_MessageProc(uint32_t message, uint32_t arg,
                                             uint32_t param);

/* Exported functions: a null instance means the object entered in the
 * service table under "IPC " (ORVServiceGetPtr), looked up at each call.
 * With none, they call nothing and answer SENDKEYS_NO_HOOK, 0 (cancel),
 * SHELL_ERR_OTHER and 0 (activate). */
/** Queues a key list for the active window, in the keystroke syntax of
 * docs/keystrokes.md; the keys play later, on the thread that plays them
 * (the journal-playback hook where the system calls it, else the input
 * driver; the "SendKeysDriver" value chooses). Nothing is sent when the
 * list does not parse.
 * \param ipc the instance, or null for the object entered under "IPC "
 * \param keys the key list
 * \param module the module the hook is installed under
 * \param completion called once when the list has played or was
 *        cancelled, or null
 * \param argument handed to completion
 * \return SENDKEYS_QUEUED; SENDKEYS_BAD_KEYS (a syntax error, an empty
 *         list), SENDKEYS_NO_MEMORY or SENDKEYS_NO_HOOK */
ORV_EXTERN_C int16_t ORVAPI ORVIPCSendKeys(void *ipc, const char *keys,
                                           void *module,
                                           SendKeysCompletionProc completion,
                                           uint32_t argument);
/** Cancels every queued key list; each completion procedure is still called.
 * \param ipc the instance, or null for the object entered under "IPC "
 * \return always 0 */
ORV_EXTERN_C uint32_t ORVAPI ORVIPCSendKeysCancel(void *ipc);
/** Starts a program (CreateProcessA) and waits, at most 30 seconds, until it
 * is idle for input.
 * \param ipc the instance, or null for the object entered under "IPC "
 * \param commandLine the program and its arguments, searched as the
 *        platform does
 * \param windowStyle the show command of its main window;
 *        SHELL_MINIMIZED_STYLE shows it minimized
 * \return 32 or more when it was started (the process identifier's low 16
 *         bits, raised to 32); SHELL_ERR_* (1-5) on failure */
ORV_EXTERN_C uint16_t ORVAPI ORVIPCShell(void *ipc, const char *commandLine,
                                         uint16_t windowStyle);
/** Brings to the foreground the top-level window whose title begins with the
 * text (without regard to case), the shortest such title winning, an exact
 * length at once.
 * \param ipc the instance, or null for the object entered under "IPC "
 * \param title the beginning of the title
 * \return 1 when a window was activated, 0 when none matched or no memory
 *         was available */
ORV_EXTERN_C int16_t ORVAPI ORVIPCAppActivate(void *ipc, const char *title);

/** The journal-playback hook procedure SendKeys installs. Called by the
 * system, or by whoever plays the queue in its place.
 * \param code the hook code: 1 (get next) fills the event record, 2 (skip)
 *        moves to the next event
 * \param wParam as the system gives it
 * \param lParam the EVENTMSG record for code 1
 * \return 0 for codes 1 and 2 (the events carry their own times) and when
 *         the queue is empty (the hook is then removed); for any other code
 *         the next hook's answer */
ORV_EXTERN_C int32_t ORVAPI SendKeysPlaybackHook(int32_t code, uint32_t wParam,
                                                 int32_t lParam);

/** \} */

#endif /* ZVSSN31_H */
