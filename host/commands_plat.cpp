// The platform service's commands: the local date and time, the
// international settings, an environment variable, a real message box and
// the input method's status. Each calls the exported ORVPF* function with a
// null instance (the default "PLAT" instance).
#include <cstdio>

#include <zvssn31.h>

#include "args.h"
#include "command.h"
#include "services.h"

namespace zvshost {

namespace {

void UsePlat(Session &session) { UseService(session, ORV_ID_PLAT, "the platform service"); }

const char *const kSettingNames[PF_SETTING_COUNT] = {
    "iTLZero", "iTime",  "iCurrency", "iCurrDigits", "iNegCurr",  "iDigits",
    "iLZero",  "iCountry", "iCalendarType", "sDecimal", "sThousand", "sDate",
    "sTime",   "s1159",  "s2359",     "sCurrency",   "sShortDate", "sLongDate",
};

Status Date(Session &session, const Args &) {
    UsePlat(session);
    DateRecord date = {};
    ORVPFGetDate(nullptr, &date);
    std::printf("date %04u-%02u-%02u\n", date.year, date.month, date.day);
    session.Give(date.year * 10000u + date.month * 100u + date.day);
    return Status::Ok;
}

Status Time(Session &session, const Args &) {
    UsePlat(session);
    TimeRecord time = {};
    ORVPFGetTime(nullptr, &time);
    std::printf("time %02u:%02u:%02u.%02u\n", time.hour, time.minute, time.second,
                time.hundredths);
    return Status::Ok;
}

// One setting as a line: its index, its name and its value (a text in
// quotes), or "not set".
bool PrintSetting(uint16_t index, uint32_t *number) {
    uint32_t result = 0;
    char text[PF_TEXT_BUFFER] = {};
    if (ORVPFGetProfile(nullptr, index, &result, text) == 0) {
        std::printf("%2u %-14s not set\n", index, kSettingNames[index]);
        return false;
    }
    if (index < PF_SDECIMAL) {
        std::printf("%2u %-14s %d\n", index, kSettingNames[index], static_cast<int>(result));
        *number = result;
    } else {
        std::printf("%2u %-14s \"%s\"\n", index, kSettingNames[index], text);
    }
    return true;
}

// With no index every setting, as a table; with one, that setting, whose
// number (for 0 to 8) is what the command gives.
Status Intl(Session &session, const Args &args) {
    if (args.empty()) {
        UsePlat(session);
        uint32_t ignored;
        for (uint16_t index = 0; index < PF_SETTING_COUNT; ++index) PrintSetting(index, &ignored);
        return Status::Ok;
    }
    const uint32_t index = NumberArg(args[0], "index", PF_SETTING_COUNT - 1);
    UsePlat(session);
    uint32_t number = 0;
    if (!PrintSetting(static_cast<uint16_t>(index), &number))
        return session.Failed("setting %u (%s) is not set", index, kSettingNames[index]);
    if (index < PF_SDECIMAL) session.Give(number);
    return Status::Ok;
}

Status Env(Session &session, const Args &args) {
    UsePlat(session);
    char *value = nullptr;
    ORVPFEnviron(nullptr, 0, args[0].c_str(), &value);
    if (value == nullptr) return session.Failed("%s is not set", args[0].c_str());
    std::printf("%s=%s\n", args[0].c_str(), value);
    return Status::Ok;
}

const char *ButtonName(uint32_t button) {
    static const char *const kNames[] = {"none", "OK", "Cancel", "Abort", "Retry",
                                         "Ignore", "Yes", "No"};
    return button < sizeof kNames / sizeof kNames[0] ? kNames[button] : "?";
}

// The box is captioned "zvshost" and waits for a person to press a button.
Status MsgBox(Session &session, const Args &args) {
    const uint32_t style = args.size() > 1 ? NumberArg(args[1], "style", 0xFFFF) : 0;
    UsePlat(session);
    const uint32_t button =
        ORVPFMsgBox(nullptr, args[0].c_str(), static_cast<uint16_t>(style), "zvshost");
    if (button == 0 || button > 7)
        return session.Failed("no box could be shown (%d)", static_cast<int>(button));
    std::printf("button %u (%s)\n", button, ButtonName(button));
    session.Give(button);
    return Status::Ok;
}

// The input method is reached through the default library manager.
Status Ime(Session &session, const Args &) {
    UsePlat(session);
    UseService(session, ORV_ID_DLIB, "the library manager");
    static const char *const kMeanings[] = {
        "no input method", "?", "closed", "?", "native characters", "full-width katakana or hanja",
        "half-width katakana", "full-width alphanumeric", "half-width alphanumeric"};
    const int16_t status = ORVPFIMEStatus(nullptr, 0);
    const bool known = status >= 0 && status <= PF_IME_HALF_ALPHANUM;
    std::printf("input method: status %d (%s)\n", status, known ? kMeanings[status] : "?");
    session.Give(static_cast<uint32_t>(status));
    return Status::Ok;
}

const Command kPlatCommands[] = {
    {"date", "", "the local date (GetDate); gives it as yyyymmdd", 0, 0, true, Date},
    {"time", "", "the local time in hundredths of a second (GetTime)", 0, 0, false, Time},
    {"intl", "[INDEX]",
     "the international settings of the profile, or one of them, 0 to 17 (GetProfile); gives a "
     "number setting's value",
     0, 1, true, Intl},
    {"env", "NAME", "an environment variable, by its upper-cased name (Environ)", 1, 1, false, Env},
    {"msgbox", "TEXT [STYLE]",
     "a real message box captioned zvshost, task-modal unless STYLE has 0x1000 (MsgBox); gives "
     "the button pressed",
     1, 2, true, MsgBox},
    {"ime", "", "the input method's status, 0 when there is none (IMEStatus)", 0, 0, true, Ime},
};

}  // namespace

CommandGroup PlatCommands() {
    return {"platform service (PLAT)", kPlatCommands,
            sizeof kPlatCommands / sizeof kPlatCommands[0]};
}

}  // namespace zvshost
