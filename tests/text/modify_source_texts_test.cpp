// Tests of the source-text modification primitives: user tags, date stamps, fields, changes to
// texts in their own encoding, backups, the modification log and undo.

#include "text/modify_source_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::SlurpFile;
using testing_support::SpitFile;

std::string N(const UnicodeString& s) {
    return UnicodeToUTF8(s);
}

// Each end of the tag is judged separately, so a text with one bracket gets just the missing side.
// A closing slash comes with an added end and not with an added start.
TEST(NormaliseUserTag, Table) {
    struct Case {
        UnicodeStringView in;
        UnicodeStringView out;
    };
    const Case cases[] = {
        {u"", u"<ut_/>"},         {u"noun", u"<ut_noun/>"},
        {u"<x>", u"<x>"},         {u"<x", u"<x/>"}, // begins with "<": only the end is added
        {u"x>", u"<ut_x>"},                         // ends with ">": only the start is added
        {u"MS12", u"<ut_MS12/>"}, {u"_3", u"<ut__3/>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseUserTag(c.in), c.out) << N(UnicodeString(c.in));
        // InsertTagIntoText is given bare names such as MS1 and finished tags such as <ut_1/> in
        // the tests below, so normalising a finished tag must not wrap it a second time.
        EXPECT_EQ(NormaliseUserTag(NormaliseUserTag(c.in)), NormaliseUserTag(c.in)) << "twice as once";
    }
}

// These names stand in field 5 of the log lines, so changing one would make existing logs
// unreadable. SEARCHWORD has no underscore although its enumerator has one. UNDO maps to a kind
// here, yet a log line with that kind is not accepted as an entry.
TEST(ModificationKinds, NamesBothWays) {
    EXPECT_EQ(ModificationKindName(TModifySourceTexts::mst_set), u"SET");
    EXPECT_EQ(ModificationKindName(TModifySourceTexts::mst_search_word), u"SEARCHWORD");
    EXPECT_EQ(ModificationKindFromName(u"SEARCHWORD"), TModifySourceTexts::mst_search_word);
    EXPECT_EQ(ModificationKindFromName(u"UNDO"), TModifySourceTexts::mst_undo);
    EXPECT_EQ(ModificationKindFromName(u"set"), TModifySourceTexts::mst_none) << "case-sensitive";
    EXPECT_EQ(ModificationKindFromName(u""), TModifySourceTexts::mst_none);
}

// Fields count from 1. A number outside the fields, 0 included, gives an empty text, so a caller
// cannot tell a missing field from an empty one by the result alone.
TEST(NthDelimitedField, Table) {
    EXPECT_EQ(NthDelimitedField(u"a\tb\tc", u'\t', 1), u"a");
    EXPECT_EQ(NthDelimitedField(u"a\tb\tc", u'\t', 3), u"c");
    EXPECT_EQ(NthDelimitedField(u"a\tb\tc", u'\t', 4), u"") << "beyond the fields";
    EXPECT_EQ(NthDelimitedField(u"a\tb\t", u'\t', 3), u"") << "after the last TAB";
    EXPECT_EQ(NthDelimitedField(u"a,b\tc", u'\t', 1), u"a,b") << "only the separator splits";
    EXPECT_EQ(NthDelimitedField(u"a\t\tc", u'\t', 2), u"");
    EXPECT_EQ(NthDelimitedField(u"abc", u'\t', 0), u"");
}

TEST(DateStamps, RoundTripAndFallbacks) {
    // The stamp holds year, month, day, hour and minute in 12 digits. Seconds and milliseconds
    // have no place in it, so they are zero here and the round trip can be exact.
    const TDateTime when = EncodeDateTime({2024, 3, 7, 9, 5, 0, 0});
    EXPECT_EQ(DateTimeAsDateStamp(when), u"202403070905");
    EXPECT_DOUBLE_EQ(DateStampToDateTime(u"202403070905"), when);
    EXPECT_EQ(NowAsDateStamp().size(), 12u);
    // Parts that are not numbers: the year 2006, the others 1.
    EXPECT_DOUBLE_EQ(DateStampToDateTime(u"xxxx0307xx05"), EncodeDateTime({2006, 3, 7, 1, 5, 0, 0}));
    // Not 12 characters, or a space: now.
    for (UnicodeStringView stamp : {UnicodeStringView(u"2024"), UnicodeStringView(u"20240307 905")}) {
        // The fallback reads the clock itself, so its exact result cannot be predicted. It is held
        // between a reading before the call and one after it, with a small tolerance.
        const TDateTime before = Now();
        const TDateTime got = DateStampToDateTime(stamp);
        EXPECT_GE(got, before - 1e-6);
        EXPECT_LE(got, Now() + 1e-6);
    }
}

// ---- Texts in their own encodings ----------------------------------------------------------------

std::string UTF16LE(UnicodeStringView text, bool mark = true) {
    // Without the mark, nothing at the start of the bytes announces the encoding, and positions
    // begin at 0 instead of 2.
    std::string bytes = mark ? std::string("\xFF\xFE", 2) : std::string();
    // Works on single UTF-16 units, low byte first. A character outside the basic plane would come
    // out as its two surrogates in their normal order.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}
// Same as UTF16LE with the high byte first, but the mark cannot be left out.
std::string UTF16BE(UnicodeStringView text) {
    std::string bytes("\xFE\xFF", 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c & 0xFF));
    }
    return bytes;
}

