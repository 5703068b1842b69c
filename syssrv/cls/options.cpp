// Changes to the shared locale state: the converter of set 4 re-made for a
// keyboard layout's code page, and the conversion option.
#include "cls/cls.h"

namespace cls {

namespace {

constexpr uint32_t kKeyboardSet = 4;
// The converters whose option byte follows the conversion option.
constexpr uint32_t kOptionSets[] = {5, 13};

}  // namespace

uint32_t ORVAPI SetKeyboardLayout(void *self, uint32_t layout) {
    if (IsWindowsNT()) return kRefused;
    uint32_t identifier = 0;
    const uint32_t status = IdentifierOfLayout(layout, &identifier);
    if (status != 0) return status;
    ConverterPair &pair = Self(self)->state->pairs[kKeyboardSet];
    if (pair.identifier == identifier) return 0;
    Conv converter = nullptr;
    const uint32_t made = Entries().create(&converter, kWildcard, kWildcard, identifier);
    if (made != 0) return made;
    pair.identifier = CLS_CONV_NONE;
    if (pair.handle != nullptr) Entries().destroy(pair.handle);
    pair.handle = converter;
    pair.identifier = identifier;
    return 0;
}

uint32_t ORVAPI SetConvOption(void *self, uint32_t value) {
    if (value >= kOptionLimit) return kRefused;
    LocaleState *state = Self(self)->state;
    if (value == state->convOption) return 0;
    state->convOption = value;
    for (uint32_t set : kOptionSets) {
        if (Conv converter = state->pairs[set].handle)
            static_cast<uint8_t *>(converter)[kOptionByteOffset] = static_cast<uint8_t>(value);
    }
    return 0;
}

uint32_t ORVAPI GetConvOption(void *self) { return Self(self)->state->convOption; }

}  // namespace cls
