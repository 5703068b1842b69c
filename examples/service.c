/*
 * service.c - a program that installs the service module kvstore.dll and
 * uses its "KVS " service the way the library finds any service that is
 * not one of its own:
 *   1. the module's path goes under SystemServices\3.1 as the value "KVS",
 *      written through the service manager's registry operations;
 *   2. ORVServiceInit(KVS_ID) reads that value, loads the module, asks its
 *      export 1 for the message procedure, makes the object with message 2
 *      and enters it in the service table with the module;
 *   3. the program calls the store through its slot table;
 *   4. ORVServiceTerm gives the reference back: the object is destroyed and
 *      the module unloaded;
 *   5. the value is removed again.
 * Exits 0 when every step did what it should, 1 otherwise.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "kvstore.h"

static int fail(const char *what) {
    fprintf(stderr, "service: %s\n", what);
    return 1;
}

/* The heap of that name in the default memory service, or 0. */
static HeapHandle heap_named(const char *name) {
    HeapEnumRec record = {0, NULL};
    HeapHandle previous = HEAP_GENERAL; /* asks for the first heap */
    while ((ORVMMHeapEnum(NULL, previous, &record) & 0xFFFFu) != 0) {
        if (record.name != NULL && strcmp(record.name, name) == 0)
            return record.heap;
        previous = record.heap;
    }
    return 0;
}

/* Steps 2 to 4, once the module is registered. */
static int use_store(void) {
    /* Any program may ask a service's message procedure first, without
     * making anything: here, whether the module is one it can work with. */
    uint32_t library = 0;
    MessageProc proc = ORVServiceGetMsgProc(KVS_ID, &library);
    if (proc == NULL)
        return fail("no module gives \"KVS \" a message procedure");
    VersionRecord version = {0, 0};
    proc(MsgGetVersion, (uint32_t)(uintptr_t)&version, 0);
    printf("KVS version %u.%u, interface 3 %s\n", version.version >> 16,
           version.version & 0xFFFFu, proc(MsgQueryVersion, 3, 0) ? "answered" : "refused");
    ORVLMFreeLib(NULL, library); /* the library handle was ours */

    KvStoreObject *store = ORVServiceInit(KVS_ID);
    if (store == NULL)
        return fail("ORVServiceInit made no \"KVS \" service");
    if (ORVServiceGetPtr(KVS_ID) != store)
        return fail("the store is not in the service table");

    const KvStoreSlots *kvs = store->slots;
    if (!kvs->Put(store, "colour", "blue") || !kvs->Put(store, "size", "large") ||
        !kvs->Put(store, "colour", "green"))
        return fail("the store took no value");
    char value[KVS_TEXT_MAX];
    if (kvs->Get(store, "colour", value, sizeof value) == 0)
        return fail("the store lost a value");
    printf("colour = %s, %u keys\n", value, kvs->Count(store));
    HeapHandle heap = heap_named(KVS_HEAP_NAME);
    printf("heap \"%s\" holds %u blocks\n", KVS_HEAP_NAME,
           ORVMMHeapInfo(NULL, heap, HEAPINFO_USED_BLOCKS, NULL, 0));
    if (!kvs->Remove(store, "size") || kvs->Get(store, "size", value, sizeof value) != 0)
        return fail("a removed key is still there");
    printf("size removed, %u key left\n", kvs->Count(store));

    /* Our one reference goes back: the object is destroyed, with its heap,
     * and the table entry unloads the module. */
    ORVServiceTerm(KVS_ID);
    if (ORVServiceGetPtr(KVS_ID) != NULL || heap_named(KVS_HEAP_NAME) != 0)
        return fail("the store outlived its last reference");
    if (GetModuleHandleA("kvstore.dll") != NULL)
        return fail("kvstore.dll stayed loaded");
    printf("KVS terminated, kvstore.dll unloaded\n");
    return 0;
}

int main(void) {
    ServiceManager *manager = ORVSrvMgrInit();
    if (manager == NULL)
        return fail("the services did not start");

    /* The module lies beside this program: its path is ours with another
     * name. A path that does not load as given is also looked for beside
     * zvssn31.dll and in the component directory values. */
    char path[FM_PATH_BUFFER];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return fail("no path of this program");
    ORVFMChangePath(NULL, path, NULL, NULL, "kvstore", ".dll");

    if (!ORVSrvMgrWriteModuleValue(manager, ORV_MODULE_SERVICE, KVS_NAME, path))
        return fail("SystemServices\\3.1 cannot be written");
    printf("SystemServices\\3.1: KVS = %s\n", ORVFMBaseName(NULL, path));

    int status = use_store();

    /* Whatever happened, the value goes again: a null path deletes it. */
    char left[FM_PATH_BUFFER];
    ORVSrvMgrWriteModuleValue(manager, ORV_MODULE_SERVICE, KVS_NAME, NULL);
    ORVSrvMgrReadModuleValue(manager, ORV_MODULE_SERVICE, KVS_NAME, "", left, sizeof left);
    if (left[0] != '\0')
        return fail("the value KVS is still there");
    printf("SystemServices\\3.1: KVS removed\n");

    if (ORVSrvMgrTerm() != 0)
        return fail("the services did not all stop");
    if (status == 0)
        printf("done\n");
    return status;
}
