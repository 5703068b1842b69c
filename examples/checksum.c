/*
 * checksum.c - checksum.dll, an extension module of the language
 * (checksum.h).
 *
 * An extension module keeps the contract of a service module: export
 * number 1, by ordinal only (checksum.def), is its LibraryEntry, which
 * puts the message procedure into the record; the procedure answers
 * messages 0, 1 and 2. ORVORXGetMsgProc, which loads it, also sends it
 * message 11 with the path it was loaded from, before anything else is
 * asked of it. Nothing enters an extension's objects in the service
 * table: whoever asks for one with message 2 owns it and releases it.
 */
#include <string.h>

#include "checksum.h"

/* Message 11's path, kept for the module's life (one per process). */
static char loadedFrom[FM_PATH_BUFFER];

typedef struct Checksum {
    const ChecksumSlots *slots; /* first, as in every service object */
    uint32_t references;
    void *mem; /* the memory service the object lives in, one reference held */
} Checksum;

static const MemServiceSlots *MemSlots(void *mem) {
    return *(const MemServiceSlots *const *)mem;
}

static uint32_t ORVAPI QueryInterface(void *self, const void *iid, void **out) {
    (void)self, (void)iid, (void)out;
    return ORV_E_NOINTERFACE;
}

static uint32_t ORVAPI AddRef(void *self) { return ++((Checksum *)self)->references; }

static uint32_t ORVAPI Release(void *self) {
    Checksum *checksum = self;
    if (--checksum->references != 0)
        return checksum->references;
    void *mem = checksum->mem;
    MemSlots(mem)->BlkFree(mem, checksum);
    MemSlots(mem)->Release(mem);
    return 0;
}

/* Bit by bit: small, and fast enough for the texts of a script. */
static uint32_t ORVAPI Crc32(void *self, const void *data, uint32_t length) {
    (void)self;
    const uint8_t *byte = data;
    uint32_t crc = 0xFFFFFFFFu;
    while (length-- > 0) {
        crc ^= *byte++;
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static uint32_t ORVAPI LoadedFrom(void *self, char *buffer, uint32_t size) {
    (void)self;
    size_t length = strlen(loadedFrom);
    if (length + 1 > size)
        return 0;
    memcpy(buffer, loadedFrom, length + 1);
    return (uint32_t)length;
}

static const ChecksumSlots slots = {QueryInterface, AddRef, Release, Crc32, LoadedFrom};

static Checksum *Create(void *mem) {
    if (mem == NULL)
        return NULL;
    Checksum *checksum = MemSlots(mem)->BlkAlloc(mem, HEAP_INTERNAL, sizeof(Checksum),
                                                 MM_ZERO_FILL);
    if (checksum == NULL)
        return NULL;
    checksum->slots = &slots;
    checksum->mem = mem;
    MemSlots(mem)->AddRef(mem);
    return checksum;
}

static uint32_t ORVAPI ChecksumMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    switch (message) {
    case MsgQueryVersion:
        return arg > 2 ? 1 : 0;
    case MsgGetVersion:
        ((VersionRecord *)(uintptr_t)arg)->version = CHECKSUM_VERSION;
        return 0;
    case MsgCreateInstance:
        return (uint32_t)(uintptr_t)Create((void *)(uintptr_t)arg);
    case MsgModuleLoaded: {
        /* Cut to the buffer: a path never fills it. */
        const char *path = (const char *)(uintptr_t)arg;
        size_t length = strlen(path);
        if (length > sizeof loadedFrom - 1)
            length = sizeof loadedFrom - 1;
        memcpy(loadedFrom, path, length);
        loadedFrom[length] = '\0';
        return 0;
    }
    default:
        return ORV_MSG_UNKNOWN;
    }
}

/* Export 1. `name` is the specification the module was asked for with
 * ("*Checksum"), or null when it was loaded by its path. */
uint32_t ORVAPI ChecksumEntry(EntryRecord *record, const char *name) {
    (void)name;
    record->proc = ChecksumMessageProc;
    return 0;
}
