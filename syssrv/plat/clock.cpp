// The local date and time, read and set, and the tick count.
//
// The setters read the clock, replace their fields and set it again: the
// fields they do not own stay as read. They check no field themselves; the
// platform refuses what is not a valid time.
#include "plat/plat.h"

namespace plat {

namespace {

constexpr uint32_t kTicksPerSecond = 1000;
constexpr uint32_t kMillisecondsPerHundredth = 10;

// The common part of SetDate and SetTime: the privilege around reading,
// changing and setting the clock. 1 when the platform set it.
template <typename Change>
int16_t ChangeClock(Change change) {
    TimePrivilege privilege;
    if (!privilege.Enable()) return 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    change(now);
    const int16_t result = SetLocalTime(&now) ? 1 : 0;
    privilege.Disable();
    return result;
}

}  // namespace

uint32_t ORVAPI GetDate(void *, DateRecord *date) {
    if (date == nullptr) return 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    date->year = now.wYear;
    date->month = now.wMonth;
    date->day = now.wDay;
    return 0;
}

uint32_t ORVAPI GetTime(void *, TimeRecord *time) {
    if (time == nullptr) return 0;
    SYSTEMTIME now;
    GetLocalTime(&now);
    time->hour = now.wHour;
    time->minute = now.wMinute;
    time->second = now.wSecond;
    time->hundredths = static_cast<uint16_t>(now.wMilliseconds / kMillisecondsPerHundredth);
    return 0;
}

int16_t ORVAPI SetDate(void *, const DateRecord *date) {
    if (date == nullptr) return 0;
    return ChangeClock([date](SYSTEMTIME &now) {
        now.wYear = date->year;
        now.wMonth = date->month;
        now.wDay = date->day;
    });
}

int16_t ORVAPI SetTime(void *, const TimeRecord *time) {
    if (time == nullptr) return 0;
    return ChangeClock([time](SYSTEMTIME &now) {
        now.wHour = time->hour;
        now.wMinute = time->minute;
        now.wSecond = time->second;
        // Hundredths of 6554 and more would wrap into a valid 16-bit
        // millisecond count; the largest count is just as invalid and is
        // refused instead.
        const uint32_t milliseconds = time->hundredths * kMillisecondsPerHundredth;
        now.wMilliseconds = static_cast<WORD>(milliseconds > 0xFFFF ? 0xFFFF : milliseconds);
    });
}

uint32_t ORVAPI GetTicks(void *, uint32_t *ticksPerSecond) {
    if (ticksPerSecond != nullptr) *ticksPerSecond = kTicksPerSecond;
    return GetTickCount();
}

}  // namespace plat
