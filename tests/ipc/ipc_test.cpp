#include "ipc_test.h"

#include "support/guarded_buffer.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace ipctest {

namespace {

const std::string kDriverKey = "Software\\Tarvik\\Components";
constexpr const char kDriverValue[] = "SendKeysDriver";

std::string Hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

HHOOK WINAPI FakeSetHook(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread) {
    if (FakeHook::refuse) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    FakeHook::installs.push_back({kind, reinterpret_cast<void *>(proc), module, thread});
    // A different non-null handle for each install, 0x4B01 for the first, so the caller sees
    // success; nothing here ever looks a handle up.
    return reinterpret_cast<HHOOK>(static_cast<uintptr_t>(0x4B00 + FakeHook::installs.size()));
}

BOOL WINAPI FakeUnhook(HHOOK) {
    ++FakeHook::removes;
    return TRUE;
}

LRESULT WINAPI FakeNextHook(HHOOK, int code, WPARAM, LPARAM) {
    FakeHook::passedOn.push_back(code);
    return FakeHook::kNextHookAnswer;
}

UINT WINAPI RecordInput(UINT count, INPUT *inputs, int size) {
    // A wrong structure size plays nothing and answers 0, as SendInput itself does, and does not
    // count as a call.
    if (size != static_cast<int>(sizeof(INPUT))) return 0;
    ++InputRecorder::calls;
    for (UINT i = 0; i < count; ++i) {
        InputRecorder::inputs.push_back(inputs[i]);
        // Counted per input, not per call: after "a" and "{b 100}" the counter stands at 2 + 200 =
        // 202.
        ++eventsSeen;
    }
    return count;
}

}  // namespace

DriverSetting::DriverSetting(const char *value) {
    guard_.Expect(kDriverKey, kDriverValue);
    Set(value);
}

DriverSetting::~DriverSetting() = default;

void DriverSetting::Set(const char *value) {
    if (value != nullptr) {
        if (!guard_.Set(kDriverKey, kDriverValue, value))
            ADD_FAILURE() << "cannot write " << kDriverValue << " under the component root";
        return;
    }
    // Null means no setting at all, so the value is deleted; when the key does not exist there is
    // nothing to delete.
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kDriverKey.c_str(), 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueA(key, kDriverValue);
        RegCloseKey(key);
    }
}

uint32_t ORVAPI Completion(uint32_t argument) {
    completions.push_back({argument, eventsSeen, sendKeysReturned});
    return 0;
}

int16_t Send(const char *keys, uint32_t argument) {
    // Lowered for the length of the call, so a completion procedure run from inside ORVIPCSendKeys
    // is recorded with afterReturn false.
    sendKeysReturned = false;
    const int16_t result = ORVIPCSendKeys(nullptr, keys, LibraryModule(), Completion, argument);
    sendKeysReturned = true;
    return result;
}

int16_t SendGuarded(const std::string &keys, uint32_t argument) {
    zvstest::GuardedBuffer buffer(keys.size() + 1);
    // Counted back from the buffer's end, so that the terminator is its last byte: "abc" takes the
    // last four.
    char *text = buffer.data() + buffer.size() - (keys.size() + 1);
    memcpy(text, keys.c_str(), keys.size() + 1);
    sendKeysReturned = false;
    const int16_t result = ORVIPCSendKeys(nullptr, text, LibraryModule(), Completion, argument);
    sendKeysReturned = true;
    return result;
}

FakeHook::FakeHook()
    : set_("user32.dll", "SetWindowsHookExA", reinterpret_cast<void *>(FakeSetHook)),
      unhook_("user32.dll", "UnhookWindowsHookEx", reinterpret_cast<void *>(FakeUnhook)),
      next_("user32.dll", "CallNextHookEx", reinterpret_cast<void *>(FakeNextHook)) {
    // The records are static and outlive each test, so every new FakeHook starts them afresh, the
    // completions and the event counter included.
    installs.clear();
    ClearCompletions();
    removes = 0;
    passedOn.clear();
    refuse = false;
}

FakeHook::~FakeHook() = default;

bool FakeHook::ok() const { return set_.ok() && unhook_.ok() && next_.ok(); }

std::string Describe(const EVENTMSG &event) {
    const char *kind = "?";
    switch (event.message) {
    case WM_KEYDOWN: kind = "d"; break;
    case WM_KEYUP: kind = "u"; break;
    case WM_SYSKEYDOWN: kind = "sd"; break;
    case WM_SYSKEYUP: kind = "su"; break;
    case WM_CHAR: kind = "c"; break;
    default: return "message" + Hex(event.message, 4);
    }
    // The low byte of paramL is the key code and the next one the scan code, so only the low byte
    // goes into the word; for WM_CHAR it is the character byte.
    return kind + Hex(event.paramL & 0xFF, 2);
}

