// Converter records: what entry 2 makes of each identifier, the fields a
// caller may rely on, the locale chosen from country and language, and
// the refusal of everything that is not a live record.
#include "converter/converter_test.h"

#include <memory>

using namespace csntest;

TEST(ConverterRecords, EachIdentifierGivesARecordOfTheDocumentedLayout) {
    struct Case {
        uint32_t identifier;
        uint32_t unit, codePage, maxChar;
    };
    // The last column is the longest character in bytes, not units. UTF-16 gives 4 because a
    // surrogate pair is two units of two bytes, while code page 932 gives 2 for a lead byte and
    // its trail byte.
    const Case cases[] = {
        {CSN_ID_ASCII, 1, 20127, 1},         {CSN_ID_UTF16, 2, 1200, 4},
        {CSN_ID_UTF8, 1, CP_UTF8, 4},        {CSN_ID_CODEPAGE(1252), 1, 1252, 1},
        {CSN_ID_CODEPAGE(932), 1, 932, 2},   {CSN_ID_CODEPAGE(437), 1, 437, 1},
        {CSN_ID_CODEPAGE(65000), 1, 65000, 5}, {CSN_ID_CODEPAGE(CP_UTF8), 1, CP_UTF8, 4},
    };
    for (const Case &c : cases) {
        Conv conv(c.identifier);
        ASSERT_EQ(CSN_OK, conv.status()) << std::hex << c.identifier;
        const CsnConverter &r = conv.record();
        EXPECT_EQ(CSN_SIGNATURE, r.signature);
        EXPECT_EQ(1u, r.options) << "best fit allowed at creation";
        EXPECT_EQ(c.unit, r.unitSize);
        EXPECT_EQ(c.identifier, r.identifier);
        EXPECT_EQ(nullptr, r.defaultString);
        EXPECT_EQ(c.codePage, r.codePage);
        EXPECT_EQ(c.maxChar, r.maxCharSize);
        // None of the three getters may answer 0 here, so one that returns CSN_OK without writing
        // its result fails on the first case.
        uint32_t out = 0;
        EXPECT_EQ(CSN_OK, Csn().Identifier(conv.get(), &out));
        EXPECT_EQ(c.identifier, out);
        EXPECT_EQ(CSN_OK, Csn().CodePage(conv.get(), &out));
        EXPECT_EQ(c.codePage, out);
        EXPECT_EQ(CSN_OK, Csn().MaxCharSize(conv.get(), &out));
        EXPECT_EQ(c.maxChar, out);
    }
    // The two fields callers write sit where they write them.
    static_assert(offsetof(CsnConverter, options) == 2);
    // Both offsets are checked while compiling, so a change of the record's layout stops the build
    // before any test can run.
    static_assert(offsetof(CsnConverter, defaultString) == 8);
}

TEST(ConverterRecords, CountryAndLanguageAreKeptAndChooseTheLocale) {
    struct Case {
        uint32_t country;
        const char *language;
        LCID locale;
    };
    // Read at run time, because the cases that name no usable language expect whatever locale the
    // current user has set.
    const LCID user = GetUserDefaultLCID();
    // The language leads and the country only picks among its variants: "en" gives 0x0409 with
    // country 1 and 0x0809 with country 44, but "ja" stays 0x0411 even with country 1. "fr-CA"
    // names its own region, so the unknown country 99999 does no harm.
    const Case cases[] = {
        {1, "ENU", 0x0409},  {1, "en", 0x0409},   {44, "en", 0x0809}, {44, "ENG", 0x0809},
        {81, "JPN", 0x0411}, {81, "ja", 0x0411},  {49, "deu", 0x0407}, {1, "ja", 0x0411},
        {CSN_WILDCARD, "**", user}, {1, "**", user}, {1, "no such language", user},
        {99999, "fr-CA", 0x0C0C},
    };
    for (const Case &c : cases) {
        Conv conv(CSN_ID_UTF8, c.country, c.language);
        ASSERT_EQ(CSN_OK, conv.status());
        EXPECT_EQ(c.country, conv.record().country) << c.language;
        EXPECT_STREQ(c.language, conv.record().language);
        EXPECT_EQ(c.locale, conv.record().locale) << c.country << " " << c.language;
    }
    // A language longer than the field is cut, never written past it.
    const std::string longName(100, 'q');
    // Of the 100 letters 31 must remain. The field is compared as a C string, so this also fails
    // if no terminator follows the last letter kept.
    Conv conv(CSN_ID_UTF8, 1, longName.c_str());
    ASSERT_EQ(CSN_OK, conv.status());
    EXPECT_EQ(std::string(31, 'q'), conv.record().language);
}

