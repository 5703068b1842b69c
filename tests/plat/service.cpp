// The "PLAT" service object: its messages, its fields when made, and the
// exported wrappers' choice of instance.
#include "plat/plat_test.h"

using plattest::DefaultServices;
using plattest::Instance;

TEST(PlatMessageProc, AnswersTheVersionMessagesAndNothingElse) {
    // Support starts at 3, and the version is compared unsigned: 0xFFFFFFFF taken as signed would
    // be -1 and answer 0.
    EXPECT_EQ(0u, PLATMessageProc(MsgQueryVersion, 2, 0));
    EXPECT_EQ(1u, PLATMessageProc(MsgQueryVersion, 3, 0));
    EXPECT_EQ(1u, PLATMessageProc(MsgQueryVersion, 0xFFFFFFFFu, 0));
    VersionRecord record = {0xA5A5A5A5u, 0};
    // The message carries the record's address in a 32-bit parameter, so this cast relies on a
    // 32-bit build.
    EXPECT_EQ(0u, PLATMessageProc(MsgGetVersion, reinterpret_cast<uint32_t>(&record), 0));
    EXPECT_EQ(0x30000u, record.version);
    EXPECT_EQ(0xA5A5A5A5u, record.reserved) << "only the version word is written";
    EXPECT_EQ(0u, PLATMessageProc(MsgCreateInstance, 0, 0)) << "no memory service, no object";
    for (uint32_t message : {3u, 11u, 0x400u})
        EXPECT_EQ(ORV_MSG_UNKNOWN, PLATMessageProc(message, 0, 0)) << message;
}

TEST(PlatService, IsMadeWithNoInputMethodAndHoldsItsMemoryService) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    // A reference into the live object, not a copy, so each check below reads its current state.
    const plattest::ServiceFields &fields = instance.fields();
    EXPECT_EQ(0u, fields.immLibrary);
    EXPECT_TRUE(plattest::NoInputMethodProcedures(fields));
    EXPECT_EQ(instance.mem(), fields.mem);
    EXPECT_EQ(1u, fields.referenceCount) << "0 when made, 1 with the test's reference";
    // Every slot is filled; slot 0 answers no interface.
    const void *const *slots = reinterpret_cast<const void *const *>(fields.slots);
    for (int i = 0; i < 13; ++i) EXPECT_NE(nullptr, slots[i]) << "slot " << i;
    // The variable starts out holding its own address, a value that is neither null nor a likely
    // answer, so the last check shows that a refused query leaves the out argument as it was.
    void *out = &out;
    EXPECT_EQ(ORV_E_NOINTERFACE, instance.slots().QueryInterface(instance.plat(), nullptr, &out));
    EXPECT_EQ(static_cast<void *>(&out), out);
}

// With no context there is no default to call: nothing is done and 0 comes
// back, the records given untouched.
TEST(PlatWrappers, DoNothingWithoutAnInstance) {
    // Stops the test if a context is present: the null instance would then find the default one,
    // and the set calls below would reach it with these made-up dates and times.
    ASSERT_EQ(nullptr, ORVServiceGetContext());
    DateRecord date = {1, 2, 3};
    TimeRecord time = {4, 5, 6, 7};
    uint32_t number = 99;
    char buffer[PF_TEXT_BUFFER] = "untouched";
    // Points at the local buffer so that a replaced pointer shows up as well as changed text.
    char *value = buffer;
    EXPECT_EQ(0u, ORVPFGetDate(nullptr, &date));
    EXPECT_EQ(0, ORVPFSetDate(nullptr, &date));
    EXPECT_EQ(0u, ORVPFGetTime(nullptr, &time));
    EXPECT_EQ(0, ORVPFSetTime(nullptr, &time));
    EXPECT_EQ(0, ORVPFGetProfile(nullptr, PF_ICOUNTRY, &number, buffer));
    EXPECT_EQ(0, ORVPFEnviron(nullptr, 0, "PATH", &value));
    EXPECT_EQ(0u, ORVPFMsgBox(nullptr, "text", 0, "title"));
    EXPECT_EQ(0, ORVPFIMEStatus(nullptr, 0));
    EXPECT_EQ(0, ORVPFIMESetMode(nullptr, PF_IME_NATIVE, 81));
    EXPECT_EQ(1, date.year);
    EXPECT_EQ(4, time.hour);
    EXPECT_EQ(99u, number);
    EXPECT_EQ(buffer, value);
    EXPECT_STREQ("untouched", buffer);
}

// A given instance is called whatever the context holds; a null one finds
// the default entered under "PLAT".
TEST(PlatWrappers, CallTheGivenInstanceOrTheDefault) {
    // This instance is not entered in the service table, so making and calling it must leave the
    // context null, as checked below.
    Instance own;
    ASSERT_NE(nullptr, own.plat());
    // Starts zeroed, so a year of 2000 or later can only come from the call.
    DateRecord date = {};
    ORVPFGetDate(own.plat(), &date);
    EXPECT_GE(date.year, 2000) << "an explicit instance needs no context";
    EXPECT_EQ(nullptr, ORVServiceGetContext());

    // From here the context exists and holds the default instance, which a null argument must now
    // find.
    DefaultServices services;
    ASSERT_TRUE(services.ok());
    EXPECT_EQ(services.plat(), ORVServiceGetContext()->plat);
    uint32_t number = 0;
    char buffer[PF_TEXT_BUFFER];
    // The same setting is read twice, first through the null argument and then through the
    // default's own address; both must agree on whether it was found.
    const int16_t found = ORVPFGetProfile(nullptr, PF_ICOUNTRY, &number, buffer);
    EXPECT_EQ(found, ORVPFGetProfile(services.plat(), PF_ICOUNTRY, &number, buffer));
    EXPECT_EQ(static_cast<uint32_t>(GetProfileIntA("intl", "iCountry", -1)), number);
}

TEST(PlatGetTicks, AnswersTheTickCountAndThousandTicksPerSecond) {
    Instance instance;
    ASSERT_NE(nullptr, instance.plat());
    uint32_t perSecond = 0;
    // The two readings enclose the call. The differences are unsigned, so they hold when the count
    // wraps: with before 0xFFFFFFF0, ticks 5 and after 0x10, 21 is compared with 32. A count taken
    // from before the first reading would give a huge difference and fail.
    const DWORD before = GetTickCount();
    const uint32_t ticks = instance.slots().GetTicks(instance.plat(), &perSecond);
    const DWORD after = GetTickCount();
    EXPECT_EQ(1000u, perSecond);
    EXPECT_LE(ticks - before, after - before) << "between two readings of the tick count";
    const uint32_t alone = instance.slots().GetTicks(instance.plat(), nullptr);
    // Measured from the later reading in the same way; the closing GetTickCount runs after the
    // call, so it bounds the answer from above.
    EXPECT_LE(alone - after, GetTickCount() - after) << "a null out argument: the count only";
}
