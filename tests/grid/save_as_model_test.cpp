// The save-as dialog's model: the rows and columns texts a grid's shape and selection give and what
// OK makes of them, refused texts, XML and the headings box, extensions and separators by format,
// the backup of a file about to be replaced, and an export through the model end to end.

#include "grid/save_as_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

std::string U8(UnicodeStringView s) { return UnicodeToUTF8(s); }
UnicodeString U16(std::string_view s) { return UTF8ToUnicode(s); }

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

class SaveAsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        script = new TScriptedDialogService;
        SetDialogService(std::unique_ptr<TDialogService>(script));
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }
    UnicodeString Name(const char* name) const { return U16((home.Root() / name).string()); }
    int32_t Messages() const {
        int32_t n = 0;
        for (const auto& a : script->Asked)
            n += a.Kind == TScriptedDialogService::TAskKind::Message;
        return n;
    }

    testing_support::TTempHome home;
    TScriptedDialogService* script = nullptr;
    TSaveAsDialogModel model;
    TSaveAsChoices choices;
};

TEST_F(SaveAsModelTest, GridShapesAndSelectionsGiveRangeTextsAndOKGivesDataRowsBack) {
    struct Case {
        int32_t rows, cols, title_lines;
        TGridRect selection;
        bool headings, numbers;
        const char* rows_text;
        const char* cols_text;
        std::vector<int32_t> data_rows; // what OK hands to the export
        std::vector<int32_t> columns;
    };
    std::vector<int32_t> all_entries;
    for (int32_t d = 1; d <= 119; ++d)
        all_entries.push_back(d);
    std::vector<int32_t> heading_and_entries{0};
    heading_and_entries.insert(heading_and_entries.end(), all_entries.begin(), all_entries.end());
    std::vector<int32_t> after_two_titles{0};
    for (int32_t d = 1; d <= 117; ++d)
        after_two_titles.push_back(d);
    const Case cases[] = {
        {120, 5, 0, {}, true, true, "0,1-119", "1,2-5", heading_and_entries, {0, 1, 2, 3, 4}},
        {120, 5, 0, {}, false, false, "1-119", "2-5", all_entries, {1, 2, 3, 4}},
        // Title lines drop out; the heading row is data row 0 and the first entry data row 1.
        {120, 5, 2, {}, true, true, "0,1,2,3-119", "1,2-5", after_two_titles, {0, 1, 2, 3, 4}},
        // One entry row only, and two columns.
        {4, 2, 2, {}, false, true, "3", "1,2", {1}, {0, 1}},
        {4, 2, 2, {}, false, false, "3", "2", {1}, {1}},
        // A selection of rows 3 to 7 and columns 1 to 2 checks both "selection only" boxes.
        {120, 5, 0, {1, 3, 2, 7}, true, true, "0,3-7", "1,2-3", {0, 3, 4, 5, 6, 7}, {0, 1, 2}},
        {120, 5, 0, {1, 3, 2, 7}, false, false, "3-7", "2-3", {3, 4, 5, 6, 7}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows_text);
        model.HeadingsToo = c.headings;
        model.WithNumbers = c.numbers;
        TSaveAsSetup setup;
        setup.RowCount = c.rows;
        setup.ColCount = c.cols;
        setup.TitleLines = c.title_lines;
        setup.Selection = c.selection;
        choices.FileName = Name("list");
        model.Setup(setup, choices);
        EXPECT_EQ(model.SelectedRowsOnly, c.selection.Top < c.selection.Bottom);
        EXPECT_EQ(U8(model.RowsText), c.rows_text);
        EXPECT_EQ(U8(model.ColumnsText), c.cols_text);
        // The hint says what the numbers, grid rows from 0, stand for.
        if (c.rows == 120 && c.title_lines == 0) {
            EXPECT_EQ(U8(model.RowsHint()), "0 headings, 1-119 entries");
        }
        if (c.rows == 120 && c.title_lines == 2) {
            EXPECT_EQ(U8(model.RowsHint()), "0-1 title lines, 2 headings, 3-119 entries");
        }
        ASSERT_TRUE(model.Accept(nullptr, choices));
        EXPECT_EQ(choices.Rows, c.data_rows);
        EXPECT_EQ(choices.Columns, c.columns);
        EXPECT_EQ(choices.FirstRow, c.data_rows.front());
        EXPECT_EQ(choices.LastRow, c.data_rows.back());
        EXPECT_EQ(choices.FirstColumn, c.columns.front());
        EXPECT_EQ(choices.LastColumn, c.columns.back());
    }
    EXPECT_EQ(Messages(), 0);
}

