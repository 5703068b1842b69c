// Environment variables of the C runtime, by name or by position.
//
// The runtime's copy of the environment is the one read here (getenv and
// its environment array), so a variable set with _putenv is seen at once.
#include "plat/plat.h"

#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Names are copied into a buffer of their own before upper-casing.
constexpr size_t kMaxName = 255;

}  // namespace

int16_t ORVAPI Environ(void *, uint16_t index, const char *name, char **result) {
    if (result == nullptr) return 0;
    if (name != nullptr) {
        char upper[kMaxName + 1];
        std::strncpy(upper, name, kMaxName);
        upper[kMaxName] = '\0';
        CharUpperA(upper);
        *result = std::getenv(upper);
        return 1;
    }
    char **entries = *__p__environ();
    if (entries == nullptr) return 0;
    // The array ends with a null entry: stop there, before the index.
    for (uint32_t at = 0; at <= index; ++at)
        if (entries[at] == nullptr) return 0;
    *result = entries[index];
    return 1;
}

}  // namespace plat
