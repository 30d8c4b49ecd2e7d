// The small grid dialogs without windows: the set-column history file (round trip, a missing and
// an unreadable file, the forms read), the set-column editor's text and colour paths, the Set
// column chosen, Delete If with its undo, the language choice and the lemma-form sorts.

#include "grid/small_grid_dialogs.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/entry_matcher.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing::TGridTestList;
namespace fs = std::filesystem;

// Drives the models of the small grid dialogs directly: a test sets a model's fields, accepts or
// chooses, applies the result to a TGridTestList and reads the list back. The history tests and
// the set-column editor tests go through a real file in a temporary folder, so that what Load and
// Save do on disk is checked too. The editor and Delete If fixtures reset the shared runtime
// before each test. Delete If also swaps the shared pattern matcher factory, so its fixture has to
// put the former one back.
UnicodeString Folder(const testing_support::TTempFolder& folder) {
    return UnicodeFromPath(folder.Path());
}

// ---- The history file ----

TEST(SetColumnHistory, AcceptedValuesAreSavedOnceNewestFirstAsUtf16WithAMarkAndReadBack) {
    testing_support::TTempFolder folder("phrasel-set-history");
    TSetColumnHistory history;
    // A missing file counts as an empty history, so Load answers true; the tests below have it
    // answer false for a file that is there but cannot be read.
    ASSERT_TRUE(history.Load(Folder(folder)));
    EXPECT_TRUE(history.Values().empty());
    EXPECT_TRUE(history.Accept(u"noun"));
    EXPECT_TRUE(history.Accept(u"verbe \u00E9t\u00E9"));
    EXPECT_TRUE(history.Accept(u"noun")); // moves to the top, still once
    // Accept answers whether the history changed. The value is already at the top here, and an
    // empty value is not taken at all.
    EXPECT_FALSE(history.Accept(u"noun"));
    EXPECT_FALSE(history.Accept(u""));
    UnicodeString error;
    // Save is given no folder: it writes to the one Load was called with, so Load has to come
    // first.
    ASSERT_TRUE(history.Save(&error)) << std::string(error.begin(), error.end());

    const std::string bytes = testing_support::SlurpFile(folder.Path() / "set_history.txt");
    ASSERT_GE(bytes.size(), 2u);
    // The length is passed so that exactly the two mark bytes are compared, low byte first.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(bytes, SetHistoryBytes({u"noun", u"verbe \u00E9t\u00E9"}));

    TSetColumnHistory again;
    // The folder may end in a slash or not; both name the same file.
    ASSERT_TRUE(again.Load(Folder(folder) + u"/"));
    EXPECT_EQ(again.Values(), (std::vector<UnicodeString>{u"noun", u"verbe \u00E9t\u00E9"}));
}

