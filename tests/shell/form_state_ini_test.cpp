// Tests of the form-state INI file: its written form, the reading rules, lists, numbers, colours
// and the "app_drive$" form of paths.

#include "shell/form_state_ini.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

std::string Narrow(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

// Each test works on paths below one folder whose old content SetUp removes. The folder itself is
// not made again, so a test that needs it on disk relies on Spit or on UpdateFile to create it.
class FormStateIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash lets File() build a full path by plain concatenation.
        fFolder = UserReadWriteFolder() + u"ini-test/";
        std::error_code ec;
        // The overload with an error code does not throw, so a folder that is not there yet does
        // not fail the test.
        fs::remove_all(PathFromUnicode(fFolder), ec);
    }
    UnicodeString File(UnicodeStringView name) const { return fFolder + UnicodeString(name); }
    // The check is EXPECT_TRUE because the ASSERT macros need a function returning void. After a
    // failed read the caller still gets a string, so callers check its size before indexing.
    static std::string Slurp(UnicodeStringView name) {
        std::string bytes;
        EXPECT_TRUE(ReadWholeFile(name, bytes));
        return bytes;
    }
    // Binary mode matters here: text mode on Windows would turn each \n into \r\n and alter the
    // UTF-16 bytes.
    static void Spit(UnicodeStringView name, std::string_view bytes) {
        fs::create_directories(PathFromUnicode(name).parent_path());
        std::ofstream out(PathFromUnicode(name), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    UnicodeString fFolder;
};

TEST_F(FormStateIniTest, WrittenFileHasMarkHeaderAndCrLfLines) {
    const UnicodeString name = File(u"sub/folder/state.ini"); // the folders do not exist yet
    TMyIniFile ini(name);
    ini.WriteString(u"Edit1", u"text", u"  padded value  ");
    ini.WriteBool(u"CheckBox1", u"checked", true);
    UnicodeString error;
    ASSERT_TRUE(ini.UpdateFile(&error)) << Narrow(error);

    const std::string bytes = Slurp(name);
    // Must be an ASSERT, since the next two lines index the bytes.
    ASSERT_GE(bytes.size(), 2u);
    // The cast is needed where char is signed: there the byte 0xFF would compare as -1. FF FE is
    // U+FEFF in little-endian order.
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 0xFE);
    const UnicodeString text = DecodeTextFileBytes(bytes, 1252);
    // The expected text starts directly with the header, so decoding has to take the mark away. It
    // also fixes that both ends of a value are trimmed, that true is written as 1 and that a blank
    // line follows the last section too.
    const UnicodeString expected = UnicodeString(kIniHeaderLines[0]) + u"\r\n" +
                                   UnicodeString(kIniHeaderLines[1]) +
                                   u"\r\n; Delete it if you want.\r\n; Modify it at your own risk!\r\n\r\n"
                                   u"[Edit1]\r\ntext=padded value\r\n\r\n[CheckBox1]\r\nchecked=1\r\n\r\n";
    EXPECT_EQ(Narrow(text), Narrow(expected));
    // This header line is no INI comment, so reading cannot skip it as one. It is dropped because
    // it stands before any section.
    EXPECT_NE(kIniHeaderLines[1].front(), u';');

    // Read back: the header disappears, the value comes back trimmed.
    const TMyIniFile again(name);
    ASSERT_EQ(again.Sections().size(), 2u);
    // Section and key are spelt in another case than when written, so both lookups must ignore
    // case.
    EXPECT_EQ(Narrow(again.ReadString(u"edit1", u"TEXT", u"")), "padded value");
    EXPECT_TRUE(again.ReadBool(u"CheckBox1", u"checked", false));
}

