// The path operations as script programs rely on them, character for
// character: each operation's cases as a table, and the limits of every
// fixed buffer fed with lengths at and around them, into buffers that end
// at an inaccessible page.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "file/file_test.h"

using filetest::FileInstance;
using filetest::GuardedBuffer;

namespace {

// Splits, joins, changes and merges path strings and compares the results with tables of expected
// answers. SplitInto and Make each wrap one export and hand back std::string copies, so a row can
// be compared after the guarded buffers are gone. In the tables for operations that rewrite a path
// in place, each row starts from a fresh buffer filled with its starting path. Those exports are
// called with a null instance, while AddBackslash and AppendDir are reached through the slot table
// of a FileInstance, which has to exist first. No test depends on what another one leaves behind.
struct Split {
    std::string drive, directory, name, extension;
};

// SplitPath into buffers of exactly the sizes callers must give.
Split SplitInto(const std::string &path) {
    GuardedBuffer drive(FM_DRIVE_BUFFER), directory(FM_COMPONENT_BUFFER),
        name(FM_COMPONENT_BUFFER), extension(FM_COMPONENT_BUFFER);
    // The first argument is where the slots pass their instance; null here shows that the parse
    // depends on the path alone.
    ORVFMSplitPath(nullptr, path.c_str(), drive.data(), directory.data(), name.data(),
                   extension.data());
    // Each text is copied up to its terminator while the buffers still exist, so this also relies
    // on the operation ending all four outputs, the empty ones included.
    return Split{drive.data(), directory.data(), name.data(), extension.data()};
}

// Null and "" both reach MakePath unchanged, so a row can tell the two apart if they ever differ.
std::string Make(const char *drive, const char *directory, const char *name,
                 const char *extension) {
    GuardedBuffer destination(FM_PATH_BUFFER);
    char *result = ORVFMMakePath(nullptr, destination.data(), drive, directory, name, extension);
    // This has to be an EXPECT: a gtest ASSERT returns without a value and does not compile in a
    // function that returns a string. On a mismatch the calling test fails but still gets the text
    // to compare.
    EXPECT_EQ(destination.data(), result);
    return destination.data();
}

}  // namespace

// A drive is what stands before a colon, the directory runs through the last backslash, and the
// rest divides at its first dot, so "file.tar.gz" gives "file" and ".tar.gz". A forward slash
// separates nothing.
TEST(SplitPath, GivesDriveDirectoryNameAndExtension) {
    struct Case { const char *path; Split expected; };
    // The odd rows fix the rules. "abc:def" keeps two drive characters and drops the "c", yet the
    // name still starts after the colon. In "x.y:z" the dot comes before the colon, so there is no
    // drive and the colon lands in the extension. A last part that is just "." or ".." counts as a
    // directory and gains a backslash, as "C:.." gives "..\"; three dots are no such part and
    // become the extension "...".
    const Case cases[] = {
        {"C:\\dir\\sub\\file.tar.gz", {"C:", "\\dir\\sub\\", "file", ".tar.gz"}},
        {"file", {"", "", "file", ""}},
        {".profile", {"", "", "", ".profile"}},
        {"a.b.", {"", "", "a", ".b."}},
        {"C:..", {"C:", "..\\", "", ""}},
        {"\\a\\..", {"", "\\a\\..\\", "", ""}},
        {".", {"", ".\\", "", ""}},
        {"..", {"", "..\\", "", ""}},
        {"dir\\.", {"", "dir\\.\\", "", ""}},
        {"C:\\a\\...", {"C:", "\\a\\", "", "..."}},
        {"abc:def", {"ab", "", "def", ""}},
        {":x", {":", "", "x", ""}},
        {"x.y:z", {"", "", "x", ".y:z"}},
        {"\\\\server\\share\\f.txt", {"", "\\\\server\\share\\", "f", ".txt"}},
        {"", {"", "", "", ""}},
        {"C:", {"C:", "", "", ""}},
        {"C:\\", {"C:", "\\", "", ""}},
        {"C:dir\\..\\x", {"C:", "dir\\..\\", "x", ""}},
        {"a/b\\c/d.e", {"", "a/b\\", "c/d", ".e"}},
        {"a..b", {"", "", "a", "..b"}},
    };
    for (const Case &c : cases) {
        // One call fills all four parts, so a failing row reports each wrong part and not just the
        // first.
        const Split got = SplitInto(c.path);
        EXPECT_EQ(c.expected.drive, got.drive) << "drive of " << c.path;
        EXPECT_EQ(c.expected.directory, got.directory) << "directory of " << c.path;
        EXPECT_EQ(c.expected.name, got.name) << "name of " << c.path;
        EXPECT_EQ(c.expected.extension, got.extension) << "extension of " << c.path;
    }
}

