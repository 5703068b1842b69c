// Converter records: the library's own table of them, the check that a
// handle names one, and entries 2 (create), 3 (destroy), 1660 (identifier
// of a code page) and the queries 1030, 1035, 1040, 1050.
//
// The records are a static table, so that checking a handle is an address
// comparison: a handle that is not one of ours is refused without reading
// the memory it points to.
#include "converter.h"
#include "entries.h"
#include "locale_resolve.h"

#include <cstring>

namespace csn {
namespace {

Converter records[kMaxConverters];
uint32_t nextFree = 0;  // where the search for a free record starts

// Whether the platform takes the flags that check input and refuse best
// fit for the code page: the stateful pages, UTF-7, Symbol and ISCII take
// none, whatever their character size.
bool TakesFlags(uint32_t codePage) {
    const char byte = 'a';
    WCHAR unit = L'a';
    char out[8];
    SetLastError(0);
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 0 &&
        GetLastError() == ERROR_INVALID_FLAGS)
        return false;
    SetLastError(0);
    BOOL used = FALSE;
    return WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, &unit, 1, out, sizeof out, nullptr,
                               &used) != 0 ||
           GetLastError() != ERROR_INVALID_FLAGS;
}

// What an identifier converts, filled into a zeroed record; false for an
// identifier the library does not know.
bool Describe(uint32_t identifier, Converter &c) {
    uint32_t codePage;
    switch (identifier) {
    case CSN_ID_ASCII: codePage = 20127; break;
    case CSN_ID_UTF16: codePage = 1200; break;
    case CSN_ID_UTF8: codePage = CP_UTF8; break;
    default:
        if (identifier < CSN_ID_CODEPAGE_BASE || identifier > CSN_ID_CODEPAGE(0xFFFF))
            return false;
        codePage = identifier - CSN_ID_CODEPAGE_BASE;
        if (!IsValidCodePage(codePage)) return false;
        break;
    }
    c.head.identifier = identifier;
    c.head.codePage = codePage;
    c.head.unitSize = 1;
    c.worstBytesPerUnit = 3;
    c.defaultChar[0] = '?';
    c.defaultCharLength = 1;
    if (identifier == CSN_ID_UTF16) {
        c.kind = Kind::Utf16;
        c.head.unitSize = 2;
        c.head.maxCharSize = 4;
        c.worstBytesPerUnit = 2;
        return true;
    }
    if (identifier == CSN_ID_ASCII) {
        c.kind = Kind::Ascii;
        c.head.maxCharSize = 1;
        return true;
    }
    if (codePage == CP_UTF8) {
        c.kind = Kind::Utf8;
        c.head.maxCharSize = 4;
        return true;
    }
    CPINFOEXA info;
    if (!GetCPInfoExA(codePage, 0, &info)) return false;
    c.head.maxCharSize = info.MaxCharSize;
    c.defaultChar[0] = info.DefaultChar[0];
    c.defaultChar[1] = info.DefaultChar[1];
    c.defaultCharLength = info.DefaultChar[1] != 0 ? 2 : 1;
    const bool flags = TakesFlags(codePage);
    if (info.MaxCharSize == 1 && flags) {
        c.kind = Kind::SingleByte;
        // The bytes that are no character: the platform refuses them alone.
        c.everyByteValid = true;
        for (uint32_t b = 0; b < 256; ++b) {
            const char byte = char(b);
            WCHAR unit;
            if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) != 1) {
                SetBit(c.byteSet, uint8_t(b));
                c.everyByteValid = false;
            }
        }
        return true;
    }
    if (info.MaxCharSize == 2 && info.LeadByte[0] != 0 && flags) {
        c.kind = Kind::DoubleByte;
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i] != 0; i += 2)
            for (uint32_t b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                SetBit(c.byteSet, uint8_t(b));
        return true;
    }
    // Stateful encodings, those of longer characters and those that take
    // no flags: the platform converts them as whole texts only.
    c.kind = Kind::WholeText;
    c.worstBytesPerUnit = uint8_t(info.MaxCharSize > 3 ? info.MaxCharSize : 3);
    c.pieceOverhead = 8;
    return true;
}

