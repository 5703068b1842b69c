// ORVServiceInitByName: the memory service first, then the entry whose
// name field equals the name byte for byte, whatever the path; a name
// longer than an entry can hold is refused before anything happens.
#include <gtest/gtest.h>

#include <string>

#include "framework/fake_service.h"

using namespace fwtest;

// Looks services up by the text of their table entry and follows what each lookup does to
// reference counts and to the number of entries. Entries come either from the lookup itself, which
// brings in the memory service, or from ORVServiceOverride with a fake whose count starts at 0.
// Since AddRef returns the new count, a test reads a count by adding a reference. The tests count
// entries from an empty table, so each must start with no context left by another.
TEST(ServiceInitByName, FindsTheMemoryServiceOnlyByItsFullName) {
    void *mem = ORVServiceInitByName("MEM ", "C:\\nowhere\\mem.dll", 0);
    ASSERT_NE(nullptr, mem) << "\"MEM \" with its blank";
    EXPECT_EQ(mem, ORVServiceGetPtr(ORV_ID_MEM));
    EXPECT_EQ(1u, EnteredCount()) << "entered once, by identifier";
    EXPECT_EQ(3u, ORVServiceAddRef(ORV_ID_MEM)) << "entering and finding: two references";
    // Gives back the reference taken to read the count, leaving two. The same reading of 3 at the
    // end then proves that no miss added one.
    ORVServiceRelease(ORV_ID_MEM);

    const char *const misses[] = {"MEM", "mem ", "MEM  ", " MEM", ""};
    for (const char *name : misses) {
        EXPECT_EQ(nullptr, ORVServiceInitByName(name, nullptr, 0)) << "\"" << name << "\"";
        EXPECT_EQ(1u, EnteredCount()) << "\"" << name << "\"";
    }
    EXPECT_EQ(3u, ORVServiceAddRef(ORV_ID_MEM)) << "the misses took no reference";
}

TEST(ServiceInitByName, FindsAnEntryMadeByIdentifierByItsTextWhateverThePath) {
    FakeService abcd = MakeFake(), spaced = MakeFake();
    ORVServiceOverride(ORV_ID('A', 'B', 'C', 'D'), &abcd, 0);
    ORVServiceOverride(ORV_ID('A', ' ', 'B', ' '), &spaced, 0);

    const char *const paths[] = {nullptr, "", "C:\\nowhere\\abcd.dll", "abcd"};
    uint32_t expected = 0;
    for (const char *path : paths) {
        // Override entered the fake without adding a reference, so its count equals the number of
        // successful lookups: 1 after the first path, 4 after the last.
        EXPECT_EQ(&abcd, ORVServiceInitByName("ABCD", path, 0xFFFFFFFFu))
            << "path " << (path ? path : "(null)");
        EXPECT_EQ(++expected, abcd.count) << "path " << (path ? path : "(null)");
    }
    EXPECT_EQ(&spaced, ORVServiceInitByName("A B ", nullptr, 0));
    EXPECT_EQ(1u, spaced.count);
    EXPECT_EQ(nullptr, ORVServiceInitByName("A", nullptr, 0)) << "the name is the text, not the module name";
    EXPECT_EQ(nullptr, ORVServiceInitByName("A B", nullptr, 0));
    EXPECT_EQ(nullptr, ORVServiceInitByName("abcd", nullptr, 0)) << "case-sensitive";
    // MEM was brought in first, after the two overrides.
    EXPECT_EQ(3u, EnteredCount());
    EXPECT_EQ(ORV_ID_MEM, ORVServiceGetContext()->table[2].identifier);
}

TEST(ServiceInitByName, RefusesANameLongerThanAnEntryHolds) {
    // 31 characters is the longest name accepted and 32 the shortest refused, so the two strings
    // sit on either side of the limit.
    const std::string longest(31, 'N');
    const std::string tooLong(32, 'N');
    EXPECT_EQ(nullptr, ORVServiceInitByName(tooLong.c_str(), nullptr, 0));
    EXPECT_EQ(nullptr, ORVServiceInitByName(nullptr, nullptr, 0));
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "refused before anything was made";

    // 31 characters fit: the lookup goes on (MEM first) and finds no module.
    EXPECT_EQ(nullptr, ORVServiceInitByName(longest.c_str(), nullptr, 0));
    ASSERT_NE(nullptr, ORVServiceGetContext());
    EXPECT_EQ(1u, EnteredCount());
    EXPECT_EQ(ORV_ID_MEM, ORVServiceGetContext()->table[0].identifier);
}

TEST(ServiceInitByName, ATakenReferenceIsCountedInAndGivenBackByTerm) {
    FakeService fake = MakeFake();
    ORVServiceOverride(ORV_ID('N', 'A', 'M', 'E'), &fake, 0);
    ASSERT_EQ(&fake, ORVServiceInitByName("NAME", nullptr, 0));
    EXPECT_EQ(1u, fake.count);
    ORVServiceTermByPtr(&fake);
    EXPECT_EQ(nullptr, EntryOf(&fake)) << "count 1 -> 0 clears the entry";
    EXPECT_EQ(1u, fake.deaths);
    EXPECT_NE(nullptr, ORVServiceGetContext()) << "MEM is still entered";
}