TEST(SplitPath, SkipsNullOutputsAndParsesAlike) {
    const char *path = "C:\\dir\\file.txt";
    // The buffers start as "old" so that a call that writes nothing fails the comparison instead
    // of passing on leftover text.
    char name[FM_COMPONENT_BUFFER] = "old", extension[FM_COMPONENT_BUFFER] = "old";
    // The drive and the directory have nowhere to go but must still be stepped over, or the name
    // would come out as more than "file".
    ORVFMSplitPath(nullptr, path, nullptr, nullptr, name, nullptr);
    EXPECT_STREQ("file", name);
    ORVFMSplitPath(nullptr, path, nullptr, nullptr, nullptr, extension);
    EXPECT_STREQ(".txt", extension);
    // With "old" in place, an empty result proves that a terminator was written and that the
    // output was not merely skipped.
    char directory[FM_COMPONENT_BUFFER] = "old";
    ORVFMSplitPath(nullptr, "", nullptr, directory, nullptr, nullptr);
    EXPECT_STREQ("", directory) << "an empty path empties every given output";
}

// A directory, a name and an extension hold 255 characters each. A cut
// directory hands what it could not hold on to the name; a final "." or
// ".." joins the directory only while it fits, else stays for the name and
// extension, which keep it.
TEST(SplitPath, CutsEachComponentAt255Characters) {
    struct Case { const char *name; std::string path; Split expected; };
    // Gives a directory of exactly the asked length, both backslashes counted: dir(255) is 253
    // letters between two backslashes. The length must be at least 2, since the unsigned
    // subtraction would wrap below that.
    auto dir = [](size_t length) { return "\\" + std::string(length - 2, 'd') + "\\"; };
    // dir(260) holds 258 letters; the first 255 characters take the backslash and 254 of them, so
    // 4 letters and the closing backslash open the name. A name or an extension that is too long
    // just loses its tail, and an overlong name does not disturb the extension after it. For a
    // final "..", 252 + 2 leaves room for the added backslash, 253 + 2 = 255 fits without it, and
    // 254 + 2 = 256 does not fit, so the dots become the extension.
    const Case cases[] = {
        {"directory 255", dir(255) + "f.t", {"", dir(255), "f", ".t"}},
        {"directory 256", dir(256) + "f.t",
         {"", dir(256).substr(0, 255), "\\f", ".t"}},
        {"directory 260", dir(260) + "f",
         {"", dir(260).substr(0, 255), std::string(4, 'd') + "\\f", ""}},
        {"directory 268 after a drive", "C:" + dir(268) + "f",
         {"C:", dir(268).substr(0, 255), std::string(12, 'd') + "\\f", ""}},
        {"name 255", "\\a\\" + std::string(255, 'n') + ".x", {"", "\\a\\", std::string(255, 'n'), ".x"}},
        {"name 256", "\\a\\" + std::string(256, 'n') + ".x", {"", "\\a\\", std::string(255, 'n'), ".x"}},
        {"name 259", std::string(259, 'n'), {"", "", std::string(255, 'n'), ""}},
        {"extension 255", "n." + std::string(254, 'e'), {"", "", "n", "." + std::string(254, 'e')}},
        {"extension 256", "n." + std::string(255, 'e'), {"", "", "n", "." + std::string(254, 'e')}},
        {"extension 268", "n." + std::string(267, 'e'), {"", "", "n", "." + std::string(254, 'e')}},
        {"252 and ..", dir(252) + "..", {"", dir(252) + "..\\", "", ""}},
        {"253 and ..", dir(253) + "..", {"", dir(253) + "..", "", ""}},
        {"254 and ..", dir(254) + "..", {"", dir(254), "", ".."}},
        {"255 and ..", dir(255) + "..", {"", dir(255), "", ".."}},
        {"254 and .", dir(254) + ".", {"", dir(254) + ".", "", ""}},
        {"255 and .", dir(255) + ".", {"", dir(255), "", "."}},
    };
    for (const Case &c : cases) {
        const Split got = SplitInto(c.path);
        EXPECT_EQ(c.expected.drive, got.drive) << c.name;
        EXPECT_EQ(c.expected.directory, got.directory) << c.name;
        EXPECT_EQ(c.expected.name, got.name) << c.name;
        EXPECT_EQ(c.expected.extension, got.extension) << c.name;
    }
}

