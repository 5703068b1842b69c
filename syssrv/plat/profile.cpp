// The international settings of the profile section "intl". Three of them
// (the calendar type and the two date formats) are read from the users'
// default settings in the registry first, where they are kept for every
// user; the others, and those three when the registry has none, come from
// the profile.
#include "plat/plat.h"

#include <cstdlib>

namespace plat {

namespace {

constexpr char kSection[] = "intl";
constexpr char kDefaultUserKey[] = ".DEFAULT\\Control Panel\\International";
constexpr uint16_t kFirstText = PF_SDECIMAL;
constexpr UINT kNoNumber = static_cast<UINT>(-1);
// A number setting's text in the registry is read into 11 bytes: ten
// digits and the terminator.
constexpr DWORD kNumberText = 11;

const char *const kSettingNames[PF_SETTING_COUNT] = {
    "iTLZero",   "iTime",     "iCurrency", "iCurrDigits", "iNegCurr",   "iDigits",
    "iLZero",    "iCountry",  "iCalendarType", "sDecimal", "sThousand", "sDate",
    "sTime",     "s1159",     "s2359",     "sCurrency",   "sShortDate", "sLongDate",
};

bool RegistryFirst(uint16_t index) {
    return index == PF_ICALENDARTYPE || index == PF_SSHORTDATE || index == PF_SLONGDATE;
}

// Reads a value of the default user's settings into `text` (`size` bytes)
// and terminates it inside them: the registry keeps a string's NUL only if
// the writer stored one. False when the key or the value cannot be read.
bool ReadDefaultUserValue(const char *name, char *text, DWORD size) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_USERS, kDefaultUserKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD length = size;
    const bool read = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE *>(text),
                                       &length) == ERROR_SUCCESS;
    RegCloseKey(key);
    if (read) text[length < size ? length : size - 1] = '\0';
    return read;
}

bool ReadNumber(uint16_t index, uint32_t *result) {
    const char *name = kSettingNames[index];
    if (RegistryFirst(index)) {
        char text[kNumberText];
        if (ReadDefaultUserValue(name, text, kNumberText)) {
            *result = static_cast<uint32_t>(std::atoi(text));
            return true;
        }
    }
    const UINT number = GetProfileIntA(kSection, name, static_cast<INT>(kNoNumber));
    if (number == kNoNumber) return false;
    *result = number;
    return true;
}

bool ReadText(uint16_t index, char *buffer) {
    const char *name = kSettingNames[index];
    if (RegistryFirst(index) && ReadDefaultUserValue(name, buffer, PF_TEXT_BUFFER)) return true;
    buffer[0] = '\0';
    const DWORD length = GetProfileStringA(kSection, name, "", buffer, PF_TEXT_BUFFER);
    // An empty setting counts as none.
    return length >= 1 && length < PF_TEXT_BUFFER && buffer[0] != '\0';
}

}  // namespace

int16_t ORVAPI GetProfile(void *, uint16_t index, uint32_t *result, char *buffer) {
    if (result == nullptr) return 0;
    const bool text = index >= kFirstText;
    // A text needs the caller's buffer; a number does without.
    const bool found = index < PF_SETTING_COUNT &&
                       (text ? buffer != nullptr && ReadText(index, buffer)
                             : ReadNumber(index, result));
    if (!found) {
        *result = 0;
        return 0;
    }
    if (text) *result = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    return 1;
}

}  // namespace plat
