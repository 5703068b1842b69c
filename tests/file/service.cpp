// The "FILE" service object: its message procedure, how it is made through
// a memory service and given back, its references, and the exported
// functions' choice of instance.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "file/file_test.h"

using filetest::FileServiceRef;
using filetest::RecordingMem;
using filetest::ScratchDir;
using filetest::SlotsOf;

TEST(FILEMessageProc, AnswersTheVersionMessages) {
    struct Case { uint32_t arg; uint32_t expected; };
    // The answer changes from 0 to 1 between 2 and 3. The last row shows that the argument counts
    // as unsigned: read as signed, 0xFFFFFFFF would be -1 and fall below 3.
    const Case queries[] = {{0, 0}, {2, 0}, {3, 1}, {0xFFFFFFFF, 1}};
    for (const Case &c : queries)
        EXPECT_EQ(c.expected, FILEMessageProc(MsgQueryVersion, c.arg, 0)) << "query " << c.arg;
    // The two words start with different known values, so both the write to the version and the
    // absence of a write to the reserved word can be seen.
    VersionRecord record{0x12345678, 0};
    // The record's address travels as a 32-bit message argument, which works only where pointers
    // are 32 bits wide.
    EXPECT_EQ(0u, FILEMessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30001u, record.version);
    EXPECT_EQ(0x12345678u, record.reserved) << "only the second word is written";
    // The numbers tried include the largest 32-bit value; a message the procedure does not know
    // must give this code and not 0, which is a valid answer to the messages above.
    for (uint32_t message : {3u, 10u, 11u, 12u, 0xFFFFFFFFu})
        EXPECT_EQ(ORV_MSG_UNKNOWN, FILEMessageProc(message, 0, 0)) << "message " << message;
}

TEST(FILEMessageProc, MakesTheObjectThroughTheGivenMemoryService) {
    RecordingMem mem;
    ASSERT_TRUE(mem.ok());
    void *file = mem.MakeService(FILEMessageProc);
    ASSERT_NE(nullptr, file);
    // One zero-filled block of the internal heap, the object 4 bytes in.
    ASSERT_EQ(1u, mem.blocks().size());
    const zvstest::MemBlock &block = mem.blocks().front();
    EXPECT_EQ(HEAP_INTERNAL, block.heap);
    EXPECT_EQ(MM_ZERO_FILL, block.flags);
    // Callers hold an address inside the block, not its start, so the final Release has to step
    // back 4 bytes before it gives the block back.
    EXPECT_EQ(static_cast<char *>(block.address) + 4, file);
    // The sum is 342 bytes. It is a lower bound, so the object may grow or be padded without
    // breaking the test.
    EXPECT_GE(block.size, 4u + 4 + 4 + 4 + 320 + 4 + 2) << "slots, count, memory, search";
    EXPECT_EQ(1u, mem.references()) << "the object holds its memory service";

    // The slots are called directly, with the object as the explicit first argument, so this test
    // does not go through the exported functions and their choice of instance.
    const FileServiceSlots *slots = SlotsOf(file);
    EXPECT_EQ(ORV_E_NOINTERFACE, slots->QueryInterface(file, nullptr, nullptr));
    // The variable holds its own address, so any write by QueryInterface, even of null, would
    // change it and be noticed. The call above also shows that null arguments are accepted.
    void *out = &out;
    EXPECT_EQ(ORV_E_NOINTERFACE, slots->QueryInterface(file, "iid", &out));
    EXPECT_EQ(&out, out) << "QueryInterface touches nothing";
    // Made with count 0: the first AddRef gives 1.
    EXPECT_EQ(1u, slots->AddRef(file));
    // AddRef and Release answer the new count, here 1, 2 and 1 again; the block must survive the
    // Release that leaves 1.
    EXPECT_EQ(2u, slots->AddRef(file));
    EXPECT_EQ(1u, slots->Release(file));
    EXPECT_FALSE(block.freed);
    // No search is open on a new object.
    char *entry = reinterpret_cast<char *>(1);
    EXPECT_EQ(0, slots->DirNext(file, &entry));
    EXPECT_EQ(nullptr, entry);

    // This takes the count from 1 to 0, which destroys the object: the block goes back first to
    // last through the same memory service, and neither file nor its slots may be used afterwards.
    EXPECT_EQ(0u, slots->Release(file));
    EXPECT_TRUE(mem.blocks().front().freed) << "the last Release gives the block back";
    EXPECT_EQ(0u, mem.strayFrees());
    EXPECT_EQ(0u, mem.references()) << "and the reference on the memory service";
}