TEST_F(FormStateIniTest, ReadingRules) {
    // With an empty name the object is filled from text or by writes, and no file is needed.
    TMyIniFile ini(u"");
    // The text mixes \r\n, \n and a lone \r, each of which ends a line. The line [v3]=[x] starts
    // and ends with a bracket and still has to be read as a value, so testing the first and last
    // characters is not enough to find a section.
    ini.LoadFromText(u"stray line before any section\r\n"
                     u"key=ignored\n"
                     u"  [ First ]  \r\n"
                     u"  a  =  one  \r"
                     u"; a comment\n"
                     u"\n"
                     u"[v3]=[x]\n"
                     u"no equals sign\n"
                     u"b=two=three\n"
                     u"[Second]\n"
                     u"c=3\n"
                     u"[FIRST]\n"
                     u"d=4\n");
    // [FIRST] continues First instead of opening a third section, so d=4 ends up behind First's
    // earlier lines although Second stands between them in the text.
    ASSERT_EQ(ini.Sections().size(), 2u);
    EXPECT_EQ(Narrow(ini.Sections()[0].name), "First");
    const std::vector<UnicodeString> lines = ini.ReadSectionValues(u"first");
    const std::vector<UnicodeString> expected = {u"a=one", u"[v3]=[x]", u"no equals sign", u"b=two=three",
                                                 u"d=4"};
    EXPECT_EQ(lines, expected);
    // The key is what stands before the first equals sign, here "[v3]". In the same way
    // b=two=three gives the value "two=three".
    EXPECT_EQ(Narrow(ini.ReadString(u"First", u"[V3]", u"")), "[x]");
    EXPECT_EQ(Narrow(ini.ReadString(u"First", u"b", u"")), "two=three");
    EXPECT_EQ(Narrow(ini.ReadString(u"First", u"missing", u"dflt")), "dflt");
    // A line without an equals sign stays in the section's lines but cannot be found as a key.
    EXPECT_FALSE(ini.ValueExists(u"First", u"no equals sign"));
    EXPECT_FALSE(ini.SectionExists(u"v3"));
}

TEST_F(FormStateIniTest, FileWithoutMarkIsReadAsUtf8AndUtf16Either) {
    const UnicodeString utf8 = File(u"utf8.ini");
    // C3 A9, E2 80 94 and C3 AF are the UTF-8 forms of e acute, the em dash and i diaeresis. A hex
    // escape takes in every hex digit that follows, so the next character must not be one.
    Spit(utf8, "[Edit1]\r\ntext=caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve\r\n");
    EXPECT_EQ(Narrow(TMyIniFile(utf8).ReadString(u"Edit1", u"text", u"")),
              "caf\xC3\xA9 \xE2\x80\x94 na\xC3\xAFve");

    // An old file in UTF-16 without a mark is still recognised.
    std::string utf16;
    // In this form every ASCII character is followed by a zero byte, '[' becoming 5B 00, so the
    // bytes cannot pass for ordinary UTF-8 text.
    AppendUTF16LE(utf16, u"[Edit1]\r\ntext=caf\u00E9\r\n");
    const UnicodeString old = File(u"utf16.ini");
    Spit(old, utf16);
    EXPECT_EQ(Narrow(TMyIniFile(old).ReadString(u"Edit1", u"text", u"")), "caf\xC3\xA9");

    // A missing file gives no sections.
    EXPECT_TRUE(TMyIniFile(File(u"absent.ini")).Sections().empty());
}

TEST_F(FormStateIniTest, SecondSaveKeepsOtherSectionsAndPutsRewrittenListsLast) {
    const UnicodeString name = File(u"twice.ini");
    {
        // Each block has its own object, so the second starts from what the first saved and not
        // from its memory.
        TMyIniFile ini(name);
        ini.WriteMultiString(u"Combo1", {u"x", u"y"});
        ini.WriteInteger(u"Combo1", u"i", 0);
        ini.WriteString(u"Edit1", u"text", u"first");
        ini.WriteInteger(u"Spin1", u"value", 4);
        ASSERT_TRUE(ini.UpdateFile());
    }
    {
        TMyIniFile ini(name);
        ini.WriteString(u"Edit1", u"text", u"second"); // replaced in place
        ini.WriteString(u"Edit1", u"extra", u"new");   // appended to its section
        ini.WriteMultiString(u"Combo1", {u"z"});       // erased and written again: last
        ASSERT_TRUE(ini.UpdateFile());
    }
    const TMyIniFile ini(name);
    // The first save had the order Combo1, Edit1, Spin1. Rewriting the list moves Combo1 behind
    // the two sections that stayed in place.
    ASSERT_EQ(ini.Sections().size(), 3u);
    EXPECT_EQ(Narrow(ini.Sections()[0].name), "Edit1");
    EXPECT_EQ(Narrow(ini.Sections()[1].name), "Spin1");
    EXPECT_EQ(Narrow(ini.Sections()[2].name), "Combo1");
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(ini.ReadSectionValues(u"Edit1"), (std::vector<UnicodeString>{u"text=second", u"extra=new"}));
    EXPECT_EQ(ini.ReadInteger(u"Spin1", u"value", 0), 4);
    std::vector<UnicodeString> list;
    ini.ReadMultiString(u"Combo1", list);
    EXPECT_EQ(list, std::vector<UnicodeString>{u"z"});
}