TEST(SetColumnHistory, ReadsEveryTextFormAndDropsEmptyLines) {
    struct TCase {
        const char* name;
        std::string bytes;
    };
    // The UTF-16 cases contain zero bytes, so they need an explicit length: 2 for the mark and 16
    // for eight units make 18, and 2 and 10 make 12. The mark stands in a literal of its own
    // because a hex escape takes in every hex digit that follows, and the letter a is one.
    const std::vector<TCase> cases = {
        {"utf-16 le", std::string("\xFF\xFE"
                                  "a\0\r\0\n\0\r\0\n\0b\0 \0c\0",
                                  18)},
        {"utf-16 be", std::string("\xFE\xFF\0a\0\n\0b\0 \0c", 12)},
        {"utf-8 with mark, lf", "\xEF\xBB\xBF"
                                "a\n\nb c\n"},
        {"utf-8, cr only", "a\rb c\r"},
        {"8-bit", "a\r\nb c"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SetHistoryFromBytes(c.bytes), (std::vector<UnicodeString>{u"a", u"b c"})) << c.name;
    // The byte E9 would open a three-byte UTF-8 sequence, but the t after it cannot continue one.
    // The bytes are therefore not UTF-8 and are read as 8-bit text.
    EXPECT_EQ(SetHistoryFromBytes("\xE9t\xE9"), (std::vector<UnicodeString>{u"\u00E9t\u00E9"}));
    EXPECT_TRUE(SetHistoryFromBytes("").empty());
    // A value holding a line break is written as one line.
    EXPECT_EQ(SetHistoryFromBytes(SetHistoryBytes({u"two\nlines"})),
              (std::vector<UnicodeString>{u"two lines"}));
}

TEST(SetColumnHistory, AFileThatCannotBeReadIsNamedAndNeverWrittenOver) {
    testing_support::TTempFolder folder("phrasel-set-history");
    // A folder in the place of the file, then a file too large to be a history.
    fs::create_directory(folder.Path() / "set_history.txt");
    TSetColumnHistory history;
    UnicodeString error;
    EXPECT_FALSE(history.Load(Folder(folder), &error));
    EXPECT_NE(error.find(u"set_history.txt"), UnicodeString::npos);
    EXPECT_TRUE(history.Values().empty());
    // The value is still taken in memory after the failed Load; it is Save that has to refuse,
    // because writing would replace content nobody has read.
    history.Accept(u"value");
    error.clear();
    EXPECT_FALSE(history.Save(&error));
    EXPECT_NE(error.find(u"set_history.txt"), UnicodeString::npos);
    EXPECT_TRUE(fs::is_directory(folder.Path() / "set_history.txt"));

    fs::remove(folder.Path() / "set_history.txt");
    // Two bytes over the limit, so the file is refused for its size although its content is plain
    // text.
    const std::string large(static_cast<size_t>(kMaxSetHistoryBytes) + 2, 'a');
    testing_support::SpitFile(folder.Path() / "set_history.txt", large);
    TSetColumnHistory big;
    EXPECT_FALSE(big.Load(Folder(folder)));
    big.Accept(u"value");
    EXPECT_FALSE(big.Save());
    EXPECT_EQ(fs::file_size(folder.Path() / "set_history.txt"), large.size());
}

// ---- The set-column editor ----

class SetColumnEditorModel : public ::testing::Test {
protected:
    void SetUp() override { ResetRuntimeForTests(); }
    testing_support::TTempFolder folder{"phrasel-set-editor"};
    // Rows first, then columns: rows 0 to 4 and columns 0 to 8. The fixture object is built anew
    // for each test, so no test sees another's edits.
    TGridTestList list{5, 9};
    TSetColumnEditModel model;
};

TEST_F(SetColumnEditorModel, TheTextPathSetsEachRowsTextAndAddsTheValueToTheHistoryOnce) {
    testing_support::SpitFile(folder.Path() / "set_history.txt", SetHistoryBytes({u"old"}));
    ASSERT_TRUE(model.LoadHistory(Folder(folder)));
    EXPECT_EQ(model.History().Values(), (std::vector<UnicodeString>{u"old"}));
    // With the colour flag cleared, Accept and ApplyToRows take the text path; the argument is the
    // colour the editor starts from.
    model.ClearColourChanged(0xFFFFFF);
    model.Text = u"adjective";
    ASSERT_TRUE(model.Accept());
    // A second OK with the same text still succeeds although the history does not change. An
    // unchanged history must not be taken for a failure.
    ASSERT_TRUE(model.Accept());
    const int32_t column = SetColumnFor(list, 1);
    ASSERT_EQ(column, 7);
    // Row 9 is outside the list and skipped.
    EXPECT_EQ(model.ApplyToRows(list, TQBLongintList{0, 3, 9}, column), 2);
    EXPECT_EQ(list.GetACategoryString(0, 7), u"adjective");
    EXPECT_EQ(list.GetACategoryString(3, 7), u"adjective");
    EXPECT_EQ(list.GetACategoryString(1, 7), u"");
    EXPECT_EQ(list.GetACategoryColour(0, 7), 0);
    EXPECT_TRUE(list.Modified());

    // The test never calls Save: Accept itself has written the file, with the new value above the
    // one loaded.
    EXPECT_EQ(SetHistoryFromBytes(testing_support::SlurpFile(folder.Path() / "set_history.txt")),
              (std::vector<UnicodeString>{u"adjective", u"old"}));
    // The history is read once; a file changed behind it is not read again.
    testing_support::SpitFile(folder.Path() / "set_history.txt", SetHistoryBytes({u"other"}));
    ASSERT_TRUE(model.LoadHistory(Folder(folder)));
    EXPECT_EQ(model.History().Values(), (std::vector<UnicodeString>{u"adjective", u"old"}));
}

TEST_F(SetColumnEditorModel, TheColourPathColoursTheRowsKeepsTheirTextsAndLeavesTheHistoryAlone) {
    ASSERT_TRUE(model.LoadHistory(Folder(folder)));
    list.SetACategoryString(2, 7, u"kept");
    model.ClearColourChanged(0xF0F0F0);
    EXPECT_FALSE(model.ColourChanged);
    EXPECT_EQ(model.Colour, 0xF0F0F0u);
    model.Text = u"typed";
    // Dropping a colour sets both the colour and the flag, and the flag outranks the typed text:
    // Accept and ApplyToRows then ignore Text.
    model.DropColour(0x00A5FF);
    EXPECT_TRUE(model.ColourChanged);
    ASSERT_TRUE(model.Accept());
    EXPECT_EQ(model.ApplyToRows(list, TQBLongintList{1, 2}, 7), 2);
    EXPECT_EQ(list.GetACategoryColour(1, 7), 0x00A5FF);
    EXPECT_EQ(list.GetACategoryColour(2, 7), 0x00A5FF);
    EXPECT_EQ(list.GetACategoryString(1, 7), u"");
    EXPECT_EQ(list.GetACategoryString(2, 7), u"kept");
    EXPECT_TRUE(model.History().Values().empty());
    // The colour path does not touch the file, so none comes into being where there was none.
    EXPECT_FALSE(fs::exists(folder.Path() / "set_history.txt"));
    // Cleared again, the next OK is a text.
    model.ClearColourChanged(0xF0F0F0);
    EXPECT_EQ(model.ApplyToRows(list, TQBLongintList{1}, 7), 1);
    EXPECT_EQ(list.GetACategoryString(1, 7), u"typed");
}

TEST_F(SetColumnEditorModel, TheSetColumnIsTheCurrentOneWhenItIsASetColumnElseTheListsOwn) {
    // Type 0 has its own set column 7; column 8 becomes a set column the user added.
    list.ColumnSetnums().Add(8);
    // The order of choice: a current column that is a set column wins, as 8 and 7 do. Column 1 is
    // not one and column 99 does not exist, so both fall back to the list's own column 7.
    EXPECT_EQ(SetColumnFor(list, 8), 8);
    EXPECT_EQ(SetColumnFor(list, 7), 7);
    EXPECT_EQ(SetColumnFor(list, 1), 7);
    EXPECT_EQ(SetColumnFor(list, 99), 7);
    TGridTestList none(2, 9, 11); // a type without a set column of its own
    // With neither an own nor an added set column the answer is -1. Once column 5 is added, it
    // serves as the fallback.
    EXPECT_EQ(SetColumnFor(none, 1), -1);
    none.ColumnSetnums().Add(5);
    EXPECT_EQ(SetColumnFor(none, 1), 5);
    // The -1 of a list without a set column may be passed straight on: no row is changed and the
    // count is 0.
    EXPECT_EQ(model.ApplyToRows(list, TQBLongintList{0}, -1), 0);
}

// ---- Delete If ----

// Finds the pattern as a part of the cell's text.
class TPartMatcher : public TEntryPatternMatcher {
public:
    explicit TPartMatcher(UnicodeString p) : fPattern(std::move(p)) {}
    int32_t Count() const override { return 1; }
    // A plain, case-sensitive search that ignores the flags. An empty pattern would be found in
    // every cell, so DeleteRowsWhichMatch has to turn it away itself.
    bool AnyFoundIn(UnicodeStringView cell, uint32_t) override {
        return cell.find(fPattern) != UnicodeStringView::npos;
    }

private:
    UnicodeString fPattern;
};

class DeleteIf : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        // Installing returns the factory that was there before, which is kept for TearDown.
        fFormer = InstallEntryPatternMatcherFactory(
            [](UnicodeStringView p, uint32_t) { return std::make_unique<TPartMatcher>(UnicodeString(p)); });
    }
    // TearDown also runs when an ASSERT ends a test early, so a replaced or emptied factory does
    // not reach later tests.
    void TearDown() override { InstallEntryPatternMatcherFactory(std::move(fFormer)); }
    std::vector<bool> Deleted(TQBBaseDataClass& list) {
        std::vector<bool> flags;
        for (int32_t i = 0; i < list.Count(); ++i)
            flags.push_back(list.GetDeleted(i));
        return flags;
    }
    TEntryPatternMatcherFactory fFormer;
};

