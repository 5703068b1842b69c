/*
 * embed.c - a program that embeds zvssn31.dll: it starts the standard
 * services with the service manager, keeps a list of names in a heap of its
 * own, reads the date, and stops everything again.
 * Exits 0 when every step did what it should, 1 otherwise.
 */
#include <stdio.h>
#include <string.h>
#include <zvssn31.h>

typedef struct Name {
    struct Name *next;
    char text[24];
} Name;

static int fail(const char *what) {
    fprintf(stderr, "embed: %s\n", what);
    return 1;
}

int main(void) {
    static const char *const names[] = {"alpha", "beta", "gamma"};
    VersionRecord version = {0, 0};
    MEM_MessageProc(MsgGetVersion, (uint32_t)(uintptr_t)&version, 0);
    printf("memory service version %u.%u\n", version.version >> 16,
           version.version & 0xFFFFu);

    /* One start of every standard service for the whole program. */
    if (ORVSrvMgrInit() == NULL)
        return fail("the services did not start");

    HeapHandle heap = ORVMMHeapCreate(NULL, "embed names", 0);
    if (heap == 0)
        return fail("no heap");

    Name *list = NULL;
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) {
        Name *name = ORVMMBlkAlloc(NULL, heap, sizeof(Name), MM_ZERO_FILL);
        if (name == NULL)
            return fail("no block");
        snprintf(name->text, sizeof name->text, "%s", names[i]);
        name->next = list;
        list = name;
    }

    printf("heap \"embed names\" holds %u blocks:",
           ORVMMHeapInfo(NULL, heap, HEAPINFO_USED_BLOCKS, NULL, 0));
    for (Name *name = list; name != NULL; name = name->next) {
        if (ORVMMHeapFromBlk(NULL, name) != heap)
            return fail("a block is not from its heap");
        printf(" %s", name->text);
    }
    printf("\n");

    /* Grow the first name's block in place or elsewhere: the text stays. */
    Name *grown = ORVMMBlkResize(NULL, list, 200, 0);
    if (grown == NULL || ORVMMBlkSize(NULL, grown) < 200 ||
        strcmp(grown->text, "gamma") != 0)
        return fail("a resized block lost its text");
    list = grown;

    while (list != NULL) {
        Name *next = list->next;
        ORVMMBlkFree(NULL, list);
        list = next;
    }
    if (ORVMMHeapInfo(NULL, heap, HEAPINFO_USED_BLOCKS, NULL, 0) != 0)
        return fail("blocks are left in the heap");
    ORVMMHeapDestroy(NULL, heap);

    DateRecord today = {0, 0, 0};
    ORVPFGetDate(NULL, &today);
    if (today.year < 2000 || today.month < 1 || today.month > 12)
        return fail("no date from the platform service");
    printf("today is %04u-%02u-%02u\n", today.year, today.month, today.day);

    /* The one stop for the one start: every service goes, memory last. */
    if (ORVSrvMgrTerm() != 0 || ORVServiceGetContext() != NULL)
        return fail("the services did not all stop");
    printf("done\n");
    return 0;
}
