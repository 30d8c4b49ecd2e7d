/*
 * Checks the settings store at three levels: turning single values into text and back, editing a
 * real settings.ini, and mapping a block of bytes to named keys. The file tests write raw bytes or
 * use a store, then compare the exact bytes on disk or open a second store on the same path, so
 * that nothing passes just because it was still in memory. A store is loaded before it is read or
 * changed, and edits go through SetValue or a Change callback. The record tests share one field
 * table, whose byte offsets are repeated by hand in their expected results.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

UnicodeString U(const std::string& utf8) {
    return UTF8ToUnicode(utf8);
}
// Gives UTF-8 for failure messages and for searching problem texts with ordinary std::string
// needles.
std::string N(UnicodeStringView text) {
    return UnicodeToUTF8(text);
}

// Matches a part of one problem text, so a test can pin the file, the line number and the start of
// the message without fixing its whole wording.
bool AnyContains(const std::vector<UnicodeString>& problems, const std::string& needle) {
    for (const auto& p : problems)
        if (N(p).find(needle) != std::string::npos)
            return true;
    return false;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    UnicodeString FileName() const { return U(fFile.string()); }

    // Members are initialised in the order they are declared, so the folder has to come before the
    // two paths derived from it.
    testing_support::TTempFolder fTemp{"phrasel_settings_store"};
    const fs::path fFolder = fTemp.Path();
    const fs::path fFile = fFolder / "settings.ini";
};

TEST(SettingsValueTextTest, QuotedValuesReadBackTheSameText) {
    // Each text is one that a careless writer would spoil: outer blanks lost by trimming, a
    // leading quote taken for quoting, line ends that would split the entry, or a nul that ends
    // the text early. The nul case passes its length, 10, because a bare literal would be measured
    // only up to the nul.
    const UnicodeString cases[] = {
        u"",
        u"plain words",
        u" leading blank",
        u"trailing blank ",
        u"\"starts with a quote",
        u"C:\\folder\\file.txt", // backslashes stay literal in a bare value
        u"tab\there",
        u"line\nbreak\r",
        UnicodeString(1, u'\xD800') + u"lone surrogate",
        u"pair \xD83D\xDE00 of surrogates",
        UnicodeString(u"nul\0inside", 10),
        u"Ærø, Ελληνικά, 日本語",
    };
    for (const UnicodeString& text : cases) {
        UnicodeString stored = QuotedValue(text);
        UnicodeString back;
        ASSERT_TRUE(UnquotedValue(stored, back)) << N(stored);
        EXPECT_EQ(back, text) << N(stored);
        // A stored value is one line of valid UTF-8.
        EXPECT_EQ(stored.find_first_of(u"\r\n"), UnicodeString::npos) << N(stored);
        // An unpaired surrogate has no valid UTF-8 form, so the stored text has to spell it in
        // some other way and still read back as the same unit.
        EXPECT_TRUE(IsValidUTF8(UnicodeToUTF8(stored)));
    }
}

TEST(SettingsValueTextTest, MalformedQuotedValuesFailWithAReason) {
    const UnicodeString cases[] = {u"\"no closing quote", u"\"bad \\q escape\"", u"\"short \\u12\"",
                                   u"\"text\" after the quote"};
    for (const UnicodeString& stored : cases) {
        UnicodeString text, why;
        EXPECT_FALSE(UnquotedValue(stored, text, &why)) << N(stored);
        EXPECT_FALSE(why.empty()) << N(stored);
    }
}

TEST(SettingsValueTextTest, ListsKeepItemsWithCommasQuotesAndBlanks) {
    std::vector<UnicodeString> items = {u"English", u"Portuguese, Brazil", u" padded ", u"\"quoted\"", u""};
    UnicodeString stored = JoinListValue(items);
    std::vector<UnicodeString> back;
    ASSERT_TRUE(SplitListValue(stored, back)) << N(stored);
    EXPECT_EQ(back, items) << N(stored);

    // Blanks around bare items are dropped, and a trailing comma ends the last item without
    // starting a fourth. The vector still holds the five items from above, so the exact match also
    // shows that old contents are replaced.
    ASSERT_TRUE(SplitListValue(u"80, 81,177,", back));
    EXPECT_EQ(back, (std::vector<UnicodeString>{u"80", u"81", u"177"}));
    ASSERT_TRUE(SplitListValue(u"", back));
    EXPECT_TRUE(back.empty());
    UnicodeString why;
    // A quoted item must be followed by a comma or the end; here the b after the closing quote
    // makes the whole list fail.
    EXPECT_FALSE(SplitListValue(u"\"a\" b, c", back, &why));
    EXPECT_FALSE(why.empty());
}

TEST(SettingsValueTextTest, NumbersBooleansAndColours) {
    EXPECT_EQ(ParseIntText(u" -42 "), -42);
    EXPECT_EQ(ParseIntText(u"0x1F"), 31);
    // The largest 64-bit value is accepted, and one more gives no value instead of wrapping round
    // to a negative number.
    EXPECT_EQ(ParseIntText(u"9223372036854775807"), INT64_MAX);
    EXPECT_FALSE(ParseIntText(u"9223372036854775808"));
    EXPECT_FALSE(ParseIntText(u"12abc"));
    EXPECT_FALSE(ParseIntText(u""));
    EXPECT_EQ(ParseBoolText(u"Yes"), true);
    // Compared with false on purpose: EXPECT_FALSE is how these checks ask for no value at all, as
    // for "maybe" below, and a parsed false must stay distinct from that.
    EXPECT_EQ(ParseBoolText(u"OFF"), false);
    EXPECT_FALSE(ParseBoolText(u"maybe"));
    EXPECT_EQ(ParseFloatText(u"2.5"), 2.5);
    EXPECT_FALSE(ParseFloatText(u"2,5"));
    // #RRGGBB is stored red-first in the low byte.
    EXPECT_EQ(ParseColourText(u"#FF8000"), 0x000080FFu);
    // Red FF is the low byte, green 80 the next and blue 00 the third, which gives 0x000080FF.
    EXPECT_EQ(ColourText(0x000080FF), u"#FF8000");
    // A value that uses its top byte does not fit in six hex digits, so it keeps the 0x form in
    // both directions.
    EXPECT_EQ(ParseColourText(u"0x80000005"), 0x80000005u);
    EXPECT_EQ(ColourText(0x80000005), u"0x80000005");
    EXPECT_FALSE(ParseColourText(u"#12345"));
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ParseHexBytes(HexBytes(std::vector<uint8_t>{0, 1, 0xAB, 0xFF}), bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 1, 0xAB, 0xFF}));
    // Three digits do not make whole bytes.
    EXPECT_FALSE(ParseHexBytes(u"abc", bytes));
}

TEST_F(SettingsStoreTest, AMissingFileIsAnEmptyStoreWithoutProblems) {
    TSettingsStore store(FileName());
    // A missing file counts as a successful load, unlike a path that exists but cannot be read,
    // for which Load returns false.
    EXPECT_TRUE(store.Load());
    EXPECT_TRUE(store.Problems().empty());
    EXPECT_FALSE(store.Value("general", "logging"));
    EXPECT_FALSE(fs::exists(fFile)); // reading never creates the file
}

TEST_F(SettingsStoreTest, AChangeKeepsCommentsUnknownKeysAndUnreadableLines) {
    const std::string original = "# my own notes\n"
                                 "[General]\n"
                                 "Logging   =   true\n"
                                 "my_private_key = stays\n"
                                 "this line has no equals sign\n"
                                 "\n"
                                 "; another comment\n"
                                 "[run]\n"
                                 "token_limit = 1000\n";
    SpitFile(fFile, original);
    TSettingsStore store(FileName());
    ASSERT_TRUE(store.Load());
    // Only the line without an equals sign is a problem; a key the program does not know is not.
    // Line numbers start at 1 and count comments too, hence 5.
    ASSERT_EQ(store.Problems().size(), 1u);
    EXPECT_NE(N(store.Problems()[0]).find(fFile.string() + ":5:"), std::string::npos)
        << N(store.Problems()[0]);
    // Names are found without regard to case and blanks.
    EXPECT_EQ(store.Value("general", "logging"), u"true");
    EXPECT_EQ(store.LineOf("general", "logging"), 3);

    // Covers the three places an edit can land. An existing key is rewritten in place with its own
    // spelling but normal spacing around the equals sign. A new key goes after the last readable
    // key of its section, with its comment above it, and a new section goes to the end after a
    // blank line.
    ASSERT_TRUE(store.Change([](TSettingsEdit& e) {
        e.Set("general", "logging", u"false");
        e.Set("general", "log_file", u"/somewhere/log.txt", "the log");
        e.Set("new section", "key", u"value");
    }));
    const std::string expected = "# my own notes\n"
                                 "[General]\n"
                                 "Logging = false\n"
                                 "my_private_key = stays\n"
                                 "# the log\n"
                                 "log_file = /somewhere/log.txt\n"
                                 "this line has no equals sign\n"
                                 "\n"
                                 "; another comment\n"
                                 "[run]\n"
                                 "token_limit = 1000\n"
                                 "\n"
                                 "[new section]\n"
                                 "key = value\n";
    EXPECT_EQ(SlurpFile(fFile), expected);
    // Nothing but the file and its lock is left in the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fFolder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.ini", "settings.ini.lock"}));
}

TEST_F(SettingsStoreTest, AChangeThatChangesNothingDoesNotWrite) {
    TSettingsStore store(FileName());
    store.Load();
    ASSERT_TRUE(store.SetValue("a", "b", u"c"));
    auto before = fs::last_write_time(fFile);
    SpitFile(fFolder / "marker", "x");
    ASSERT_TRUE(store.SetValue("a", "b", u"c"));
    // AddIfMissing leaves the present value c alone, so this edit has nothing to write either.
    ASSERT_TRUE(store.Change([](TSettingsEdit& e) { e.AddIfMissing("a", "b", u"other"); }));
    EXPECT_EQ(fs::last_write_time(fFile), before);
    EXPECT_EQ(store.Value("a", "b"), u"c");
}

TEST_F(SettingsStoreTest, ReadsAUtf16FileAndWritesItBackAsUtf8) {
    SpitFile(fFile, EncodeUTF16LEWithBOM(u"[text]\r\nlanguage_name = Ελληνικά\r\n"));
    TSettingsStore store(FileName());
    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(store.Problems().empty());
    EXPECT_EQ(store.Value("text", "language_name"), u"Ελληνικά");
    ASSERT_TRUE(store.SetValue("text", "lcid", u"1032"));
    // The whole file changes form on a write: the UTF-16 mark is gone and CRLF has become LF, also
    // on lines the edit did not touch.
    EXPECT_EQ(SlurpFile(fFile), "[text]\nlanguage_name = Ελληνικά\nlcid = 1032\n");
}

TEST_F(SettingsStoreTest, AnInvalidUtf8LineIsReportedAndKeptByteForByte) {
    // E9 opens a three-byte UTF-8 sequence, but the line ends right after it, so the line cannot
    // be decoded. It has to be kept as raw bytes, since a trip through UnicodeString could not
    // promise the same byte back.
    const std::string bad = "key = caf\xE9";
    SpitFile(fFile, "\xEF\xBB\xBF[a]\n" + bad + "\nother = 1\n");
    TSettingsStore store(FileName());
    ASSERT_TRUE(store.Load());
    EXPECT_TRUE(AnyContains(store.Problems(), fFile.string() + ":2: the line is not valid UTF-8"));
    EXPECT_FALSE(store.Value("a", "key"));
    EXPECT_EQ(store.Value("a", "other"), u"1");
    ASSERT_TRUE(store.SetValue("a", "other", u"2"));
    EXPECT_EQ(SlurpFile(fFile), "[a]\n" + bad + "\nother = 2\n");
}

// Lines kept as they are must read back the same after every write: stray CRs before a line end,
// a second mark, and kept bytes that look like a UTF-16 mark once the UTF-8 mark is gone.
TEST_F(SettingsStoreTest, KeptLinesReadBackTheSameAfterEachWrite) {
    // The third case splits its literal before the a, because a is a hex digit and would otherwise
    // be read as part of the \x00 escape. It is built with a length since it contains nul bytes.
    const std::string cases[] = {
        "[a]\r\r\nbroken line\r\r\r\nother = 1\n",
        "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nother = 1\n",
        std::string("\xFE\xFF\xFE\xFF\x00[\x00" "a\x00]", 9),
        "\xEF\xBB\xBF\xFE\xFF kept bytes\n[a]\nother = 1\n",
    };
    for (const std::string& bytes : cases) {
        SpitFile(fFile, bytes);
        TSettingsStore store(FileName());
        store.Load();
        ASSERT_TRUE(store.SetValue("a", "other", u"2")) << bytes;
        const std::string written = SlurpFile(fFile);
        TSettingsStore again(FileName());
        again.Load();
        // A fresh store must serialise to exactly what was just written. If it did not, kept lines
        // would drift a little further with each save.
        EXPECT_EQ(again.Serialised(), written) << bytes;
        EXPECT_EQ(again.Value("a", "other"), u"2") << bytes;
    }
}

TEST_F(SettingsStoreTest, ATruncatedFileGivesItsCompleteLinesAndAProblem) {
    SpitFile(fFile, "[general]\nlogging = true\n[conc");
    TSettingsStore store(FileName());
    ASSERT_TRUE(store.Load());
    // The cut-off third line costs only itself; the complete lines before it still count and Load
    // still succeeds.
    EXPECT_EQ(store.Value("general", "logging"), u"true");
    EXPECT_TRUE(AnyContains(store.Problems(), fFile.string() + ":3: a section line must end with ']'"));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    fs::create_directory(fFile); // a folder where the file should be
    TSettingsStore store(FileName());
    EXPECT_FALSE(store.Load());
    ASSERT_EQ(store.Problems().size(), 1u);
    EXPECT_NE(N(store.Problems()[0]).find(fFile.string()), std::string::npos);
    UnicodeString error;
    // The write is refused and the error names the file, because saving over something that could
    // not be read would destroy its contents.
    EXPECT_FALSE(store.SetValue("a", "b", u"c", &error));
    EXPECT_NE(N(error).find(fFile.string()), std::string::npos) << N(error);
    EXPECT_TRUE(fs::is_directory(fFile));
    // The value is in force for this process all the same.
    EXPECT_EQ(store.Value("a", "b"), u"c");
}

TEST_F(SettingsStoreTest, TwoStoresOnOneFileSeeEachOthersWritesAndLoseNone) {
    TSettingsStore a(FileName()), b(FileName());
    a.Load();
    b.Load();
    ASSERT_TRUE(a.SetValue("menu", "checked", u"46"));
    EXPECT_TRUE(b.RefreshIfChanged());
    EXPECT_EQ(b.Value("menu", "checked"), u"46");
    // The first refresh took in a's write, so with no further write there is nothing new to
    // report.
    EXPECT_FALSE(b.RefreshIfChanged());

    // b has not seen a's next change when it makes its own: the change goes into the new file.
    ASSERT_TRUE(a.SetValue("general", "logging", u"true"));
    // b must merge its change into the file as it now stands. Writing out its own older copy would
    // drop the logging key that a has just added, and afterwards b itself also knows that key.
    ASSERT_TRUE(b.SetValue("run", "token_limit", u"500"));
    TSettingsStore c(FileName());
    c.Load();
    EXPECT_EQ(c.Value("general", "logging"), u"true");
    EXPECT_EQ(c.Value("run", "token_limit"), u"500");
    EXPECT_EQ(c.Value("menu", "checked"), u"46");
    EXPECT_EQ(b.Value("general", "logging"), u"true");
}

TEST_F(SettingsStoreTest, ChangesFromTwoProcessesAreAllKept) {
    {
        // This store is destroyed before the fork, so the child inherits no store object and each
        // process opens its own.
        TSettingsStore store(FileName());
        store.Load();
        ASSERT_TRUE(store.SetValue("counts", "start", u"0"));
    }
    constexpr int kChanges = 40;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    TSettingsStore store(FileName());
    store.Load();
    bool ok = true;
    // The process name in each key keeps the two sets apart, so a lost write shows up as a missing
    // key. SetValue stands before the && so that it still runs after an earlier failure.
    for (int i = 0; i < kChanges; ++i)
        ok = store.SetValue("counts", std::string(who) + "_" + std::to_string(i), u"1") && ok;
    // The child leaves through _exit, which runs no destructors and does not return to the test
    // runner; otherwise the fixture would be torn down and the remaining tests run a second time.
    // Its result travels in the exit status.
    if (child == 0)
        ::_exit(ok ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(ok);
    TSettingsStore check(FileName());
    check.Load();
    // One start key plus 40 from each process makes 81.
    EXPECT_EQ(check.Keys("counts").size(), 1u + 2 * kChanges);
    EXPECT_TRUE(check.Problems().empty());
}

// A record with a field of every kind, some bytes between them unnamed.
constexpr TRecordField kFields[] = {
    {"flag", 0, TFieldKind::fkBool},         {"small", 1, TFieldKind::fkUInt8},
    {"pair", 2, TFieldKind::fkInt16, 2},     {"word", 6, TFieldKind::fkUInt16},
    {"int", 8, TFieldKind::fkInt32},         {"cardinal", 12, TFieldKind::fkUInt32},
    {"big", 16, TFieldKind::fkInt64},        {"single", 24, TFieldKind::fkSingle},
    {"double", 28, TFieldKind::fkDouble},    {"colour", 36, TFieldKind::fkColour},
    {"text", 40, TFieldKind::fkWideText, 8}, {"chars", 56, TFieldKind::fkWideChars, 4},
    {"flags", 64, TFieldKind::fkBool, 3},
};
// The last number in a field entry counts elements, not bytes: text is 8 UTF-16 units at 40..55,
// chars 4 units at 56..63, and flags three single bytes at 64..66. Tests below copy to these
// offsets directly, so a change to the table has to be made there too.
constexpr size_t kRecordSize = 80; // 67..79 have no name

TEST_F(SettingsStoreTest, RecordsRoundTripByteForByteWhateverTheirBytes) {
    // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
    std::mt19937 random(20240607);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint8_t> defaults(kRecordSize), record(kRecordSize);
        for (auto& b : defaults)
            b = static_cast<uint8_t>(random());
        for (auto& b : record)
            b = static_cast<uint8_t>(random());
        if (round % 5 == 0)
            record = defaults; // nothing but defaults: no raw key
        // As text this field is just "ab". The two z units after the terminator cannot come back
        // from such a value, so the raw key has to carry them.
        if (round % 5 == 1)
            std::memcpy(record.data() + 40, u"ab\0zz\0\0", 16); // bytes after a terminator
        TSettingsStore store(FileName());
        store.Load();
        ASSERT_TRUE(store.Change(
            [&](TSettingsEdit& e) { TSettingsStore::WriteRecord(e, "record", kFields, record, defaults); }));
        TSettingsStore reader(FileName());
        ASSERT_TRUE(reader.Load());
        std::vector<UnicodeString> problems;
        // Reading lays the stored keys over what the buffer already holds. It must start from the
        // same defaults the writer was given, because a record equal to them has no raw key to
        // supply the unnamed bytes.
        std::vector<uint8_t> back = defaults;
        reader.ReadRecord("record", kFields, back, &problems);
        EXPECT_EQ(back, record) << "round " << round << "\n" << SlurpFile(fFile);
        // The message part is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(problems.empty()) << N(problems.front());
        EXPECT_EQ(reader.Value("record", "raw").has_value(), record != defaults) << "round " << round;
        // Removes this round's keys, so that the raw key check in the next round sees only what
        // that round wrote.
        fs::remove(fFile);
    }
}

TEST_F(SettingsStoreTest, ANamedKeyOverridesTheRawBytesAndLeavesTheOthers) {
    std::vector<uint8_t> defaults(kRecordSize, 0), record(kRecordSize);
    // The 80 bytes all differ, as 7 shares no factor with 256, so a byte that ends up at the wrong
    // offset is noticed.
    for (size_t i = 0; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>(i * 7 + 1);
    TSettingsStore store(FileName());
    store.Load();
    ASSERT_TRUE(store.Change(
        [&](TSettingsEdit& e) { TSettingsStore::WriteRecord(e, "record", kFields, record, defaults); }));
    // The user edits two named values by hand.
    std::string text = SlurpFile(fFile);
    auto replace_line = [&](const std::string& key, const std::string& line) {
        // The leading newline and the " =" make this match a whole key at the start of a line, not
        // the tail of a longer name. The section line comes first, so a key always has a newline
        // before it.
        size_t at = text.find("\n" + key + " =");
        ASSERT_NE(at, std::string::npos) << key;
        size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, line);
    };
    replace_line("int", "int = -5");
    replace_line("text", "text = \"new\\ttxt\"");
    replace_line("pair", "pair = 3,4");
    SpitFile(fFile, text);
    ASSERT_TRUE(store.RefreshIfChanged());
    std::vector<uint8_t> back = defaults;
    store.ReadRecord("record", kFields, back);
    // All but the three edited fields must equal the old record, odd values included: the flags
    // bytes are 193, 200 and 207 and must not be flattened to 1.
    std::vector<uint8_t> expected = record;
    int32_t five = -5;
    std::memcpy(expected.data() + 8, &five, 4);
    std::memcpy(expected.data() + 40, u"new\ttxt", 14);
    // The new text has 7 units, 14 bytes at 40..53. The eighth unit must be zero and not a
    // leftover from the raw bytes.
    expected[54] = expected[55] = 0;
    int16_t pair[2] = {3, 4};
    std::memcpy(expected.data() + 2, pair, 4);
    EXPECT_EQ(back, expected);
}

TEST_F(SettingsStoreTest, ValuesThatDoNotFitTheirFieldAreReportedAndIgnored) {
    SpitFile(fFile, "[record]\n"
                    "small = 300\n"
                    "pair = 1\n"
                    "flag = perhaps\n"
                    "text = much too long for eight\n"
                    "colour = #12\n"
                    "raw = 0102\n"
                    "int = 7\n");
    TSettingsStore store(FileName());
    ASSERT_TRUE(store.Load());
    // The EE filling shows up partial writes: a pair with one of its two numbers, or a raw value
    // of 2 bytes instead of 80, must leave its bytes untouched.
    std::vector<uint8_t> bytes(kRecordSize, 0xEE);
    std::vector<UnicodeString> problems;
    store.ReadRecord("record", kFields, bytes, &problems);
    for (const char* expect : {":2: [record] small:", ":3: [record] pair:", ":4: [record] flag:",
                               ":5: [record] text:", ":6: [record] colour:", ":7: [record] raw:"})
        EXPECT_TRUE(AnyContains(problems, fFile.string() + expect)) << expect;
    // The int line is good, so it adds no problem and is applied although the lines before it
    // failed.
    EXPECT_EQ(problems.size(), 6u);
    std::vector<uint8_t> expected(kRecordSize, 0xEE);
    int32_t seven = 7;
    std::memcpy(expected.data() + 8, &seven, 4);
    EXPECT_EQ(bytes, expected);
}

TEST_F(SettingsStoreTest, ASingleNanKeepsItsBits) {
    constexpr TRecordField field{"single", 0, TFieldKind::fkSingle};
    // On a little-endian machine these bytes are 0x7FC00001, a NaN with an extra low bit set. The
    // plain word nan would lose that bit, and the result is compared as bytes because a NaN never
    // equals itself.
    std::vector<uint8_t> bytes = {0x01, 0x00, 0xC0, 0x7F}, zero(4, 0);
    TSettingsStore store(FileName());
    store.Load();
    ASSERT_TRUE(store.Change([&](TSettingsEdit& e) {
        TSettingsStore::WriteRecord(e, "r", std::span<const TRecordField>(&field, 1), bytes, zero);
    }));
    std::vector<uint8_t> back = zero;
    TSettingsStore reader(FileName());
    reader.Load();
    reader.ReadRecord("r", std::span<const TRecordField>(&field, 1), back);
    EXPECT_EQ(back, bytes);
}

} // namespace
} // namespace phrasel