TEST_F(DeleteIf, TheComboOffersTheVisibleColumnsAndChoosingSetsTheColumn) {
    TGridTestList list(3, 5);
    TGridHeaderList& headings = list.GridHeadings();
    headings.SetColumnVisible(2, false);
    TDeleteIfModel model;
    EXPECT_EQ(model.LineContains, u"#");
    model.SetTheHeaders(3, &list);
    // Of columns 0 to 4, column 0 is not offered and column 2 is hidden, which leaves 1, 3 and 4.
    ASSERT_EQ(model.Entries().Count(), 3);
    EXPECT_EQ(model.Entries().Strings(0), u"col1");
    EXPECT_EQ(model.Entries().Strings(1), u"col3");
    // Each entry carries its column number as its object. Hidden columns make positions and
    // numbers differ: entry 1 is column 3, entry 2 is column 4.
    EXPECT_EQ(model.Entries().Objects(1), 3);
    EXPECT_EQ(model.ItemIndex(), 1);
    EXPECT_EQ(model.DataColumn, 3);
    model.ChooseEntry(2);
    EXPECT_EQ(model.DataColumn, 4);
    // There is no entry 7, so the choice is ignored and the column stays.
    model.ChooseEntry(7);
    EXPECT_EQ(model.DataColumn, 4);
    // The hidden column is not among them.
    model.SetTheHeaders(2, &list);
    // A hidden column cannot be shown as chosen in the combo, yet it remains the data column.
    EXPECT_EQ(model.ItemIndex(), -1);
    EXPECT_EQ(model.DataColumn, 2);
    // Nothing visible beyond column 0: an empty combo, the column kept.
    for (int32_t c = 1; c < headings.Count(); ++c)
        headings.SetColumnVisible(c, false);
    model.SetTheHeaders(4, &list);
    EXPECT_EQ(model.Entries().Count(), 0);
    EXPECT_EQ(model.DataColumn, 4);
}

