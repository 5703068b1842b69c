// The "MEM " service object: its message procedure, its reference count,
// the exported functions that forward to its slots, and the default
// instance they use when given none.
#include "mm/mm_test.h"

using namespace mmtest;

TEST(MemMessageProc, AnswersVersionQueriesAndRefusesOtherMessages) {
    // A version query is answered by comparing the number asked for with 3: anything from 3 up
    // gives 1, with 0xFFFFFFFF taken as unsigned and not as -1. Messages the procedure does not
    // handle get ORV_MSG_UNKNOWN, not 0, which would read as a refusal of a version.
    struct Case { const char *name; uint32_t message, arg, expected; };
    const Case cases[] = {
        {"version 0 asked", MsgQueryVersion, 0, 0},
        {"version 2 asked", MsgQueryVersion, 2, 0},
        {"version 3 asked", MsgQueryVersion, 3, 1},
        {"version 0xFFFFFFFF asked", MsgQueryVersion, 0xFFFFFFFFu, 1},
        {"message 3", 3, 0, ORV_MSG_UNKNOWN},
        {"message 7", 7, 0, ORV_MSG_UNKNOWN},
        {"message 11 (module loaded)", MsgModuleLoaded, 0, ORV_MSG_UNKNOWN},
        {"message 0xFFFFFFFF", 0xFFFFFFFFu, 0, ORV_MSG_UNKNOWN},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, MEM_MessageProc(c.message, c.arg, 0)) << c.name;

    // The first word is preset to a pattern so that a write to it would show, and the version
    // starts at 0 so that the answer must come from the call.
    VersionRecord record = {0xA5A5A5A5u, 0};
    EXPECT_EQ(0u, MEM_MessageProc(MsgGetVersion, Addr(&record), 0));
    EXPECT_EQ(0x30001u, record.version);
    EXPECT_EQ(0xA5A5A5A5u, record.reserved) << "only the version word is written";
}

// The message gives back an instance with a count of 0, not 1, so the caller has to add the first
// reference itself. The addresses of its heaps, a descriptor page and a large block are collected
// while it lives, since they cannot be asked for after the last release.
TEST(MemMessageProc, CreatesAnInstanceWithCountZeroThatTheLastReleaseDestroys) {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    ASSERT_NE(nullptr, mem);
    // The object's first word points to its table of slots, hence the double dereference. The
    // slots take the object as their first argument.
    const MemServiceSlots &s = **static_cast<const MemServiceSlots *const *>(mem);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "creating an instance enters nothing";

    // It already owns its two heaps before anyone holds a reference.
    HeapEnumRec record = {};
    // Enumeration starts at handle 0 and goes on from the handle last returned: first the internal
    // heap, then the general one. The result is masked because only its low 16 bits carry the
    // answer.
    ASSERT_EQ(1u, s.HeapEnum(mem, 0, &record) & 0xFFFF);
    const HeapHandle internal = record.heap;
    ASSERT_EQ(1u, s.HeapEnum(mem, internal, &record) & 0xFFFF);
    const HeapHandle general = record.heap;
    // Descriptors share pages, so the address is rounded down to its 4096-byte page, and the
    // release is checked for the page.
    const uint32_t descriptorPage = Root(internal)->descriptor & ~0xFFFu;
    // Heap 0 stands for the general heap, so this region must go when that heap is destroyed.
    void *large = s.BlkAlloc(mem, 0, 100000, 0);
    ASSERT_NE(nullptr, large);
    HeapHandle own = s.HeapCreate(mem, nullptr, 0);
    ASSERT_NE(0u, own);

    // The out pointer starts at a known address; had the failed query stored null there, the
    // comparison would catch it.
    void *out = &record;
    EXPECT_EQ(ORV_E_NOINTERFACE, s.QueryInterface(mem, &record, &out));
    EXPECT_EQ(static_cast<void *>(&record), out) << "the out pointer is not written";

    EXPECT_EQ(1u, s.AddRef(mem));
    EXPECT_EQ(2u, s.AddRef(mem));
    // Going from 2 to 1 must not destroy anything, which the next check confirms on the general
    // heap's root.
    EXPECT_EQ(1u, s.Release(mem));
    EXPECT_FALSE(Released(Root(general)));
    EXPECT_EQ(0u, s.Release(mem));

    // Its two heaps (with their large blocks) and its descriptor pages went
    // back to the system; a heap it made is not among them.
    EXPECT_TRUE(Released(Root(internal))) << "internal heap";
    EXPECT_TRUE(Released(Root(general))) << "general heap";
    EXPECT_TRUE(Released(LargeHeaderOf(large))) << "large block of the general heap";
    EXPECT_TRUE(Released(reinterpret_cast<void *>(descriptorPage))) << "descriptor page";
    EXPECT_TRUE(Committed(Root(own))) << "heaps other than its own two stay";
}

