// The service context: made by the first ORVServiceInit, holding the table
// and the default words, let go when the last entry leaves, and made afresh
// from a zeroed record by the next Init.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/fake_service.h"

using namespace fwtest;

namespace {

// Follows the context record through its life: made with its table by the first Init, shared by
// later ones, and dropped once the last entered service has gone. The tests read the record's
// words and table positions directly and compare them with what ORVServiceInit, ORVServiceGetPtr
// and the reference counts report. A context exists only while something is entered, so Inits and
// Terms must balance before a test can expect a null context. Each test also relies on starting
// without one.
const ServiceEntry kFreePosition = {};

// Compares the whole entry with zero bytes, so a leftover name, identifier or library handle also
// counts as not free. EnteredCount looks at the service word alone and would miss those.
bool IsFree(const ServiceEntry &entry) {
    return std::memcmp(&entry, &kFreePosition, sizeof entry) == 0;
}

}  // namespace

TEST(ServiceContext, IsMadeByTheFirstInitWithTheMemoryServiceAtPositionZero) {
    ASSERT_EQ(nullptr, ORVServiceGetContext()) << "a fresh process has no context";
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);

    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    EXPECT_EQ(56u, ctx->size);
    EXPECT_EQ(2u, ctx->version);
    EXPECT_EQ(32u, ctx->capacity);
    EXPECT_EQ(0u, ctx->reserved);
    EXPECT_EQ(nullptr, ctx->manager);
    EXPECT_EQ(mem, ctx->mem);
    void *const others[] = {ctx->sam,       ctx->dlib, ctx->file, ctx->cls,
                            ctx->clsSecond, ctx->plat, ctx->estr, ctx->ipc};
    for (void *word : others) EXPECT_EQ(nullptr, word) << "default word of another service";

    ASSERT_NE(nullptr, ctx->table);
    const ServiceEntry &entry = ctx->table[0];
    EXPECT_EQ(mem, entry.service);
    EXPECT_EQ(0u, entry.library) << "a built-in service comes from no module";
    // Five bytes are compared so that the blank and the terminator after it are checked along with
    // the letters.
    EXPECT_EQ(0, std::memcmp(entry.name, "MEM \0", 5)) << "name bytes of \"MEM \"";
    // The identifier holds the first character in its lowest byte: 'M' 4D, 'E' 45, 'M' 4D and
    // blank 20 read as 0x204D454D.
    EXPECT_EQ(0x204D454Du, entry.identifier);
    for (uint16_t i = 1; i < ctx->capacity; ++i)
        EXPECT_TRUE(IsFree(ctx->table[i])) << "position " << i;
}

TEST(ServiceContext, IsLetGoWhenTheLastEntryLeavesAndMadeAfreshFromZero) {
    void *mem = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, mem);
    ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    // Leave marks in words the framework itself never touched, as other
    // parts of the library would; the next context must not inherit them.
    int marker = 0;
    ctx->sam = &marker;
    ctx->clsSecond = &marker;
    ctx->reserved = 0x5A5A5A5Au;

    // One Init took one reference, so this single Term brings the count to 0, clears the entry
    // and, as no other service is entered, drops the context.
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext()) << "the last entry left";
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_MEM));

    void *again = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, again);
    const ServiceContext *fresh = ORVServiceGetContext();
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(nullptr, fresh->sam) << "sam";
    EXPECT_EQ(nullptr, fresh->clsSecond) << "clsSecond";
    EXPECT_EQ(0u, fresh->reserved) << "reserved";
    EXPECT_EQ(56u, fresh->size);
    EXPECT_EQ(2u, fresh->version);
    EXPECT_EQ(32u, fresh->capacity);
    EXPECT_EQ(again, fresh->mem);
    ASSERT_NE(nullptr, fresh->table);
    EXPECT_EQ(again, fresh->table[0].service) << "a new table, MEM at position 0";
    EXPECT_EQ(1u, EnteredCount());
}

