// SendKeys and SendKeysCancel: a key string parsed into one key list,
// queued behind the lists before it and played later, while the caller
// goes on.
#include "ipc/ipc.h"
#include "ipc/platform.h"

namespace ipc {

int16_t SendKeys(const char *keys, void *module, SendKeysCompletionProc completion,
                 uint32_t argument) {
    // Only while an object lives: the end of the last one cancels what is
    // queued, and nothing would play or cancel keys queued after it.
    if (keystrokes.services == 0) return SENDKEYS_NO_HOOK;
    keystrokes.doubleByte = platform::DoubleByteSystem();
    KeyList *list = nullptr;
    const int error = ParseKeys(keys, keystrokes.doubleByte != 0, &list);
    if (error == kParseNoMemory) return SENDKEYS_NO_MEMORY;
    if (error != kParseOk || list == nullptr) return SENDKEYS_BAD_KEYS;
    list->readPosition = 0;
    list->started = 0;
    list->completion = completion;
    list->argument = argument;
    list->module = reinterpret_cast<uint32_t>(module);
    AppendToQueue(list);
    return PlayQueue(list, module);
}

void SendKeysCancel() {
    // Keys the input driver pressed are let go before the state that
    // knows them is cleared.
    ReleaseHeldInput();
    StopInputDriver();
    StopProbe();
    CancelQueue();
}

void EndKeystrokes() {
    // No object is left to send keys through; a completion procedure the
    // cancel calls that sends more is refused, so nothing outlives it.
    keystrokes.services = 0;
    SendKeysCancel();
}

}  // namespace ipc