TEST_F(FormStateIniTest, MultiStringsAndTheIndexLine) {
    TMyIniFile ini(u"");
    // A combo box whose last item is the text "i=5": only the index line after it is dropped.
    ini.WriteMultiString(u"Combo1", {u"alpha", u"beta", u"i=5"});
    // The index is written after the list, because writing a list erases the section and reading
    // drops an index only from the last line.
    ini.WriteInteger(u"Combo1", u"i", 1);
    EXPECT_EQ(ini.ReadSectionValues(u"Combo1"),
              (std::vector<UnicodeString>{u"[v0]=alpha", u"[v1]=beta", u"[v2]=i=5", u"i=1"}));
    // The old content shows that reading replaces the list instead of adding to it.
    std::vector<UnicodeString> list = {u"old"};
    ini.ReadMultiString(u"Combo1", list);
    EXPECT_EQ(list, (std::vector<UnicodeString>{u"alpha", u"beta", u"i=5"}));

    // Only the very last line is examined, and only an integer index counts.
    ini.LoadFromText(u"[A]\ni=2\n[v0]=x\n[B]\n[v0]=x\ni=x\n[C]\nplain\ni=-1\n");
    ini.ReadMultiString(u"A", list);
    // In A the index stands first, so it counts as an ordinary item "2". In B the last line has no
    // integer and stays as "x". In C the line without a key is taken whole, and -1 is integer
    // enough to be dropped.
    EXPECT_EQ(list, (std::vector<UnicodeString>{u"2", u"x"}));
    ini.ReadMultiString(u"B", list);
    EXPECT_EQ(list, (std::vector<UnicodeString>{u"x", u"x"}));
    ini.ReadMultiString(u"C", list);
    EXPECT_EQ(list, std::vector<UnicodeString>{u"plain"});
    ini.ReadMultiString(u"Missing", list);
    EXPECT_TRUE(list.empty());

    // At most max strings are written.
    std::vector<UnicodeString> sixty;
    // The letters repeat from i = 26, so "line A" occurs twice among the first 50 and equal
    // strings must both survive.
    for (int i = 0; i < 60; ++i)
        sixty.push_back(u"line " + UnicodeString(1, static_cast<char16_t>(u'A' + i % 26)));
    ini.WriteMultiStringMax(u"Memo1", sixty, 50);
    ini.ReadMultiString(u"Memo1", list);
    EXPECT_EQ(list, std::vector<UnicodeString>(sixty.begin(), sixty.begin() + 50));
}

TEST_F(FormStateIniTest, ValuesNeverSplitALine) {
    TMyIniFile ini(u"");
    // Each \r and each \n becomes one space, so \r\n leaves two and \n one. Left as they were,
    // "two" and "three" would be read back as lines of their own.
    ini.WriteString(u"Edit1", u"text", u"one\r\ntwo\nthree");
    ini.WriteString(u"Edit1", u"after", u"kept");
    TMyIniFile again(u"");
    again.LoadFromText(ini.FileText());
    EXPECT_EQ(Narrow(again.ReadString(u"Edit1", u"text", u"")), "one  two three");
    EXPECT_EQ(again.ReadSectionValues(u"Edit1").size(), 2u);
}

TEST_F(FormStateIniTest, Numbers) {
    // 99 is the default handed to ReadInteger, so a row with 99 means the text was refused. Hex
    // digits may fill 32 bits, which makes $FFFFFFFF -1, while decimal 2147483648 is one too large
    // and refused.
    struct TCase {
        const char16_t* text;
        int32_t value;
    } cases[] = {
        {u"42", 42},         {u" -7 ", -7},      {u"0x1F", 31},
        {u"$ff", 255},       {u"$FFFFFFFF", -1}, {u"2147483647", 2147483647},
        {u"2147483648", 99}, {u"12abc", 99},     {u"", 99},
        {u"0x", 99},         {u"--1", 99},
    };
    for (const TCase& c : cases) {
        TMyIniFile ini(u"");
        ini.WriteString(u"S", u"k", c.text);
        EXPECT_EQ(ini.ReadInteger(u"S", u"k", 99), c.value) << Narrow(c.text);
    }
    TMyIniFile ini(u"");
    ini.WriteString(u"S", u"yes", u"2");
    ini.WriteString(u"S", u"no", u"0");
    ini.WriteString(u"S", u"junk", u"true");
    // Each default is the opposite of the stored value, so it cannot make the check pass by
    // itself. "true" is no number, so that read falls back to its default.
    EXPECT_TRUE(ini.ReadBool(u"S", u"yes", false));
    EXPECT_FALSE(ini.ReadBool(u"S", u"no", true));
    EXPECT_TRUE(ini.ReadBool(u"S", u"junk", true));
    EXPECT_FALSE(ini.ReadBool(u"S", u"absent", false));
}

