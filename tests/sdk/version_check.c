/*
 * version_check.c - reads a DLL's version resource as Windows shows it and
 * compares it with the release: version_check <dll> <x.y.z>.
 * The fixed part must hold x.y.z.0 for file and product and the DLL file
 * type; the strings of the first translation must give ProductName
 * "zvssn31", FileVersion and ProductVersion x.y.z, OriginalFilename the
 * DLL's own name and a FileDescription. Prints what it read; exits 0 when
 * all of it matches, else 1 with the first mismatch.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static int mismatch(const char *dll, const char *what) {
    fprintf(stderr, "version_check %s: %s\n", dll, what);
    return 1;
}

/* The string value `name` of the translation, or null. */
static const char *string_value(void *info, const WORD *translation, const char *name) {
    char path[96];
    char *value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0],
             translation[1], name);
    if (!VerQueryValueA(info, path, (void **)&value, &length) || length == 0)
        return NULL;
    return value;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: version_check <dll> <x.y.z>\n");
        return 2;
    }
    const char *dll = argv[1], *version = argv[2];
    unsigned major = 0, minor = 0, patch = 0;
    if (sscanf(version, "%u.%u.%u", &major, &minor, &patch) != 3)
        return mismatch(dll, "the expected version is not x.y.z");

    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    if (size == 0)
        return mismatch(dll, "no version resource");
    void *info = malloc(size);
    if (info == NULL || !GetFileVersionInfoA(dll, 0, size, info))
        return mismatch(dll, "GetFileVersionInfoA failed");

    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(info, "\\", (void **)&fixed, &length) || length < sizeof *fixed)
        return mismatch(dll, "no fixed file information");
    printf("%s: file %lu.%lu.%lu.%lu product %lu.%lu.%lu.%lu type %lu\n", dll,
           fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
           fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF,
           fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xFFFF,
           fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xFFFF,
           fixed->dwFileType);
    DWORD wantMS = (major << 16) | minor, wantLS = patch << 16;
    if (fixed->dwSignature != 0xFEEF04BD)
        return mismatch(dll, "bad signature of the fixed file information");
    if (fixed->dwFileVersionMS != wantMS || fixed->dwFileVersionLS != wantLS)
        return mismatch(dll, "FILEVERSION is not the release's");
    if (fixed->dwProductVersionMS != wantMS || fixed->dwProductVersionLS != wantLS)
        return mismatch(dll, "PRODUCTVERSION is not the release's");
    if (fixed->dwFileType != VFT_DLL)
        return mismatch(dll, "the file type is not VFT_DLL");

    WORD *translation = NULL;
    if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&translation, &length) ||
        length < 4)
        return mismatch(dll, "no translation");

    const char *base = strrchr(dll, '\\');
    base = base ? base + 1 : dll;
    /* A null `want`: the string must be there, with any text. */
    const struct {
        const char *name, *want;
    } strings[] = {{"ProductName", "zvssn31"},  {"FileVersion", version},
                   {"ProductVersion", version}, {"OriginalFilename", base},
                   {"FileDescription", NULL}};
    for (size_t i = 0; i < sizeof strings / sizeof strings[0]; i++) {
        const char *value = string_value(info, translation, strings[i].name);
        printf("%s: %s = \"%s\"\n", dll, strings[i].name, value ? value : "(none)");
        if (value == NULL || (strings[i].want && strcmp(value, strings[i].want) != 0)) {
            char what[96];
            snprintf(what, sizeof what, "%s is not \"%s\"", strings[i].name,
                     strings[i].want ? strings[i].want : "present");
            return mismatch(dll, what);
        }
    }
    free(info);
    return 0;
}