// One text in one encoding, before and after the change. Both byte strings are complete, with mark
// or signature and line ends, so comparing them catches a stray byte anywhere in the text.
struct TEncodedText {
    const char* what;
    std::string bytes;
    // The byte of "of the" in the text, and how the text looks after the change.
    int64_t position;
    std::string changed;
};

// "Café, out of the way.\r\n" (or with LF only) in each encoding, with the hit "of the" changed to
// "<ut_MS1/>of_the" by a SEARCHWORD change.
std::vector<TEncodedText> EncodedTexts() {
    // The accented letter stands before the hit, so the byte position depends on the encoding. The
    // hit is at character 10: byte 10 in Windows-1252, 11 in UTF-8 where the letter takes two
    // bytes, 14 with the three-byte signature, and 2 + 2 * 10 = 22 in UTF-16 with a mark.
    const UnicodeString text = u"Caf\u00E9, out of the way.\r\nNext line\r\n";
    const UnicodeString changed = u"Caf\u00E9, out <ut_MS1/>of_the way.\r\nNext line\r\n";
    const std::string utf8 = UnicodeToUTF8(text);
    const std::string utf8_changed = UnicodeToUTF8(changed);
    // These are UTF-8 bytes written out by hand. The comma ends the hex escape before it; a letter
    // from a to f in its place would be read as part of the escape.
    std::string lf = "Caf\xC3\xA9, out of the way.\nNext line\n";
    std::string lf_changed = "Caf\xC3\xA9, out <ut_MS1/>of_the way.\nNext line\n";
    return {
        {"UTF-16 LE", UTF16LE(text), 2 + 2 * 10, UTF16LE(changed)},
        {"UTF-16 BE", UTF16BE(text), 2 + 2 * 10, UTF16BE(changed)},
        {"UTF-16 LE without mark", UTF16LE(text, false), 2 * 10, UTF16LE(changed, false)},
        {"UTF-8", utf8, 11, utf8_changed},
        {"UTF-8 with signature", "\xEF\xBB\xBF" + utf8, 14, "\xEF\xBB\xBF" + utf8_changed},
        {"Windows-1252", ConvertedFromWideString(text, 1252), 10, ConvertedFromWideString(changed, 1252)},
        {"LF only", lf, 11, lf_changed},
    };
}