TEST(FILEMessageProc, AnswersNullWhenTheMemoryServiceHasNoBlock) {
    RecordingMem mem;
    ASSERT_TRUE(mem.ok());
    // The object's block is the size of the object plus the hidden word.
    void *probe = mem.MakeService(FILEMessageProc);
    ASSERT_NE(nullptr, probe);
    // The size is taken from a real creation rather than written as a number, so the test keeps
    // working when the object's layout changes.
    const uint32_t size = mem.blocks().front().size;
    // A new object has count 0, so it is raised to 1 first; the Release then brings it back to 0
    // and destroys the probe.
    SlotsOf(probe)->AddRef(probe);
    SlotsOf(probe)->Release(probe);
    // Set only now, since the probe needs a block of this very size.
    mem.refuseSize = size;
    EXPECT_EQ(nullptr, mem.MakeService(FILEMessageProc));
    // The zero covers both objects: the probe gave its reference back when it was destroyed, and
    // the failed creation must not leave one behind.
    EXPECT_EQ(0u, mem.references()) << "no reference kept by a failed creation";
}

// Each instance has its own search; handles are not the object's, so an
// object destroyed leaves them open (and a search open, too).
TEST(FileService, DestroyingAnInstanceLeavesItsHandlesOpen) {
    ScratchDir dir;
    filetest::WriteBytes(dir / "h.txt", "held");
    RecordingMem mem;
    ASSERT_TRUE(mem.ok());
    void *file = mem.MakeService(FILEMessageProc);
    ASSERT_NE(nullptr, file);
    SlotsOf(file)->AddRef(file);
    // Opened with 0x10, the file refuses a second open, as the check further down shows. That
    // refusal is how the test can tell that the handle outlives its object.
    const int32_t h = SlotsOf(file)->Open(file, (dir / "h.txt").c_str(), 0x10);
    ASSERT_GE(h, 0);
    // The count goes from 1 to 0 here, so the object is gone while h is still in use.
    SlotsOf(file)->Release(file);
    filetest::FileInstance other;
    EXPECT_EQ(FM_ERR_DENIED, ORVFMOpen(other.get(), (dir / "h.txt").c_str(), 0)) << "still held";
    // A different instance can close the handle, because handles belong to the process. Closing it
    // is also needed before the scratch folder can be removed.
    EXPECT_EQ(0, ORVFMClose(other.get(), h));
}