// The creation argument 666 sets one extra flag in the instance's segments, while 665 does not, so
// the value is matched exactly. The loop runs the same steps on both instances and expects equal
// sizes and offsets, with only the flag differing.
TEST(MemMessageProc, Argument666MarksTheHeapsAndChangesNothingElse) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("the addresses the roving scan and the free lists give in the root and its segments");
    // Both instances are alive at once, which also shows that the mark belongs to an instance and
    // is not shared by the process.
    Instance marked(MM_CREATE_MODE1);
    Instance plain(665);
    struct Case { const char *name; const Instance &mm; uint16_t mark; };
    const Case cases[] = {{"argument 666", marked, SEG_MODEMARK}, {"argument 665", plain, 0}};
    for (const Case &c : cases) {
        const Instance &mm = c.mm;
        EXPECT_EQ(c.mark, Root(mm.InternalHeap())->flags) << c.name;
        EXPECT_EQ(c.mark, Root(mm.GeneralHeap())->flags) << c.name;
        HeapHandle h = mm.CreateEx("ordered", MM_CREATE_ORDERED, 1024, 1024);
        ASSERT_NE(0u, h) << c.name;
        // An ordered heap carries the free-list flag as well, since it is a free-list heap with
        // sorted entries.
        EXPECT_EQ(SEG_FREELIST | SEG_ORDERED | c.mark, Root(h)->flags) << c.name;
        HeapHandle sb = mm.CreateEx("small", MM_CREATE_SMALLBLOCKS, 1024, 0);
        void *small = mm.Alloc(sb, 5);
        ASSERT_NE(nullptr, small) << c.name;
        // The mark must also reach segments that are added after creation, here the first
        // small-block segment.
        EXPECT_EQ(SEG_SMALLBLOCK | c.mark, SegmentOf(small)->flags) << c.name;

        // Blocks are laid out exactly alike.
        void *a = mm.Alloc(h, 100);
        // 2000 bytes do not fit a 1024-byte root. The new segment is 4096 bytes, although 1024 was
        // given for both sizes at creation.
        void *b = mm.Alloc(h, 2000);  // needs a second segment of 4096
        ASSERT_NE(nullptr, a) << c.name;
        ASSERT_NE(nullptr, b) << c.name;
        EXPECT_EQ(At(Root(h), 64), Addr(a)) << c.name;
        EXPECT_EQ(104u, mm.Size(a)) << c.name;
        EXPECT_EQ(4096u, SegmentOf(b)->size) << c.name;
        EXPECT_EQ(SEG_FREELIST | SEG_ORDERED | c.mark, SegmentOf(b)->flags) << c.name;
        // The first block of an added segment starts at the same offset as in a root, so the mark
        // takes no space in the header.
        EXPECT_EQ(64u, OffsetIn(SegmentOf(b), b)) << c.name;
    }
}

