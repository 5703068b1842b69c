// Key strings into key lists. The parser reads the string once, item by
// item; the open groups and the modifiers still waiting for their item are
// kept on a byte stack of its own (never deeper than the string is long),
// so that deep nesting costs memory rather than the caller's stack.
#include "ipc/ipc.h"
#include "ipc/platform.h"

#include <cstdlib>
#include <cstring>

namespace ipc {

namespace {

// On the parser's stack: an open group. Every other entry is the event
// code of a modifier waiting for its item.
constexpr uint8_t kGroupMark = '(';

struct Builder {
    KeyList *list;  // made on the first event
    int error;
    bool doubleByte;
};

bool Fail(Builder &b, int error) {
    if (b.error == kParseOk) b.error = error;
    return false;
}

// Room for `extra` more event bytes. The capacity grows in steps of 2048
// and never beyond what a 16-bit count can hold.
bool Reserve(Builder &b, uint32_t extra) {
    const uint32_t used = b.list != nullptr ? b.list->count : 0;
    const uint32_t need = used + extra;
    if (need > kMaxListEvents) return Fail(b, kParseNoMemory);
    if (b.list != nullptr && need <= b.list->capacity) return true;
    const uint32_t capacity = (need + kListGrowth - 1) / kListGrowth * kListGrowth;
    auto *list = static_cast<KeyList *>(platform::AllocProcessMemory(kKeyListHeader + capacity));
    if (list == nullptr) return Fail(b, kParseNoMemory);
    if (b.list != nullptr) {
        std::memcpy(list, b.list, kKeyListHeader + b.list->count);
        platform::FreeProcessMemory(b.list);
    } else {
        std::memset(list, 0, kKeyListHeader);
    }
    list->capacity = static_cast<uint16_t>(capacity);
    b.list = list;
    return true;
}

// `length` event bytes, `times` times over.
bool Emit(Builder &b, const uint8_t *events, uint32_t length, uint32_t times = 1) {
    if (b.error != kParseOk || !Reserve(b, length * times)) return false;
    for (uint32_t i = 0; i < times; ++i) {
        std::memcpy(b.list->events + b.list->count, events, length);
        b.list->count = static_cast<uint16_t>(b.list->count + length);
    }
    return true;
}

bool EmitCode(Builder &b, uint8_t code) { return Emit(b, &code, 1); }

const char *NextCharacter(const Builder &b, const char *p) {
    if (b.doubleByte && platform::IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != '\0') return p + 2;
    return p + 1;
}

// Codes a key scan may give that cannot be played as a key: 0xFF (no key
// types the character), the modifier toggles and 0, which the player
// takes for other events.
bool PlayableKey(uint8_t code) {
    return code != 0 && code != kShiftEvent && code != kControlEvent && code != kAltEvent &&
           code != kCharacterEvent;
}

// One character (one byte, or a lead and a trail byte) typed `times`
// times: its key, between shift events when it needs shift, or character
// events when it is not ASCII or no key types it.
bool EmitCharacter(Builder &b, const char *text, size_t length, uint32_t times) {
    const uint8_t first = static_cast<uint8_t>(text[0]);
    if (length == 2) {
        const uint8_t events[] = {kCharacterEvent, first, kCharacterEvent,
                                  static_cast<uint8_t>(text[1])};
        return Emit(b, events, sizeof events, times);
    }
    const int16_t scan = first < 0x80 ? platform::KeyScan(text[0]) : -1;
    const uint8_t code = static_cast<uint8_t>(scan & 0xFF);
    if (scan == -1 || !PlayableKey(code)) {
        const uint8_t events[] = {kCharacterEvent, first};
        return Emit(b, events, sizeof events, times);
    }
    const bool shift = (scan & 0x100) != 0;
    if (shift && !EmitCode(b, kShiftEvent)) return false;
    if (!Emit(b, &code, 1, times)) return false;
    return !shift || EmitCode(b, kShiftEvent);
}

// A brace item; `p` is just past the opening brace. Answers where reading
// goes on, or null with the error set.
const char *ParseBrace(Builder &b, const char *p) {
    const char *name = p;
    const char *end = p;
    if (*end == '}') ++end;  // {}}: the closing brace itself is the name
    while (*end != '\0' && *end != ' ' && *end != '}') end = NextCharacter(b, end);
    if (*end == '\0') {
        Fail(b, kParseUnbalanced);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(end - name);
    uint32_t count = 1;
    const char *close = end;
    if (*end == ' ') {
        count = static_cast<uint16_t>(std::atoi(end + 1));
        while (*close != '\0' && *close != '}') close = NextCharacter(b, close);
        if (*close == '\0') {
            Fail(b, kParseUnbalanced);
            return nullptr;
        }
        if (count == 0) {
            Fail(b, kParseZeroCount);
            return nullptr;
        }
    }
    if (length > kMaxKeyName) {
        Fail(b, kParseUnknownKey);
        return nullptr;
    }
    char text[kMaxKeyName + 1];
    std::memcpy(text, name, length);
    text[length] = '\0';
    const uint8_t code = LookupKeyName(text);
    const bool oneCharacter = length == 1 || (length == 2 && NextCharacter(b, name) == end);
    bool done;
    if (code != 0)
        done = Emit(b, &code, 1, count);
    else if (oneCharacter)
        done = EmitCharacter(b, name, length, count);
    else
        done = Fail(b, kParseUnknownKey);
    return done ? close + 1 : nullptr;
}

uint8_t ModifierEvent(char c) {
    switch (c) {
    case '+': return kShiftEvent;
    case '^': return kControlEvent;
    case '%': return kAltEvent;
    default: return 0;
    }
}

// The item just read is complete: the modifiers waiting for it let go,
// innermost first, up to the enclosing group.
void ReleaseModifiers(Builder &b, const uint8_t *stack, size_t &depth) {
    while (depth > 0 && stack[depth - 1] != kGroupMark && b.error == kParseOk)
        EmitCode(b, stack[--depth]);
}

}  // namespace

int ParseKeys(const char *keys, bool doubleByte, KeyList **out) {
    *out = nullptr;
    if (keys == nullptr || *keys == '\0') return kParseOk;
    const size_t length = std::strlen(keys);
    auto *stack = static_cast<uint8_t *>(platform::AllocProcessMemory(length));
    if (stack == nullptr) return kParseNoMemory;
    size_t depth = 0;
    size_t groups = 0;
    Builder b{nullptr, kParseOk, doubleByte};
    const char *p = keys;
    while (b.error == kParseOk && *p != '\0') {
        const char c = *p;
        if (const uint8_t modifier = ModifierEvent(c)) {
            // Pressed now, released once its item is complete.
            if (EmitCode(b, modifier)) stack[depth++] = modifier;
            ++p;
            continue;
        }
        if (c == '(') {
            stack[depth++] = kGroupMark;
            ++groups;
            ++p;
            continue;
        }
        if (c == ')' && groups > 0) {
            // Modifiers still waiting inside the group apply to nothing.
            ReleaseModifiers(b, stack, depth);
            --depth;
            --groups;
            ++p;
        } else if (c == '~') {
            EmitCode(b, kEnterKey);
            ++p;
        } else if (c == '{') {
            p = ParseBrace(b, p + 1);
            if (p == nullptr) break;
        } else {
            const char *next = NextCharacter(b, p);
            EmitCharacter(b, p, static_cast<size_t>(next - p), 1);
            p = next;
        }
        ReleaseModifiers(b, stack, depth);
    }
    // At the end, a modifier applies to nothing; a group still open is an
    // error.
    while (b.error == kParseOk && depth > 0) {
        const uint8_t top = stack[--depth];
        if (top == kGroupMark)
            Fail(b, kParseUnbalanced);
        else
            EmitCode(b, top);
    }
    platform::FreeProcessMemory(stack);
    if (b.error != kParseOk) {
        if (b.list != nullptr) platform::FreeProcessMemory(b.list);
        return b.error;
    }
    *out = b.list;
    return kParseOk;
}

}  // namespace ipc
