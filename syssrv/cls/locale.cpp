// Locale states: the system's locale values read afresh, the two default
// strings, and one converter for each of the nine assigned character sets.
#include "cls/cls.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace cls {

// Builds and takes apart the locale state that instances share. InitLocaleState binds the
// converter library first, because the later steps call its entries, then offers it a data file,
// allocates the default strings, reads the system's locale and creates the converters from a
// table. Each converter record finally receives the address of a default string owned by the
// state. Teardown therefore destroys the converters while the library is still bound and frees the
// strings last.
const char kWildcard[4] = {'*', '*', '\0', '\0'};

namespace {

constexpr int kDbcsMetric = 42;                 // SM_DBCSENABLED
constexpr LCTYPE kDefaultAnsiCodePage = 0x1004;  // LOCALE_IDEFAULTANSICODEPAGE
constexpr size_t kLanguageBuffer = 32;
constexpr size_t kCodePageBuffer = 10;

// The locale values, process-wide, read again for every state built.
uint32_t ansiCodePage;
uint32_t country;
char language[kLanguageBuffer];
// Set 3 uses these constants, so its converter does not follow the user's country and language.
const uint32_t fixedCountry = 1;
const char fixedLanguage[] = "en";

// Has to run before the code page is looked up and the converters are created, as both take the
// addresses of these variables. Missing profile entries fall back to 1 and "en".
void ReadLocaleValues() {
    ansiCodePage = GetACP();
    country = GetProfileIntA("intl", "iCountry", 1);
    GetProfileStringA("intl", "sLanguage", "en", language, sizeof language);
}

// The data file entry 1700 names, in the TLB path. A path and name that do
// not fit one path buffer name no file: none is handed on.
void HandDataFileInTlbPath(const ConverterEntries &entries) {
    const char *directory = TlbPath();
    char name[kPathBuffer];
    // A true answer from DataFileName also means that both optional entries exist, which makes the
    // loadDataFile call below possible.
    if (directory[0] == '\0' || !DataFileName(entries, name)) return;
    const size_t directoryLength = std::strlen(directory);
    const size_t nameLength = std::strlen(name);
    // The 1 is the terminator: a directory of 200 characters and a name of 59 just fill the 260
    // bytes, a name of 60 is dropped.
    if (directoryLength + nameLength + 1 > kPathBuffer) return;
    char path[kPathBuffer];
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, name, nameLength + 1);
    const DataFileRecord record = {path, 0};
    // The status is ignored, so the state is built whether or not the file was taken.
    entries.loadDataFile(&record, 1);
}

// Works on a partly built state too, since unassigned pairs hold null, and a second call finds
// nothing to destroy. The library must still be bound.
void DestroyConverters(LocaleState *state) {
    for (ConverterPair &pair : state->pairs) {
        pair.identifier = CLS_CONV_NONE;
        if (pair.handle != nullptr) Entries().destroy(pair.handle);
        pair.handle = nullptr;
    }
}

void FreeDefaultStrings(LocaleState *state) {
    if (state->narrowDefault != nullptr) ORVMMBlkFree(nullptr, state->narrowDefault);
    if (state->wideDefault != nullptr) ORVMMBlkFree(nullptr, state->wideDefault);
    state->narrowDefault = nullptr;
    state->wideDefault = nullptr;
}

// One row for each converter to create: the pair it fills and the arguments for entry 2.
struct PairPlan {
    uint32_t set;
    uint32_t identifier;
    const void *country;
    const void *language;
    bool wide;  // takes the wide default string
};

// Stores the pointer itself, not the characters, so the string must live as long as the converter.
void WriteDefaultString(Conv converter, const void *text) {
    std::memcpy(static_cast<char *>(converter) + kDefaultStringOffset, &text, sizeof text);
}

}  // namespace

bool IsWindowsNT() { return (GetVersion() & 0x80000000u) == 0; }

uint32_t IdentifierOfLayout(uint32_t layout, uint32_t *identifier) {
    char text[kCodePageBuffer] = {};
    // The low word of a layout is its language: 0x04090409 gives locale 0x0409, whose text "1252"
    // becomes code page 1252. If the call fails, the cleared buffer parses as 0.
    GetLocaleInfoA(layout & 0xFFFF, kDefaultAnsiCodePage, text, sizeof text);
    text[kCodePageBuffer - 1] = '\0';
    const uint32_t codePage = static_cast<uint32_t>(std::atoi(text));
    return Entries().identifierOf(identifier, &codePage, 1);
}


