/*
 * kvstore.h - the "KVS " service of kvstore.dll (kvstore.c): a store of
 * text keys and values that keeps its memory in the memory service it was
 * made through. Shared by the module and the programs that call it
 * (service.c).
 */
#ifndef KVSTORE_H
#define KVSTORE_H

#include <zvssn31.h>

/* The service's identifier; its name, "KVS", is the value name under
 * SystemServices\3.1 that says where kvstore.dll lies. */
#define KVS_ID ORV_ID('K', 'V', 'S', ' ')
#define KVS_NAME "KVS"

/* What message 1 answers: version 1.0. */
#define KVS_VERSION 0x10000u

/* The name of the heap each store keeps its entries in. */
#define KVS_HEAP_NAME "KVS entries"

/* Keys and values are at most this many bytes, terminator included. */
#define KVS_TEXT_MAX 256u

/* The slot table: slots 0 to 2 as in every service, then the store's own. */
typedef struct KvStoreSlots {
    uint32_t (ORVAPI *QueryInterface)(void *self, const void *iid, void **out);
    uint32_t (ORVAPI *AddRef)(void *self);
    uint32_t (ORVAPI *Release)(void *self);
    /* Sets the key's value, replacing an older one: 1, or 0 when a text is
     * too long or the memory service has no room. */
    uint32_t (ORVAPI *Put)(void *self, const char *key, const char *value);
    /* Copies the key's value into the buffer (always terminated): its
     * length, or 0 when the key is missing or the buffer too small. */
    uint32_t (ORVAPI *Get)(void *self, const char *key, char *buffer,
                           uint32_t size);
    /* 1 when the key was there and is gone now, else 0. */
    uint32_t (ORVAPI *Remove)(void *self, const char *key);
    /* How many keys the store holds. */
    uint32_t (ORVAPI *Count)(void *self);
} KvStoreSlots;

/* A store, as its callers see it: the slot table is its first word. */
typedef struct KvStoreObject {
    const KvStoreSlots *slots;
} KvStoreObject;

#endif /* KVSTORE_H */
