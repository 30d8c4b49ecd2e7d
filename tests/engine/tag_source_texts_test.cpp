// Tests of writing marks from concordance lines into their source texts (the concordance list's
// ModifySourceTexts and its walk), and of undoing them from the log, over real concordance runs.

#include "engine/tag_source_texts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/engine/conc_document_test_support.h"
#include "text/modify_source_texts.h"

namespace phrasel::testing {
namespace {

using testing_support::SlurpFile;

// Turns wide strings into UTF-8 so that failure messages are readable.
std::string N(const UnicodeString& s) {
    return UnicodeToUTF8(s);
}

// Writes the byte order mark, then each 16-bit unit as two bytes: U+00E9 becomes E9 00 in
// little-endian and 00 E9 in big-endian order.
std::string UTF16(UnicodeStringView text, bool big_endian) {
    std::string bytes = big_endian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
    for (char16_t c : text) {
        const auto low = static_cast<char>(c & 0xFF);
        const auto high = static_cast<char>(c >> 8);
        bytes.push_back(big_endian ? high : low);
        bytes.push_back(big_endian ? low : high);
    }
    return bytes;
}

struct TEncodingCase {
    // More than a label: the marking test reads characters 0, 4 and 7 to recognise UTF-16 and its
    // byte order, so renaming a case can change which bytes it expects.
    const char* what;
    // The text in its encoding, before and after "of the" is marked with "<ut_MS1/>" and "_".
    std::string before;
    std::string after;
};

// The expected numbers run backwards, MS2 before MS1, because marking starts at the last hit of a
// text. That way an inserted tag does not shift hits still to be marked.
std::vector<TEncodingCase> EncodingCases() {
    const UnicodeString before = u"A caf\u00E9 out of the way.\r\nThe end of the line.\r\n";
    const UnicodeString after = u"A caf\u00E9 out <ut_MS2/>of_the way.\r\nThe end <ut_MS1/>of_the line.\r\n";
    return {
        {"UTF-16 LE", UTF16(before, false), UTF16(after, false)},
        {"UTF-16 BE", UTF16(before, true), UTF16(after, true)},
        {"UTF-8", UnicodeToUTF8(before), UnicodeToUTF8(after)},
        {"Windows-1252", ConvertedFromWideString(before, 1252), ConvertedFromWideString(after, 1252)},
        {"LF only", "A caf\xC3\xA9 out of the way.\nThe end of the line.\n",
         "A caf\xC3\xA9 out <ut_MS2/>of_the way.\nThe end <ut_MS1/>of_the line.\n"},
    };
}

class ModifySourceTextsTest : public TDocumentTest {
protected:
    UnicodeString LogName() const { return UnicodeFromPath(fTemp.Path() / "log.txt"); }
    std::string Read(const UnicodeString& name) const { return SlurpFile(PathFromUnicode(name)); }
    // The bytes of the text at a line's byte position.
    std::string BytesAtLine(const T_WholePhraselHolder& doc, int32_t row, size_t count) const {
        // The position is an offset in bytes, not characters, so it is applied to the raw file
        // contents.
        const TPhraselEntryRec& rec = doc.ConcordanceList().Line(row)->data();
        return Read(doc.SourceFileName(rec.filename_num)).substr(rec.byte_position, count);
    }
};

TEST_F(ModifySourceTextsTest, SearchPhraseMarksAndTheirUndoRestoreEveryEncodingExactly) {
    int n = 0;
    for (const TEncodingCase& c : EncodingCases()) {
        SCOPED_TRACE(c.what);
        fChosen.ClearThem();
        // A new name per case matters, since an existing .original is not replaced and would hold
        // the previous case's bytes.
        const UnicodeString name = Choose("text" + std::to_string(n++) + ".txt", c.before);
        auto doc = NewDocument();
        ASSERT_TRUE(Run(*doc, {u"of the"}));
        ASSERT_EQ(doc->ConcordanceList().Count(), 2);
        const TModifySourceTextsReport report = ModifyConcordanceSourceTexts(
            doc->ConcordanceList(), TModifySourceTexts::mst_search_word, u'_', u"MS", true, LogName());
        EXPECT_TRUE(report.problems.empty()) << N(report.problems.empty() ? u"" : report.problems[0]);
        EXPECT_EQ(report.modifications, 2);
        EXPECT_EQ(Read(name), c.after) << "in the text's own encoding and line ends";
        EXPECT_EQ(SlurpFile(PathFromUnicode(name + u".original")), c.before);
        // Every line still points at its hit, now behind its tag.
        const std::string of = c.what[0] == 'U' && c.what[4] == '1' ? UTF16(u"of", c.what[7] == 'B').substr(2)
                                                                    : std::string("of");
        // In the LF case the hits start at bytes 12 and 32. Each tag is 9 bytes long, so the first
        // line moves to 21 and the second, which has both tags before it, to 50.
        for (int32_t row = 0; row < 2; ++row)
            EXPECT_EQ(BytesAtLine(*doc, row, of.size()), of) << row;

        TModificationLog log;
        ASSERT_TRUE(log.Load(LogName()));
        std::vector<UnicodeString> problems;
        // The return value counts the entries undone; those entries also leave the log, as checked
        // below.
        EXPECT_EQ(UndoModifications(log, log.EntryLines(), 1252, problems), 2);
        EXPECT_TRUE(problems.empty());
        EXPECT_EQ(Read(name), c.before) << "undo gives back the bytes exactly";
        EXPECT_TRUE(log.EntryLines().empty());
        std::filesystem::remove(fTemp.Path() / "log.txt");
    }
}

TEST_F(ModifySourceTextsTest, TwoSetMarksInOneTextLandAtTheirHitsAndAreLogged) {
    const std::string before = "the time of day and time again\r\n";
    const UnicodeString name = Choose("set.txt", before);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    TConcordanceList& list = doc->ConcordanceList();
    ASSERT_EQ(list.Count(), 2);
    const int32_t set_column = PredefinedSetColumnNumber(list.ListType());
    for (int32_t row = 0; row < 2; ++row) {
        const uint32_t at = list.Line(row)->data().byte_position;
        // The order of the rows is not assumed: the byte position decides which hit gets which
        // set.
        list.SetACategoryString(row, set_column, at == 4 ? u"first" : u"second");
    }
    const TModifySourceTextsReport report =
        ModifyConcordanceSourceTexts(list, TModifySourceTexts::mst_set, u'_', u"JB", true, LogName());
    EXPECT_EQ(report.modifications, 2);
    // The set name becomes the tag name and the initials its tid attribute. Unlike a search word
    // mark, the hit itself stays unchanged.
    EXPECT_EQ(Read(name), "the <ut_first tid=\"JB\"/>time of day and <ut_second tid=\"JB\"/>time again\r\n");
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(BytesAtLine(*doc, row, 4), "time") << row;

    TModificationLog log;
    ASSERT_TRUE(log.Load(LogName()));
    ASSERT_EQ(log.EntryLines().size(), 2u);
    TModificationLogEntry entry;
    ASSERT_TRUE(TModificationLogEntry::Parse(log.Lines()[0], entry));
    EXPECT_EQ(entry.kind, TModifySourceTexts::mst_set);
    EXPECT_EQ(entry.initials, u"JB");
    EXPECT_EQ(entry.file_name, name);
    EXPECT_EQ(entry.set_tag, u"<ut_second tid=\"JB\"/>") << "the last position first";
    // Logged as the offset before the tag at 4 went in. Afterwards that 20-byte tag pushes the
    // second one to 40.
    EXPECT_EQ(entry.position, 20);
    EXPECT_EQ(entry.log_tag, u"<ut_JB1/>");

    // A second run over the changed text backs nothing up again: the first original stays.
    const TModifySourceTextsReport again =
        ModifyConcordanceSourceTexts(list, TModifySourceTexts::mst_set, u'_', u"", false, LogName());
    // This run passes empty initials and false, so its tags have no tid and it adds no entries to
    // the log.
    EXPECT_EQ(again.modifications, 2);
    EXPECT_EQ(SlurpFile(PathFromUnicode(name + u".original")), before);

    // The lines had moved behind the first tags, so the new ones land between those and the word.
    EXPECT_EQ(Read(name), "the <ut_first tid=\"JB\"/><ut_first/>time of day and "
                          "<ut_second tid=\"JB\"/><ut_second/>time again\r\n");

    // The first run's tag at 4 still stands there; the one logged at 20 has moved on.
    std::vector<UnicodeString> problems;
    ASSERT_TRUE(log.Load(LogName()));
    // An entry is undone where its tag still stands at the logged offset. Even with the first tag
    // removed, the second starts at 31, not 20, because the unlogged 11-byte <ut_first/> remains
    // before it.
    EXPECT_EQ(UndoModifications(log, log.EntryLines(), 1252, problems), 1);
    EXPECT_EQ(Read(name), "the <ut_first/>time of day and <ut_second tid=\"JB\"/><ut_second/>time again\r\n");
    ASSERT_EQ(log.EntryLines().size(), 1u);
    // Loading again shows that the undo also updated the log file, not just the object in memory.
    ASSERT_TRUE(log.Load(LogName()));
    ASSERT_EQ(log.EntryLines().size(), 1u) << "the entry not in place stays in the log";
    ASSERT_TRUE(TModificationLogEntry::Parse(log.Lines()[0], entry));
    EXPECT_EQ(entry.position, 20);
}

// This mark joins the words of a phrase; one word has no gap to join, so neither a change nor a
// backup is made.
TEST_F(ModifySourceTextsTest, ASingleWordSearchWordChangesNothing) {
    const std::string before = "one time only\r\n";
    const UnicodeString name = Choose("single.txt", before);
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    const TModifySourceTextsReport report = ModifyConcordanceSourceTexts(
        doc->ConcordanceList(), TModifySourceTexts::mst_search_word, u'_', u"MS", true, LogName());
    EXPECT_EQ(report.modifications, 0);
    EXPECT_EQ(Read(name), before);
    EXPECT_FALSE(std::filesystem::exists(PathFromUnicode(name + u".original")));
}

TEST_F(ModifySourceTextsTest, ATextWhoseBackupFailsIsLeftAloneAndReported) {
    const std::string before = "the time of day\r\n";
    const UnicodeString name = Choose("kept.txt", before);
    const UnicodeString other = Choose("other.txt", "a time\r\n");
    // A directory occupying the backup's name makes the backup fail.
    std::filesystem::create_directory(PathFromUnicode(name + u".original"));
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    TConcordanceList& list = doc->ConcordanceList();
    ASSERT_EQ(list.Count(), 2);
    std::vector<uint32_t> positions;
    for (int32_t row = 0; row < 2; ++row) {
        list.SetACategoryString(row, PredefinedSetColumnNumber(list.ListType()), u"n");
        positions.push_back(list.Line(row)->data().byte_position);
    }
    // The failure is limited to its own text: the other one is still marked and counted.
    EXPECT_EQ(list.ModifySourceTexts(TModifySourceTexts::mst_set, u'_', u"", false), 1);
    EXPECT_EQ(Read(name), before) << "no backup, no change";
    EXPECT_EQ(Read(other), "a <ut_n/>time\r\n");
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    // The list's own method reports the problem in a dialog, whose text must name the file
    // concerned.
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"kept.txt"), UnicodeString::npos)
        << N(fDialogs->Asked[0].Request.Text);
    for (int32_t row = 0; row < 2; ++row)
        if (FileOfLine(*doc, row) == u"kept.txt") {
            // With no tag written, the position must not move, or the line would point past its
            // hit.
            EXPECT_EQ(list.Line(row)->data().byte_position, positions[static_cast<size_t>(row)]);
        }
}

TEST_F(ModifySourceTextsTest, NoneAnswersTheBaseAndUndoChangesNothing) {
    Choose("t.txt", "time\r\n");
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    // The result -1 keeps "no kind of change chosen" apart from a run that made 0 changes.
    EXPECT_EQ(doc->ConcordanceList().ModifySourceTexts(TModifySourceTexts::mst_none, u'_', u"", false), -1);
    EXPECT_EQ(doc->ConcordanceList().ModifySourceTexts(TModifySourceTexts::mst_undo, u'_', u"", false), 0);
}

} // namespace
} // namespace phrasel::testing
