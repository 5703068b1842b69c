/* The converter's contract header compiled as C99: its records have the
 * same layout for C binders. */
#include <stddef.h>
#include <zvscsn10.h>

size_t CsnLayoutFromC(int which) {
    switch (which) {
    case 0: return sizeof(CsnConverter);
    case 1: return offsetof(CsnConverter, options);
    case 2: return offsetof(CsnConverter, defaultString);
    case 3: return offsetof(CsnConverter, language);
    case 4: return sizeof(CsnConvertResult);
    case 5: return sizeof(CsnConvertOptions);
    case 6: return sizeof(CsnDataFile);
    default: return 0;
    }
}
