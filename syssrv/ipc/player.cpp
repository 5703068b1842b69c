// The keystroke queue and its player: the events of the head list one at
// a time, with the modifier states and the key releases that fall due,
// whoever asks for them (the playback hook or the input driver).
#include "ipc/ipc.h"
#include "ipc/platform.h"

namespace ipc {

Keystrokes keystrokes;

namespace {

bool IsModifierEvent(uint16_t code) {
    return code == kShiftEvent || code == kControlEvent || code == kAltEvent;
}

// An ordinary key: pressed on one fetch, released on the next. 0 stands
// for a character event in lastCode.
bool IsOrdinaryKey(uint16_t code) {
    return code != 0 && code != kCharacterEvent && !IsModifierEvent(code);
}

uint16_t &ModifierState(PlaybackState &s, uint8_t code) {
    if (code == kShiftEvent) return s.shift;
    if (code == kControlEvent) return s.control;
    return s.alt;
}

}  // namespace

void AppendToQueue(KeyList *list) {
    list->next = nullptr;
    KeyList **link = &keystrokes.head;
    while (*link != nullptr) link = &(*link)->next;
    *link = list;
}

void DiscardUnplayed(KeyList *list) {
    for (KeyList **link = &keystrokes.head; *link != nullptr; link = &(*link)->next) {
        if (*link == list) {
            *link = list->next;
            break;
        }
    }
    if (keystrokes.head == nullptr) RemoveHook();
    platform::FreeProcessMemory(list);
}

void RemoveHook() {
    if (keystrokes.hook == nullptr) return;
    platform::RemoveHook(static_cast<HHOOK>(keystrokes.hook));
    keystrokes.hook = nullptr;
}

namespace {

// Frees a list that is out of the queue, then calls its completion
// procedure: last, since the procedure may queue or cancel keys itself.
void EndList(KeyList *list) {
    const SendKeysCompletionProc completion = list->completion;
    const uint32_t argument = list->argument;
    platform::FreeProcessMemory(list);
    if (completion != nullptr) completion(argument);
}

}  // namespace

void FreeHeadList() {
    KeyList *list = keystrokes.head;
    if (list == nullptr) return;
    keystrokes.head = list->next;
    if (keystrokes.head == nullptr) RemoveHook();
    EndList(list);
}

bool KeyReleaseDue() {
    const PlaybackState &s = keystrokes.play;
    return s.pendingRelease && IsOrdinaryKey(s.lastCode);
}

bool FetchNextEvent() {
    PlaybackState &s = keystrokes.play;
    if (KeyReleaseDue()) {
        s.code = s.lastCode;
        s.keyDown = 0;
        s.systemKey = s.alt && !s.control;
        s.lastCode = 0;
        s.pendingRelease = 0;
        s.keySeen = 1;
        return true;
    }
    KeyList *list = keystrokes.head;
    if (list == nullptr) return false;
    while (list->readPosition >= list->count) {
        FreeHeadList();
        s = PlaybackState{};
        list = keystrokes.head;
        if (list == nullptr) return false;
        list->started = 1;
    }
    const uint8_t code = list->events[list->readPosition++];
    if (IsModifierEvent(code)) {
        uint16_t &state = ModifierState(s, code);
        state = !state;
        s.code = code;
        s.keyDown = state;
    } else if (code == kCharacterEvent) {
        s.code = code;
        s.character = list->readPosition < list->count ? list->events[list->readPosition++] : 0;
        s.keyDown = 0;
        s.pendingRelease = 0;
        s.keySeen = 1;
    } else {
        s.code = code;
        s.keyDown = 1;
        s.pendingRelease = 1;
        s.keySeen = 1;
    }
    if (code == kAltEvent && !s.alt) {
        // A lone alt tap reaches the menu bar; after a key it does not.
        s.systemKey = !s.keySeen && !s.control;
    } else {
        s.systemKey = s.alt && !s.control;
    }
    s.lastCode = code == kCharacterEvent ? 0 : code;
    return true;
}

bool StartHeadList() {
    KeyList *list = keystrokes.head;
    if (list == nullptr) return false;
    if (list->started) return true;
    if (!FetchNextEvent()) return false;
    if (keystrokes.head != nullptr) keystrokes.head->started = 1;
    return true;
}

bool HeadListPlayedOut() {
    if (KeyReleaseDue()) return false;
    const KeyList *list = keystrokes.head;
    return list != nullptr && list->readPosition >= list->count;
}

void CancelQueue() {
    // The lists queued so far leave the queue before any completion
    // procedure runs: what a procedure queues again goes into an empty
    // queue, with its own hook or driver, and plays as usual. So a
    // procedure that always queues more cannot keep the cancel going.
    KeyList *cancelled = keystrokes.head;
    keystrokes.head = nullptr;
    RemoveHook();
    keystrokes.play = PlaybackState{};
    while (cancelled != nullptr) {
        KeyList *list = cancelled;
        cancelled = list->next;
        EndList(list);
    }
}

}  // namespace ipc