class SourceTextTest : public ::testing::Test {
protected:
    // Returns the full path, which is the form the functions under test take. The loops over
    // encodings use one name again and again, so each round begins with newly written bytes.
    UnicodeString Write(const std::string& name, const std::string& bytes) {
        SpitFile(fTemp.Path() / name, bytes);
        return UnicodeFromPath(fTemp.Path() / name);
    }
    std::string Read(const UnicodeString& name) { return SlurpFile(PathFromUnicode(name)); }
    // Gives the name without creating the file, so a test can check that a refused entry leaves no
    // log behind.
    UnicodeString LogName() const { return UnicodeFromPath(fTemp.Path() / "log.txt"); }

    // gtest builds a new fixture object for each test, so tests do not see one another's files.
    testing_support::TTempFolder fTemp{"phrasel_modify"};
};

// Runs a whole change and its undo: spaces are replaced, the tag is inserted, the text is saved,
// then a new object loads the file and undoes the change from a log entry built by hand.
TEST_F(SourceTextTest, SearchWordChangeAndUndoRestoreTheBytesInEveryEncoding) {
    for (const TEncodedText& c : EncodedTexts()) {
        SCOPED_TRACE(c.what);
        const UnicodeString name = Write("text.txt", c.bytes);
        TSourceText text;
        ASSERT_TRUE(text.Load(name, 1252, false, nullptr));
        UnicodeString span;
        UnicodeString changed;
        int64_t size_change = 0;
        // This comes before the tag goes in, because the tag is inserted at the same position and
        // would push the span away. The 6 counts characters, not bytes: in UTF-16 the same span
        // takes 12 bytes. An underscore is as wide as a space in all these encodings, so the size
        // does not change.
        ASSERT_TRUE(ReplaceSpacesInTextSpan(text, u'_', c.position, 6, span, changed, size_change));
        EXPECT_EQ(span, u"of the");
        EXPECT_EQ(changed, u"of_the");
        EXPECT_EQ(size_change, 0);
        UnicodeString tag = u"MS1";
        const int32_t inserted = InsertTagIntoText(text, tag, c.position);
        EXPECT_EQ(tag, u"<ut_MS1/>");
        // The result counts bytes. The tag has 9 characters, which makes 9 bytes in UTF-8 and 18
        // in UTF-16.
        EXPECT_EQ(inserted, static_cast<int32_t>(text.Encoded(tag).size()));
        ASSERT_TRUE(text.Save(nullptr));
        EXPECT_EQ(Read(name), c.changed) << "the bytes of the tag and the replaced space, nothing else";

        TModificationLogEntry entry;
        entry.kind = TModifySourceTexts::mst_search_word;
        entry.file_name = name;
        entry.log_tag = u"<ut_MS1/>";
        // The logged position is where the tag begins. The changed span follows directly after the
        // tag, so undo has to look for it there and not at this position.
        entry.position = c.position;
        entry.original_span = span;
        entry.replacement = u"_";
        // Loading from disk makes undo work on the saved bytes, not on anything the first object
        // still holds.
        TSourceText again;
        ASSERT_TRUE(again.Load(name, 1252, true, nullptr));
        EXPECT_EQ(UndoModificationInText(again, entry), TUndoOutcome::kUndone);
        EXPECT_EQ(again.Bytes(), c.bytes) << "undo gives back the original bytes";
    }
}

