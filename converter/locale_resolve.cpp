// Finding the system locale of a country code and a language name. The
// system's locales are enumerated once per distinct request: the character
// services make their converters with the same pair again and again, so
// the last answer is kept.
#include "locale_resolve.h"
#include "converter.h"

#include <cstring>

namespace csn {
namespace {

constexpr uint32_t kNameMax = 85;  // LOCALE_NAME_MAX_LENGTH

struct Search {
    bool countryGiven;
    uint32_t country;
    WCHAR language[CSN_LANGUAGE_MAX];
    LCID user;
    LCID both = 0;          // country and language match
    LCID userLanguage = 0;  // the user's locale, when its language matches
    LCID anyLanguage = 0;   // the first locale of the language
};

bool SameText(const WCHAR *a, const WCHAR *b) {
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

bool LanguageMatches(const WCHAR *name, const WCHAR *language) {
    static const LCTYPE kForms[] = {LOCALE_SABBREVLANGNAME, LOCALE_SISO639LANGNAME,
                                    LOCALE_SISO639LANGNAME2};
    if (SameText(name, language)) return true;
    WCHAR value[kNameMax];
    for (LCTYPE form : kForms)
        if (GetLocaleInfoEx(name, form, value, kNameMax) > 0 && SameText(value, language))
            return true;
    return false;
}

// Of several locales that match alike (country 1 and "en": the United
// States, Canada, the Caribbean...): the user's own, else the language's
// default sublanguage, else the first found.
bool Better(LCID candidate, LCID found, LCID user) {
    if (found == 0) return true;
    if (found == user) return false;
    if (candidate == user) return true;
    return SUBLANGID(LANGIDFROMLCID(candidate)) == SUBLANG_DEFAULT &&
           SUBLANGID(LANGIDFROMLCID(found)) != SUBLANG_DEFAULT;
}

BOOL CALLBACK Visit(LPWSTR name, DWORD, LPARAM context) {
    Search &s = *reinterpret_cast<Search *>(context);
    WCHAR value[kNameMax];
    // Neutral locales ("en") name a language without a country.
    if (name[0] == 0 || (GetLocaleInfoEx(name, LOCALE_INEUTRAL, value, kNameMax) > 0 &&
                         value[0] == L'1'))
        return TRUE;
    const LCID lcid = LocaleNameToLCID(name, 0);
    // Locales without an LCID of their own cannot be given to the A and
    // LCID-based calls.
    if (lcid == 0 || lcid == LOCALE_CUSTOM_UNSPECIFIED) return TRUE;
    if (!LanguageMatches(name, s.language)) return TRUE;
    if (Better(lcid, s.anyLanguage, s.user)) s.anyLanguage = lcid;
    if (lcid == s.user) s.userLanguage = lcid;
    if (s.countryGiven && GetLocaleInfoEx(name, LOCALE_ICOUNTRY, value, kNameMax) > 0) {
        uint32_t code = 0;
        bool digits = value[0] != 0;
        for (const WCHAR *v = value; *v != 0; ++v) {
            if (*v < L'0' || *v > L'9') digits = false;
            else code = code * 10 + uint32_t(*v - L'0');
        }
        if (digits && code == s.country && Better(lcid, s.both, s.user)) s.both = lcid;
    }
    return TRUE;
}

struct Remembered {
    bool valid = false;
    bool countryGiven;
    uint32_t country;
    char language[CSN_LANGUAGE_MAX];
    LCID user;
    LCID answer;
} last;

}  // namespace

uint32_t ResolveLocale(bool countryGiven, uint32_t country, const char *language) {
    const LCID user = GetUserDefaultLCID();
    if (language == nullptr || language[0] == 0) return user;
    if (last.valid && last.countryGiven == countryGiven && last.country == country &&
        last.user == user && std::strcmp(last.language, language) == 0)
        return last.answer;

    Search s{countryGiven, country, {}, user};
    if (MultiByteToWideChar(CP_ACP, 0, language, -1, s.language, CSN_LANGUAGE_MAX) == 0)
        return user;
    EnumSystemLocalesEx(&Visit, LOCALE_ALL, reinterpret_cast<LPARAM>(&s), nullptr);
    LCID answer = s.both;
    if (answer == 0) answer = s.userLanguage;
    if (answer == 0) answer = s.anyLanguage;
    if (answer == 0) answer = user;

    last.valid = true;
    last.countryGiven = countryGiven;
    last.country = country;
    std::strcpy(last.language, language);
    last.user = user;
    last.answer = answer;
    return answer;
}

}  // namespace csn
