// Binding the converter library: found under its bare name, beside this
// library or in a component directory, loaded through the "DLIB" service,
// its entries resolved once per binding, and counted per locale state.
#include "cls/cls.h"

#include "file/path.h"
#include "framework/module_paths.h"

#include <windows.h>

#include <cstring>


namespace cls {

const uint16_t kEntryOrdinals[kEntryCount] = {
    2,    3,    1030, 1040, 1035, 1050, 1660, 1060, 1070, 1080, 1090, 1100, 1120, 1150,
    1160, 1170, 1240, 1250, 1255, 1260, 1265, 1670, 1680, 1690, 1290, 1300, 1330, 1340,
    1350, 1360, 1370, 1380, 1390, 1400, 1410, 1420, 1440, 1471, 1480, 1490, 1500, 1510,
    1520, 1530, 1550, 1570, 1580, 1590, 1600, 1610, 1620, 1630, 1640, 1650,
    1710, 1700,  // optional
};

ConverterBinding binding = {CLS_CONVERTER_FILE, 0, 0, {}};

namespace {

const DlibServiceSlots *DlibSlots(void *dlib) {
    return framework::SlotsOf<DlibServiceSlots>(dlib);
}

uint32_t Load(void *dlib, const char *path) {
    return DlibSlots(dlib)->LoadLib(dlib, path, NoRaise);
}

// Reduces a file's path to its directory and names `file` in it.
void ReplaceFileName(char *path, const char *file) {
    fm::ChangePath(path, nullptr, nullptr, "", "");
    fm::MergePaths(path, file);
}

struct LoadAttempt {
    void *dlib;
    uint32_t library;
};

bool TryLoad(const char *path, void *context) {
    auto *attempt = static_cast<LoadAttempt *>(context);
    attempt->library = Load(attempt->dlib, path);
    return attempt->library != 0;
}

// The library under its bare name, beside this library, then in each
// component directory; `path` receives the file it was loaded from.
uint32_t SearchLibrary(void *dlib, char (&path)[kPathBuffer]) {
    path[0] = '\0';
    LoadAttempt attempt = {dlib, 0};
    if (TryLoad(binding.fileName, &attempt)) {
        if (GetModuleFileNameA(GetModuleHandleA(binding.fileName), path, kPathBuffer) == 0)
            path[0] = '\0';
        return attempt.library;
    }
    if (framework::BesideThisLibrary(binding.fileName, path) && TryLoad(path, &attempt))
        return attempt.library;
    if (framework::SearchComponentDirectories(binding.fileName, path, TryLoad, &attempt))
        return attempt.library;
    path[0] = '\0';
    return 0;
}

// All 56 entries into `entries`; false at the first required one missing.
bool ResolveEntries(void *dlib, uint32_t library, ConverterEntries *entries) {
    void *resolved[kEntryCount];
    for (size_t i = 0; i < kEntryCount; ++i) {
        resolved[i] = DlibSlots(dlib)->GetProc(dlib, library, kEntryOrdinals[i], NoRaise);
        if (resolved[i] == nullptr && i < kRequiredEntries) return false;
    }
    std::memcpy(entries, resolved, sizeof resolved);
    return true;
}

// The data file entry 1700 names, in the library's own directory.
void HandDataFileBesideLibrary(const ConverterEntries &entries, const char *libraryPath) {
    char name[kPathBuffer];
    if (libraryPath[0] == '\0' || !DataFileName(entries, name)) return;
    char path[kPathBuffer];
    std::memcpy(path, libraryPath, std::strlen(libraryPath) + 1);
    ReplaceFileName(path, name);
    const DataFileRecord record = {path, 0};
    entries.loadDataFile(&record, 1);
}

// Why the binding failed, for whoever started the service: the file and
// what went wrong with it.
void NoteLoadFailure(const char *what, uint32_t error) {
    char reason[kPathBuffer + 64];
    reason[0] = '\0';
    std::strncat(reason, binding.fileName, kPathBuffer - 1);
    std::strcat(reason, " ");
    std::strcat(reason, what);
    framework::NoteStartFailure(reason, error);
}

}  // namespace

bool DataFileName(const ConverterEntries &entries, char name[kPathBuffer]) {
    if (entries.dataFileName == nullptr || entries.loadDataFile == nullptr) return false;
    // Room for any name the entry writes, though it promises at most 35
    // characters.
    std::memset(name, 0, kPathBuffer);
    if (entries.dataFileName(name) != 0) return false;
    name[kPathBuffer - 1] = '\0';
    return true;
}

bool LoadConverterLibrary() {
    void *dlib = ORVServiceInit(ORV_ID_DLIB);
    if (dlib == nullptr) return false;
    char path[kPathBuffer];
    const uint32_t library = SearchLibrary(dlib, path);
    if (library == 0) {
        NoteLoadFailure("could not be loaded", GetLastError());
        ORVServiceTerm(ORV_ID_DLIB);
        return false;
    }
    // Bound already: one more unit of the count, holding this library
    // reference and this "DLIB" reference.
    if (binding.library != 0) {
        if (binding.library == library) {
            ++binding.loadCount;
            return true;
        }
        DlibSlots(dlib)->FreeLib(dlib, library);
        ORVServiceTerm(ORV_ID_DLIB);
        return false;
    }
    ConverterEntries entries;
    if (!ResolveEntries(dlib, library, &entries)) {
        NoteLoadFailure("lacks an entry this library needs", ERROR_PROC_NOT_FOUND);
        DlibSlots(dlib)->FreeLib(dlib, library);
        ORVServiceTerm(ORV_ID_DLIB);
        return false;
    }
    binding.entries = entries;
    HandDataFileBesideLibrary(binding.entries, path);
    binding.library = library;
    ++binding.loadCount;
    return true;
}

bool ReleaseConverterLibrary() {
    void *dlib = ORVServiceGetPtr(ORV_ID_DLIB);
    if (binding.library == 0) return false;
    if (dlib != nullptr) {
        DlibSlots(dlib)->FreeLib(dlib, binding.library);
        ORVServiceTerm(ORV_ID_DLIB);
    }
    if (--binding.loadCount == 0) binding.library = 0;
    return true;
}

}  // namespace cls