Converter *FreeRecord() {
    for (uint32_t i = 0; i < kMaxConverters; ++i) {
        Converter &c = records[(nextFree + i) % kMaxConverters];
        if (c.head.signature != CSN_SIGNATURE) {
            nextFree = (nextFree + i + 1) % kMaxConverters;
            return &c;
        }
    }
    return nullptr;
}

// The language argument as given, at most CSN_LANGUAGE_MAX - 1 bytes.
void CopyLanguage(const char *language, char (&to)[CSN_LANGUAGE_MAX]) {
    uint32_t i = 0;
    for (; i + 1 < CSN_LANGUAGE_MAX && language[i] != 0; ++i) to[i] = language[i];
    to[i] = 0;
}

}  // namespace

Converter *Lookup(const void *handle) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&records[0]);
    if (address < first || address >= first + sizeof records) return nullptr;
    if ((address - first) % sizeof(Converter) != 0) return nullptr;
    Converter *c = reinterpret_cast<Converter *>(address);
    return c->head.signature == CSN_SIGNATURE ? c : nullptr;
}

}  // namespace csn

using namespace csn;

extern "C" uint32_t CSNAPI CsnCreate(void **handle, const void *country, const void *language,
                                     uint32_t identifier) {
    if (handle == nullptr || country == nullptr || language == nullptr) return CSN_BAD_ARGUMENT;
    Converter made{};
    if (!Describe(identifier, made)) return CSN_BAD_ARGUMENT;
    Converter *c = FreeRecord();
    if (c == nullptr) return CSN_NO_MEMORY;
    uint32_t countryCode;
    std::memcpy(&countryCode, country, sizeof countryCode);
    made.head.country = countryCode;
    CopyLanguage(static_cast<const char *>(language), made.head.language);
    made.head.locale = ResolveLocale(countryCode != CSN_WILDCARD, countryCode,
                                     std::strcmp(made.head.language, "**") == 0
                                         ? nullptr : made.head.language);
    made.head.options = CSN_OPTION_BESTFIT;
    made.head.defaultString = nullptr;
    made.head.signature = CSN_SIGNATURE;
    *c = made;
    *handle = c;
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnDestroy(void *conv) {
    Converter *c = Lookup(conv);
    if (c == nullptr) return CSN_BAD_ARGUMENT;
    *c = Converter{};
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnIdentifierOf(uint32_t *identifier, const uint32_t *codePage,
                                           uint32_t mode) {
    if (identifier == nullptr || codePage == nullptr || mode != 1) return CSN_BAD_ARGUMENT;
    const uint32_t cp = *codePage;
    uint32_t id;
    if (cp == 1200) id = CSN_ID_UTF16;
    else if (cp == CP_UTF8) id = CSN_ID_UTF8;
    else if (cp == 20127) id = CSN_ID_ASCII;
    else if (cp <= 0xFFFF && IsValidCodePage(cp)) id = CSN_ID_CODEPAGE(cp);
    else return CSN_BAD_ARGUMENT;
    *identifier = id;
    return CSN_OK;
}

extern "C" uint32_t CSNAPI CsnVersion(uint32_t *version) {
    if (version == nullptr) return CSN_BAD_ARGUMENT;
    *version = CSN_VERSION;
    return CSN_OK;
}

namespace {
template <uint32_t CsnConverter::*field>
uint32_t Query(void *conv, uint32_t *out) {
    const Converter *c = Lookup(conv);
    if (c == nullptr || out == nullptr) return CSN_BAD_ARGUMENT;
    *out = c->head.*field;
    return CSN_OK;
}
}  // namespace

extern "C" uint32_t CSNAPI CsnIdentifier(void *conv, uint32_t *out) {
    return Query<&CsnConverter::identifier>(conv, out);
}
extern "C" uint32_t CSNAPI CsnCodePage(void *conv, uint32_t *out) {
    return Query<&CsnConverter::codePage>(conv, out);
}
extern "C" uint32_t CSNAPI CsnMaxCharSize(void *conv, uint32_t *out) {
    return Query<&CsnConverter::maxCharSize>(conv, out);
}