// A separator is added just where the component lacks its own: a colon after the drive, a
// backslash after the directory, a dot before the extension. Null and "" both mean that the
// component is absent and bring no separator with them.
TEST(MakePath, JoinsTheComponentsWithTheirSeparators) {
    struct Case { const char *drive, *directory, *name, *extension; const char *expected; };
    // "C" with "dir" gives "C:dir\file.txt": no backslash goes between drive and directory, so the
    // path stays relative to the drive. An extension of "." is taken as it is, while "" adds no
    // dot. A directory ending in "/" still gets a backslash.
    const Case cases[] = {
        {"C", "dir", "file", "txt", "C:dir\\file.txt"},
        {nullptr, nullptr, "file", ".txt", "file.txt"},
        {nullptr, "\\a\\", nullptr, nullptr, "\\a\\"},
        {"C:", "\\a", "b", ".c", "C:\\a\\b.c"},
        {"", "", "", "", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, "a\\b\\", "c", "", "a\\b\\c"},
        {nullptr, nullptr, "n", ".", "n."},
        {nullptr, nullptr, nullptr, "txt", ".txt"},
        {"C", nullptr, nullptr, nullptr, "C:"},
        // The colon test looks at the whole drive argument, not the two
        // bytes that were copied.
        {"abc:", nullptr, "x", nullptr, "abx"},
        {"abc", nullptr, "x", nullptr, "ab:x"},
        {nullptr, "a/", "b", nullptr, "a/\\b"},
    };
    // The expected value is a char pointer but Make returns a std::string, so the comparison is of
    // text and not of addresses.
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, Make(c.drive, c.directory, c.name, c.extension))
            << (c.drive ? c.drive : "(null)") << " | " << (c.directory ? c.directory : "(null)")
            << " | " << (c.name ? c.name : "(null)") << " | "
            << (c.extension ? c.extension : "(null)");
}

// Like ChangePath and MergePaths, MakePath answers null for a null
// destination instead of writing through it.
TEST(MakePath, AnswersNullForANullDestination) {
    // The components are all usable, so the null destination alone decides the answer.
    EXPECT_EQ(nullptr, ORVFMMakePath(nullptr, nullptr, "C", "d", "n", "e"));
    EXPECT_EQ(nullptr, ORVFMChangePath(nullptr, nullptr, "C", "d", "n", "e"));
    EXPECT_EQ(nullptr, ORVFMMergePaths(nullptr, nullptr, "C:\\d\\n.e"));
    // AbsolutePath keeps the same rule, though it takes no other argument than the path.
    EXPECT_EQ(nullptr, ORVFMAbsolutePath(nullptr, nullptr));
}

