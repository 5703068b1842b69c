// FileCopy on real files: the bytes arrive, the result codes, the buffer it
// takes from the instance's memory service, and what it does when a read or
// a write fails (through stand-ins for the runtime's _read and _write).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "file/file_test.h"

using filetest::Exists;
using filetest::FileInstance;
using filetest::ReadBytes;
using filetest::ScratchDir;
using filetest::WriteBytes;

namespace {

std::string Pattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

// True when the file is closed: no descriptor of this process holds it.
bool Closed(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

}  // namespace

TEST(FileCopy, CopiesEveryByte) {
    ScratchDir dir;
    FileInstance file;
    for (size_t length : {0u, 1u, 511u, 512u, 513u, 1024u, 5000u, 70000u}) {
        const std::string source = dir / ("s" + std::to_string(length));
        const std::string destination = dir / ("d" + std::to_string(length));
        WriteBytes(source, Pattern(length));
        EXPECT_EQ(0, ORVFMFileCopy(file.get(), source.c_str(), destination.c_str())) << length;
        EXPECT_EQ(Pattern(length), ReadBytes(destination)) << "length " << length;
        EXPECT_TRUE(Closed(source)) << length;
        EXPECT_TRUE(Closed(destination)) << length;
    }
    // An existing destination is replaced, not appended to; attributes are
    // not copied.
    WriteBytes(dir / "src", "new");
    WriteBytes(dir / "dst", "old and longer");
    SetFileAttributesA((dir / "src").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(0, ORVFMFileCopy(file.get(), (dir / "src").c_str(), (dir / "dst").c_str()));
    EXPECT_EQ("new", ReadBytes(dir / "dst"));
    EXPECT_FALSE(GetFileAttributesA((dir / "dst").c_str()) & FILE_ATTRIBUTE_READONLY);
}

TEST(FileCopy, AnswersTheOpenResultCodes) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "a", "keep me");
    WriteBytes(dir / "held", "held");
    const int32_t holder = ORVFMOpen(file.get(), (dir / "held").c_str(), FM_SHARE_DENY_WRITE);
    ASSERT_GE(holder, 0);
    struct Case { const char *name; std::string source, destination; int16_t expected; };
    const Case cases[] = {
        // The source is open denying others writing: the destination cannot
        // be opened for writing, and the file is left intact.
        {"onto itself", dir / "a", dir / "a", FM_ERR_DENIED},
        {"missing source", dir / "missing", dir / "new", FM_ERR_NOT_FOUND},
        {"destination in a missing directory", dir / "a", dir / "no\\b", FM_ERR_NOT_FOUND},
        {"destination held by another", dir / "a", dir / "held", FM_ERR_DENIED},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, ORVFMFileCopy(file.get(), c.source.c_str(), c.destination.c_str()))
            << c.name;
        if (Exists(c.source)) {
            EXPECT_TRUE(Closed(c.source)) << c.name;
        }
    }
    ORVFMClose(file.get(), holder);
    EXPECT_EQ("keep me", ReadBytes(dir / "a"));
    EXPECT_EQ("held", ReadBytes(dir / "held"));
    EXPECT_FALSE(Exists(dir / "new")) << "a missing source creates nothing";
}

TEST(FileCopy, TakesA512ByteZeroedBlockFromTheInternalHeapAndGivesItBack) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "s", Pattern(2000));
    const size_t before = file.mem()->blocks().size();
    ASSERT_EQ(0, ORVFMFileCopy(file.get(), (dir / "s").c_str(), (dir / "d").c_str()));
    ASSERT_EQ(before + 1, file.mem()->blocks().size());
    const zvstest::MemBlock &block = file.mem()->blocks().back();
    EXPECT_EQ(HEAP_INTERNAL, block.heap);
    EXPECT_EQ(512u, block.size);
    EXPECT_EQ(MM_ZERO_FILL, block.flags);
    EXPECT_TRUE(block.freed);
    EXPECT_EQ(0u, file.mem()->strayFrees());
}

TEST(FileCopy, AnswersMinus13WithoutABufferAndClosesBothFiles) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "s", "source");
    file.mem()->refuseSize = 512;
    EXPECT_EQ(FM_ERR_NO_MEMORY, ORVFMFileCopy(file.get(), (dir / "s").c_str(), (dir / "d").c_str()));
    EXPECT_TRUE(Closed(dir / "s"));
    EXPECT_TRUE(Closed(dir / "d"));
    file.mem()->refuseSize = 0;
}

namespace {
int readsLeft = 0;
using ReadProc = int(__cdecl *)(int, void *, unsigned);
ReadProc realRead = nullptr;
int __cdecl FailingRead(int fd, void *buffer, unsigned count) {
    if (readsLeft-- > 0) return realRead(fd, buffer, count);
    return -1;
}
using WriteProc = int(__cdecl *)(int, const void *, unsigned);
WriteProc realWrite = nullptr;
int __cdecl ShortWrite(int fd, const void *buffer, unsigned count) {
    return realWrite(fd, buffer, count > 100 ? 100 : count);
}
}  // namespace

// A failed read ends the copy (the failed count is not written, and it does
// not loop); a write that takes less than it was given fails the copy
// rather than leave a shorter file reported as copied.
TEST(FileCopy, StopsAndFailsWhenAReadOrAWriteFails) {
    ScratchDir dir;
    FileInstance file;
    WriteBytes(dir / "s", Pattern(2000));
    const unsigned outstanding = file.mem()->OutstandingBlocks();  // the object's
    {
        filetest::ImportPatch patch("msvcrt.dll", "_read", reinterpret_cast<void *>(&FailingRead));
        ASSERT_TRUE(patch.ok());
        realRead = reinterpret_cast<ReadProc>(patch.original());
        readsLeft = 2;
        EXPECT_EQ(FM_ERR_FAILED, ORVFMFileCopy(file.get(), (dir / "s").c_str(), (dir / "d").c_str()));
    }
    EXPECT_EQ(Pattern(1024), ReadBytes(dir / "d")) << "two blocks, then the failed read";
    EXPECT_TRUE(Closed(dir / "s"));
    EXPECT_TRUE(Closed(dir / "d"));
    EXPECT_EQ(outstanding, file.mem()->OutstandingBlocks());
    {
        filetest::ImportPatch patch("msvcrt.dll", "_write", reinterpret_cast<void *>(&ShortWrite));
        ASSERT_TRUE(patch.ok());
        realWrite = reinterpret_cast<WriteProc>(patch.original());
        EXPECT_EQ(FM_ERR_FAILED, ORVFMFileCopy(file.get(), (dir / "s").c_str(), (dir / "e").c_str()));
    }
    EXPECT_TRUE(Closed(dir / "e"));
    EXPECT_EQ(outstanding, file.mem()->OutstandingBlocks());
}
