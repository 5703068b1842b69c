/*
 * Makes a uniquely named folder under the temporary folder and, at the end, returns to the earlier
 * current directory and deletes the folder from the leaves up.
 */
#include "support/scratch_dir.h"

#include <windows.h>

#include <cstdio>

namespace zvstest {

namespace {

void RemoveTree(const std::string &folder) {
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Uses the attributes the search reported, as the call above has just reset those on
            // disk to let read-only entries be deleted.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(search, &entry));
        // An open search handle could keep the folder from being removed below.
        FindClose(search);
    }
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

ScratchDir::ScratchDir() {
    static unsigned counter = 0;
    char temp[MAX_PATH + 1];
    GetTempPathA(sizeof temp, temp);
    char current[MAX_PATH + 1];
    GetCurrentDirectoryA(sizeof current, current);
    previousDirectory_ = current;
    // Wine hands out the same small process ids run after run: a folder
    // left by an earlier run is passed over, never reused.
    for (;;) {
        char name[64];
        std::snprintf(name, sizeof name, "zvstest-%lu-%lu-%u", GetCurrentProcessId(),
                      GetTickCount(), ++counter);
        path_ = std::string(temp) + name;
        // Only a name already taken is worth another try; any other error would repeat for ever.
        if (CreateDirectoryA(path_.c_str(), nullptr) || GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
}

ScratchDir::~ScratchDir() {
    // Comes first because Windows does not remove a folder that is the process's current
    // directory.
    SetCurrentDirectoryA(previousDirectory_.c_str());
    RemoveTree(path_);
}

}  // namespace zvstest