// Each component is cut where the room ends, never past 259 characters.
TEST(MakePath, NeverMakesMoreThan259Characters) {
    struct Case { const char *name; std::string drive, directory, fileName, extension, expected; };
    // Two backslashes and 198 letters make 200 characters, which leaves 59 of the 259 for the name
    // and extension.
    const std::string d200 = "\\" + std::string(198, 'd') + "\\";
    // Two limits act together: 255 for one component and 259 for the whole. A directory of 256 is
    // cut to 255 and then gets its backslash, giving 256. With d200, a name of 56 leaves 3
    // characters, so ".txt" ends as ".tx"; a name of 58 leaves room for the dot alone. With
    // everything at 255, the drive takes 2, the directory 255 and its backslash 1, so one letter
    // of the name fits. The name of 268 stops at 255 although the path has room for 4 more.
    const Case cases[] = {
        {"directory 255", "", "\\" + std::string(253, 'd') + "\\", "", "",
         "\\" + std::string(253, 'd') + "\\"},
        {"directory 256 is cut", "", "\\" + std::string(255, 'd'), "", "",
         "\\" + std::string(254, 'd') + "\\"},
        {"directory 254 and the name", "", std::string(254, 'd'), "nnnnn", ".txt",
         std::string(254, 'd') + "\\nnnn"},
        {"254 in all", "", d200, std::string(50, 'n'), ".txt", d200 + std::string(50, 'n') + ".txt"},
        {"259 exactly", "", d200, std::string(55, 'n'), ".txt", d200 + std::string(55, 'n') + ".txt"},
        {"extension cut", "", d200, std::string(56, 'n'), ".txt", d200 + std::string(56, 'n') + ".tx"},
        {"only the dot fits", "", d200, std::string(58, 'n'), "txt", d200 + std::string(58, 'n') + "."},
        {"no room for the extension", "", d200, std::string(59, 'n'), ".txt",
         d200 + std::string(59, 'n')},
        {"drive and a full directory", "C", "\\" + std::string(253, 'd') + "\\", "abcdef", "",
         "C:\\" + std::string(253, 'd') + "\\ab"},
        {"everything at 255", "C", std::string(255, 'd'), std::string(255, 'n'),
         std::string(255, 'e'), "C:" + std::string(255, 'd') + "\\n"},
        {"name 268", "", "", std::string(268, 'n'), "", std::string(255, 'n')},
    };
    for (const Case &c : cases) {
        // c_str() is never null, so an absent component is passed as "" here.
        const std::string made = Make(c.drive.c_str(), c.directory.c_str(), c.fileName.c_str(),
                                      c.extension.c_str());
        EXPECT_EQ(c.expected, made) << c.name;
        // Checked apart from the expected text, so a row written with too long an answer fails as
        // well.
        EXPECT_LE(made.size(), 259u) << c.name;
    }
}

// Null keeps a component of the existing path and "" removes it. The result is put together by the
// same separator rules as MakePath, so the directory "\x\y" gains its closing backslash.
TEST(ChangePath, ReplacesOnlyTheGivenComponents) {
    struct Case { const char *drive, *directory, *name, *extension; const char *expected; };
    // The rows start from "C:\a\b.txt". An empty directory gives "C:b.txt", because the
    // backslashes belong to the directory and go with it; an empty name with an empty extension
    // leaves "C:\a\".
    const Case cases[] = {
        {nullptr, nullptr, nullptr, ".bak", "C:\\a\\b.bak"},
        {nullptr, nullptr, nullptr, "", "C:\\a\\b"},
        {"D:", nullptr, nullptr, nullptr, "D:\\a\\b.txt"},
        {"", nullptr, nullptr, nullptr, "\\a\\b.txt"},
        {nullptr, "", nullptr, nullptr, "C:b.txt"},
        {nullptr, "\\x\\y", "c", nullptr, "C:\\x\\y\\c.txt"},
        {nullptr, nullptr, "", "", "C:\\a\\"},
        {nullptr, nullptr, nullptr, nullptr, "C:\\a\\b.txt"},
    };
    for (const Case &c : cases) {
        GuardedBuffer path(FM_PATH_BUFFER);
        // The call writes its result over the path, so each row has to start from the full text
        // again.
        std::strcpy(path.data(), "C:\\a\\b.txt");
        EXPECT_EQ(path.data(),
                  ORVFMChangePath(nullptr, path.data(), c.drive, c.directory, c.name, c.extension));
        EXPECT_STREQ(c.expected, path.data()) << "expected " << c.expected;
    }
}

TEST(ChangePath, KeepsAChangedPathWithin259Characters) {
    GuardedBuffer path(FM_PATH_BUFFER);
    // 3 for the drive and root, 250 letters, a backslash and 5 for "f.txt" fill the buffer up to
    // its terminator.
    const std::string original = "C:\\" + std::string(250, 'd') + "\\f.txt";  // 259
    std::strcpy(path.data(), original.c_str());
    // Drive and directory take 254 characters, so 5 letters of the new name fit and the kept
    // ".txt" is lost.
    ORVFMChangePath(nullptr, path.data(), nullptr, nullptr, std::string(255, 'n').c_str(), nullptr);
    EXPECT_EQ("C:\\" + std::string(250, 'd') + "\\nnnnn", std::string(path.data()));
    // A component that points into the path itself is read before the path
    // is written.
    std::strcpy(path.data(), "C:\\dir\\name.txt");
    // Offset 7 is just past "C:\dir\", so the new directory is the text "name.txt" inside the path
    // being rewritten. Writing before reading it would corrupt the component.
    ORVFMChangePath(nullptr, path.data(), nullptr, path.data() + 7, nullptr, nullptr);
    EXPECT_STREQ("C:name.txt\\name.txt", path.data());
}

