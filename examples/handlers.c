/*
 * handlers.c - handler frames and the asset stack of the assertion
 * service ("SAM "): a parser that records what it acquires, so that an
 * exception raised deep inside it gives everything back.
 *
 * parse() opens a handler scope and records on the asset stack:
 *   - a scratch heap and a copy of its input, which go at the end of the
 *     scope in any case (type 1);
 *   - the result block, which the caller gets when all goes well and which
 *     only an exception frees (type 2);
 *   - the global `currentItem`, saved before it changes and written back
 *     at the end of the scope and on an exception (type 1).
 * parse_item(), two calls deeper, raises an exception on a bad item. The
 * exception undoes the records and lands in parse()'s frame; parse() closes
 * its scope and passes the exception on to main()'s frame.
 * Exits 0 when everything was undone as it should, 1 otherwise.
 */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <zvssn31.h>

/* Our own exception code; the library raises 1, 7 and 0xFFFFFFFF. */
#define BAD_ITEM 42u

#define MOST_ITEMS 8
#define ITEM_SIZE 16

/* What parse() gives its caller. */
typedef struct Items {
    uint32_t count;
    char text[MOST_ITEMS][ITEM_SIZE];
} Items;

/* The number of the item being parsed, for error messages; 0 between
 * parses. */
static long currentItem = 0;

static int fail(const char *what) {
    fprintf(stderr, "handlers: %s\n", what);
    return 1;
}

static uint32_t used_blocks(void) {
    return ORVMMHeapInfo(NULL, HEAP_GENERAL, HEAPINFO_USED_BLOCKS, NULL, 0);
}

static uint32_t heap_count(void) {
    HeapEnumRec record = {0, NULL};
    HeapHandle previous = HEAP_GENERAL; /* asks for the first heap */
    uint32_t count = 0;
    while ((ORVMMHeapEnum(NULL, previous, &record) & 0xFFFFu) != 0) {
        count++;
        previous = record.heap;
    }
    return count;
}

/* The records on the asset stack: every record has a type of 1 to 15. */
static uint32_t asset_records(void) {
    uint32_t depth = 0, type = 1;
    while (type != 0) {
        type = 0; /* stays 0 when there is no record at that depth */
        ORVSAMGetAsset(NULL, depth, NULL, &type);
        depth += type != 0;
    }
    return depth;
}

/* Two calls below the frame. Nothing here needs cleaning up after a raise:
 * what parse() acquired is on the asset stack. */
static void parse_item(const char *item, char *out) {
    if (item[0] == '!' || strlen(item) >= ITEM_SIZE)
        ORVSAMException(NULL, BAD_ITEM); /* does not return: a frame is current */
    strcpy(out, item);
}

static void parse_list(char *list, HeapHandle scratch, Items *items,
                       volatile uint32_t *done) {
    for (char *item = strtok(list, ","); item != NULL; item = strtok(NULL, ",")) {
        if (items->count == MOST_ITEMS)
            ORVSAMException(NULL, BAD_ITEM);
        currentItem = (long)items->count + 1;
        /* Not recorded (type 0): the block goes with the scratch heap. */
        char *text = ORVSAMBlkAlloc(NULL, scratch, ITEM_SIZE, 0);
        parse_item(item, text);
        memcpy(items->text[items->count++], text, ITEM_SIZE);
        (*done)++;
    }
}

/* The items of a comma-separated text, in a block the caller frees with
 * ORVSAMBlkFree; null for an empty text. An exception passes through. */