// The tag has a letter outside ASCII, so its byte length varies by encoding: its 11 characters
// take 11 bytes in Windows-1252, 12 in UTF-8 and 22 in UTF-16.
TEST_F(SourceTextTest, SetTagsAreInsertedInTheTextsEncodingAndComeOffAgain) {
    for (const TEncodedText& c : EncodedTexts()) {
        SCOPED_TRACE(c.what);
        const UnicodeString name = Write("text.txt", c.bytes);
        UnicodeString tag = u"na\u00EFve";
        UnicodeString error;
        const int32_t inserted = InsertTagIntoFile(name, tag, c.position, 1252, &error);
        ASSERT_GT(inserted, 0) << N(error);
        EXPECT_EQ(tag, u"<ut_na\u00EFve/>");
        TSourceText text;
        ASSERT_TRUE(text.Load(name, 1252, true, nullptr));
        TDecodedSpan decoded;
        // Reads two characters past the tag. Finding "of" there shows that the old text goes on
        // directly after the tag, with nothing lost or doubled at the seam.
        ASSERT_TRUE(text.DecodeFrom(c.position, static_cast<int32_t>(tag.size() + 2), decoded));
        EXPECT_EQ(decoded.text, tag + u"of") << "decoded in the text's own encoding";
        EXPECT_EQ(text.Size(), static_cast<int64_t>(c.bytes.size()) + inserted);

        // A SET change puts in a tag and alters no span, so the entry needs just the position and
        // set_tag to be undone; log_tag stays unset.
        TModificationLogEntry entry;
        entry.kind = TModifySourceTexts::mst_set;
        entry.position = c.position;
        entry.set_tag = tag;
        EXPECT_EQ(UndoModificationInText(text, entry), TUndoOutcome::kUndone);
        EXPECT_EQ(text.Bytes(), c.bytes);
    }
}

// Positions are byte offsets, so they can fall between the bytes of one character. Such a change
// is refused and the file keeps its bytes, since writing there would break the character.
TEST_F(SourceTextTest, APositionInsideACharacterChangesNothing) {
    const UnicodeString utf16 = Write("u16.txt", UTF16LE(u"a b c"));
    UnicodeString tag = u"x";
    EXPECT_EQ(InsertTagIntoFile(utf16, tag, 3, 1252), 0) << "odd byte of a UTF-16 text";
    EXPECT_EQ(InsertTagIntoFile(utf16, tag, 0, 1252), 0) << "inside the byte-order mark";
    EXPECT_EQ(Read(utf16), UTF16LE(u"a b c"));
    const UnicodeString utf8 = Write("u8.txt", "caf\xC3\xA9 au lait");
    UnicodeString span;
    // In this text the accented letter takes bytes 3 and 4, so position 4 is its second byte.
    EXPECT_FALSE(ReplaceSpacesInFileSpanW(utf8, u'_', 4, 3, 1252, span)) << "inside a UTF-8 sequence";
    EXPECT_TRUE(span.empty());
    EXPECT_EQ(Read(utf8), "caf\xC3\xA9 au lait");
}

// Whether a space lies inside a tag is decided while walking from the start of the span, without
// looking back. In the second text the span begins after a missing "<", so the space in "b class"
// counts as ordinary text and is replaced.
TEST_F(SourceTextTest, SpacesInsideTagsStayAndASpanStartingInATagIsWalkedAsOutside) {
    const UnicodeString name = Write("t.txt", "big <b class=x> red</b> dog");
    UnicodeString span;
    ASSERT_TRUE(ReplaceSpacesInFileSpanW(name, u'_', 0, 27, 1252, span));
    EXPECT_EQ(Read(name), "big_<b class=x>_red</b>_dog");
    const UnicodeString inside = Write("in.txt", "b class=x> red dog");
    ASSERT_TRUE(ReplaceSpacesInFileSpanW(inside, u'_', 0, 18, 1252, span));
    EXPECT_EQ(Read(inside), "b_class=x>_red_dog") << "spaces before the first > are replaced";
}

// The middle dot takes two bytes in UTF-8 where the space took one, so two replacements make the
// text 2 bytes longer. The second space has moved by one byte when its turn comes, and undo has to
// allow for the same shift.
TEST_F(SourceTextTest, AReplacementOfAnotherWidthShiftsTheRestOfTheSpan) {
    const UnicodeString name = Write("t.txt", "one two three");
    TSourceText text;
    ASSERT_TRUE(text.Load(name, 1252, false, nullptr));
    UnicodeString span;
    UnicodeString changed;
    int64_t size_change = 0;
    ASSERT_TRUE(ReplaceSpacesInTextSpan(text, u'\u00B7', 0, 13, span, changed, size_change));
    // The dot is stored as UTF-8 although code page 1252 was passed to Load and the text was pure
    // ASCII.
    EXPECT_EQ(text.Bytes(), "one\xC2\xB7two\xC2\xB7three");
    EXPECT_EQ(size_change, 2);
    TModificationLogEntry entry;
    entry.kind = TModifySourceTexts::mst_search_word;
    entry.log_tag = u"<ut_1/>";
    entry.original_span = span;
    // Character 3 is the first replaced space, so this picks out the single dot. The log entry
    // holds the replacing character, not the whole changed span.
    entry.replacement = changed.substr(3, 1);
    // InsertTagIntoText may rewrite the tag it is given, so it gets a copy and the entry keeps its
    // own.
    UnicodeString tag = entry.log_tag;
    InsertTagIntoText(text, tag, 0);
    EXPECT_EQ(UndoModificationInText(text, entry), TUndoOutcome::kUndone);
    EXPECT_EQ(text.Bytes(), "one two three");
}