std::string Join(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

std::string PlayOne() {
    EVENTMSG event = {};
    SendKeysPlaybackHook(HC_GETNEXT, 0, reinterpret_cast<int32_t>(&event));
    const std::string word = Describe(event);
    // Counted before the skip, so a completion procedure called during the skip already includes
    // this event.
    ++eventsSeen;
    SendKeysPlaybackHook(HC_SKIP, 0, 0);
    return word;
}

// `lists` is a total since the last ClearCompletions, not a number of further lists: with two
// completions already recorded, 3 plays one more. The limit ends the loop if the queue never
// completes.
std::vector<std::string> PlayThroughHook(size_t lists, size_t limit) {
    std::vector<std::string> words;
    while (completions.size() < lists && words.size() < limit) words.push_back(PlayOne());
    return words;
}

std::string KeyEvents(char character) {
    const SHORT scan = VkKeyScanA(character);
    // No key types it (Wine's layout under a bare X server has no keys
    // for some punctuation): a character event.
    if (scan == -1) return "c" + Hex(static_cast<unsigned char>(character), 2);
    // VkKeyScanA gives the key code in the low byte and shift as 0x100: "A" is 0x141 on a US
    // layout and becomes "d10 d41 u41 u10".
    const std::string code = Hex(scan & 0xFF, 2);
    const std::string key = "d" + code + " u" + code;
    return (scan & 0x100) ? "d10 " + key + " u10" : key;
}

InputRecorder::InputRecorder()
    : patch_("user32.dll", "SendInput", reinterpret_cast<void *>(RecordInput)) {
    inputs.clear();
    calls = 0;
}

std::vector<std::string> DescribeInputs() {
    std::vector<std::string> words;
    for (const INPUT &input : InputRecorder::inputs) {
        if (input.type != INPUT_KEYBOARD) {
            words.push_back("not-keyboard");
            continue;
        }
        const bool up = (input.ki.dwFlags & KEYEVENTF_KEYUP) != 0;
        // A Unicode input carries its UTF-16 unit in wScan, not a key code in wVk, hence four
        // digits and a different letter.
        if (input.ki.dwFlags & KEYEVENTF_UNICODE)
            words.push_back((up ? "C" : "c") + Hex(input.ki.wScan, 4));
        else
            words.push_back((up ? "u" : "d") + Hex(input.ki.wVk, 2));
    }
    return words;
}

std::string TypistPath() {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1) + "ipc_typist.exe";
}

std::string UniqueTitle(const char *what) {
    static unsigned counter = 0;
    char text[96];
    // The process identifier keeps test programs running side by side apart, the counter the
    // titles within one.
    std::snprintf(text, sizeof text, "ZvsIpc %lu-%u %s", GetCurrentProcessId(), ++counter, what);
    return text;
}

Typist::~Typist() {
    if (process_ == nullptr) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_, 0);
        // TerminateProcess does not wait for the end. Waiting here lets the record file be closed
        // before a scratch directory declared ahead of the typist is removed.
        if (WaitForSingleObject(process_, 10000) != WAIT_OBJECT_0)
            ADD_FAILURE() << "the typist (pid " << pid_ << ") did not end within 10 s";
    }
    CloseHandle(process_);
}

std::string Typist::CommandLine(const std::string &title, const std::string &recordPath) {
    return "\"" + TypistPath() + "\" \"" + title + "\" \"" + recordPath + "\"";
}

std::vector<std::string> Typist::Lines() const {
    std::vector<std::string> lines;
    // Shared for writing and deleting because the typist may still have the record open. A file
    // that does not exist yet gives no lines, and the pollers just try again.
    HANDLE file = CreateFileA(recordPath_.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Typist::Value(const std::string &name) const {
    for (const std::string &line : Lines())
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    return "";
}

bool Typist::WaitReady(const std::string &recordPath, DWORD milliseconds) {
    // Set before the loop, since Value and Lines read from this path.
    recordPath_ = recordPath;
    const DWORD start = GetTickCount();
    for (;;) {
        if (pid_ == 0) {
            const std::string pid = Value("pid");
            if (!pid.empty()) {
                pid_ = static_cast<DWORD>(std::stoul(pid));
                // Opened once, with just the rights the destructor needs to end the process and
                // wait for it. If this fails, "ready" is answered with false.
                process_ = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid_);
            }
        }
        const std::vector<std::string> lines = Lines();
        for (const std::string &line : lines)
            if (line == "ready") return process_ != nullptr;
        // The unsigned difference stays right when the tick count wraps to zero.
        if (GetTickCount() - start > milliseconds) {
            ADD_FAILURE() << "the typist did not record \"ready\" within " << milliseconds << " ms";
            return false;
        }
        Sleep(20);
    }
}

HWND WaitForWindow(const std::string &title, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        HWND window = FindWindowA(nullptr, title.c_str());
        if (window != nullptr) return window;
        if (GetTickCount() - start > milliseconds) {
            // Recorded as a test failure here, so callers need only stop on null.
            ADD_FAILURE() << "no window titled \"" << title << "\" within " << milliseconds << " ms";
            return nullptr;
        }
        Sleep(20);
    }
}

}  // namespace ipctest