// A release without a matching AddRef must neither wrap the count below 0 nor destroy the
// instance. It is reported through the error procedure and answered with 0, the same answer a
// proper last release gives, so only the report tells them apart.
TEST(MemClientCount, ReleaseAtZeroReportsAndKeepsTheInstance) {
    void *mem = reinterpret_cast<void *>(MEM_MessageProc(MsgCreateInstance, 0, 0));
    ASSERT_NE(nullptr, mem);
    const MemServiceSlots &s = **static_cast<const MemServiceSlots *const *>(mem);
    // The log is shared by the tests, so entries from earlier ones are dropped before the count is
    // checked.
    ReportLog().clear();
    s.SetErrorProc(mem, &RecordReport);

    EXPECT_EQ(0u, s.Release(mem));
    ASSERT_EQ(1u, ReportLog().size()) << Describe(ReportLog());
    EXPECT_EQ("Client Count is 0", ReportLog()[0].message);
    // The report concerns the instance as a whole, so it names neither a heap nor a block.
    EXPECT_EQ(0u, ReportLog()[0].heap);
    EXPECT_EQ(0u, ReportLog()[0].block);

    // Still alive: its heaps work and its count starts again from 0.
    void *p = s.BlkAlloc(mem, 0, 10, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(16u, s.BlkSize(mem, p));
    s.BlkFree(mem, p);
    // The count is 1 after this, which shows that the surplus release left it at 0.
    EXPECT_EQ(1u, s.AddRef(mem));
    s.SetErrorProc(mem, nullptr);
    EXPECT_EQ(0u, s.Release(mem));
    EXPECT_EQ(1u, ReportLog().size()) << "the last release is no error";
}

// Hosts tear down in the order they set up: the memory service's own Term
// first, then the services made through it. The last of those releases
// brings the memory service to 0 from inside another service's release; it
// must then leave no table entry or default word naming it.
TEST(MemClientCount, ALastReleaseFromAnotherServiceLeavesNothingNamingTheInstance) {
    const uint32_t users[] = {ORV_ID_FILE, ORV_ID_SAM};
    for (uint32_t user : users) {
        // The identifier is four characters in memory without a terminator, so the length is given
        // explicitly.
        const std::string name(reinterpret_cast<const char *>(&user), 4);
        // Starting this service also brings up the memory service, which is why the pointer
        // fetched next is not null.
        ASSERT_NE(nullptr, ORVServiceInit(user)) << name;
        void *mem = ORVServiceGetPtr(ORV_ID_MEM);
        ASSERT_NE(nullptr, mem) << name;
        ORVServiceTerm(ORV_ID_MEM);
        // Term gave up one reference only. The entry must stay, since the other service still
        // needs the instance to free its own memory.
        ASSERT_EQ(mem, ORVServiceGetPtr(ORV_ID_MEM)) << name << " still holds it";

        ORVServiceTerm(user);
        EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_MEM)) << name;
        const ServiceContext *ctx = ORVServiceGetContext();
        // Both outcomes are accepted: the context may be gone altogether, or still exist with its
        // memory word cleared. Either way no default is left for calls without an instance.
        EXPECT_TRUE(ctx == nullptr || ctx->mem == nullptr) << name;
        // A default word left behind would send this call into a destroyed instance.
        EXPECT_EQ(nullptr, ORVMMBlkAlloc(nullptr, HEAP_GENERAL, 10, 0)) << name;

        // The next start makes a fresh instance that works.
        void *again = ORVServiceInit(ORV_ID_MEM);
        ASSERT_NE(nullptr, again) << name;
        void *block = ORVMMBlkAlloc(nullptr, HEAP_GENERAL, 10, 0);
        EXPECT_NE(nullptr, block) << name;
        ORVMMBlkFree(nullptr, block);
        ORVServiceTerm(ORV_ID_MEM);
        // With no other service running, the last Term also takes the context away.
        EXPECT_EQ(nullptr, ORVServiceGetContext()) << name;
    }
}

