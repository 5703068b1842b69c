/* The public header compiled as C99: the records must have the same layout
 * for C callers as for the library, which is compiled as C++. */
#include <stddef.h>
#include <zvssn31.h>

size_t HeaderLayoutFromC(int which) {
    switch (which) {
    case 0: return sizeof(ServiceContext);
    case 1: return sizeof(ServiceEntry);
    case 2: return sizeof(BlockHeader);
    case 3: return sizeof(SegmentHeader);
    case 4: return sizeof(LargeBlockHeader);
    case 5: return offsetof(ServiceContext, capacity);
    case 6: return offsetof(SegmentHeader, smallBlockSize);
    case 7: return offsetof(LargeBlockHeader, heap);
    case 8: return sizeof(MemServiceSlots);
    default: return 0;
    }
}

/* Taking the address of an exported function from C checks that the
 * declaration links against the import library. */
void *HeaderExportFromC(void) { return (void *)&ORVServiceGetContext; }
