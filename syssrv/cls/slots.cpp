// The slot table, and the slots that forward one call to the converter of
// the current set: one indexed load of the handle, one call through the
// entry table, the status kept where the slot records it. Out variables
// live here, preset, and their value after the call is the answer.
#include "cls/cls.h"

#include <windows.h>

namespace cls {

namespace {

// Fills the function table through which callers use a character-set service instance. A typical
// slot turns self into the instance, asks CurrentConverter for the converter, passes it to one
// entry of Entries() and hands the returned status to Record. Status and answer travel apart: the
// caller gets the out variable or the text pointer, and must look at the recorded status to learn
// of a failure. Slots that differ just in the entry or a mode come from templates, and kSlots
// gives each its place.
uint32_t ORVAPI SetCharSet(void *self, uint32_t set) {
    Self(self)->charSet = set;
    return 0;
}

uint32_t ORVAPI GetCharSet(void *self) { return Self(self)->charSet; }

// ---- comparisons: a signed 16-bit answer, preset -1 ----------------------------

int32_t Compared(ClsInstance *c, const void *text1, const void *text2, uint32_t length) {
    // If the entry returns without writing here, the slot answers -1, so a comparison that was not
    // made cannot pass for a 0.
    int16_t out = -1;
    Record(c, Entries().compare(CurrentConverter(c), text1, text2, length, &out));
    // Widening to 32 bits keeps the sign: a 16-bit 0xFFFF goes out as -1, not as 65535.
    return out;
}

int32_t ComparedWith(ClsInstance *c, const void *text1, const void *text2, uint32_t options,
                     uint32_t length) {
    int16_t out = -1;
    // The entry takes options before length, as this helper does.
    Record(c, Entries().compareOpt(CurrentConverter(c), text1, text2, options, length, &out));
    return out;
}

int32_t ORVAPI Compare(void *self, const void *text1, const void *text2) {
    return Compared(Self(self), text1, text2, kWholeText);
}
int32_t ORVAPI CompareN(void *self, const void *text1, const void *text2, uint32_t length) {
    return Compared(Self(self), text1, text2, length);
}
int32_t ORVAPI CompareOpt1(void *self, const void *text1, const void *text2) {
    // The options value is fixed at 1 here; CompareOpt with options 1 makes the same call.
    return ComparedWith(Self(self), text1, text2, 1, kWholeText);
}
int32_t ORVAPI CompareOpt1N(void *self, const void *text1, const void *text2, uint32_t length) {
    return ComparedWith(Self(self), text1, text2, 1, length);
}
int32_t ORVAPI CompareOpt(void *self, const void *text1, const void *text2, uint32_t options) {
    return ComparedWith(Self(self), text1, text2, options, kWholeText);
}
int32_t ORVAPI CompareOptN(void *self, const void *text1, const void *text2, uint32_t length,
                           uint32_t options) {
    // The slot receives length before options and the helper wants them the other way round. Both
    // are uint32_t, so a mix-up would compile without a word.
    return ComparedWith(Self(self), text1, text2, options, length);
}

// ---- texts changed in place or copied: the text is the answer --------------------

template <uint32_t Mode>
void *ORVAPI MapMode(void *self, void *text) {
    ClsInstance *c = Self(self);
    // The same pointer is passed as source and destination, so the text is overwritten where it
    // stands and must be writable. Mode is a template constant because the slot's signature has no
    // room for it.
    Record(c, Entries().map(CurrentConverter(c), text, text, Mode));
    return text;
}

// The destination comes back whether or not the copy succeeded, so a non-null answer proves
// nothing; the recorded status does.
void *ORVAPI Copy(void *self, void *destination, const void *source) {
    ClsInstance *c = Self(self);
    Record(c, Entries().copy(CurrentConverter(c), destination, source));
    return destination;
}

void *ORVAPI CopyN(void *self, void *destination, const void *source, uint32_t length) {
    ClsInstance *c = Self(self);
    Record(c, Entries().copyN(CurrentConverter(c), destination, source, length));
    return destination;
}

void *ORVAPI Append(void *self, void *text1, const void *text2) {
    ClsInstance *c = Self(self);
    Record(c, Entries().append(CurrentConverter(c), text1, text2));
    return text1;
}

void *ORVAPI AppendN(void *self, void *text1, const void *text2, uint32_t count) {
    ClsInstance *c = Self(self);
    Record(c, Entries().appendN(CurrentConverter(c), text1, text2, count));
    return text1;
}

// ---- measures and queries: a 32-bit out variable, preset 0 -------------------------

template <MeasureEntry ConverterEntries::*Entry>
uint32_t ORVAPI Measure(void *self, const void *text) {
    ClsInstance *c = Self(self);
    uint32_t out = 0;
    // Entry is a member pointer fixed at compile time, so each instantiation reads one particular
    // field of the table. Its type admits just entries with this signature.
    Record(c, (Entries().*Entry)(CurrentConverter(c), text, &out));
    return out;
}

template <QueryEntry ConverterEntries::*Entry>
uint32_t ORVAPI Query(void *self, uint32_t argument1, uint32_t argument2) {
    ClsInstance *c = Self(self);
    // With the preset, an entry that fails without writing gives 0, which may also be a genuine
    // answer; the status tells the two apart.
    uint32_t out = 0;
    Record(c, (Entries().*Entry)(CurrentConverter(c), argument1, argument2, &out));
    return out;
}

uint32_t ORVAPI LengthIn(void *self, const void *text, uint32_t set) {
    return InSet(self, set, &ClsServiceSlots::Length, text);
}
uint32_t ORVAPI SizeIn(void *self, const void *text, uint32_t set) {
    return InSet(self, set, &ClsServiceSlots::Size, text);
}
uint32_t ORVAPI CountCharsIn(void *self, uint32_t argument1, uint32_t argument2, uint32_t set) {
    return InSet(self, set, &ClsServiceSlots::CountChars, argument1, argument2);
}

double ORVAPI StrToDouble(void *self, const void *text, uint32_t argument) {
    ClsInstance *c = Self(self);
    double out = 0.0;
    // The out variable comes before the extra argument in this entry, unlike in the query entries,
    // where it is last.
    Record(c, Entries().strToDouble(CurrentConverter(c), text, &out, argument));
    return out;
}

// ---- moves: the entry moves this frame's copy of the position ------------------------

template <MoveEntry ConverterEntries::*Entry>
const void *ORVAPI Move(void *self, const void *position) {
    ClsInstance *c = Self(self);
    // The parameter is a by-value copy, so passing its address lets the entry advance it without
    // touching the caller's pointer. An entry that leaves it alone makes the slot answer the
    // starting position.
    Record(c, (Entries().*Entry)(CurrentConverter(c), &position));
    return position;
}

// Like Move, with one more number that is passed to the entry unchanged.
template <MoveByEntry ConverterEntries::*Entry>
const void *ORVAPI MoveBy(void *self, const void *position, uint32_t argument) {
    ClsInstance *c = Self(self);
    Record(c, (Entries().*Entry)(CurrentConverter(c), &position, argument));
    return position;
}

// ---- classifications and calls that record nothing --------------------------------------

template <ClassifyEntry ConverterEntries::*Entry>
uint32_t ORVAPI Is(void *self, const void *position) {
    ClsInstance *c = Self(self);
    // The return value is itself the answer here, not a status to record. Just an exact CLS_YES
    // counts: another nonzero value, such as an error code, becomes 0.
    return (Entries().*Entry)(CurrentConverter(c), position) == CLS_YES ? 1 : 0;
}

uint32_t ORVAPI IsLeadByte(void *self, const void *position) {
    (void)self;
    // No byte to look at is no lead byte.
    if (position == nullptr) return 0;
    // Windows decides by the system's ANSI code page, so the instance's charSet has no influence.
    // Byte 0x81 gives 1 under code page 932 and 0 under 1252. Reading it as a BYTE keeps values
    // above 0x7F from turning negative.
    return IsDBCSLeadByte(*static_cast<const BYTE *>(position)) ? 1 : 0;
}

uint32_t ORVAPI CharAt(void *self, uint32_t argument1, uint32_t argument2, uint32_t argument3) {
    ClsInstance *c = Self(self);
    return Entries().call1255(CurrentConverter(c), argument1, argument2, argument3);
}

// Just the low 16 bits count: 0x00010001 answers 1 and 0x00010000 answers 0. A nonzero answer need
// not be 1, so test it against 0.
uint32_t ORVAPI IsDBCSEnabled(void *self) { return Self(self)->state->dbcsFlag & 0xFFFF; }

}  // namespace

const ClsServiceSlots kSlots = {
    framework::ServiceQueryInterface,
    AddRef,
    Release,
    SetCharSet,
    GetCharSet,
    ConvertFrom,
    Convert,
    ConvertNFrom,
    ConvertN,
    ConvertedSize,
    Compare,
    CompareN,
    CompareOpt1,
    CompareOpt1N,
    CompareOpt,
    CompareOptN,
    MapMode<2>,
    MapMode<1>,
    Copy,
    CopyN,
    LengthIn,
    Measure<&ConverterEntries::length>,
    SizeIn,
    Measure<&ConverterEntries::size>,
    Append,
    AppendN,
    Move<&ConverterEntries::move1390>,
    Move<&ConverterEntries::move1400>,
    Move<&ConverterEntries::move1370>,
    MoveBy<&ConverterEntries::move1380>,
    MoveBy<&ConverterEntries::move1300>,
    MoveBy<&ConverterEntries::move1290>,
    MoveBy<&ConverterEntries::move1410>,
    Query<&ConverterEntries::query1330>,
    Query<&ConverterEntries::query1340>,
    MoveBy<&ConverterEntries::move1350>,
    MoveBy<&ConverterEntries::move1420>,
    StrToDouble,
    Measure<&ConverterEntries::query1250>,
    Measure<&ConverterEntries::query1240>,
    Is<&ConverterEntries::is1520>,
    Is<&ConverterEntries::is1530>,
    Is<&ConverterEntries::is1550>,
    Is<&ConverterEntries::is1570>,
    Is<&ConverterEntries::is1580>,
    Is<&ConverterEntries::is1640>,
    Is<&ConverterEntries::is1590>,
    Is<&ConverterEntries::is1630>,
    Is<&ConverterEntries::is1600>,
    Is<&ConverterEntries::is1610>,
    IsLeadByte,
    Clone,
    CharAt,
    IsDBCSEnabled,
    ConvertBufFrom,
    ConvertBuf,
    SetKeyboardLayout,
    SetConvOption,
    GetConvOption,
    MapMode<8>,
    MapMode<4>,
    Move<&ConverterEntries::move1360>,
    CountCharsIn,
    Query<&ConverterEntries::query1500>,
    ConvertBuf2From,
    ConvertBuf2,
};

}  // namespace cls
