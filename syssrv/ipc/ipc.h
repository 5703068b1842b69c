// The inter-process service: keystrokes typed into other programs, and
// starting and activating programs.
//
// Map of the structures:
//   IpcService     12 bytes from AllocServiceObject: slot table, memory
//                  service (one reference), reference count. It keeps
//                  nothing else: the keystroke sender is process-wide.
//   KeyList        one parsed key string: a header and its event bytes, in
//                  process memory of its own (platform.cpp), linked into
//                  the queue.
//   PlaybackState  the player's current event and modifier states.
//   Keystrokes     (player.cpp) the queue, the installed journal hook, the
//                  playback state, the double-byte flag and the number of
//                  living "IPC " objects.
//
// Who plays the queue (driver.cpp): the journal-playback hook, which the
// system calls on the thread that installed it, or the input driver
// (input_driver.cpp), a timer on the thread that called SendKeys that
// feeds the same events to SendInput. Both take events from the same
// player (FetchNextEvent), so the event order, the completion procedures
// and cancel are one piece of code.
//
// Invariants:
//   - every list in the queue holds at least one event byte, and a 0xFF
//     character code is always followed by its character byte;
//   - count <= capacity <= SENDKEYS_MAX_EVENTS, capacity a multiple of 2048;
//   - the hook is installed only while the queue is not empty (it may be
//     removed while lists are still queued: hook code 5, or the auto
//     driver's change to input).
#pragma once

#include "framework/service.h"

#include <cstddef>
#include <cstdint>

namespace ipc {

constexpr uint32_t kVersion = 0x30000;

struct IpcService {
    const IpcServiceSlots *slots;
    void *mem;  // allocates the object and AppActivate's buffer
    uint32_t referenceCount;
};
static_assert(sizeof(IpcService) == 12);

// ---- key lists ----------------------------------------------------------------

// Event codes.
constexpr uint8_t kShiftEvent = 0x10;      // toggles shift
constexpr uint8_t kControlEvent = 0x11;    // toggles control
constexpr uint8_t kAltEvent = 0x12;        // toggles alt
constexpr uint8_t kCharacterEvent = 0xFF;  // the next byte is a character
constexpr uint8_t kEnterKey = 0x0D;

constexpr uint16_t kListGrowth = 2048;
constexpr uint16_t kMaxListEvents = SENDKEYS_MAX_EVENTS;
static_assert(kMaxListEvents % kListGrowth == 0 && kMaxListEvents + kListGrowth > 0xFFFF);

struct KeyList {
    uint16_t count;         // event bytes in use
    uint16_t capacity;      // event bytes allocated
    uint16_t readPosition;  // next event byte to play
    uint16_t started;       // 1 once the player has taken its first event
    SendKeysCompletionProc completion;
    uint32_t argument;
    uint32_t module;        // the module the playback hook is installed under
    KeyList *next;
    uint8_t events[1];      // `capacity` bytes
};
constexpr size_t kKeyListHeader = offsetof(KeyList, events);
static_assert(kKeyListHeader == 24);
static_assert(offsetof(KeyList, completion) == 8);
static_assert(offsetof(KeyList, module) == 16);
static_assert(offsetof(KeyList, next) == 20);

// Parse errors.
constexpr int kParseOk = 0;
constexpr int kParseUnbalanced = 1;  // a group or a brace left open
constexpr int kParseUnknownKey = 3;  // a brace name that names no key
constexpr int kParseZeroCount = 4;   // a repeat count of 0
constexpr int kParseNoMemory = 5;    // no memory, or more than a list holds

// keynames.cpp: the virtual-key code of a key name (any case), 0 for none.
uint8_t LookupKeyName(const char *name);
constexpr size_t kMaxKeyName = 79;

// parse.cpp: the key string as a new key list (null for a string that
// gives no event), or a parse error with nothing allocated.
int ParseKeys(const char *keys, bool doubleByte, KeyList **list);

// ---- the player (player.cpp) -------------------------------------------------

// All 16-bit, all zero when idle.
struct PlaybackState {
    uint16_t code;            // the current event: a key code, or 0xFF
    uint16_t character;       // its character byte, for a character event
    uint16_t keyDown;
    uint16_t systemKey;
    uint16_t lastCode;        // the last event played; 0 for a character
    uint16_t pendingRelease;  // the last key's release is still due
    uint16_t keySeen;         // a key or character played in this list
    uint16_t shift;
    uint16_t control;
    uint16_t alt;
};

struct Keystrokes {
    KeyList *head;        // played first; lists are appended at the tail
    void *hook;           // the journal-playback hook, or null
    PlaybackState play;
    uint16_t doubleByte;  // the system metric, asked at every SendKeys
    uint32_t services;    // "IPC " objects made and not yet destroyed
};
extern Keystrokes keystrokes;

void AppendToQueue(KeyList *list);
// Takes a list that has not been played out of the queue and frees it,
// without its completion procedure.
void DiscardUnplayed(KeyList *list);
// Frees the head list (unlinking it, removing the hook when the queue is
// then empty) and then calls its completion procedure.
void FreeHeadList();
// The last event pressed an ordinary key whose release is the next event.
bool KeyReleaseDue();
// Fills the current event; false when the queue has nothing more.
bool FetchNextEvent();
// Prepares the head list's first event when it has not been started;
// false when there is nothing to play.
bool StartHeadList();
// True when the next fetch finishes the head list (its events are all
// played), so whatever was taken from it must be delivered first.
bool HeadListPlayedOut();
void RemoveHook();
// Every list queued so far taken out and freed, the hook removed and the
// playback state zeroed; then their completion procedures, in order, once
// each. Keys those procedures queue stay queued.
void CancelQueue();

// ---- who plays the queue -----------------------------------------------------

// driver.cpp: after a list has been queued, sees that something plays the
// queue, as the "SendKeysDriver" setting says. SENDKEYS_QUEUED, or
// SENDKEYS_NO_HOOK with the list taken out again.
int16_t PlayQueue(KeyList *list, void *module);
// Counted by the hook procedure: the auto driver's proof that the system
// calls it.
void NoteHookCalled();
// Stops the auto driver's wait for the first hook call.
void StopProbe();

// input_driver.cpp
bool StartInputDriver();
void StopInputDriver();
bool InputDriverRunning();
// Releases the keys the input driver has pressed and not yet released.
void ReleaseHeldInput();

// ---- the service's operations ---------------------------------------------------

int16_t SendKeys(const char *keys, void *module, SendKeysCompletionProc completion,
                 uint32_t argument);
void SendKeysCancel();
// The end of the last "IPC " object, and of the library in its process:
// what is queued is cancelled (completion procedures called as for a
// cancel), the hook removed, the timers killed. Keys sent from then on,
// also by those procedures, are refused until a new object is made.
void EndKeystrokes();
uint16_t Shell(const char *commandLine, uint16_t windowStyle);
int16_t AppActivate(IpcService *ipc, const char *title);

}  // namespace ipc