TEST_F(SaveAsModelTest, TextsThatAreNoListOrNameMissingRowsAreRefusedWithAMessage) {
    TSaveAsSetup setup;
    setup.RowCount = 10;
    setup.ColCount = 5;
    choices.FileName = Name("list");
    model.Setup(setup, choices);
    const struct {
        const char* rows;
        const char* cols;
        const char* named;
    } cases[] = {
        {"abc", "1-5", "Rows"}, {"0,1-10", "1-5", "Rows"}, {"3-", "1-5", "Rows"}, {"", "1-5", "Rows"},
        {"1,,2", "1-5", "Rows"}, {"1-9", "0-5", "Columns"}, {"1-9", "2-6", "Columns"}, {"1-9", "2;3", "Columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " / " + c.cols);
        script->Asked.clear();
        model.RowsText = U16(c.rows);
        model.ColumnsText = U16(c.cols);
        EXPECT_FALSE(model.Accept(nullptr, choices));
        ASSERT_EQ(Messages(), 1);
        const std::string text = U8(script->Asked.back().Request.Text);
        EXPECT_NE(text.find(c.named), std::string::npos) << text;
    }
    // Blanks, a range written downwards and a trailing comma are fine.
    model.RowsText = u" 3 - 1 , 5,";
    model.ColumnsText = u"2";
    EXPECT_TRUE(model.Accept(nullptr, choices));
    EXPECT_EQ(choices.Rows, (std::vector<int32_t>{3, 2, 1, 5}));
    // An empty name asks for one.
    script->Asked.clear();
    model.FileName = u"  ";
    EXPECT_FALSE(model.Accept(nullptr, choices));
    EXPECT_EQ(Messages(), 1);
}

TEST_F(SaveAsModelTest, XMLLeavesOutTheHeadingRowForThatExportOnly) {
    TSaveAsSetup setup;
    setup.RowCount = 5;
    setup.ColCount = 3;
    choices.FileName = Name("list");
    choices.SaveFormat = TGridExportFormat::XML;
    model.Setup(setup, choices);
    ASSERT_TRUE(model.Accept(nullptr, choices));
    EXPECT_EQ(choices.Rows, (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(model.HeadingsToo);
    EXPECT_EQ(U8(model.RowsText), "0,1-4");
    // The next text export has its headings again.
    choices.SaveFormat = TGridExportFormat::Text;
    model.Setup(setup, choices);
    ASSERT_TRUE(model.Accept(nullptr, choices));
    EXPECT_EQ(choices.Rows, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(SaveAsModelTest, FormatGivesExtensionAndCaptionAndTheSeparatorIsTheFirstCharacterTyped) {
    TSaveAsSetup setup;
    setup.RowCount = 5;
    setup.ColCount = 3;
    const struct {
        TGridExportFormat format;
        const char* extension;
        const char* caption;
    } formats[] = {
        {TGridExportFormat::Text, ".txt", "Save as plain text"},
        {TGridExportFormat::XML, ".xml", "Save as XML"},
        {TGridExportFormat::Excel, ".xlsx", "Save as a workbook"},
        {TGridExportFormat::RTF, ".rtf", "Save as rich text"},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.extension);
        choices.FileName = Name("list.txt");
        choices.SaveFormat = TGridExportFormat::Text;
        model.Setup(setup, choices);
        // The user picks another type: the name and the format written follow.
        model.FormatChange(f.format);
        EXPECT_EQ(U8(model.Caption()), f.caption);
        ASSERT_TRUE(model.Accept(nullptr, choices));
        EXPECT_EQ(choices.SaveFormat, f.format);
        EXPECT_EQ(U8(choices.FileName), U8(Name("list")) + f.extension);
    }
    const struct {
        bool tab;
        const char* typed;
        const char* separator;
    } separators[] = {{false, ";;", ";"}, {false, "   ", "\t"}, {true, ";", "\t"}, {false, " , ", ","}};
    for (const auto& s : separators) {
        SCOPED_TRACE(s.typed);
        model.TabSeparator = s.tab;
        model.SeparatorText = U16(s.typed);
        ASSERT_TRUE(model.Accept(nullptr, choices));
        EXPECT_EQ(U8(choices.ColumnSeparator), s.separator);
    }
    // The characters per concordance line are asked for concordances only.
    EXPECT_FALSE(model.ShowsConcCharacters());
    setup.ListType = 10;
    model.Setup(setup, choices);
    EXPECT_TRUE(model.ShowsConcCharacters());
}

TEST_F(SaveAsModelTest, TheOldFileBecomesTheBackupAndAFailedBackupKeepsItUnreplaced) {
    TSaveAsSetup setup;
    setup.RowCount = 5;
    setup.ColCount = 3;
    WriteFile(home.Root() / "out.txt", "previous");
    choices.FileName = Name("out");
    model.Setup(setup, choices);

    // Refused: the dialog stays open, nothing moves.
    script->Answers = {TModalResult::No};
    EXPECT_FALSE(model.Accept(nullptr, choices));
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "out.txt"));

    // No backup yet: the old file becomes one.
    script->Answers = {TModalResult::Yes};
    ASSERT_TRUE(model.Accept(nullptr, choices));
    EXPECT_EQ(testing_support::SlurpFile(home.Root() / "out.BAK"), "previous");
    EXPECT_FALSE(std::filesystem::exists(home.Root() / "out.txt"));

    // An older backup is replaced by the newer file.
    WriteFile(home.Root() / "out.txt", "newer");
    script->Answers = {TModalResult::Yes};
    ASSERT_TRUE(model.Accept(nullptr, choices));
    EXPECT_EQ(testing_support::SlurpFile(home.Root() / "out.BAK"), "newer");

    // A backup that can't be made (a folder holding a file is in its way): reported, and the
    // file is kept and not handed to the export.
    std::filesystem::remove(home.Root() / "out.BAK");
    std::filesystem::create_directory(home.Root() / "out.BAK");
    WriteFile(home.Root() / "out.BAK" / "inside", "x");
    WriteFile(home.Root() / "out.txt", "keep me");
    script->Asked.clear();
    script->Answers = {TModalResult::Yes};
    EXPECT_FALSE(model.Accept(nullptr, choices));
    EXPECT_EQ(Messages(), 1);
    EXPECT_NE(U8(script->Asked.back().Request.Text).find("out.BAK"), std::string::npos);
    EXPECT_EQ(testing_support::SlurpFile(home.Root() / "out.txt"), "keep me");
}

// Through the model the grid's title lines no longer cost the first entries.
TEST_F(SaveAsModelTest, AnExportThroughTheModelWritesEveryEntryBelowTitleLines) {
    testing::TGridTestList list(3, 3);
    TQBAdvStringGrid grid;
    grid.MatchGridToListType(0, 0, &list);
    grid.SetHeaderStrings({u"title one", u"title two"});
    grid.Filename = Name("words.lst");
    TSaveAsModelPort port;
    TGridExporter exporter(grid, &port);
    ASSERT_EQ(exporter.Export(TGridExportFormat::Text), TExportResult::Saved);
    EXPECT_EQ(exporter.Choices().Rows, (std::vector<int32_t>{0, 1, 2, 3}));
    const std::string bytes = testing_support::SlurpFile(home.Root() / "words.txt");
    UnicodeString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    const std::string s = U8(text);
    for (const char* word : {"title two", "w0", "w1", "w2"})
        EXPECT_NE(s.find(word), std::string::npos) << word << " missing from\n" << s;
}

} // namespace
} // namespace phrasel