// The destination keeps what it has, and the source fills in drive, name and extension separately.
// The source's directory is used when the destination has none and their drives do not conflict.
TEST(MergePaths, FillsWhatTheDestinationLacks) {
    struct Case { const char *destination, *source, *expected; };
    // "D:readme" takes the extension but not "\docs\", which belongs to another drive. A drive
    // missing on either side is no conflict, so "C:readme" accepts the directory of "\docs\x.txt".
    // ".cfg" is an extension without a name, so it takes "tool" from the source.
    const Case cases[] = {
        {"readme", "C:\\docs\\x.txt", "C:\\docs\\readme.txt"},
        {"D:readme", "C:\\docs\\x.txt", "D:readme.txt"},
        // The drive comparison is exact: c: is not C:.
        {"c:readme", "C:\\docs\\x.txt", "c:readme.txt"},
        {"C:readme", "C:\\docs\\x.txt", "C:\\docs\\readme.txt"},
        {"C:readme", "\\docs\\x.txt", "C:\\docs\\readme.txt"},
        {"\\own\\", "C:\\docs\\x.txt", "C:\\own\\x.txt"},
        {"readme.md", "\\docs\\x.txt", "\\docs\\readme.md"},
        {"", "C:\\docs\\x.txt", "C:\\docs\\x.txt"},
        {"C:\\a\\b.c", "D:\\e\\f.g", "C:\\a\\b.c"},
        {".cfg", "C:\\app\\tool.exe", "C:\\app\\tool.cfg"},
        {"x", "", "x"},
    };
    for (const Case &c : cases) {
        GuardedBuffer destination(FM_PATH_BUFFER);
        std::strcpy(destination.data(), c.destination);
        EXPECT_EQ(destination.data(), ORVFMMergePaths(nullptr, destination.data(), c.source));
        EXPECT_STREQ(c.expected, destination.data()) << c.destination << " + " << c.source;
    }
}

TEST(MergePaths, StaysWithin259Characters) {
    GuardedBuffer destination(FM_PATH_BUFFER);
    std::strcpy(destination.data(), std::string(200, 'n').c_str());
    // The source offers "C:\", 100 letters and a backslash, 104 characters ahead of the name. That
    // leaves 155 of the destination's 200 letters and nothing for the long extension.
    const std::string source = "C:\\" + std::string(100, 'd') + "\\x." + std::string(100, 'e');
    ORVFMMergePaths(nullptr, destination.data(), source.c_str());
    const std::string merged = destination.data();
    EXPECT_EQ(259u, merged.size());
    EXPECT_EQ("C:\\" + std::string(100, 'd') + "\\" + std::string(155, 'n'), merged);
}

// The answer is an offset into the given path. A colon or a forward slash does not move it, and a
// path ending in a backslash answers its terminator, as "a\" gives offset 2.
TEST(BaseName, PointsJustPastTheLastBackslash) {
    struct Case { const char *path; size_t offset; };
    const Case cases[] = {
        {"C:\\a\\b.txt", 5}, {"C:b.txt", 0}, {"\\", 1}, {"", 0}, {"a\\", 2}, {"a/b", 0},
        {"\\\\server\\share", 9},
    };
    // Both sides are char pointers, so EXPECT_EQ compares addresses: the result has to point into
    // the path passed in, not to an equal copy.
    for (const Case &c : cases)
        EXPECT_EQ(c.path + c.offset, ORVFMBaseName(nullptr, c.path)) << c.path;
}

TEST(AddBackslash, AppendsOneUnlessTheLastCharacterIsAColonOrBackslash) {
    FileInstance file;
    // The rows call through this instance's slots, so the test stops here if there is none.
    ASSERT_NE(nullptr, file.get());
    struct Case { const char *path, *expected; };
    // An empty path stays empty, since a lone backslash would turn it into the root. A forward
    // slash does not count as a closing separator.
    const Case cases[] = {
        {"C:", "C:"}, {"C:\\", "C:\\"}, {"", ""}, {"C:\\a", "C:\\a\\"}, {"a/", "a/\\"},
        {"\\\\server\\share", "\\\\server\\share\\"},
    };
    for (const Case &c : cases) {
        GuardedBuffer path(FM_PATH_BUFFER);
        std::strcpy(path.data(), c.path);
        EXPECT_EQ(path.data(), file.slots()->AddBackslash(file.get(), path.data()));
        EXPECT_STREQ(c.expected, path.data()) << c.path;
    }
}

