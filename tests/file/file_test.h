// Helpers of the file manager's tests: scratch folders on the real file
// system, a FILE instance through the service table or on a recording
// memory service, buffers that end at an inaccessible page, import patches
// that let a test stand in for a platform call of zvssn31.dll, and a
// second process that holds a file. This header's .cpp holds no test.
#pragma once

#include <windows.h>

#include <zvssn31.h>

#include "support/guarded_buffer.h"
#include "support/import_patch.h"
#include "support/recording_mem.h"
#include "support/scratch_dir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace filetest {

using zvstest::GuardedBuffer;
using zvstest::ImportPatch;
using zvstest::RecordingMem;
using zvstest::ScratchDir;

void WriteBytes(const std::string &path, const std::string &bytes);
std::string ReadBytes(const std::string &path);  // "<missing>" when it cannot be read
bool Exists(const std::string &path);
void MakeDirectory(const std::string &path);
// A path of exactly `length` characters: the folder, a backslash, and a
// name of repeated `fill` characters (the folder must leave room).
std::string PathOfLength(const std::string &folder, size_t length, char fill = 'n');
// A text of repeated characters.
std::string Repeat(const std::string &unit, size_t count);

// The default "FILE" instance, made through the service table for the
// test's duration (with its memory service).
class FileServiceRef {
  public:
    FileServiceRef();
    ~FileServiceRef();
    FileServiceRef(const FileServiceRef &) = delete;
    FileServiceRef &operator=(const FileServiceRef &) = delete;
    void *get() const { return file_; }
    const FileServiceSlots *slots() const;

  private:
    void *file_;
};

inline const FileServiceSlots *SlotsOf(void *file) {
    return static_cast<const FileServiceSlots *>(static_cast<ServiceObject *>(file)->slots);
}

// A FILE object made straight through FILEMessageProc on a RecordingMem,
// with one reference, entered in no table: the service table plays no part.
class FileInstance {
  public:
    FileInstance() : made_(FILEMessageProc) {}
    FileInstance(const FileInstance &) = delete;
    FileInstance &operator=(const FileInstance &) = delete;
    void *get() const { return made_.get(); }
    const FileServiceSlots *slots() const { return SlotsOf(get()); }
    RecordingMem *mem() { return &made_.recording(); }

  private:
    zvstest::ServiceOnRecordingMem made_;
};

// file_holder.exe beside the test program: it opens a file through the
// library, optionally locks a range, reports what it got on one line, and
// holds the file until Finish().
class HolderProcess {
  public:
    // mode: the open mode word; lockLength 0: no lock.
    HolderProcess(const std::string &path, uint16_t mode, uint32_t lockOffset = 0,
                  uint32_t lockLength = 0);
    ~HolderProcess();
    HolderProcess(const HolderProcess &) = delete;
    HolderProcess &operator=(const HolderProcess &) = delete;
    bool started() const { return process_ != nullptr; }
    // What the holder reported: "open <handle> lock <result>".
    const std::string &report() const { return report_; }
    int32_t openResult() const { return openResult_; }
    int lockResult() const { return lockResult_; }
    // Lets the holder close the file and end; its exit code.
    DWORD Finish();

  private:
    HANDLE process_ = nullptr;
    HANDLE toChild_ = nullptr;
    HANDLE fromChild_ = nullptr;
    std::string report_;
    int32_t openResult_ = INT32_MIN;
    int lockResult_ = INT32_MIN;
};

}  // namespace filetest