// On failure everything taken so far is given back, and the caller frees only the block.
// FreeLocaleState must not follow, because the pairs may not be set yet.
bool InitLocaleState(LocaleState *state) {
    if (!LoadConverterLibrary()) return false;
    const ConverterEntries &entries = Entries();
    HandDataFileInTlbPath(entries);

    state->narrowDefault = static_cast<char *>(ORVMMBlkAlloc(nullptr, HEAP_INTERNAL, 2, 0));
    state->wideDefault = static_cast<uint16_t *>(ORVMMBlkAlloc(nullptr, HEAP_INTERNAL, 4, 0));
    if (state->narrowDefault == nullptr || state->wideDefault == nullptr) {
        FreeDefaultStrings(state);
        ReleaseConverterLibrary();
        return false;
    }
    state->narrowDefault[0] = 0x7F;
    state->narrowDefault[1] = 0x00;
    state->wideDefault[0] = 0x007F;
    state->wideDefault[1] = 0x0000;

    state->dbcsFlag = static_cast<uint32_t>(GetSystemMetrics(kDbcsMetric));
    // The block arrives uncleared, and DestroyConverters walks all the pairs if a creation fails.
    // Sets 6 to 12 stay unassigned for good.
    for (ConverterPair &pair : state->pairs) pair = {CLS_CONV_NONE, nullptr};
    ReadLocaleValues();

    uint32_t ansiIdentifier = CLS_CONV_NONE;
    entries.identifierOf(&ansiIdentifier, &ansiCodePage, 1);
    uint32_t keyboardIdentifier = ansiIdentifier;
    const void *keyboardCountry = &country;
    const void *keyboardLanguage = language;
    // Outside the NT family set 4 follows the thread's keyboard layout, with wildcards for country
    // and language. On NT, or when the lookup fails, it keeps the ANSI identifier and the system's
    // values.
    if (!IsWindowsNT()) {
        const uint32_t layout = reinterpret_cast<uint32_t>(GetKeyboardLayout(0));
        if (IdentifierOfLayout(layout, &keyboardIdentifier) == 0) {
            keyboardCountry = kWildcard;
            keyboardLanguage = kWildcard;
        } else {
            keyboardIdentifier = ansiIdentifier;
        }
    }

    const PairPlan plan[] = {
        {0, ansiIdentifier, &country, language, false},
        {3, CLS_CONV_82, &fixedCountry, fixedLanguage, false},
        {2, CLS_CONV_256, &country, language, false},
        {1, CLS_CONV_160, &country, language, true},
        {4, keyboardIdentifier, keyboardCountry, keyboardLanguage, true},
        {5, CLS_CONV_256, &country, language, true},
        {15, CLS_CONV_160, &country, language, true},
        {14, CLS_CONV_256, &country, language, false},
        {13, CLS_CONV_256, &country, language, false},
    };
    for (const PairPlan &p : plan) {
        ConverterPair &pair = state->pairs[p.set];
        pair.identifier = p.identifier;
        // If the row for set 1 fails, the converters of sets 0, 3 and 2 already exist and are
        // destroyed here.
        if (entries.create(&pair.handle, p.country, p.language, p.identifier) != 0) {
            pair.handle = nullptr;  // a converter that failed was not made
            DestroyConverters(state);
            ReleaseConverterLibrary();
            FreeDefaultStrings(state);
            return false;
        }
    }
    for (const PairPlan &p : plan) {
        WriteDefaultString(state->pairs[p.set].handle,
                           p.wide ? static_cast<const void *>(state->wideDefault)
                                  : static_cast<const void *>(state->narrowDefault));
    }
    // Only the field is set, not the converters' option bytes; SetConvOption with this same value
    // returns early.
    state->convOption = kBuiltOption;
    // NewInstance raises the count for each instance it puts on the state.
    state->referenceCount = 0;
    return true;
}

// Leaves the block itself to the caller, who knows its memory service.
void FreeLocaleState(LocaleState *state) {
    DestroyConverters(state);
    ReleaseConverterLibrary();
    FreeDefaultStrings(state);
}

}  // namespace cls
