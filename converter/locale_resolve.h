// The locale of a converter, from the country and language it was made with.
#pragma once

#include <cstdint>

namespace csn {

// The LCID for a country code (when countryGiven) and a language text (or
// null): the rules are in zvscsn10.h, under the converter record.
uint32_t ResolveLocale(bool countryGiven, uint32_t country, const char *language);

}  // namespace csn