TEST_F(FormStateIniTest, Colours) {
    // No accepted case yields this colour, so a fallback to the default cannot be mistaken for a
    // parsed value.
    const TColor def = RGBColour(1, 2, 3);
    // Red is the lowest byte of a TColor, which is why decimal 255 and #$0000FF both give red. In
    // 256.1.513 the last part is 2 * 256 + 1, which leaves 1.
    struct TCase {
        const char16_t* text;
        TColor colour;
    } cases[] = {
        {u"10.20.30", RGBColour(10, 20, 30)},
        {u"10.x.30", def},
        {u"10.20", def},
        {u"256.1.513", RGBColour(0, 1, 1)}, // each part cut to its lowest 8 bits
        {u"-1.2.3", def},
        {u"clRed", RGBColour(255, 0, 0)},
        {u"clWhite", RGBColour(255, 255, 255)},
        {u"$00FF8040", 0x00FF8040},
        {u"#$0000FF", RGBColour(255, 0, 0)},
        {u"255", RGBColour(255, 0, 0)},
        {u"clNoSuchColour", def},
        {u"purple haze", def},
    };
    for (const TCase& c : cases) {
        TMyIniFile ini(u"");
        ini.WriteString(u"S", u"colour", c.text);
        EXPECT_EQ(ini.ReadColor(u"S", u"colour", def), c.colour) << Narrow(c.text);
    }
    TMyIniFile ini(u"");
    EXPECT_EQ(ini.ReadColor(u"S", u"absent", def), def);
    // The last value has bits above the 24 of a plain colour, and they must come back unchanged.
    for (TColor colour :
         {RGBColour(255, 0, 0), RGBColour(0, 0, 128), RGBColour(12, 34, 56), TColor{0x1FFFFFFF}}) {
        ini.WriteColor(u"S", u"c", colour);
        EXPECT_EQ(ini.ReadColor(u"S", u"c", def), colour);
    }
    ini.WriteColor(u"S", u"c", RGBColour(255, 0, 0));
    EXPECT_EQ(Narrow(ini.ReadString(u"S", u"c", u"")), "clRed");
    ini.WriteColor(u"S", u"c", RGBColour(12, 34, 56));
    // The eight digits run blue, green, red: 56 is 38, 34 is 22 and 12 is 0C.
    EXPECT_EQ(Narrow(ini.ReadString(u"S", u"c", u"")), "$0038220C");
}

TEST_F(FormStateIniTest, AppDrivePaths) {
    const UnicodeString drive = File(u"drive/");
    fs::create_directories(PathFromUnicode(drive + u"texts"));
    Spit(drive + u"texts/present.txt", "x");

    EXPECT_EQ(Narrow(CompressAppDrive(drive + u"texts/a.txt", drive)), "app_drive$texts/a.txt");
    // Upper-casing the ASCII letters shows that the prefix is compared without regard to case.
    // Compressing works on the text, so neither path has to exist.
    UnicodeString upper = drive;
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
    EXPECT_EQ(Narrow(CompressAppDrive(upper + u"x", drive)), "app_drive$x");
    EXPECT_EQ(Narrow(CompressAppDrive(u"/elsewhere/a.txt", drive)), "/elsewhere/a.txt");
    EXPECT_EQ(Narrow(CompressAppDrive(u"", drive)), "");

    // is_a_file selects the fallback for a missing target: a file falls back to its folder and
    // then to the full path, a folder to an empty string.
    struct TCase {
        UnicodeString stored;
        bool is_a_file;
        UnicodeString expanded;
    } cases[] = {
        {u"app_drive$texts/present.txt", true, drive + u"texts/present.txt"},
        // A missing file in an existing folder gives the folder.
        {u"app_drive$texts/a.txt", true, drive + u"texts/"},
        // Neither the file nor its folder: kept as it is.
        {u"app_drive$gone/a.txt", true, drive + u"gone/a.txt"},
        {u"app_drive$texts", false, drive + u"texts"},
        // A folder that no longer exists is restored empty.
        {u"app_drive$gone", false, u""},
        // The marker counts only with its exact case.
        {u"APP_DRIVE$texts", false, u""},
        {u"", true, u""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Narrow(ExpandAppDrive(c.stored, c.is_a_file, drive)), Narrow(c.expanded))
            << Narrow(c.stored);
}

TEST_F(FormStateIniTest, FailedWriteNamesTheFile) {
    // A plain file of this name keeps a folder "blocker" from being made, so the save below has to
    // fail.
    Spit(File(u"blocker"), "a file where a folder should be");
    TMyIniFile ini(File(u"blocker/state.ini"));
    ini.WriteString(u"S", u"k", u"v");
    UnicodeString error;
    EXPECT_FALSE(ini.UpdateFile(&error));
    EXPECT_NE(error.find(u"blocker"), UnicodeString::npos) << Narrow(error);
}

} // namespace
} // namespace phrasel