// ---- Backups ---------------------------------------------------------------------------------------

TEST_F(SourceTextTest, BackupIsTheFullNamePlusOriginalMadeOnceAndNeverReplaced) {
    const UnicodeString txt = Write("a.txt", "first text");
    const UnicodeString htm = Write("a.htm", "<p>second</p>");
    // The set holds what has been backed up during one run, and both texts share it. Their names
    // differ only in the extension, so a backup name made without the extension would let one text
    // take the place of the other's backup.
    std::set<UnicodeString> backed_up;
    TSourceText a;
    TSourceText b;
    ASSERT_TRUE(a.Load(txt, 1252, false, nullptr));
    ASSERT_TRUE(b.Load(htm, 1252, false, nullptr));
    ASSERT_TRUE(BackUpOriginalOnce(a, backed_up, nullptr));
    ASSERT_TRUE(BackUpOriginalOnce(b, backed_up, nullptr));
    EXPECT_EQ(SlurpFile(fTemp.Path() / "a.txt.original"), "first text");
    EXPECT_EQ(SlurpFile(fTemp.Path() / "a.htm.original"), "<p>second</p>") << "each text its own backup";

    // A later run with a changed text: the first original survives.
    SpitFile(fTemp.Path() / "a.txt", "changed text");
    // An empty set stands for a new run, so nothing but the backup already on disk can prevent a
    // second copy. Finding that backup counts as success, and the call returns true.
    std::set<UnicodeString> next_run;
    TSourceText changed;
    ASSERT_TRUE(changed.Load(txt, 1252, false, nullptr));
    EXPECT_TRUE(BackUpOriginalOnce(changed, next_run, nullptr));
    EXPECT_EQ(SlurpFile(fTemp.Path() / "a.txt.original"), "first text");
}

TEST_F(SourceTextTest, AFailedBackupIsReported) {
    const UnicodeString txt = Write("b.txt", "text");
    // A folder that already has the backup's name makes it impossible to write the file there. It
    // must not be mistaken for a backup that exists.
    fs::create_directory(fTemp.Path() / "b.txt.original");
    std::set<UnicodeString> backed_up;
    TSourceText text;
    ASSERT_TRUE(text.Load(txt, 1252, false, nullptr));
    UnicodeString error;
    EXPECT_FALSE(BackUpOriginalOnce(text, backed_up, &error));
    EXPECT_NE(error.find(u"b.txt"), UnicodeString::npos) << N(error);
    // After a failure the text stays out of the set; otherwise a later change in the same run
    // would go ahead as if a backup existed.
    EXPECT_TRUE(backed_up.empty());
}

// ---- The log ---------------------------------------------------------------------------------------