static Items *parse(const char *text) {
    /* Changed after setjmp and read after the jump: volatile, or the jump
     * may bring back what a register held when setjmp was called. */
    volatile uint32_t done = 0;
    HandlerFrame frame;

    /* Link the frame, then fill its jump buffer, before anything that may
     * raise. ORV_FRAME_JUMP_BUFFER is the buffer inside the packed frame. */
    ORVSAMHandlerBegin(NULL, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        if (text[0] == '\0') {
            /* Leaving the scope early: close it first. A return without
             * ORVSAMHandlerEnd would leave the frame linked after this
             * function is gone, and the next exception would jump into it. */
            ORVSAMHandlerEnd(NULL);
            return NULL;
        }
        ORVSAMSaveLong(NULL, &currentItem, ASSET_TYPE_ALWAYS);
        /* ORVSAMHeapCreate and ORVSAMBlkAlloc record what they give, with
         * the type in the low four bits of their flags, and raise exception
         * 7 when they cannot give it. */
        HeapHandle scratch = ORVSAMHeapCreate(NULL, "parse scratch", ASSET_TYPE_ALWAYS);
        char *copy = ORVSAMBlkAlloc(NULL, scratch, (uint32_t)strlen(text) + 1, ASSET_TYPE_ALWAYS);
        strcpy(copy, text);
        Items *items = ORVSAMBlkAlloc(NULL, HEAP_GENERAL, sizeof(Items), MM_ZERO_FILL | 2u);

        parse_list(copy, scratch, items, &done);

        /* The normal end: the type-1 records are undone (the copy and the
         * heap go, currentItem is written back) and the type-2 record of
         * the result is dropped: the block is the caller's now. */
        ORVSAMHandlerEnd(NULL);
        return items;
    }

    /* An exception landed: every record of the scope has been undone, the
     * result block included; the frame is still current. Close the scope
     * first, then raise again to reach the enclosing frame: raised before
     * ORVSAMHandlerEnd, it would land here once more. */
    uint32_t code = frame.code;
    printf("parse \"%s\": exception %u, items done before it: %u\n", text, code, done);
    ORVSAMHandlerEnd(NULL);
    ORVSAMException(NULL, code);
    return NULL; /* reached only when no frame is current */
}

int main(void) {
    /* Entering the assertion service enters the memory service first; each
     * is given back with its own ORVServiceTerm at the end. */
    if (ORVServiceInit(ORV_ID_SAM) == NULL)
        return fail("the assertion service did not start");
    const uint32_t blocksBefore = used_blocks(), heapsBefore = heap_count();

    Items *items = parse("alpha,beta,gamma");
    printf("parse \"alpha,beta,gamma\": %u items:", items->count);
    for (uint32_t i = 0; i < items->count; i++)
        printf(" %s", items->text[i]);
    printf("\n");
    if (used_blocks() != blocksBefore + 1 || heap_count() != heapsBefore ||
        currentItem != 0 || asset_records() != 0)
        return fail("the normal end left more than the result");
    printf("  kept: the result block; gone: the scratch heap and the copy\n");
    ORVSAMBlkFree(NULL, items);

    if (parse("") != NULL)
        return fail("an empty text gave items");

    /* main()'s own frame, which the exception passed on by parse()
     * reaches. No local of main() changes between setjmp and the jump, so
     * none needs to be volatile. */
    HandlerFrame frame;
    ORVSAMHandlerBegin(NULL, &frame);
    if (setjmp(ORV_FRAME_JUMP_BUFFER(&frame)) == 0) {
        parse("alpha,!beta,gamma");
        ORVSAMHandlerEnd(NULL);
        return fail("a bad item raised nothing");
    }
    printf("main: exception %u reached the outer frame\n", frame.code);
    ORVSAMHandlerEnd(NULL);

    if (used_blocks() != blocksBefore || heap_count() != heapsBefore)
        return fail("blocks or heaps were left behind");
    printf("  no block or heap is left of the parse\n");
    if (currentItem != 0)
        return fail("currentItem was not written back");
    printf("  currentItem is back at %ld\n", currentItem);
    if (asset_records() != 0)
        return fail("records were left on the asset stack");
    printf("  the asset stack is empty\n");

    ORVServiceTerm(ORV_ID_SAM);
    ORVServiceTerm(ORV_ID_MEM);
    if (ORVServiceGetContext() != NULL)
        return fail("the services did not all stop");
    printf("done\n");
    return 0;
}