// A 260-byte path buffer holds 259 characters: a path that long gets no
// backslash rather than one written past the buffer.
TEST(AddBackslash, LeavesA259CharacterPathAlone) {
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    struct Case { size_t length; size_t expected; };
    // 258 is the longest path that still grows: with the backslash it has 259 characters, and the
    // terminator takes the last byte.
    const Case cases[] = {{255, 256}, {257, 258}, {258, 259}, {259, 259}};
    for (const Case &c : cases) {
        GuardedBuffer path(FM_PATH_BUFFER);
        std::strcpy(path.data(), std::string(c.length, 'p').c_str());
        file.slots()->AddBackslash(file.get(), path.data());
        EXPECT_EQ(c.expected, std::strlen(path.data())) << "length " << c.length;
    }
}

TEST(AppendDir, JoinsWithBackslashesAndEndsInOne) {
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    struct Case { const char *directory, *name, *expected; };
    // The joining backslash follows the rule of AddBackslash, so neither "" nor "C:" gets one
    // before the name. A name that brings its own closing backslash does not get a second, and an
    // empty name just closes the directory.
    const Case cases[] = {
        {"\\a", "b", "\\a\\b\\"}, {"", "b", "b\\"}, {"C:", "b", "C:b\\"},
        {"\\a\\", "b\\", "\\a\\b\\"}, {"\\a", "", "\\a\\"},
    };
    for (const Case &c : cases) {
        GuardedBuffer path(FM_PATH_BUFFER);
        std::strcpy(path.data(), c.directory);
        EXPECT_EQ(path.data(), file.slots()->AppendDir(file.get(), path.data(), c.name));
        EXPECT_STREQ(c.expected, path.data()) << c.directory << " + " << c.name;
    }
    GuardedBuffer path(FM_PATH_BUFFER);
    std::strcpy(path.data(), std::string(250, 'd').c_str());
    // 250 letters and the joining backslash leave 8 characters, so 8 of the 20 letters go in and
    // no room is left for the closing backslash.
    file.slots()->AppendDir(file.get(), path.data(), std::string(20, 'n').c_str());
    EXPECT_EQ(std::string(250, 'd') + "\\" + std::string(8, 'n'), std::string(path.data()))
        << "a name cut where the 259 characters end";
}

TEST(FileSystem, AnswersZeroForAnyPath) {
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    // The paths range from empty to malformed, and the export without an instance must agree with
    // the slot that has one.
    for (const char *path : {"", "C:\\", "\\\\server\\share\\x", "nonsense:::"}) {
        EXPECT_EQ(0, ORVFMFileSystem(nullptr, path)) << path;
        EXPECT_EQ(0, file.slots()->FileSystem(file.get(), path)) << path;
    }
}

// The slots of an instance forward to the same operations as the exports.
TEST(PathSlots, GiveWhatTheExportsGive) {
    FileInstance file;
    ASSERT_NE(nullptr, file.get());
    const FileServiceSlots *slots = file.slots();
    // Plain arrays are enough here, because this test compares contents and leaves the limits to
    // the tests above.
    char drive[FM_DRIVE_BUFFER], directory[FM_COMPONENT_BUFFER], name[FM_COMPONENT_BUFFER],
        extension[FM_COMPONENT_BUFFER];
    slots->SplitPath(file.get(), "C:\\d\\n.e", drive, directory, name, extension);
    EXPECT_STREQ("C:", drive);
    EXPECT_STREQ("\\d\\", directory);
    EXPECT_STREQ("n", name);
    EXPECT_STREQ(".e", extension);
    char path[FM_PATH_BUFFER];
    slots->MakePath(file.get(), path, "C", "d", "n", "e");
    EXPECT_STREQ("C:d\\n.e", path);
    // Works on the path that MakePath has just left in the buffer, so these two calls must stay in
    // this order.
    slots->ChangePath(file.get(), path, nullptr, nullptr, nullptr, ".x");
    EXPECT_STREQ("C:d\\n.x", path);
    std::strcpy(path, "m");
    slots->MergePaths(file.get(), path, "C:\\q\\r.s");
    EXPECT_STREQ("C:\\q\\m.s", path);
    EXPECT_STREQ("r.s", slots->BaseName(file.get(), "C:\\q\\r.s"));
}
