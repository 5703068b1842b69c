// Instances and the locale state they share: clones start in their
// source's set with one reference, the state and its converters live until
// the last instance on it is gone, and the service table holds "CLS " like
// any other service.
#include "cls/cls_test.h"

using clstest::CallsOf;
using clstest::Instance;

// The clone is made, outlives its source and is then released last, so the reference counts and
// the converter calls can be checked at each stage.
TEST(ClsClone, StartsInItsSourcesSetWithOneReferenceOnTheSameState) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    // Taken before the source exists, so the equality at the end covers the instances, their state
    // and the converter binding together.
    const clstest::MemFigures before = clstest::Figures();
    Instance source;
    ASSERT_NE(nullptr, source.get());
    // Set 4 and status 12 differ from a new instance's values, which separates what a clone
    // carries over (the set) from what it starts afresh (the status).
    EXPECT_EQ(0u, source.slots().SetCharSet(source.get(), 4));
    source.fields().lastStatus = 12;
    void *clone = source.slots().Clone(source.get());
    ASSERT_NE(nullptr, clone);
    ASSERT_NE(source.get(), clone);
    const clstest::InstanceFields &f = clstest::FieldsOf(clone);
    EXPECT_EQ(source.fields().slots, f.slots);
    EXPECT_EQ(source.fields().mem, f.mem);
    EXPECT_EQ(1u, f.referenceCount) << "a clone starts with one reference";
    EXPECT_EQ(4u, f.charSet);
    EXPECT_EQ(0u, f.reserved);
    EXPECT_EQ(0u, f.lastStatus);
    EXPECT_EQ(source.fields().state, f.state);
    EXPECT_EQ(2, f.state->referenceCount);
    EXPECT_EQ(9u, CallsOf(on.standin(), 2).size()) << "no converter made for a clone";

    // The source gone, the clone still works on the state's converters.
    source.Release();
    // f refers to the clone's own fields, so it stays readable after the source is released; the
    // state's count goes from 2 to 1.
    EXPECT_EQ(1, f.state->referenceCount);
    EXPECT_EQ(0u, CallsOf(on.standin(), 3).size()) << "no converter destroyed yet";
    // The call log is cleared so that calls[0] below is the conversion itself, with 6 as the
    // scripted result of entry 1080.
    on.standin()->callCount = 0;
    on.standin()->results[1080] = 6;
    EXPECT_EQ(6u, clstest::Slots(clone).Convert(clone, "a", nullptr, 4));
    ASSERT_EQ(1u, on.standin()->callCount);
    EXPECT_EQ(reinterpret_cast<uint32_t>(f.state->pairs[4].handle), on.standin()->calls[0].args[0]);

    EXPECT_EQ(2u, clstest::Slots(clone).AddRef(clone));
    EXPECT_EQ(1u, clstest::Slots(clone).Release(clone));
    // Release returns the count that remains, 2 to 1 to 0 here; f must not be read after this
    // line.
    EXPECT_EQ(0u, clstest::Slots(clone).Release(clone));
    EXPECT_EQ(9u, CallsOf(on.standin(), 3).size()) << "the last instance destroys the converters";
    EXPECT_EQ(0u, on.standin()->liveRecords);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_DLIB)) << "the binding is released";
    EXPECT_TRUE(before == clstest::Figures());
}

namespace {

// Answers zero to an allocation and 1 to other operations, so only new memory is refused.
uint32_t ORVAPI RefuseAll(uint32_t operation, uint32_t, uint32_t, uint32_t) {
    return operation == WOOF_ALLOC ? 0 : 1;
}

}  // namespace

TEST(ClsClone, GivesNullWhenTheMemoryServiceRefusesTheInstance) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    Instance source;
    ASSERT_NE(nullptr, source.get());
    // Taken with the source already alive, so a difference could come only from the failed clone.
    const clstest::MemFigures before = clstest::Figures();
    // Installed after the source is made, which needs memory itself, and removed again before the
    // fixtures are torn down.
    ORVMMSetWoofProc(nullptr, RefuseAll, 0, 0);
    EXPECT_EQ(nullptr, source.slots().Clone(source.get()));
    ORVMMSetWoofProc(nullptr, nullptr, 0, 0);
    // A count of 2 here would mean the failed clone had kept a reference, and the state would
    // outlive its last instance.
    EXPECT_EQ(1, source.state().referenceCount);
    EXPECT_TRUE(before == clstest::Figures());
}

TEST(ClsService, IsEnteredAndTermedThroughTheServiceTable) {
    clstest::OnStandin on;
    ASSERT_TRUE(on.ok());
    const clstest::MemFigures before = clstest::Figures();
    void *cls = ORVServiceInit(ORV_ID_CLS);
    ASSERT_NE(nullptr, cls);
    EXPECT_EQ(cls, ORVServiceGetContext()->cls);
    EXPECT_EQ(1u, clstest::FieldsOf(cls).referenceCount);
    // A second init hands back the same instance with one more reference, so it takes two terms to
    // end it; the converters go only with the second.
    EXPECT_EQ(cls, ORVServiceInit(ORV_ID_CLS));
    EXPECT_EQ(2u, clstest::FieldsOf(cls).referenceCount);
    EXPECT_NE(nullptr, ORVServiceGetPtr(ORV_ID_DLIB)) << "held by the binding";
    ORVServiceTerm(ORV_ID_CLS);
    EXPECT_EQ(0u, CallsOf(on.standin(), 3).size());
    ORVServiceTerm(ORV_ID_CLS);
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_CLS));
    EXPECT_EQ(9u, CallsOf(on.standin(), 3).size());
    EXPECT_EQ(nullptr, ORVServiceGetPtr(ORV_ID_DLIB));
    EXPECT_TRUE(before == clstest::Figures());
}
