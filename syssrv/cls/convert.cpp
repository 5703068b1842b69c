// Conversions between character sets: the target pair chosen by the
// current and target sets, sizing by one conversion into a worst-case
// block, buffer conversions with their same-set shortcut, and the
// operations that run their partner in another set for one call.
#include "cls/cls.h"

#include <cstring>

namespace cls {

namespace {

// Translates text by handing the bound library two converters: the source one belongs to the
// instance's charSet, the target one is picked by TargetPair. Convert and ConvertN use a plain
// copy entry when both sets are equal. The From operations put another set into charSet through
// InSet and call their partner through the slot table, so the partner does the work and the old
// set is restored afterwards. Converter results go into lastStatus. The locale state must outlive
// each call, since it owns the converters and keeps the library's entries valid.
constexpr uint32_t kModeTerminated = 2;
constexpr uint32_t kModeCounted = 0;
constexpr uint32_t kBufferOptions = 0x4060;   // an incomplete tail kept unconverted
constexpr uint32_t kBuffer2Options = 0x2060;  // an incomplete tail converted as invalid
constexpr size_t kResultRecord = 36;

uint32_t BufferConversion(ClsInstance *c, const void *source, void *destination,
                          uint32_t sourceLength, uint32_t capacity, uint32_t toSet,
                          uint32_t options) {
    // The converter gets the address of this copy, so whatever it writes back is dropped and the
    // caller learns only the status.
    uint32_t length = sourceLength;
    const uint32_t optionRecord[4] = {options, 0, 0, 0};
    uint32_t zero = 0;
    // Written by the converter and never read here: not cleared first.
    uint32_t result[kResultRecord / sizeof(uint32_t)];
    return Record(c, Entries().convertBuf(ConverterOf(c, TargetPair(c->charSet, toSet)),
                                          CurrentConverter(c), destination, capacity, source,
                                          &length, optionRecord, &zero, result));
}

}  // namespace

// Pairs 13, 14 and 15 are made with the identifiers of sets 5, 2 and 1 and serve as targets
// between set 1 and sets 2 and 5. From 1 to 5 the answer is 13, which carries the narrow default
// string where pair 5 carries the wide one; from 0 to 1 it stays 1. A number outside the pairs
// passes through unchanged, and ConverterOf turns it into null.
uint32_t TargetPair(uint32_t current, uint32_t target) {
    if (target == 1 && (current == 2 || current == 5)) return 15;
    if (current == 1 && target == 2) return 14;
    if (current == 1 && target == 5) return 13;
    return target;
}

uint32_t ORVAPI Convert(void *self, const void *source, void *destination, uint32_t toSet) {
    ClsInstance *c = Self(self);
    if (toSet == c->charSet)
        return Record(c, Entries().copy(CurrentConverter(c), destination, source));
    return Record(c, Entries().convert(ConverterOf(c, TargetPair(c->charSet, toSet)),
                                       CurrentConverter(c), destination, source, kWholeText,
                                       kModeTerminated));
}

uint32_t ORVAPI ConvertN(void *self, const void *source, void *destination, uint32_t length,
                         uint32_t toSet) {
    ClsInstance *c = Self(self);
    if (toSet == c->charSet)
        return Record(c, Entries().copyN(ConverterOf(c, toSet), destination, source, length));
    // An explicit length goes with the counted mode, while Convert pairs kWholeText with the
    // terminated one.
    return Record(c, Entries().convert(ConverterOf(c, TargetPair(c->charSet, toSet)),
                                       CurrentConverter(c), destination, source, length,
                                       kModeCounted));
}

uint32_t ORVAPI ConvertFrom(void *self, const void *source, void *destination, uint32_t fromSet,
                            uint32_t toSet) {
    // Convert compares toSet with the temporary set, so equal fromSet and toSet end in the plain
    // copy.
    return InSet(self, fromSet, &ClsServiceSlots::Convert, source, destination, toSet);
}

uint32_t ORVAPI ConvertNFrom(void *self, const void *source, void *destination, uint32_t length,
                             uint32_t fromSet, uint32_t toSet) {
    return InSet(self, fromSet, &ClsServiceSlots::ConvertN, source, destination, length, toSet);
}

uint32_t ORVAPI ConvertedSize(void *self, const void *source, uint32_t toSet) {
    ClsInstance *c = Self(self);
    const ClsServiceSlots *slots = SlotsOf(self);
    const uint32_t n = slots->Length(self, source);
    // Three bytes for each unit of length plus room for a terminator, rounded down to an even
    // number: n = 5 gives 19 and then 18, n = 0 gives 4.
    const uint32_t size = (3 * n + 4) & ~1u;
    // The zero fill lets the block read as an empty text if the conversion writes nothing.
    void *scratch = framework::SlotsOf<MemServiceSlots>(c->mem)->BlkAlloc(c->mem, HEAP_INTERNAL,
                                                                          size, MM_ZERO_FILL);
    // Without a block the worst-case size is the answer, terminator room included.
    if (scratch == nullptr) return size;
    slots->Convert(self, source, scratch, toSet);
    // The scratch text is now in toSet, so it is measured with that set current.
    const uint32_t measured = InSet(self, toSet, &ClsServiceSlots::Size, scratch);
    framework::SlotsOf<MemServiceSlots>(c->mem)->BlkFree(c->mem, scratch);
    // The measured size includes the terminator: 12 bytes become 10 in set 1 and 11 in another
    // set.
    const uint32_t terminator = toSet == 1 ? 2 : 1;
    // A size the converter could not measure is no negative count.
    return measured > terminator ? measured - terminator : 0;
}

uint32_t ORVAPI ConvertBuf(void *self, const void *source, void *destination,
                           uint32_t sourceLength, uint32_t capacity, uint32_t toSet) {
    ClsInstance *c = Self(self);
    if (toSet == c->charSet) {
        const uint32_t count = sourceLength < capacity ? sourceLength : capacity;
        // This test comes before the pointer check, so null pointers with a zero length or
        // capacity are accepted.
        if (count == 0) return c->lastStatus;
        // Nothing to copy from or to: the converter's answer to a bad
        // argument, and, as no converter was asked, not recorded.
        if (source == nullptr || destination == nullptr) return kBadArgument;
        // Source and destination may overlap. Ten bytes into a capacity of 4 copy the first 4, and
        // no terminator is added.
        std::memmove(destination, source, count);
        return c->lastStatus;
    }
    return BufferConversion(c, source, destination, sourceLength, capacity, toSet,
                            kBufferOptions);
}

uint32_t ORVAPI ConvertBuf2(void *self, const void *source, void *destination,
                            uint32_t sourceLength, uint32_t capacity, uint32_t toSet) {
    // Equal sets get no shortcut here; the text still passes through the converter.
    return BufferConversion(Self(self), source, destination, sourceLength, capacity, toSet,
                            kBuffer2Options);
}

uint32_t ORVAPI ConvertBufFrom(void *self, const void *source, void *destination,
                               uint32_t sourceLength, uint32_t capacity, uint32_t fromSet,
                               uint32_t toSet) {
    return InSet(self, fromSet, &ClsServiceSlots::ConvertBuf, source, destination, sourceLength,
                 capacity, toSet);
}

uint32_t ORVAPI ConvertBuf2From(void *self, const void *source, void *destination,
                                uint32_t sourceLength, uint32_t capacity, uint32_t fromSet,
                                uint32_t toSet) {
    return InSet(self, fromSet, &ClsServiceSlots::ConvertBuf2, source, destination,
                 sourceLength, capacity, toSet);
}

}  // namespace cls