TEST_F(SourceTextTest, LogLinesAreTabSeparatedUTF16AndNumberedAfterTheHighestTag) {
    const UnicodeString log = LogName();
    // A comment, an entry with a comma in its file name and a tag numbered 7.
    const UnicodeString existing =
        u"; my notes\r\nMS\t202401010000\t/x/a,b.txt\t<ut_MS7/>\tSET\t10\t\t\t<ut_n/>\t\r\n";
    // A line has ten fields: user or initials, stamp, file, log tag, kind, position, original
    // span, replacement, set tag and an empty last one. The comment line must neither count as an
    // entry nor be lost when a line is added.
    SpitFile(PathFromUnicode(log), EncodeUTF16LEWithBOM(existing));
    UnicodeString log_tag;
    UnicodeString error;
    ASSERT_TRUE(AppendModificationLogLine(log, u"of the", u"/x/t.txt", u"", u"202402020202", u"_", 44,
                                          TModifySourceTexts::mst_search_word, log_tag, &error))
        << N(error);
    EXPECT_EQ(log_tag, u"<ut__8/>") << "no initials: \"_\" and the highest number + 1";
    // With empty initials the two places differ: the first field gets the current user's name,
    // while the tag gets an underscore after its "<ut_" start, hence the two underscores in
    // <ut__8/>.
    const UnicodeString expected = existing + CurrentUserName() +
                                   u"\t202402020202\t/x/t.txt\t<ut__8/>\tSEARCHWORD\t44\tof the\t_\t\t\r\n";
    // Comparing all bytes shows that the old lines are kept as they were and that no second
    // byte-order mark is written before the new line.
    EXPECT_EQ(SlurpFile(PathFromUnicode(log)), EncodeUTF16LEWithBOM(expected));

    TModificationLog read;
    ASSERT_TRUE(read.Load(log));
    ASSERT_EQ(read.EntryLines(), (std::vector<int32_t>{1, 2}));
    TModificationLogEntry entry;
    ASSERT_TRUE(TModificationLogEntry::Parse(read.Lines()[1], entry));
    EXPECT_EQ(entry.file_name, u"/x/a,b.txt") << "fields split at TABs only";
    EXPECT_EQ(entry.set_tag, u"<ut_n/>");
    EXPECT_EQ(entry.position, 10);
    EXPECT_EQ(read.HighestTagNumber(), 8);
}

// A line break in the span would split the entry in two when the log is read back. The call fails
// before anything is written, so the log file is not even created.
TEST_F(SourceTextTest, LogRefusesFieldsThatWouldBreakItsLines) {
    UnicodeString log_tag;
    UnicodeString error;
    EXPECT_FALSE(AppendModificationLogLine(LogName(), u"of\r\nthe", u"/x/t.txt", u"MS", u"202402020202", u"_",
                                           4, TModifySourceTexts::mst_search_word, log_tag, &error));
    EXPECT_FALSE(fs::exists(fTemp.Path() / "log.txt"));
}

TEST_F(SourceTextTest, LinesThatAreNoEntriesAreNotParsed) {
    TModificationLogEntry entry;
    // In turn: an empty line, a comment that otherwise has the form of an entry, a line without
    // fields, a kind that is not undoable, a position that is no number, and an empty position.
    for (UnicodeStringView line :
         {UnicodeStringView(u""), UnicodeStringView(u";a\tb\tc\td\tSET\t1\t"),
          UnicodeStringView(u"no tab here"), UnicodeStringView(u"a\tb\tc\td\tUNDO\t1\t"),
          UnicodeStringView(u"a\tb\tc\td\tSET\tx1\t"), UnicodeStringView(u"a\tb\tc\td\tSET\t")})
        EXPECT_FALSE(TModificationLogEntry::Parse(line, entry)) << N(UnicodeString(line));
}

