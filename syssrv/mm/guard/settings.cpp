// The guard and leak settings: the instance's defaults (the registry values
// read when the instance is made, or parameters 5 to 7 with the default
// flag) and a record for every heap that has a setting. An instance that
// never had one has no guard state at all, and its allocations pay one test.
#include "framework/registry.h"
#include "mm/guard/guard.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace mm {

namespace {

// Turns registry text and parameter calls into guard settings, held as instance defaults in
// GuardState and as one record per heap in a linked list. ReadGuardDefaults parses the registry
// text and GuardParam changes defaults, a heap's record or both. GuardHeapCreated copies the
// defaults into a record, so a later change of the defaults leaves existing records as they are.
// Writers get the state through GuardStateOf, which makes it on first need; readers take a null
// state as everything off.
constexpr uint32_t kSamplerSeed = 0x2545F491u;
constexpr const char kGuardValue[] = "HeapGuard";
constexpr const char kLeaksValue[] = "HeapLeaks";

// What a heap without a record has: everything off.
constexpr HeapGuardSetting kNoSetting = {nullptr, 0, kGuardOff, kDefaultSampleEvery, 0, 0};

// Finds the heap's record or puts a new one at the head of the list. The search comes first, so a
// heap has at most one record. Null means that the state or the record could not be allocated, and
// the callers then drop the setting without a report.
HeapGuardSetting *SettingFor(MemService *ms, SegmentHeader *root) {
    GuardState *guard = GuardStateOf(ms);
    if (guard == nullptr) return nullptr;
    if (HeapGuardSetting *known = SettingOf(guard, root)) return known;
    auto *setting = static_cast<HeapGuardSetting *>(std::calloc(1, sizeof(HeapGuardSetting)));
    if (setting == nullptr) return nullptr;
    *setting = kNoSetting;
    setting->heap = Addr(root);
    setting->next = guard->heaps;
    guard->heaps = setting;
    return setting;
}

uint16_t Field(const HeapGuardSetting &setting, uint32_t parameter) {
    if (parameter == MMPARAM_GUARD) return setting.mode;
    if (parameter == MMPARAM_GUARD_SAMPLE) return setting.every;
    return setting.leaks;
}

void SetField(HeapGuardSetting &setting, uint32_t parameter, uint16_t value) {
    if (parameter == MMPARAM_GUARD) setting.mode = value;
    else if (parameter == MMPARAM_GUARD_SAMPLE) setting.every = value;
    else setting.leaks = value;
    setting.countdown = 0;  // the sampler starts afresh
}

// The defaults live in the state's own setting-shaped fields.
HeapGuardSetting DefaultsOf(const GuardState *guard) {
    // Answers for a null state too, so that asking for the defaults never creates one.
    HeapGuardSetting defaults = kNoSetting;
    if (guard != nullptr) {
        defaults.mode = guard->defaultMode;
        defaults.every = guard->defaultEvery;
        defaults.leaks = guard->defaultLeaks;
    }
    return defaults;
}

void StoreDefaults(GuardState *guard, const HeapGuardSetting &defaults) {
    guard->defaultMode = defaults.mode;
    guard->defaultEvery = defaults.every;
    guard->defaultLeaks = defaults.leaks;
}

// Header-less blocks can be neither guarded nor listed.
bool TakesGuards(const SegmentHeader *root) { return (root->flags & SEG_NOOVERHEAD) == 0; }

// ---- the registry values ---------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without blanks around it, lower-cased (the values are ASCII).
void Normalise(char *text) {
    // Works in place: the write position never passes the read position, so the overlap does no
    // harm. For "  Sample 5 " start is 2 characters in, length comes to 8 and the result is
    // "sample 5". Blanks inside the text stay, and a text of blanks alone becomes empty.
    char *start = text;
    while (IsBlank(*start)) ++start;
    size_t length = std::strlen(start);
    while (length > 0 && IsBlank(start[length - 1])) --length;
    for (size_t i = 0; i < length; ++i) {
        const char c = start[i];
        text[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    text[length] = '\0';
}

// "sample" alone takes the default N; "sample N" needs a number of at most
// 65535 (the parameter is 16 bits). False for anything else.
bool ParseSample(const char *text, uint16_t *every) {
    if (std::strncmp(text, "sample", 6) != 0) return false;
    const char *at = text + 6;
    if (*at == '\0') {
        *every = kDefaultSampleEvery;
        return true;
    }
    // A blank must follow the word, so "sample5" and "sampled" are refused.
    if (!IsBlank(*at)) return false;
    while (IsBlank(*at)) ++at;
    uint32_t value = 0;
    const char *digits = at;
    for (; *at >= '0' && *at <= '9'; ++at) {
        value = value * 10 + static_cast<uint32_t>(*at - '0');
        // Tested at each digit, so value is at most 65535 * 10 + 9 = 655359 before the test and
        // cannot wrap, however many digits follow.
        if (value > 0xFFFF) return false;
    }
    // Refuses text after the number, as in "sample 5x". *every is written only on success.
    if (at == digits || *at != '\0') return false;
    *every = static_cast<uint16_t>(value);
    return true;
}

// An unknown value is off: a setting must never keep an instance from
// starting.
void ParseGuardValue(char *text, HeapGuardSetting *defaults) {
    Normalise(text);
    uint16_t every = kDefaultSampleEvery;
    if (std::strcmp(text, "after") == 0) defaults->mode = kGuardAfter;
    else if (std::strcmp(text, "before") == 0) defaults->mode = kGuardBefore;
    else if (ParseSample(text, &every)) {
        defaults->mode = kGuardSample;
        defaults->every = every;
    }
}

}  // namespace

GuardState *GuardStateOf(MemService *ms) {
    if (ms->guard != nullptr) return ms->guard;
    auto *guard = static_cast<GuardState *>(std::calloc(1, sizeof(GuardState)));
    if (guard == nullptr) return nullptr;
    StoreDefaults(guard, kNoSetting);
    guard->random = kSamplerSeed;
    // Set before the slots are switched: the guarded slots use ms->guard without testing it for
    // null.
    ms->guard = guard;
    UseGuardedSlots(ms);
    return guard;
}

HeapGuardSetting *SettingOf(const GuardState *guard, const SegmentHeader *heap) {
    for (HeapGuardSetting *s = guard->heaps; s != nullptr; s = s->next)
        if (s->heap == Addr(heap)) return s;
    return nullptr;
}

// A read returns the value; a write returns 0 whether it was stored, refused or failed for want of
// memory. With a null root a read gives the defaults.
uint32_t GuardParam(MemService *ms, uint32_t parameter, uint32_t value, bool read,
                    bool toDefault, SegmentHeader *root) {
    if (read) {
        const HeapGuardSetting *known =
            root != nullptr && ms->guard != nullptr ? SettingOf(ms->guard, root) : nullptr;
        if (root != nullptr) return Field(known != nullptr ? *known : kNoSetting, parameter);
        return Field(DefaultsOf(ms->guard), parameter);
    }
    // The ranges are checked before the narrowing below, which would turn 65537 into 1.
    if (parameter == MMPARAM_GUARD && value > kGuardSample) return 0;
    if (parameter == MMPARAM_LEAKS && value > 1) return 0;
    if (parameter == MMPARAM_GUARD_SAMPLE && value > 0xFFFF) return 0;
    const auto value16 = static_cast<uint16_t>(value);
    // The sampling interval is recorded even for a heap without block headers; the mode and the
    // leak setting are not.
    const bool onlyForHeadered = parameter != MMPARAM_GUARD_SAMPLE;
    if (toDefault) {
        GuardState *guard = GuardStateOf(ms);
        if (guard == nullptr) return 0;
        // Copied, changed in one field and stored back, so that the other two defaults keep their
        // values.
        HeapGuardSetting defaults = DefaultsOf(guard);
        SetField(defaults, parameter, value16);
        StoreDefaults(guard, defaults);
    }
    if (root != nullptr && (TakesGuards(root) || !onlyForHeadered)) {
        if (HeapGuardSetting *setting = SettingFor(ms, root)) SetField(*setting, parameter, value16);
    }
    return 0;
}

void ReadGuardDefaults(MemService *ms) {
    char guardText[64];
    char leaksText[16];
    const bool guardRead = framework::ReadSwitch(kGuardValue, guardText, sizeof guardText) ==
                           framework::ValueRead::Read;
    const bool leaksRead = framework::ReadSwitch(kLeaksValue, leaksText, sizeof leaksText) ==
                           framework::ValueRead::Read;

    HeapGuardSetting defaults = kNoSetting;
    if (guardRead) ParseGuardValue(guardText, &defaults);
    if (leaksRead) {
        Normalise(leaksText);
        defaults.leaks = std::strcmp(leaksText, "on") == 0 ? 1 : 0;
    }
    // Defaults equal to kNoSetting need no state, so ms->guard stays null.
    if (defaults.mode == kGuardOff && defaults.leaks == 0 && defaults.every == kDefaultSampleEvery)
        return;
    if (GuardState *guard = GuardStateOf(ms)) StoreDefaults(guard, defaults);
}

void GuardHeapCreated(MemService *ms, SegmentHeader *root) {
    HeapGuardSetting defaults = DefaultsOf(ms->guard);
    // Only the mode and the leak setting are cleared here, so such a heap still gets a record when
    // the default interval is not the usual one.
    if (!TakesGuards(root)) {
        defaults.mode = kGuardOff;
        defaults.leaks = 0;
    }
    if (defaults.mode == kGuardOff && defaults.leaks == 0 && defaults.every == kDefaultSampleEvery)
        return;
    if (HeapGuardSetting *setting = SettingFor(ms, root)) {
        setting->mode = defaults.mode;
        setting->every = defaults.every;
        setting->leaks = defaults.leaks;
    }
}

// Records are matched by address alone, so one left behind would apply to a later heap at the same
// address.
void ForgetHeapSetting(GuardState *guard, const SegmentHeader *root) {
    // Walks the links rather than the records, so that the head is unlinked like any other.
    for (HeapGuardSetting **link = &guard->heaps; *link != nullptr; link = &(*link)->next) {
        if ((*link)->heap == Addr(root)) {
            HeapGuardSetting *gone = *link;
            *link = gone->next;
            std::free(gone);
            // The walk must end here: after the last record is removed *link is null, and the
            // loop's step would read through it.
            return;
        }
    }
}

}  // namespace mm