// With no service context there is no default instance: the operations
// that need one answer failure and touch nothing; the path operations need
// none.
TEST(ExportedFunctions, AnswerFailureWithoutADefaultInstance) {
    // This is a precondition: if a context were left over from an earlier test, the null instance
    // in the calls below would reach a real object, and Kill or Rename would then act on the file.
    ASSERT_EQ(nullptr, ORVServiceGetContext());
    ScratchDir dir;
    filetest::WriteBytes(dir / "f.txt", "f");
    const std::string path = dir / "f.txt";
    char buffer[FM_COMPONENT_BUFFER] = "untouched";
    uint16_t word = 0x1234;
    char *entry = reinterpret_cast<char *>(1);
    FileDateTime when{7, 7, 7, 7, 7, 7};
    // The calls run while the array is being filled, in the order of the rows, and the checks come
    // after all of them. The rows share buffer, word, entry and when, so what is checked is the
    // state after the last row.
    struct Case { const char *name; int32_t got, expected; };
    // Failure is not one value: Read and Write answer 0xFFFF, and DirNext, Flush and FileSystem
    // answer 0. As got is an int32_t, 0xFFFF arrives as 65535, which shows an unsigned result; a
    // signed 16-bit -1 would stay -1.
    const Case cases[] = {
        {"Open", ORVFMOpen(nullptr, path.c_str(), 0), FM_ERR_FAILED},
        {"PathOpen", ORVFMPathOpen(nullptr, "f.txt", 0, dir.path().c_str(), buffer, &word), FM_ERR_FAILED},
        {"Close", ORVFMClose(nullptr, 0), FM_ERR_FAILED},
        {"Read", ORVFMRead(nullptr, 0, buffer, 4), 0xFFFF},
        {"Write", ORVFMWrite(nullptr, 1, "x", 1), 0xFFFF},
        {"Seek", ORVFMSeek(nullptr, 0, 0, 0), FM_ERR_FAILED},
        {"ChDir", ORVFMChDir(nullptr, dir.path().c_str()), FM_ERR_FAILED},
        {"CurDir", ORVFMCurDir(nullptr, 0, buffer), FM_ERR_FAILED},
        {"ChDrive", ORVFMChDrive(nullptr, 3), FM_ERR_FAILED},
        {"CurDrive", ORVFMCurDrive(nullptr, &word, buffer), FM_ERR_FAILED},
        {"DateTime", ORVFMDateTime(nullptr, path.c_str(), &when), FM_ERR_FAILED},
        {"FileSize", ORVFMFileSize(nullptr, path.c_str()), FM_ERR_FAILED},
        {"MkDir", ORVFMMkDir(nullptr, (dir / "new").c_str()), FM_ERR_FAILED},
        {"RmDir", ORVFMRmDir(nullptr, dir.path().c_str()), FM_ERR_FAILED},
        {"Kill", ORVFMKill(nullptr, path.c_str()), FM_ERR_FAILED},
        {"Rename", ORVFMRename(nullptr, path.c_str(), (dir / "g").c_str()), FM_ERR_FAILED},
        {"GetAttr", ORVFMGetAttr(nullptr, path.c_str(), &word), FM_ERR_FAILED},
        {"SetAttr", ORVFMSetAttr(nullptr, path.c_str(), 1), FM_ERR_FAILED},
        {"DirFirst", ORVFMDirFirst(nullptr, (dir / "*").c_str(), 0, &entry), FM_ERR_FAILED},
        {"DirNext", ORVFMDirNext(nullptr, &entry), 0},
        {"EndOfFile", ORVFMEndOfFile(nullptr, 0), FM_ERR_FAILED},
        {"FileLock", ORVFMFileLock(nullptr, 1, 0, 0, 1), FM_ERR_FAILED},
        {"Flush", ORVFMFlush(nullptr, 0), 0},
        {"FileCopy", ORVFMFileCopy(nullptr, path.c_str(), (dir / "c").c_str()), FM_ERR_FAILED},
        {"FileSystem", ORVFMFileSystem(nullptr, path.c_str()), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, c.got) << c.name;
    // The pointer began as a dummy, so null here was stored by a call: even without an instance, a
    // caller looping over entries stops.
    EXPECT_EQ(nullptr, entry);
    EXPECT_EQ(0, word) << "CurDrive stored no drive";
    EXPECT_EQ(7, when.year);
    // The file is still there after the Kill and Rename rows, which named it.
    EXPECT_TRUE(filetest::Exists(path));
    EXPECT_FALSE(filetest::Exists(dir / "new"));
    EXPECT_FALSE(filetest::Exists(dir / "c"));
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "nothing made a context";

    // The path operations work all the same, and complete paths from the
    // platform's current directory.
    char made[FM_PATH_BUFFER];
    // The parts are given bare, and the function supplies the colon, the backslash after the
    // directory and the dot before the extension.
    EXPECT_STREQ("C:d\\n.e", ORVFMMakePath(nullptr, made, "C", "d", "n", "e"));
    ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
    std::strcpy(made, "x.txt");
    EXPECT_EQ(dir / "x.txt", ORVFMAbsolutePath(nullptr, made));
    // The buffer is filled again, so nothing the previous call did to it can affect this one. With
    // a null second path, the result is the same as that of AbsolutePath.
    std::strcpy(made, "x.txt");
    EXPECT_EQ(dir / "x.txt", ORVFMMergePaths(nullptr, made, nullptr));
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "still no context";
}

TEST(ExportedFunctions, UseTheDefaultInstanceOrTheOneGiven) {
    ScratchDir dir;
    filetest::WriteBytes(dir / "f.txt", "f");
    // An explicit instance works with no context at all.
    {
        // The inner scope ends this instance before the default one is set up, so the two never
        // exist side by side.
        filetest::FileInstance own;
        ASSERT_EQ(nullptr, ORVServiceGetContext());
        EXPECT_EQ(1, ORVFMFileSize(own.get(), (dir / "f.txt").c_str()));
        EXPECT_EQ(nullptr, ORVServiceGetContext()) << "an explicit instance never needs one";
    }
    FileServiceRef file;
    ASSERT_NE(nullptr, file.get()) << "FILE entered through the service table";
    ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(file.get(), ctx->file);
    // From here on a null instance stands for ctx->file, so the same kind of call that failed
    // without a context now succeeds.
    const int32_t h = ORVFMOpen(nullptr, (dir / "f.txt").c_str(), 0);
    ASSERT_GE(h, 0);
    char byte = 0;
    EXPECT_EQ(1, ORVFMRead(nullptr, h, &byte, 1));
    EXPECT_EQ('f', byte);
    EXPECT_EQ(0, ORVFMClose(nullptr, h));
    char *entry = nullptr;
    EXPECT_EQ(0, ORVFMDirFirst(nullptr, (dir / "*.txt").c_str(), 0, &entry));
    ASSERT_NE(nullptr, entry);
    EXPECT_STREQ("f.txt", entry);
    // The default instance's search is the one seen through its slots.
    char *same = nullptr;
    // This restarts the search of the same object. An entry lives in its instance, so equal
    // pointers prove that the null argument and the slots reach one object.
    EXPECT_EQ(0, file.slots()->DirFirst(file.get(), (dir / "*.txt").c_str(), 0, &same));
    EXPECT_EQ(entry, same);
    ORVFMDirNext(nullptr, &entry);  // the end of the search lets the folder go
    EXPECT_EQ(nullptr, entry);
    VersionRecord record{};
    // The version message takes no instance and gives the same number with a context in place as
    // without one.
    FILEMessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0);
    EXPECT_EQ(0x30001u, record.version);
}