TEST(ConverterRecords, UnknownIdentifiersAreRefusedAndNoHandleIsWritten) {
    // Code page 1200 is refused in this form because UTF-16 is reached through CSN_ID_UTF16 alone,
    // whereas UTF-8 is accepted both ways, as the first test shows. 0 and 1 are the platform's
    // CP_ACP and CP_OEMCP, which stand for a setting and not for a fixed code page.
    const uint32_t unknown[] = {0,       1,       81,      83,         159,
                                161,     255,     257,     0xFFFF,     CSN_ID_CODEPAGE(0),
                                CSN_ID_CODEPAGE(1), CSN_ID_CODEPAGE(1200), CSN_ID_CODEPAGE(9999),
                                0x20000, 0x20000 + 1252, 0xFFFFFFFF};
    const uint32_t wildcard = CSN_WILDCARD;
    for (uint32_t id : unknown) {
        // A recognisable value that is not null, so that a refused call which clears the handle is
        // caught as well as one which fills it.
        void *handle = reinterpret_cast<void *>(0x5A5A5A5A);
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Create(&handle, &wildcard, "**", id)) << std::hex << id;
        EXPECT_EQ(reinterpret_cast<void *>(0x5A5A5A5A), handle);
    }
    void *handle = reinterpret_cast<void *>(0x5A5A5A5A);
    // One null argument at a time, with the others valid, so each refusal can only come from the
    // null. The handle is checked once after all three.
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Create(nullptr, &wildcard, "**", CSN_ID_UTF8));
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Create(&handle, nullptr, "**", CSN_ID_UTF8));
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Create(&handle, &wildcard, nullptr, CSN_ID_UTF8));
    EXPECT_EQ(reinterpret_cast<void *>(0x5A5A5A5A), handle);
}

// Entry 1660 against IsValidCodePage: every code page the system lists,
// the low numbers around them and the special ones. (Asking the platform
// about all 65536 takes Wine a minute.)
TEST(ConverterRecords, IdentifierOfEveryCodePage) {
    // The lists may overlap. A repeated page is simply checked again, and counted again in known.
    std::vector<uint32_t> pages = SystemCodePages();
    for (uint32_t cp = 0; cp < 1400; ++cp) pages.push_back(cp);
    for (uint32_t cp : {1200u, 1201u, 12000u, 20127u, 28591u, 50220u, 54936u, 65000u, 65001u,
                        65002u, 65535u, 65536u, 0x10000u + 1252u, 0xFFFFFFFFu})
        pages.push_back(cp);
    int known = 0;
    for (uint32_t cp : pages) {
        uint32_t id = 0xABCDABCD;
        const uint32_t status = Csn().IdentifierOf(&id, &cp, 1);
        // The same value id starts with stands for "refused", so the last comparison in the loop
        // serves both outcomes. For 65536 no branch applies, expected stays 0xABCDABCD, and id
        // must still hold it after the call.
        uint32_t expected = 0xABCDABCD;
        // The three encodings with identifiers of their own come first, since IsValidCodePage also
        // accepts 65001 and 20127 and would lead to the general form. The bound of 0xFFFF matters
        // for 0x10000 + 1252, which would pass for 1252 if cut to 16 bits.
        if (cp == 1200) expected = CSN_ID_UTF16;
        else if (cp == CP_UTF8) expected = CSN_ID_UTF8;
        else if (cp == 20127) expected = CSN_ID_ASCII;
        else if (cp <= 0xFFFF && IsValidCodePage(cp)) expected = CSN_ID_CODEPAGE(cp);
        if (expected == 0xABCDABCD) {
            ASSERT_EQ(CSN_BAD_ARGUMENT, status) << cp;
        } else {
            ASSERT_EQ(CSN_OK, status) << cp;
            ++known;
        }
        ASSERT_EQ(expected, id) << cp;
    }
    // Shows that the accepting branch was really taken; without it a system that knew no code
    // pages would pass.
    EXPECT_GT(known, 50);
    const uint32_t cp1252 = 1252;
    for (uint32_t mode : {0u, 2u, 3u, 0xFFFFFFFFu}) {
        uint32_t id = 7;
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().IdentifierOf(&id, &cp1252, mode)) << mode;
        EXPECT_EQ(7u, id);
    }
    uint32_t id = 7;
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().IdentifierOf(nullptr, &cp1252, 1));
    EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().IdentifierOf(&id, nullptr, 1));
}

