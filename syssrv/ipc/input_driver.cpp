// The input driver: plays the queue into the system's input with
// SendInput where the journal hook is not played. A timer of the thread
// that called SendKeys takes the events from the player in the order the
// hook would report them (key presses and releases as virtual keys,
// character events as Unicode input) and delivers each list's events
// before the player finishes the list and calls its completion procedure.
#include "ipc/ipc.h"
#include "ipc/platform.h"

#include <initializer_list>

namespace ipc {

namespace {

constexpr UINT kTickMilliseconds = 10;
// Events taken from the player on one tick; a list's end also ends a tick.
constexpr unsigned kEventsPerTick = 64;
// Input records of one tick: a character may need four (two UTF-16 units,
// each pressed and released).
constexpr unsigned kMaxRecords = kEventsPerTick * 4;

struct InputDriver {
    UINT_PTR timer;      // 0 while the driver does not play
    uint8_t leadByte;    // the first byte of a double-byte character ...
    bool hasLeadByte;    // ... whose second character event is still due
    // What the driver has pressed and not yet released: the modifiers by
    // their event code, and the last ordinary key.
    bool modifierDown[3];
    uint8_t keyDown;
};
InputDriver driver;

struct Batch {
    INPUT records[kMaxRecords];
    unsigned used = 0;
};

void Deliver(Batch &batch) {
    platform::InjectInput(batch.records, batch.used);
    batch.used = 0;
}

void AddKey(Batch &batch, uint8_t code, bool release) {
    INPUT &record = batch.records[batch.used++];
    record = INPUT{};
    record.type = INPUT_KEYBOARD;
    record.ki.wVk = code;
    record.ki.wScan = platform::ScanCode(code);
    record.ki.dwFlags = release ? KEYEVENTF_KEYUP : 0;
    if (code >= kShiftEvent && code <= kAltEvent)
        driver.modifierDown[code - kShiftEvent] = !release;
    else if (!release)
        driver.keyDown = code;
    else if (driver.keyDown == code)
        driver.keyDown = 0;
}

void AddUnicode(Batch &batch, wchar_t unit) {
    for (DWORD flags : {DWORD(KEYEVENTF_UNICODE), DWORD(KEYEVENTF_UNICODE | KEYEVENTF_KEYUP)}) {
        INPUT &record = batch.records[batch.used++];
        record = INPUT{};
        record.type = INPUT_KEYBOARD;
        record.ki.wScan = unit;
        record.ki.dwFlags = flags;
    }
}

void AddCharacter(Batch &batch, const char *bytes, int count) {
    wchar_t units[2];
    const int made = platform::ToUnicode(bytes, count, units, 2);
    for (int i = 0; i < made; ++i) AddUnicode(batch, units[i]);
}

// A lead byte whose trail byte never came is delivered on its own.
void AddPendingLeadByte(Batch &batch) {
    if (!driver.hasLeadByte) return;
    driver.hasLeadByte = false;
    const char byte = static_cast<char>(driver.leadByte);
    AddCharacter(batch, &byte, 1);
}

// The player's current event. The two character events of a double-byte
// character become one Unicode character.
void AddCurrentEvent(Batch &batch) {
    const PlaybackState &s = keystrokes.play;
    if (s.code != kCharacterEvent) {
        AddPendingLeadByte(batch);
        AddKey(batch, static_cast<uint8_t>(s.code), !s.keyDown);
        return;
    }
    const uint8_t byte = static_cast<uint8_t>(s.character);
    if (driver.hasLeadByte) {
        driver.hasLeadByte = false;
        const char pair[] = {static_cast<char>(driver.leadByte), static_cast<char>(byte)};
        AddCharacter(batch, pair, 2);
    } else if (keystrokes.doubleByte && platform::IsLeadByte(byte)) {
        driver.leadByte = byte;
        driver.hasLeadByte = true;
    } else {
        const char single = static_cast<char>(byte);
        AddCharacter(batch, &single, 1);
    }
}

void CALLBACK PlayTick(HWND, UINT, UINT_PTR, DWORD) {
    if (!StartHeadList()) {
        StopInputDriver();
        return;
    }
    Batch batch;
    for (unsigned taken = 0; taken < kEventsPerTick; ++taken) {
        AddCurrentEvent(batch);
        const bool listEnds = HeadListPlayedOut();
        if (listEnds) {
            AddPendingLeadByte(batch);
            Deliver(batch);
        }
        // May finish the list and call its completion procedure, which
        // may queue more keys or cancel them all.
        if (!FetchNextEvent()) {
            Deliver(batch);
            StopInputDriver();
            return;
        }
        if (listEnds) return;
    }
    Deliver(batch);
}

}  // namespace

bool StartInputDriver() {
    if (driver.timer != 0) return true;
    driver.timer = platform::StartTimer(kTickMilliseconds, PlayTick);
    return driver.timer != 0;
}

void StopInputDriver() {
    if (driver.timer == 0) return;
    platform::StopTimer(driver.timer);
    driver.timer = 0;
    driver.hasLeadByte = false;
}

bool InputDriverRunning() { return driver.timer != 0; }

void ReleaseHeldInput() {
    Batch batch;
    if (driver.keyDown != 0) AddKey(batch, driver.keyDown, true);
    for (uint8_t code = kAltEvent; code >= kShiftEvent; --code)
        if (driver.modifierDown[code - kShiftEvent]) AddKey(batch, code, true);
    Deliver(batch);
}

}  // namespace ipc