// A damaged line costs at most itself, and loading still succeeds. A position that cannot be held
// or is negative makes the line no entry, so its tag number 5 does not count towards the highest.
// A tag number that cannot be held leaves the line an entry and counts as 0.
TEST_F(SourceTextTest, DamagedLogsReadCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
        size_t entries;
        int64_t highest;
    };
    const std::string entry = "A\t1\t/f\t<ut_A5/>\tSET\t3\t\t\t<ut_x/>\t";
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"a mark only", "\xFF\xFE", 0, 0},
        {"odd UTF-16", UTF16LE(u"A\t1\t/f\t<ut_A5/>\tSET\t3\t") + "\x41", 1, 5},
        {"UTF-8 with CR and LF mixed", entry + "\r" + entry + "\n\n" + entry, 3, 5},
        {"bytes that are no UTF-8", "\xC3\x28\t\xFF\t\t\tSET\t1\t", 1, 0},
        {"a tag number too long to hold", "A\t1\t/f\t<ut_A12345678901234567890/>\tSET\t3\t", 1, 0},
        {"a position too long to hold", "A\t1\t/f\t<ut_A5/>\tSET\t12345678901234567890\t", 0, 0},
        {"a negative position", "A\t1\t/f\t<ut_A5/>\tSET\t-3\t", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SpitFile(fTemp.Path() / "log.txt", c.bytes);
        TModificationLog log;
        ASSERT_TRUE(log.Load(LogName()));
        EXPECT_EQ(log.EntryLines().size(), c.entries);
        EXPECT_EQ(log.HighestTagNumber(), c.highest);
        std::vector<UnicodeString> problems;
        // None of these entries can be undone, and the call must get through them without counting
        // a change.
        EXPECT_EQ(UndoModifications(log, log.EntryLines(), 1252, problems), 0);
    }
}

// ---- Undo ------------------------------------------------------------------------------------------

TEST_F(SourceTextTest, UndoGoesLatestFirstKeepsCommentsAndLeavesWhatIsNotInPlace) {
    // Undo has to run backwards because later tags move earlier ones. The first tag goes in at 7;
    // the second, 8 bytes long, goes in at 0 and pushes the first to 15, while the log still says
    // 7. Taking the second off first brings the first back to its logged position.
    const std::string original = "so far so good, and so on";
    const UnicodeString name = Write("t.txt", original);
    const UnicodeString log_name = LogName();
    // Two changes of one text, the later at a smaller position (as a run makes them), then a third
    // whose tag will be gone.
    UnicodeString error;
    UnicodeString span;
    UnicodeString tag1;
    ASSERT_TRUE(ReplaceSpacesInFileSpanW(name, u'_', 7, 7, 1252, span, &error)) << N(error);
    // The line is logged before the tag is inserted, because the log chooses the tag's number and
    // hands the finished tag back in tag1.
    ASSERT_TRUE(AppendModificationLogLine(log_name, span, name, u"A", u"202401010000", u"_", 7,
                                          TModifySourceTexts::mst_search_word, tag1, &error));
    ASSERT_GT(InsertTagIntoFile(name, tag1, 7, 1252), 0);
    ASSERT_TRUE(ReplaceSpacesInFileSpanW(name, u'_', 0, 6, 1252, span, &error));
    UnicodeString tag2;
    ASSERT_TRUE(AppendModificationLogLine(log_name, span, name, u"A", u"202401010000", u"_", 0,
                                          TModifySourceTexts::mst_search_word, tag2, &error));
    ASSERT_GT(InsertTagIntoFile(name, tag2, 0, 1252), 0);
    EXPECT_EQ(Read(name), "<ut_A2/>so_far <ut_A1/>so_good, and so on");
    UnicodeString tag3;
    // This change is logged but never made, so undo will find no such tag in the text.
    ASSERT_TRUE(AppendModificationLogLine(log_name, u"<ut_gone/>", name, u"B", u"202401010000", u"", 3,
                                          TModifySourceTexts::mst_set, tag3, &error));
    TModificationLog log;
    ASSERT_TRUE(log.Load(log_name));
    // A comment the user added in the middle.
    std::vector<UnicodeString> lines = log.Lines();
    // Put between the first and the second entry, the comment moves the later entries down by one,
    // so their line indexes become 2 and 3.
    lines.insert(lines.begin() + 1, u"; checked by hand");
    UnicodeString with_comment;
    for (const UnicodeString& line : lines)
        with_comment += line + u"\r\n";
    SpitFile(PathFromUnicode(log_name), EncodeUTF16LEWithBOM(with_comment));
    ASSERT_TRUE(log.Load(log_name));
    ASSERT_EQ(log.EntryLines(), (std::vector<int32_t>{0, 2, 3}));

    std::vector<UnicodeString> problems;
    // The result counts the changes taken back, 2 of 3. An entry that is not in place is passed
    // over without a problem message, unlike a file that cannot be used.
    EXPECT_EQ(UndoModifications(log, log.EntryLines(), 1252, problems), 2);
    EXPECT_TRUE(problems.empty());
    EXPECT_EQ(Read(name), original);
    // Reading the log from disk again shows that undo has itself written out the shortened log.
    TModificationLog after;
    ASSERT_TRUE(after.Load(log_name));
    ASSERT_EQ(after.Lines().size(), 2u);
    EXPECT_EQ(after.Lines()[0], u"; checked by hand") << "comments are kept";
    EXPECT_EQ(NthDelimitedField(after.Lines()[1], u'\t', 4), u"<ut_B3/>") << "the entry not in place stays";
    EXPECT_EQ(after.NewLogTag(u""), u"<ut__4/>") << "numbers do not repeat after an undo";
}

