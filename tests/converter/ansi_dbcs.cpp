// Under the Japanese locale (the double-byte pass): what depends on the
// system's ANSI code page being 932. The ANSI code page's identifier, the
// wildcard locale, ANSI conversions as the platform's CP_ACP does them,
// and a data file in a folder whose name holds a trail byte "\".
#include "converter/converter_test.h"

using namespace csntest;

TEST(ConverterAnsi, TheAnsiCodePageIs932AndMakesADoubleByteConverter) {
    ASSERT_EQ(932u, GetACP());
    const uint32_t acp = GetACP();
    uint32_t id = 0;
    ASSERT_EQ(CSN_OK, Csn().IdentifierOf(&id, &acp, 1));
    EXPECT_EQ(CSN_ID_CODEPAGE(932), id);
    Conv ansi(id), utf16(CSN_ID_UTF16);
    ASSERT_EQ(CSN_OK, ansi.status());
    EXPECT_EQ(2u, ansi.record().maxCharSize);
    // The platform's CP_ACP conversion, both ways.
    const std::wstring text = L"\u8868\u793a \u30bd\u30d5\u30c8 \uff76\uff85 C:\\dir\\file";
    const Bytes bytes = PlatformEncode(CP_ACP, text);
    const Converted wide = Convert(utf16.get(), ansi.get(), bytes, 2);
    EXPECT_EQ(CSN_OK, wide.status);
    EXPECT_EQ(EncodeIn(kUtf16, PlatformDecode(CP_ACP, bytes)), wide.bytes);
    const Converted back = Convert(ansi.get(), utf16.get(), wide.bytes, 1);
    EXPECT_EQ(bytes, back.bytes);
}

TEST(ConverterAnsi, TheWildcardTakesTheJapaneseUserLocale) {
    ASSERT_EQ(0x0411u, GetUserDefaultLCID());
    Conv conv(CSN_ID_UTF16);
    EXPECT_EQ(0x0411u, conv.record().locale);
    // The profile values the character services pass resolve alike.
    char language[32];
    GetProfileStringA("intl", "sLanguage", "en", language, sizeof language);
    Conv given(CSN_ID_UTF16, uint32_t(GetProfileIntA("intl", "iCountry", 1)), language);
    EXPECT_EQ(0x0411u, given.record().locale) << language;
}

TEST(ConverterAnsi, ADataFileInAFolderWithDoubleByteCharacters) {
    // 表 and ソ end in the byte 0x5C, the backslash.
    TempFolder folder("\x95\x5C\x83\x5C");
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(folder.path().c_str())) << folder.path();
    const std::string path = folder.Write("\x83\x5C.tbl", "U+2603 SNO\n");
    ASSERT_EQ(CSN_OK, LoadTables({path}));
    char fallback[4] = "";
    EXPECT_EQ(CSN_OK, Csn().FallbackOf(0x2603, fallback));
    EXPECT_STREQ("SNO", fallback);
    EXPECT_EQ(CSN_OK, Csn().LoadDataFiles(nullptr, 0));
}