TEST_F(DeleteIf, MatchingRowsAreDeletedEachWithUndoAndUndoRestoresThemAll) {
    TGridTestList list(0, 4);
    list.AddWords({u"cat", u"dog", u"category", u"bird", u"scatter"});
    list.SetEntryDeleted(4, true); // already deleted: not matched again
    // Filling the list may mark it as modified; clearing that lets the check below speak for the
    // deletion alone.
    list.SetModified(false);
    EXPECT_EQ(DeleteRowsWhichMatch(list, u"cat", 1), 2);
    EXPECT_EQ(Deleted(list), (std::vector<bool>{true, false, true, false, true}));
    EXPECT_TRUE(list.Modified());
    ASSERT_TRUE(list.CanUnDo());
    // Each deleted row is an undo step of its own, taken back last first: row 2 (category) returns
    // before row 0 (cat).
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(Deleted(list), (std::vector<bool>{true, false, false, false, true}));
    ASSERT_TRUE(list.Undo());
    EXPECT_EQ(Deleted(list), (std::vector<bool>{false, false, false, false, true}));
    // Row 4 was deleted directly, without an undo step, so it stays deleted when the steps run
    // out.
    EXPECT_FALSE(list.CanUnDo());
    ASSERT_TRUE(list.Redo());
    EXPECT_EQ(Deleted(list), (std::vector<bool>{true, false, false, false, true}));

    EXPECT_EQ(DeleteRowsWhichMatch(list, u"", 1), 0);
    EXPECT_EQ(DeleteRowsWhichMatch(list, u"zebra", 1), 0);
    // Without a factory there is no matcher, and nothing is deleted, although dog would match row
    // 1.
    InstallEntryPatternMatcherFactory({});
    EXPECT_EQ(DeleteRowsWhichMatch(list, u"dog", 1), 0);
    EXPECT_FALSE(list.GetDeleted(1));
}

