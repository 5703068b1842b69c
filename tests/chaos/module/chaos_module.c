/* The chaos host's fixture module: a service module as a separately built
 * one would be, whose objects live like the library's own. Each message 2
 * makes a new object in the memory service's internal heap and holds a
 * reference on that service; the release that brings it to 0 gives both
 * back. Export 1 (by ordinal) is the LibraryEntry, answering every name;
 * ChaosLiveObjects tells how many objects are alive. Two names make the
 * module raise exception kModuleRaises on the default assertion service:
 * "raise" in the entry, "raise2" in the message 2 that follows it. */
#include <stddef.h>
#include <string.h>

#include <zvssn31.h>

typedef struct ChaosObject {
    const void *slots;
    uint32_t count;
    void *mem;
} ChaosObject;

static uint32_t liveObjects;
static int raiseOnCreate;

enum { kModuleRaises = 0x4D52 };

static const MemServiceSlots *MemSlots(void *mem) { return *(const MemServiceSlots *const *)mem; }

static uint32_t ORVAPI QueryInterfaceSlot(void *self, const void *iid, void **out) {
    (void)self;
    (void)iid;
    (void)out;
    return ORV_E_NOINTERFACE;
}

static uint32_t ORVAPI AddRefSlot(void *self) { return ++((ChaosObject *)self)->count; }

static uint32_t ORVAPI ReleaseSlot(void *self) {
    ChaosObject *object = (ChaosObject *)self;
    void *mem = object->mem;
    if (object->count == 0) return 0;
    if (--object->count != 0) return object->count;
    object->slots = NULL;
    MemSlots(mem)->BlkFree(mem, object);
    MemSlots(mem)->Release(mem);
    --liveObjects;
    return 0;
}

static const ServiceSlots slots = {QueryInterfaceSlot, AddRefSlot, ReleaseSlot};

static uint32_t ORVAPI ChaosMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    switch (message) {
    case MsgQueryVersion: return arg > 2 ? 1 : 0;
    case MsgGetVersion:
        if (arg != 0) ((VersionRecord *)arg)->version = 0x10001;
        return 0;
    case MsgCreateInstance: {
        void *mem = (void *)arg;
        ChaosObject *object;
        if (raiseOnCreate) {
            raiseOnCreate = 0;
            ORVSAMException(NULL, kModuleRaises);
            return 0;
        }
        if (mem == NULL) return 0;
        object = (ChaosObject *)MemSlots(mem)->BlkAlloc(mem, HEAP_INTERNAL, sizeof *object, MM_ZERO_FILL);
        if (object == NULL) return 0;
        object->slots = &slots;
        object->count = 0;
        object->mem = mem;
        MemSlots(mem)->AddRef(mem);
        ++liveObjects;
        return (uint32_t)object;
    }
    case MsgModuleLoaded: return 0;
    default: return ORV_MSG_UNKNOWN;
    }
}

uint32_t ORVAPI ChaosLibraryEntry(EntryRecord *record, const char *name) {
    raiseOnCreate = name != NULL && strcmp(name, "raise2") == 0;
    if (name != NULL && strcmp(name, "raise") == 0) {
        ORVSAMException(NULL, kModuleRaises);
        return 0;
    }
    record->proc = ChaosMessageProc;
    return 0;
}

uint32_t ChaosLiveObjects(void) { return liveObjects; }