// The tag is where the entry says, but "of a" with its space replaced would be "of_a", and the
// text has "of_t" there. A matching tag alone is not enough: the text is left whole, tag included.
TEST_F(SourceTextTest, UndoChecksTheChangedSpanAsWellAsTheTag) {
    const UnicodeString name = Write("t.txt", "<ut_A1/>of_the way");
    TModificationLogEntry entry;
    entry.kind = TModifySourceTexts::mst_search_word;
    entry.file_name = name;
    entry.log_tag = u"<ut_A1/>";
    entry.position = 0;
    entry.original_span = u"of a";
    entry.replacement = u"_";
    TSourceText text;
    ASSERT_TRUE(text.Load(name, 1252, true, nullptr));
    EXPECT_EQ(UndoModificationInText(text, entry), TUndoOutcome::kNotInPlace);
    EXPECT_EQ(text.Bytes(), "<ut_A1/>of_the way");
}

TEST_F(SourceTextTest, UndoRefusesSymbolicLinksAndWhatIsNotARegularFile) {
    const UnicodeString target = Write("target.txt", "<ut_x/>word");
    // The link leads to a text with the right tag at position 0, so undo would succeed if it
    // followed the link.
    fs::create_symlink(fTemp.Path() / "target.txt", fTemp.Path() / "link.txt");
    fs::create_directory(fTemp.Path() / "folder");
    const UnicodeString log_name = LogName();
    TModificationLog log;
    // The log file does not exist yet; Load takes that as an empty log and returns true.
    ASSERT_TRUE(log.Load(log_name));
    for (const char* file : {"link.txt", "folder", "missing.txt"}) {
        TModificationLogEntry entry;
        entry.initials = u"A";
        entry.stamp = u"202401010000";
        entry.file_name = UnicodeFromPath(fTemp.Path() / file);
        entry.log_tag = u"<ut_A1/>";
        entry.kind = TModifySourceTexts::mst_set;
        entry.position = 0;
        entry.set_tag = u"<ut_x/>";
        ASSERT_TRUE(log.Append(entry));
    }
    std::vector<UnicodeString> problems;
    EXPECT_EQ(UndoModifications(log, log.EntryLines(), 1252, problems), 0);
    // Each of the three files gives its own problem message, and one failure does not stop the
    // others from being tried. All three entries stay in the log.
    EXPECT_EQ(problems.size(), 3u);
    EXPECT_EQ(Read(target), "<ut_x/>word") << "the file behind the link is untouched";
    EXPECT_EQ(log.EntryLines().size(), 3u);
}

TEST_F(SourceTextTest, LogFileNameIsInTheUsersFolder) {
    // Set up before the name is asked for. Only the end of the name is compared, since the folders
    // before it depend on the home folder.
    testing_support::TTempHome home;
    const UnicodeString name = ModificationLogFileName();
    ASSERT_FALSE(name.empty());
    EXPECT_TRUE(name.ends_with(u"/phrasel/modified_source_texts_log.txt")) << N(name);
}

} // namespace
} // namespace phrasel