// ---- Change language ----

TEST(LanguageChange, TheCurrentLanguageIsChosenWhenItIsAFavouriteAndChangeNeedsAChoice) {
    TLanguageChangeModel model;
    model.SetAlternatives(u"English\tFrench\tGerman", u"French");
    EXPECT_EQ(model.Alternatives(), (std::vector<UnicodeString>{u"English", u"French", u"German"}));
    EXPECT_EQ(model.ItemIndex(), 1);
    EXPECT_TRUE(model.CanChange());
    model.SetAlternatives(u"English\tGerman", u"French");
    EXPECT_EQ(model.ItemIndex(), -1);
    EXPECT_FALSE(model.CanChange());
    model.Choose(1);
    EXPECT_EQ(model.ItemIndex(), 1);
    EXPECT_TRUE(model.CanChange());
    // Two names are left, with indexes 0 and 1, so 2 is no choice and the change is not allowed.
    model.Choose(2);
    EXPECT_FALSE(model.CanChange());
    // An empty list text gives no names, not one empty name.
    model.SetAlternatives(u"", u"");
    EXPECT_TRUE(model.Alternatives().empty());
    model.SetCurrentLangTo(u"Polish");
    EXPECT_EQ(model.Existing(), u"Polish");
}

// ---- Lemma forms ----

TEST(LemmaForms, AscendingSortsAscendingAndTheOtherFlagReversesIt) {
    // The order follows the form, not the number behind the tab: by number, gone with 2 would come
    // first and go with 10 last.
    const std::vector<UnicodeString> lines = {u"went\t3", u"go\t10", u"goes\t4", u"gone\t2"};
    const std::vector<UnicodeString> up = SortedLemmaFormLines(lines, true);
    EXPECT_EQ(up, (std::vector<UnicodeString>{u"go\t10", u"goes\t4", u"gone\t2", u"went\t3"}));
    const std::vector<UnicodeString> down = SortedLemmaFormLines(up, false);
    EXPECT_EQ(down, (std::vector<UnicodeString>(up.rbegin(), up.rend())));
    EXPECT_EQ(SortedLemmaFormLines(down, true), up);
    // Every line ends in a line feed, the last one too.
    EXPECT_EQ(LemmaFormsAsText({u"a\t1", u"b\t2"}), u"a\t1\nb\t2\n");
}

TEST(LemmaForms, TheLastSectionTakesTheRestOfTheWidth) {
    const std::vector<TLemmaFormsHeader> headers = DefaultLemmaFormsHeaders();
    // The last section gets the width less the earlier sections: 800 - 150 = 650. It does not
    // shrink below its own width: 300 - 150 = 150 is less than 500, so 500 stays.
    EXPECT_EQ(LemmaFormsSectionWidths(headers, 800), (std::vector<int32_t>{150, 650}));
    EXPECT_EQ(LemmaFormsSectionWidths(headers, 300), (std::vector<int32_t>{150, 500}));
    EXPECT_EQ(LemmaFormsSectionWidths({{u"one", 40}}, 90), (std::vector<int32_t>{90}));
    EXPECT_TRUE(LemmaFormsSectionWidths({}, 90).empty());
}

} // namespace
} // namespace phrasel