TEST(ServiceContext, SecondInitGivesTheSameObjectOneMoreReferenceCountedOnce) {
    void *first = ORVServiceInit(ORV_ID_MEM);
    void *second = ORVServiceInit(ORV_ID_MEM);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, EnteredCount());
    EXPECT_EQ(3u, ORVServiceAddRef(ORV_ID_MEM)) << "two Inits hold two references";
    // Undoes the AddRef that read the count, so exactly the two references from the Inits remain
    // for the two Terms below.
    EXPECT_EQ(2u, ORVServiceRelease(ORV_ID_MEM));

    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(first, ORVServiceGetPtr(ORV_ID_MEM)) << "one reference is left";
    ORVServiceTerm(ORV_ID_MEM);
    // Had the second Init counted the service in again, the context would
    // outlive its last entry.
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}

TEST(ServiceContext, InitOfAServiceThatCannotBeMadeEntersOnlyTheMemoryService) {
    struct Case { uint32_t identifier; const char *name; };
    const Case cases[] = {
        {kNoSuchService, "an identifier no module supplies"},
        {ORV_ID_SRV, "the manager, which has no message procedure"},
        {0, "identifier 0"},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(nullptr, ORVServiceGetContext()) << c.name;
        EXPECT_EQ(nullptr, ORVServiceInit(c.identifier)) << c.name;
        const ServiceContext *ctx = ORVServiceGetContext();
        ASSERT_NE(nullptr, ctx) << c.name << ": MEM is entered before anything else";
        ASSERT_NE(nullptr, ctx->table) << c.name;
        EXPECT_EQ(ORV_ID_MEM, ctx->table[0].identifier) << c.name;
        EXPECT_EQ(ctx->mem, ctx->table[0].service) << c.name;
        EXPECT_EQ(1u, EnteredCount()) << c.name;
        EXPECT_EQ(nullptr, ctx->manager) << c.name;
        // The result 2 is MEM's own reference plus this one, so the failed Init left no extra
        // reference on the memory service.
        EXPECT_EQ(2u, ORVServiceAddRef(ORV_ID_MEM)) << c.name << ": MEM holds one reference";
        // Both calls are needed to empty the table for the next row. Release takes back the
        // probing reference, and Term drops the last one; with either left out MEM would stay
        // entered and the null check at the top of the loop would stop the test.
        ORVServiceRelease(ORV_ID_MEM);
        ORVServiceTerm(ORV_ID_MEM);
    }
}

TEST(ServiceContext, InitOfFileEntersTheMemoryServiceFirst) {
    void *file = ORVServiceInit(ORV_ID_FILE);
    const ServiceContext *ctx = ORVServiceGetContext();
    ASSERT_NE(nullptr, ctx);
    ASSERT_NE(nullptr, ctx->table);
    EXPECT_EQ(ORV_ID_MEM, ctx->table[0].identifier);
    EXPECT_NE(nullptr, ctx->mem);
    EXPECT_EQ(ctx->mem, ctx->table[0].service);
    if (file == nullptr) {
        // This build has no file manager yet: nothing but MEM is entered.
        EXPECT_EQ(1u, EnteredCount());
        EXPECT_EQ(nullptr, ctx->file);
        return;
    }
    EXPECT_EQ(file, ctx->table[1].service);
    EXPECT_EQ(ORV_ID_FILE, ctx->table[1].identifier);
    EXPECT_EQ(0, std::memcmp(ctx->table[1].name, "FILE\0", 5));
    EXPECT_EQ(file, ctx->file);
    // Two services counted in: the context stays until both have left.
    ORVServiceTerm(ORV_ID_FILE);
    EXPECT_NE(nullptr, ORVServiceGetContext());
    // One Term is enough only if MEM's count is back to 1. A reference still held on it for the
    // file service would keep the entry, and with it the context, alive.
    ORVServiceTerm(ORV_ID_MEM);
    EXPECT_EQ(nullptr, ORVServiceGetContext());
}