// Each export gets a real instance and must have the same effect as the slot behind it. The steps
// build on each other: the block is allocated, examined, grown and freed before its heap is
// destroyed.
TEST(MemExports, ForwardEveryCallToTheGivenInstance) {
    SKIP_UNLESS_CLASSIC_PLACEMENT("a root that holds blocks (a fast root holds none) and the figures that follow from it");
    Instance mm;
    void *m = mm.mem();

    // A flag is passed on purpose: the heap must still come out with flags 0 and the default size
    // of 4096. HeapCreateEx is the call that honours flags.
    HeapHandle h = ORVMMHeapCreate(m, "exported", 0x4000);
    ASSERT_NE(0u, h);
    EXPECT_EQ(4096u, Root(h)->size);
    EXPECT_EQ(0u, Root(h)->flags) << "HeapCreate ignores its flags";
    HeapHandle nh = ORVMMHeapCreateEx(m, nullptr, MM_CREATE_NOOVERHEAD, 1, 0);
    ASSERT_NE(0u, nh);
    // NOOVERHEAD brings the free-list flag with it, and the requested size of 1 is raised to 1024.
    EXPECT_EQ(SEG_NOOVERHEAD | SEG_FREELIST, Root(nh)->flags);
    EXPECT_EQ(1024u, Root(nh)->size);

    void *p = ORVMMBlkAlloc(m, h, 9, 0);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(At(Root(h), 64), Addr(p));
    EXPECT_EQ(16u, ORVMMBlkSize(m, p));
    EXPECT_EQ(h, ORVMMHeapFromBlk(m, p));
    EXPECT_EQ(1u, ORVMMIsFromHeap(m, h, p) & 0xFFFF);
    EXPECT_EQ(0u, ORVMMIsFromHeap(m, nh, p) & 0xFFFF);
    EXPECT_EQ(16u, ORVMMHeapInfo(m, h, HEAPINFO_USED_BYTES, nullptr, 0));
    std::vector<Walked> seen;
    ORVMMHeapWalk(m, h, &RecordWalk, Addr(&seen));
    // The 16-byte block and the free remainder behind it.
    EXPECT_EQ(2u, seen.size());
    HeapEnumRec record = {};
    EXPECT_EQ(1u, ORVMMHeapEnum(m, 0, &record) & 0xFFFF);
    EXPECT_EQ(mm.InternalHeap(), record.heap);

    EXPECT_EQ(p, ORVMMBlkResize(m, p, 40, 0)) << "grows into the free block after it";
    EXPECT_EQ(40u, ORVMMBlkSize(m, p));
    ORVMMHeapCompact(m, h);
    EXPECT_EQ(40u, ORVMMBlkSize(m, p));
    ORVMMBlkFree(m, p);
    EXPECT_EQ(BLK_FREE, HeaderOf(p)->type);

    void *q = ORVMMBlkAlloc(m, nh, 16, 0);
    ASSERT_NE(nullptr, q);
    // The payload starts at 56, where other heaps keep the first block's header. With no header to
    // hold the size, the caller has to pass it to the Ex calls.
    EXPECT_EQ(At(Root(nh), 56), Addr(q)) << "NOOVERHEAD blocks have no header";
    // The new size comes before the old one: this grows 16 bytes to 32 in place.
    EXPECT_EQ(q, ORVMMBlkResizeEx(m, nh, q, 32, 16, 0));
    ORVMMBlkFreeEx(m, nh, q, 32);
    // Once freed, the block gets a header written at its own first byte, so 32 bytes give a free
    // payload of 32 - 8 = 24.
    EXPECT_EQ(BLK_FREE, HeaderAt(Addr(q))->type);
    EXPECT_EQ(24u, HeaderAt(Addr(q))->size);

    // Setting a procedure returns the previous one: none at first, then the one just installed.
    EXPECT_EQ(nullptr, ORVMMSetErrorProc(m, &RecordReport));
    EXPECT_EQ(&RecordReport, ORVMMSetErrorProc(m, nullptr));
    WoofLog().clear();
    WoofInstallAnswer() = 9;
    // The new procedure is called at once with the two extra arguments, and its answer comes back
    // as the result. Setting null calls the old procedure one last time, with zeros.
    EXPECT_EQ(9u, ORVMMSetWoofProc(m, &RecordWoof, 5, 6) & 0xFFFF);
    EXPECT_EQ(0x77u, ORVMMSetWoofProc(m, nullptr, 0, 0) & 0xFFFF);
    ASSERT_EQ(2u, WoofLog().size());
    EXPECT_EQ((WoofCall{WOOF_INSTALL, 0, 5, 6}), WoofLog()[0]);
    EXPECT_EQ((WoofCall{WOOF_REMOVE, 0, 0, 0}), WoofLog()[1]);

    EXPECT_EQ(0u, ORVMMHeapGetSetParam(m, MMPARAM_DEDICATED, 1234, MMPARAM_HEAP, h));
    // With the read flag the stored 1234 is returned and the 0 passed as the value plays no part.
    EXPECT_EQ(1234u, ORVMMHeapGetSetParam(m, MMPARAM_DEDICATED, 0, MMPARAM_HEAP | MMPARAM_READ, h));

    ORVMMHeapDestroy(m, h);
    EXPECT_TRUE(Released(Root(h)));
    ORVMMHeapDestroy(m, nh);
    EXPECT_TRUE(Released(Root(nh)));
}

