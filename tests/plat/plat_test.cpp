// The platform service's test helpers (no test here).
#include "plat/plat_test.h"

namespace plattest {

// Records the value's type and bytes before a test changes it. If the key or the value is missing,
// existed_ stays false, which tells the destructor to remove the value instead of writing it back.
SavedRegistryValue::SavedRegistryValue(HKEY root, const std::string &key, const std::string &name)
    : root_(root), key_(key), name_(name) {
    HKEY handle;
    if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) {
        // Note each missing level, so that the destructor removes what the
        // test made and nothing else.
        for (size_t at = 0;;) {
            // Walks the path from the top: for "Control Panel\International" the first pass stops
            // at 13 and tries "Control Panel", the second finds no backslash and tries the whole
            // key.
            at = key_.find('\\', at);
            const std::string path = key_.substr(0, at);
            HKEY level;
            if (RegOpenKeyExA(root_, path.c_str(), 0, KEY_QUERY_VALUE, &level) == ERROR_SUCCESS)
                RegCloseKey(level);
            else
                madeKeys_.push_back(path);
            // Must come before the increment: npos plus one wraps to 0 and the walk would start
            // over.
            if (at == std::string::npos) break;
            ++at;
        }
        return;
    }
    DWORD size = 0;
    // The first query has no buffer and only fetches the size; the second fills data_.
    if (RegQueryValueExA(handle, name_.c_str(), nullptr, &type_, nullptr, &size) ==
        ERROR_SUCCESS) {
        data_.resize(size);
        existed_ = RegQueryValueExA(handle, name_.c_str(), nullptr, &type_, data_.data(),
                                    &size) == ERROR_SUCCESS;
    }
    RegCloseKey(handle);
}

SavedRegistryValue::~SavedRegistryValue() {
    if (existed_)
        SetRaw(type_, data_.data(), data_.size());
    else
        Remove();
    // Parents were noted before their children, so go backwards: RegDeleteKeyA refuses a key that
    // still has subkeys.
    for (auto key = madeKeys_.rbegin(); key != madeKeys_.rend(); ++key)
        RegDeleteKeyA(root_, key->c_str());
}

void SavedRegistryValue::SetRaw(DWORD type, const void *data, size_t size) const {
    HKEY handle;
    // A failed ASSERT leaves only this function, with no handle open yet; the EXPECT below lets
    // the handle be closed.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root_, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                             nullptr, &handle, nullptr))
        << key_;
    EXPECT_EQ(ERROR_SUCCESS, RegSetValueExA(handle, name_.c_str(), 0, type,
                                            static_cast<const BYTE *>(data),
                                            static_cast<DWORD>(size)))
        << key_ << "\\" << name_;
    RegCloseKey(handle);
}

void SavedRegistryValue::Remove() const {
    HKEY handle;
    if (RegOpenKeyExA(root_, key_.c_str(), 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS) return;
    RegDeleteValueA(handle, name_.c_str());
    RegCloseKey(handle);
}

namespace {

void HandlePendingMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace

bool FocusWindow::Focus() const {
    if (get() == nullptr) return false;
    SetFocus(get());
    // The input method takes its state changes in order only once the
    // focus messages have been handled.
    HandlePendingMessages();
    // Asked after the messages are handled, since a handler may move the focus.
    return GetFocus() == get();
}

}  // namespace plattest