// Every code page the system lists makes a converter through the
// identifier entry 1660 gives it.
TEST(ConverterRecords, EveryCodePageOfTheSystemMakesAConverter) {
    std::vector<uint32_t> pages = SystemCodePages();
    // UTF-8 and UTF-7 are added by hand, so both are tried whether or not the system's list has
    // them.
    pages.push_back(CP_UTF8);
    pages.push_back(65000);
    // An empty or very short list would let the loop below pass with almost nothing checked.
    ASSERT_GT(pages.size(), 40u);
    for (uint32_t cp : pages) {
        uint32_t id = 0;
        ASSERT_EQ(CSN_OK, Csn().IdentifierOf(&id, &cp, 1)) << cp;
        Conv conv(id);
        EXPECT_EQ(CSN_OK, conv.status()) << cp;
    }
}

// Every entry that takes a converter looks it up in the library's own
// table: a copy of a record elsewhere, an address inside one, a destroyed
// one or any number are refused without being read.
TEST(ConverterRecords, HandlesThatAreNotLiveRecordsAreRefused) {
    Conv live(CSN_ID_UTF8);
    ASSERT_EQ(CSN_OK, live.status());
    // The copy has the right signature and every field of a live record, so nothing but its
    // address can give it away.
    auto copy = std::make_unique<uint8_t[]>(CSN_RECORD_SIZE);
    std::memcpy(copy.get(), live.get(), CSN_RECORD_SIZE);
    void *destroyed = nullptr;
    {
        Conv gone(CSN_ID_UTF8);
        destroyed = gone.get();
    }
    // The fourth entry is a whole number of records away from a live one, so a check of alignment
    // alone would let it through. 0x1234 lies in the lowest 64 KB, which Windows keeps unmapped,
    // so an entry that read it would crash the test.
    void *const bad[] = {nullptr,
                         copy.get(),
                         static_cast<uint8_t *>(live.get()) + 4,
                         static_cast<uint8_t *>(live.get()) + CSN_RECORD_SIZE * 2000,
                         destroyed,
                         reinterpret_cast<void *>(0x1234),
                         reinterpret_cast<void *>(0xFFFFFFF0)};
    const Bytes text = WithTerminator(Text("abc"), 1);
    for (void *handle : bad) {
        uint32_t out = 77;
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Length(handle, text.data(), &out)) << handle;
        EXPECT_EQ(77u, out);
        Guarded dst(16);
        // The bad handle is tried as target and then as source, each time beside a live one, so a
        // check of only one of the two would show.
        EXPECT_EQ(CSN_BAD_ARGUMENT,
                  Csn().Convert(handle, live.get(), dst.data(), text.data(), CSN_TERMINATED, 2));
        EXPECT_EQ(CSN_BAD_ARGUMENT,
                  Csn().Convert(live.get(), handle, dst.data(), text.data(), CSN_TERMINATED, 2));
        EXPECT_TRUE(dst.Untouched(0));
        // This entry answers a question and returns no status, so it is held only to not saying
        // CSN_YES.
        EXPECT_EQ(0u, Csn().IsLetter(handle, text.data()) == CSN_YES);
        EXPECT_EQ(0u, Csn().CharAt(handle, text.data(), &out, 0));
        EXPECT_EQ(77u, out);
        EXPECT_EQ(CSN_BAD_ARGUMENT, Csn().Destroy(handle));
    }
    // The copy was taken before the calls. The first 8 bytes hold the signature, the option byte
    // and whatever else precedes defaultString.
    EXPECT_EQ(0, std::memcmp(copy.get(), live.get(), 8)) << "the live record is unchanged";
}

// The records are a table of the library's own: when all are in use,
// entry 2 answers 6, and a destroyed one is made again.
TEST(ConverterRecords, AFullTableGivesNoMemoryUntilOneIsDestroyed) {
    const uint32_t wildcard = CSN_WILDCARD;
    // Every handle is kept to be destroyed at the end. The table belongs to the library, so a full
    // one would refuse converters to tests run later in the same process.
    std::vector<void *> made;
    for (;;) {
        void *handle = nullptr;
        const uint32_t status = Csn().Create(&handle, &wildcard, "**", CSN_ID_ASCII);
        if (status != CSN_OK) {
            EXPECT_EQ(CSN_NO_MEMORY, status);
            EXPECT_EQ(nullptr, handle);
            break;
        }
        made.push_back(handle);
        // Ends the loop if Create never refuses.
        ASSERT_LT(made.size(), 100000u);
    }
    EXPECT_GE(made.size(), 1000u);
    ASSERT_EQ(CSN_OK, Csn().Destroy(made.back()));
    void *again = nullptr;
    EXPECT_EQ(CSN_OK, Csn().Create(&again, &wildcard, "**", CSN_ID_UTF16));
    // Only one record is free at this point, so the new converter must get the same address,
    // although it is of another encoding.
    EXPECT_EQ(made.back(), again);
    // The check above does not stop the test, so the handle really received is stored for the loop
    // that destroys them all.
    made.back() = again;
    for (void *handle : made) EXPECT_EQ(CSN_OK, Csn().Destroy(handle));
}