// Without an instance and without an entered service, each export must return 0 or null and touch
// nothing. The handles and blocks passed are real ones from a live instance, so a call that got
// through would leave a visible change.
TEST(MemExports, WithNoInstanceAndNoServiceEnteredDoNothingAndAnswerZero) {
    Instance mm;  // an instance of our own, which the exports must not reach
    HeapHandle h = mm.Create("mine");
    void *p = mm.Alloc(h, 24);
    ASSERT_NE(nullptr, p);
    // The test depends on this: with a service entered, the calls would use its default instance
    // instead.
    ASSERT_EQ(nullptr, ORVServiceGetContext());

    // The buffer and the record hold recognisable values, because a zeroed output would otherwise
    // look like an untouched one.
    char buffer[8] = "xxxxxxx";
    HeapEnumRec record = {7, nullptr};
    EXPECT_EQ(0u, ORVMMHeapCreate(nullptr, "x", 0));
    EXPECT_EQ(0u, ORVMMHeapCreateEx(nullptr, "x", 0, 1024, 0));
    EXPECT_EQ(0u, ORVMMHeapDestroy(nullptr, h));
    EXPECT_EQ(nullptr, ORVMMBlkAlloc(nullptr, 0, 10, 0));
    EXPECT_EQ(0u, ORVMMBlkSize(nullptr, p));
    EXPECT_EQ(nullptr, ORVMMBlkResize(nullptr, p, 100, 0));
    EXPECT_EQ(0u, ORVMMBlkFree(nullptr, p));
    EXPECT_EQ(0u, ORVMMHeapInfo(nullptr, h, HEAPINFO_NAME, buffer, sizeof buffer));
    std::vector<Walked> seen;
    EXPECT_EQ(0u, ORVMMHeapWalk(nullptr, h, &RecordWalk, Addr(&seen)));
    EXPECT_EQ(0u, ORVMMHeapFromBlk(nullptr, p));
    EXPECT_EQ(0u, ORVMMHeapEnum(nullptr, 0, &record));
    EXPECT_EQ(0u, ORVMMIsFromHeap(nullptr, h, p));
    EXPECT_EQ(0u, ORVMMHeapCompact(nullptr, h));
    EXPECT_EQ(nullptr, ORVMMBlkResizeEx(nullptr, h, p, 100, 24, 0));
    EXPECT_EQ(0u, ORVMMBlkFreeEx(nullptr, h, p, 24));
    EXPECT_EQ(nullptr, ORVMMSetErrorProc(nullptr, &RecordReport));
    EXPECT_EQ(0u, ORVMMSetWoofProc(nullptr, &RecordWoof, 1, 2));
    EXPECT_EQ(0u, ORVMMHeapGetSetParam(nullptr, MMPARAM_DEDICATED, 0,
                                       MMPARAM_HEAP | MMPARAM_READ, h));

    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "no service was entered by the calls";
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(7u, record.heap);
    EXPECT_STREQ("xxxxxxx", buffer);
    EXPECT_EQ(BLK_USED, HeaderOf(p)->type) << "the block was neither freed nor moved";
    EXPECT_EQ(24u, mm.Size(p));
    EXPECT_TRUE(Committed(Root(h)));
    // The slot returns the previous procedure, so null shows that the export did not install
    // RecordReport in this instance.
    EXPECT_EQ(nullptr, mm.slots().SetErrorProc(mm.mem(), nullptr));
}

TEST(MemExports, WithNoInstanceUseTheDefaultMemService) {
    // A second live instance, so that the default can be told apart from simply any instance in
    // the process.
    Instance other;
    void *def = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, def);
    ASSERT_NE(nullptr, ORVServiceGetContext());
    EXPECT_EQ(def, ORVServiceGetContext()->mem);

    HeapEnumRec viaNull = {}, viaDefault = {}, viaOther = {};
    EXPECT_EQ(1u, ORVMMHeapEnum(nullptr, 0, &viaNull) & 0xFFFF);
    EXPECT_EQ(1u, ORVMMHeapEnum(def, 0, &viaDefault) & 0xFFFF);
    EXPECT_EQ(1u, ORVMMHeapEnum(other.mem(), 0, &viaOther) & 0xFFFF);
    EXPECT_EQ(viaDefault.heap, viaNull.heap);
    EXPECT_NE(viaOther.heap, viaNull.heap) << "an explicit instance is still its own";

    void *p = ORVMMBlkAlloc(nullptr, 0, 10, 0);
    ASSERT_NE(nullptr, p);
    HeapEnumRec general = {};
    // The second heap in the enumeration is the general one, the heap that handle 0 stands for.
    ORVMMHeapEnum(def, viaDefault.heap, &general);
    EXPECT_EQ(general.heap, ORVMMHeapFromBlk(def, p)) << "heap 0 of the default instance";
    EXPECT_EQ(16u, ORVMMBlkSize(nullptr, p));

    HeapHandle h = ORVMMHeapCreate(nullptr, "via default", 0);
    ASSERT_NE(0u, h);
    EXPECT_EQ(1u, ORVMMIsFromHeap(def, h, ORVMMBlkAlloc(nullptr, h, 8, 0)) & 0xFFFF);
    // Handle 0 is resolved within the instance given, so here it means the other instance's
    // general heap, which does not hold p.
    EXPECT_EQ(0u, ORVMMIsFromHeap(other.mem(), 0, p) & 0xFFFF);

    ORVMMBlkFree(nullptr, p);
    EXPECT_EQ(BLK_FREE, HeaderOf(p)->type);
    ORVMMHeapDestroy(nullptr, h);
    EXPECT_TRUE(Released(Root(h)));
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
    EXPECT_EQ(nullptr, ORVMMBlkAlloc(nullptr, 0, 10, 0)) << "no default instance any more";
}
