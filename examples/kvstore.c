/*
 * kvstore.c - kvstore.dll, a service module: the "KVS " service, a store
 * of text keys and values (kvstore.h).
 *
 * What makes a DLL a service module:
 *   - its export number 1, by ordinal only (kvstore.def), is its
 *     LibraryEntry: the library calls it with the service's name and it
 *     puts its message procedure into the record;
 *   - the message procedure answers message 0 (is an interface version
 *     above 2 asked for?), 1 (the version) and 2 (make an object with the
 *     memory service given), and 0xFFFFFFFF to anything else;
 *   - the object begins with its slot table, slots 0 to 2 being
 *     QueryInterface, AddRef and Release, and is made with reference count
 *     0: whoever enters it in the service table gives it its first one.
 *
 * The store takes every byte from the memory service it was made through:
 * the object from that service's internal heap, as the library's own
 * services do, and its entries from a heap of its own, which goes with
 * the object. It holds one reference on the memory service meanwhile.
 */
#include <string.h>

#include "kvstore.h"

/* One key and its value: the two texts follow the record in its block. */
typedef struct Entry {
    struct Entry *next;
    uint32_t keySize; /* the key's bytes with its terminator */
} Entry;

typedef struct KvStore {
    const KvStoreSlots *slots; /* first, as in every service object */
    uint32_t references;
    void *mem;                 /* the memory service we allocate from */
    HeapHandle heap;           /* KVS_HEAP_NAME, holding every Entry */
    Entry *entries;
    uint32_t count;
} KvStore;

/* A memory service is an object too: its slot table is its first word. */
static const MemServiceSlots *MemSlots(void *mem) {
    return *(const MemServiceSlots *const *)mem;
}

static const char *KeyOf(const Entry *entry) { return (const char *)(entry + 1); }
static const char *ValueOf(const Entry *entry) { return KeyOf(entry) + entry->keySize; }

/* The link that points at the key's entry, or at the end of the list. */
static Entry **Find(KvStore *store, const char *key) {
    Entry **link = &store->entries;
    while (*link != NULL && strcmp(KeyOf(*link), key) != 0)
        link = &(*link)->next;
    return link;
}

static uint32_t ORVAPI QueryInterface(void *self, const void *iid, void **out) {
    (void)self, (void)iid, (void)out;
    return ORV_E_NOINTERFACE; /* no service answers interface queries */
}

static uint32_t ORVAPI AddRef(void *self) { return ++((KvStore *)self)->references; }

static uint32_t ORVAPI Release(void *self) {
    KvStore *store = self;
    if (--store->references != 0)
        return store->references;
    /* Destroying the heap gives back every entry at once. The object's
     * block goes before the reference on its memory service. */
    void *mem = store->mem;
    MemSlots(mem)->HeapDestroy(mem, store->heap);
    MemSlots(mem)->BlkFree(mem, store);
    MemSlots(mem)->Release(mem);
    return 0;
}

static uint32_t ORVAPI Put(void *self, const char *key, const char *value) {
    KvStore *store = self;
    size_t keySize = strlen(key) + 1, valueSize = strlen(value) + 1;
    if (keySize > KVS_TEXT_MAX || valueSize > KVS_TEXT_MAX)
        return 0;
    /* The new entry first: when there is no room the old value stays. */
    Entry *entry = MemSlots(store->mem)->BlkAlloc(
        store->mem, store->heap, (uint32_t)(sizeof(Entry) + keySize + valueSize), 0);
    if (entry == NULL)
        return 0;
    entry->keySize = (uint32_t)keySize;
    memcpy((char *)KeyOf(entry), key, keySize);
    memcpy((char *)ValueOf(entry), value, valueSize);

    Entry **link = Find(store, key);
    if (*link != NULL) {
        Entry *old = *link;
        entry->next = old->next;
        MemSlots(store->mem)->BlkFree(store->mem, old);
    } else {
        entry->next = NULL;
        store->count++;
    }
    *link = entry;
    return 1;
}

static uint32_t ORVAPI Get(void *self, const char *key, char *buffer, uint32_t size) {
    Entry *entry = *Find(self, key);
    if (entry == NULL)
        return 0;
    size_t length = strlen(ValueOf(entry));
    if (length + 1 > size)
        return 0;
    memcpy(buffer, ValueOf(entry), length + 1);
    return (uint32_t)length;
}

static uint32_t ORVAPI Remove(void *self, const char *key) {
    KvStore *store = self;
    Entry **link = Find(store, key);
    Entry *entry = *link;
    if (entry == NULL)
        return 0;
    *link = entry->next;
    MemSlots(store->mem)->BlkFree(store->mem, entry);
    store->count--;
    return 1;
}

static uint32_t ORVAPI Count(void *self) { return ((KvStore *)self)->count; }

static const KvStoreSlots slots = {QueryInterface, AddRef, Release, Put, Get, Remove, Count};

/* Message 2: a new store on the memory service `mem`, reference count 0. */
static KvStore *Create(void *mem) {
    if (mem == NULL)
        return NULL;
    /* Zero-filled, so every field starts at 0. */
    KvStore *store = MemSlots(mem)->BlkAlloc(mem, HEAP_INTERNAL, sizeof(KvStore), MM_ZERO_FILL);
    if (store == NULL)
        return NULL;
    store->heap = MemSlots(mem)->HeapCreate(mem, KVS_HEAP_NAME, 0);
    if (store->heap == 0) {
        MemSlots(mem)->BlkFree(mem, store);
        return NULL;
    }
    store->slots = &slots;
    store->mem = mem;
    MemSlots(mem)->AddRef(mem);
    return store;
}

static uint32_t ORVAPI KvStoreMessageProc(uint32_t message, uint32_t arg, uint32_t param) {
    (void)param;
    switch (message) {
    case MsgQueryVersion:
        return arg > 2 ? 1 : 0;
    case MsgGetVersion:
        ((VersionRecord *)(uintptr_t)arg)->version = KVS_VERSION;
        return 0;
    case MsgCreateInstance:
        return (uint32_t)(uintptr_t)Create((void *)(uintptr_t)arg);
    default:
        return ORV_MSG_UNKNOWN;
    }
}

/* Export 1: the message procedure of the service named `name`. A module
 * may hold several services; this one answers only "KVS". */
uint32_t ORVAPI KvStoreEntry(EntryRecord *record, const char *name) {
    if (name != NULL && strcmp(name, KVS_NAME) == 0)
        record->proc = KvStoreMessageProc;
    return 0;
}
