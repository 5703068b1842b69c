/*
 * extension.c - a program that installs the extension module checksum.dll
 * and uses it as the language's runtime does:
 *   1. the module's path goes under OrvelExtensions\2.0 as the value
 *      "Checksum", written through the service manager;
 *   2. ORVORXGetMsgProc("*Checksum") reads it through the running service
 *      manager, loads the module, gets the message procedure from its
 *      export 1 and tells it with message 11 where it was loaded from;
 *   3. message 2 makes an object, which the program calls and releases;
 *   4. the program gives the library handle back (the module unloads) and
 *      removes the value again.
 * Exits 0 when every step did what it should, 1 otherwise.
 */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "checksum.h"

static int fail(const char *what) {
    fprintf(stderr, "extension: %s\n", what);
    return 1;
}

/* Steps 2 to 4, once the module is registered at `path`. */
static int use_extension(const char *path) {
    uint32_t library = 0;
    MessageProc proc = ORVORXGetMsgProc(CHECKSUM_STAR_NAME, &library);
    if (proc == NULL)
        return fail("ORVORXGetMsgProc found no \"*Checksum\"");
    VersionRecord version = {0, 0};
    proc(MsgGetVersion, (uint32_t)(uintptr_t)&version, 0);
    printf("Checksum version %u.%u\n", version.version >> 16, version.version & 0xFFFFu);

    /* The object lives in the default memory service; it has count 0, so
     * the first reference is ours. */
    ChecksumObject *checksum =
        (ChecksumObject *)(uintptr_t)proc(MsgCreateInstance,
                                          (uint32_t)(uintptr_t)ORVServiceGetPtr(ORV_ID_MEM), 0);
    if (checksum == NULL)
        return fail("message 2 made no object");
    checksum->slots->AddRef(checksum);

    static const char text[] = "123456789";
    printf("crc32(\"%s\") = %08X\n", text,
           checksum->slots->Crc32(checksum, text, (uint32_t)strlen(text)));
    char from[FM_PATH_BUFFER];
    if (checksum->slots->LoadedFrom(checksum, from, sizeof from) == 0 ||
        strcmp(from, path) != 0)
        return fail("message 11 did not tell the module's path");
    printf("loaded from %s\n", ORVFMBaseName(NULL, from));

    /* The object first: its code lies in the module. */
    checksum->slots->Release(checksum);
    ORVLMFreeLib(NULL, library);
    if (GetModuleHandleA("checksum.dll") != NULL)
        return fail("checksum.dll stayed loaded");
    printf("checksum.dll unloaded\n");
    return 0;
}

int main(void) {
    /* "*name" specifications are read through the service manager. */
    ServiceManager *manager = ORVSrvMgrInit();
    if (manager == NULL)
        return fail("the services did not start");

    char path[FM_PATH_BUFFER];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return fail("no path of this program");
    ORVFMChangePath(NULL, path, NULL, NULL, "checksum", ".dll");
    if (!ORVSrvMgrWriteModuleValue(manager, ORV_MODULE_EXTENSION, CHECKSUM_NAME, path))
        return fail("OrvelExtensions\\2.0 cannot be written");
    printf("OrvelExtensions\\2.0: Checksum = %s\n", ORVFMBaseName(NULL, path));

    int status = use_extension(path);

    char left[FM_PATH_BUFFER];
    ORVSrvMgrWriteModuleValue(manager, ORV_MODULE_EXTENSION, CHECKSUM_NAME, NULL);
    ORVSrvMgrReadModuleValue(manager, ORV_MODULE_EXTENSION, CHECKSUM_NAME, "", left,
                             sizeof left);
    if (left[0] != '\0')
        return fail("the value Checksum is still there");
    printf("OrvelExtensions\\2.0: Checksum removed\n");

    if (ORVSrvMgrTerm() != 0)
        return fail("the services did not all stop");
    if (status == 0)
        printf("done\n");
    return status;
}
