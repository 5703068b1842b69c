/* The library manager's part of the public header compiled as C99: its
 * records and slot table have the same layout for C callers. */
#include <stddef.h>
#include <zvssn31.h>

size_t DlibLayoutFromC(int which) {
    switch (which) {
    case 0: return sizeof(LibEntry);
    case 1: return offsetof(LibEntry, referenceCount);
    case 2: return offsetof(LibEntry, handle);
    case 3: return sizeof(DlibServiceSlots);
    case 4: return offsetof(DlibServiceSlots, EnterLib);
    case 5: return offsetof(DlibServiceSlots, DefineStaticLib);
    default: return 0;
    }
}

/* Taking the addresses of the exports from C checks that the declarations
 * link against the import library. */
void *DlibExportFromC(int which) {
    switch (which) {
    case 0: return (void *)&ORVLMLoadLibEx;
    case 1: return (void *)&dtFreeLib;
    default: return (void *)&DLIBMessageProc;
    }
}
