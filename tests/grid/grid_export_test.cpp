// Exporting a grid: the walk's row and column filters and the stop level, text with separators,
// XML read back by a real parser, RTF read back, workbooks read back from their sheet XML, the
// save-as choices and failed exports that keep the old file.

#include "grid/grid_export.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "framework/cell_data.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/runtime.h"
#include "platform/zipfile.h"
#include "tests/grid/grid_test_support.h"
#include "tests/support/temp_home.h"

namespace phrasel {
namespace {

using testing::TGridTestList;

// A list whose cells a test fills: fill(column, data row, record) after the list's own record.
class TExportList : public TGridTestList {
public:
    TExportList(int32_t words, int32_t columns, TListType type = 0) : TGridTestList(words, columns, type) {}
    drawgrid_data_rec DrawgridDataRec(int32_t ACol, int32_t& ARow, grid_alternatives kind, bool textOnly) override {
        // ARow is passed by reference and the list's own method may change it, so the row asked
        // for is kept for fill. Fill runs last and therefore has the final word on the record.
        const int32_t data_row = ARow;
        drawgrid_data_rec d = TGridTestList::DrawgridDataRec(ACol, ARow, kind, textOnly);
        if (fill)
            fill(ACol, data_row, d);
        return d;
    }
    // May stay empty, in which case the cells are those of the base list. An exception thrown here
    // leaves through DrawgridDataRec, which one test uses to imitate a failing cell.
    std::function<void(int32_t, int32_t, drawgrid_data_rec&)> fill;
};

// Fills data rows with "r<row>c<col>" and the heading row with "H<col>".
void PlainCells(int32_t c, int32_t d, drawgrid_data_rec& rec) {
    // Prefix, suffix and kind come filled in from the base list, so they are reset first;
    // otherwise they could add characters to the expected text. Row 2, column 1 then gives r2c1,
    // and row 0 gives H1.
    rec.prefix.clear();
    rec.suffix.clear();
    rec.kind = kCellText;
    const std::string s = d == 0 ? "H" + std::to_string(c) : "r" + std::to_string(d) + "c" + std::to_string(c);
    rec.text = UnicodeString(s.begin(), s.end());
}

// The save-as dialog, scripted: it answers with the choices a test sets, or cancels.
class TScriptedSaveAs : public TSaveAsChoicesPort {
public:
    bool ChooseSaveAs(const TSaveAsSetup& setup, TSaveAsChoices& choices) override {
        ++shown;
        last_setup = setup;
        // The incoming format is noted before choices is overwritten, so a test can compare what
        // was proposed with what was chosen. A cancelled dialog returns earlier and leaves the
        // choices as they were.
        asked_format = choices.SaveFormat;
        if (!ok)
            return false;
        choices = answer;
        return true;
    }
    bool ok = true;
    TSaveAsChoices answer;
    int32_t shown = 0;
    TSaveAsSetup last_setup;
    TGridExportFormat asked_format = TGridExportFormat::Text;
};

std::string U8(UnicodeStringView s) {
    return UnicodeToUTF8(s);
}

UnicodeString U16(std::string_view s) {
    return UTF8ToUnicode(s);
}

// A UTF-16 LE file with a byte-order mark, as UTF-8.
std::string ReadUTF16File(const std::filesystem::path& p) {
    const std::string bytes = testing_support::SlurpFile(p);
    // A wrong mark fails the test but does not end it: the caller gets an empty string and its own
    // comparison fails as well.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE') {
        ADD_FAILURE() << p << " has no UTF-16 LE byte-order mark";
        return {};
    }
    UnicodeString text;
    // Joins each pair of bytes with the low one first, starting after the mark. The casts to
    // unsigned char matter for bytes above 127: E9 00 must give 00E9, but a signed E9 would be
    // extended to FFE9.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return U8(text);
}

// Gives each test a temporary folder, a scripted dialog service and an exporter tied to one grid.
// A test fills a TExportList, binds it, narrows the choices, exports, then reads the file back and
// counts the dialogs that were asked.
class GridExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        script = new TScriptedDialogService;
        // Comes after the reset, which would otherwise discard the scripted service. The service
        // owns the object, and script only looks into it.
        SetDialogService(std::unique_ptr<TDialogService>(script));
    }
    void TearDown() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
    }

    // A grid over list, every column and row chosen, writing to name in the temporary folder.
    void Bind(TExportList& list, TListType type = 0) {
        // Binding comes first because the limits below are read from the grid's size. Title lines
        // must be set before Bind too, as they are taken off the row count: six entries, a heading
        // and one title make 8 rows, so LastRow is 8 - 1 - 1 = 6.
        grid.MatchGridToListType(type, 0, &list);
        exporter.Choices().FirstColumn = 0;
        exporter.Choices().LastColumn = grid.ColCount() - 1;
        exporter.Choices().FirstRow = 0;
        exporter.Choices().LastRow = grid.RowCount() - grid.TitleLines() - 1;
    }
    std::filesystem::path File(const char* name) const { return home.Root() / name; }
    UnicodeString Name(const char* name) const { return U16(File(name).string()); }
    // Counts the yes-or-no questions. After an export the only one expected is the offer to open
    // the file, so 0 means that nothing was offered.
    int32_t Offers() const {
        int32_t n = 0;
        for (const auto& a : script->Asked)
            n += a.Kind == TScriptedDialogService::TAskKind::Confirm;
        return n;
    }
    // Counts plain messages, such as the one that tells the user an export was stopped.
    int32_t Messages() const {
        int32_t n = 0;
        for (const auto& a : script->Asked)
            n += a.Kind == TScriptedDialogService::TAskKind::Message;
        return n;
    }

    testing_support::TTempHome home;
    TScriptedDialogService* script = nullptr;
    TQBAdvStringGrid grid;
    TScriptedSaveAs dialog;
    // Declared last because it is built from the grid and the dialog above; it is also destroyed
    // before them.
    TGridExporter exporter{grid, &dialog};
};

// ---- Sheet addressing ----

TEST(SheetLayoutTest, RowsAndColumnsSplitApartOntoSheetsThatExist) {
    struct Case {
        int64_t row, column;
        TSheetAddress expected;
    };
    // Sheets of 65000 rows and 256 columns, cells up to row 140000 and column 300: 3 row bands by
    // 2 column bands.
    const TSheetLayout layout(140000, 300, 65000, 256);
    // Rows 0 to 140000 need three bands of 65000 and columns 0 to 300 need two of 256, which makes
    // six sheets.
    EXPECT_EQ(layout.SheetCount(), 6);
    // Sheets are numbered across the column bands first, so the sheet is the row band times 2 plus
    // the column band. Cell (140000, 300) is 2 x 65000 + 10000 down and 256 + 44 across: sheet 2 x
    // 2 + 1 = 5, row 10000, column 44.
    const Case cases[] = {
        {0, 0, {0, 0, 0}},          {10, 300, {1, 10, 44}},      {70000, 0, {2, 5000, 0}},
        {140000, 300, {5, 10000, 44}}, {140000, 0, {4, 10000, 0}}, {64999, 255, {0, 64999, 255}},
    };
    for (const Case& c : cases) {
        const TSheetAddress a = layout.SplitCellToSheet(c.row, c.column);
        EXPECT_EQ(a, c.expected) << c.row << "," << c.column;
        EXPECT_TRUE(layout.Contains(a));
    }
    // The two far cells that a larger-of-both rule put on one sheet cell stay apart.
    EXPECT_NE(layout.SplitCellToSheet(10, 300), layout.SplitCellToSheet(65010, 44));
    // The .xlsx limits: a million rows fit one sheet.
    const TSheetLayout xlsx(1000000, 20);
    EXPECT_EQ(xlsx.SheetCount(), 1);
    // The arguments are the last row and column, counted from zero. A last row equal to the limit
    // therefore means one row too many, and a second sheet.
    EXPECT_EQ(TSheetLayout(kSheetMaxRows, 0).SheetCount(), 2);
}

// ---- Plain text ----

TEST_F(GridExportTest, TextWritesTheChosenRowsAndColumnsAsShownInUTF16) {
    TExportList list(6, 4);
    list.fill = PlainCells;
    grid.SetHeaderStrings({u"title \u00e9"});
    Bind(list);
    // The chosen columns are given out of order but must be written in grid order, H1 before H3.
    // Row 99 does not exist and is passed over without an error.
    exporter.Choices().Columns = {3, 1};
    exporter.Choices().Rows = {0, 2, 5, 99};
    ASSERT_EQ(exporter.SaveToTXT(Name("out.txt")), TExportResult::Saved);
    // The title stands above the chosen rows, and row 0 supplies the headings. A separator follows
    // the last field of a row too, hence the tab before each of those line ends.
    EXPECT_EQ(ReadUTF16File(File("out.txt")),
              "title \xC3\xA9\r\nH1\tH3\t\r\nr2c1\tr2c3\t\r\nr5c1\tr5c3\t\r\n");
    EXPECT_EQ(Offers(), 1); // saved: the offer to open it
    // Exporting switches the grid's output mode, so it has to be back on Screen for later
    // painting.
    EXPECT_EQ(grid.OutputMode(), TQBoutput::Screen);
}

TEST_F(GridExportTest, CommaSeparatedFieldsHoldingCommasQuotesOrBreaksAreQuoted) {
    TExportList list(2, 4);
    list.fill = [](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        PlainCells(c, d, rec);
        if (d == 1 && c == 1)
            rec.text = u"say \"hi\"";
        if (d == 1 && c == 2) {
            rec.kind = kCellNumber;
            rec.value = 1234567;
        }
        if (d == 2 && c == 1)
            rec.text = u"two\r\nlines";
    };
    Bind(list);
    exporter.Choices().Columns = {1, 2};
    exporter.Choices().Rows = {1, 2};
    exporter.Choices().ColumnSeparator = u",";
    // Thousands separators put commas into 1234567, so a number can need quoting as well as text.
    // The last field, r2c2, holds nothing special and stays bare.
    grid.separating_thousands = true;
    ASSERT_EQ(exporter.SaveToTXT(Name("out.csv")), TExportResult::Saved);
    EXPECT_EQ(ReadUTF16File(File("out.csv")),
              "\"say \"\"hi\"\"\",\"1,234,567\",\r\n\"two\r\nlines\",r2c2,\r\n");

    struct Case {
        UnicodeStringView field, separator, expected;
    };
    // What needs quoting depends on the separator: a comma is plain text when fields are split by
    // semicolons. With tabs nothing is quoted; tabs and line breaks inside a field become spaces
    // and quotation marks stay as they are.
    const Case cases[] = {
        {u"plain", u",", u"plain"},      {u"a;b", u";", u"\"a;b\""},   {u"a,b", u";", u"a,b"},
        {u"a\tb\nc", u"\t", u"a b c"},   {u"\"q\"", u"\t", u"\"q\""},  {u"", u",", u""},
    };
    for (const Case& c : cases) {
        UnicodeString out;
        AppendTextField(out, c.field, c.separator);
        EXPECT_EQ(U8(out), U8(c.expected)) << U8(c.field);
    }
}

// An export may replace its target only once it is complete. Here the user stops each format half
// way, and a workbook is then sent to a folder that does not exist; neither case may end with an
// offer to open the file.
TEST_F(GridExportTest, StoppedOrFailedExportsKeepTheOldFileAndOfferNothing) {
    TExportList list(8, 3);
    // The stop comes from inside the cell data at row 4 of 8, when earlier rows have already been
    // fetched, so the exporter has to drop work that it has begun.
    list.fill = [](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        PlainCells(c, d, rec);
        if (d == 4)
            SetPanicMode(2); // the user stops while row 4 is written
    };
    Bind(list);
    using Save = TExportResult (TGridExporter::*)(UnicodeStringView);
    // Pairs each file name with the method that writes it, so the four formats go through the same
    // checks.
    const std::pair<const char*, Save> formats[] = {{"old.txt", &TGridExporter::SaveToTXT},
                                                   {"old.xml", &TGridExporter::SaveToXML},
                                                   {"old.rtf", &TGridExporter::SaveToRTF},
                                                   {"old.xlsx", &TGridExporter::SaveToXLS}};
    for (const auto& [name, save] : formats) {
        // The level raised by the last round is still 2 and would stop the next export before its
        // first row, so the loop could not show a stop in mid-table.
        SetPanicMode(0);
        script->Asked.clear();
        testing_support::SpitFile(File(name), "the old file");
        EXPECT_EQ((exporter.*save)(Name(name)), TExportResult::Stopped) << name;
        EXPECT_EQ(testing_support::SlurpFile(File(name)), "the old file") << name;
        EXPECT_EQ(Offers(), 0) << name;
        EXPECT_EQ(Messages(), 1) << name;
        EXPECT_EQ(grid.OutputMode(), TQBoutput::Screen);
        // The flag that marks a workbook export must be cleared on this early way out too, not
        // only after a save.
        EXPECT_FALSE(grid.DoingExcel);
    }
    // A folder that is not there: an error naming the file, nothing offered.
    list.fill = PlainCells;
    SetPanicMode(0);
    script->Asked.clear();
    const UnicodeString missing = Name("no/such/folder/out.xlsx");
    EXPECT_EQ(exporter.SaveToXLS(missing), TExportResult::Failed);
    // The message has to carry the full name of the target, so that the user can see which file
    // was not written.
    EXPECT_NE(exporter.LastError().find(missing), UnicodeString::npos) << U8(exporter.LastError());
    EXPECT_EQ(Offers(), 0);
    // Nothing beside the targets: no ".txt" sibling of a workbook or an RTF file.
    EXPECT_FALSE(std::filesystem::exists(File("old.xlsx.txt")));
    EXPECT_FALSE(std::filesystem::exists(File("old.txt.txt")));
}

// ---- XML ----

struct TXmlRead {
    std::vector<std::string> elements;
    std::vector<std::string> texts; // the character data of each leaf element
    // Collects the text of the element being read. The parser may hand over the text of one
    // element in several pieces, for instance around an entity, so it is joined here and stored
    // when the element closes.
    std::string current;
};

// Uses a real parser, so escaping is judged by what a reader gets back and not by how the file
// spells it. The cells hold tags, an entity, quotation marks, a character outside the basic plane
// and a control character that XML does not allow.
TEST_F(GridExportTest, XMLIsWellFormedAndGivesBackMarkupLikeText) {
    TExportList list(2, 4);
    list.fill = [](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        PlainCells(c, d, rec);
        if (d == 0 && c == 1)
            rec.text = u"Word <1>";
        if (d == 0 && c == 2)
            rec.text = u"2 Freq.";
        if (d == 1 && c == 1)
            rec.text = u"<b>&amp; \"x\" \u4e2d\U0001D11E";
        if (d == 2 && c == 2)
            rec.text = u"bad\u0001char";
    };
    grid.SetHeaderStrings({u"</title>&"});
    Bind(list);
    exporter.Choices().Columns = {1, 2};
    ASSERT_EQ(exporter.SaveToXML(Name("out.xml")), TExportResult::Saved);

    const std::string bytes = testing_support::SlurpFile(File("out.xml"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    TXmlRead read;
    // No encoding is named, so the parser has to find UTF-16 from the byte-order mark checked
    // above. It passes names and text on as UTF-8, which is why the expected strings below are
    // UTF-8 bytes.
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &read);
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char**) {
            auto* r = static_cast<TXmlRead*>(data);
            r->elements.emplace_back(name);
            r->current.clear();
        },
        [](void* data, const XML_Char*) {
            // Clearing after each close keeps the text of a cell from being counted again when its
            // row closes; row and Phrasel_data then have nothing to store.
            auto* r = static_cast<TXmlRead*>(data);
            if (!r->current.empty())
                r->texts.push_back(r->current);
            r->current.clear();
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* s, int len) {
        auto* r = static_cast<TXmlRead*>(data);
        const std::string piece(s, static_cast<size_t>(len));
        // Pieces made only of line breaks are taken as layout between elements. A line break
        // inside a cell could be lost here as well, so the cells of this test hold none.
        if (piece.find_first_not_of("\r\n") != std::string::npos)
            r->current += piece;
    });
    const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    EXPECT_EQ(status, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                                     << XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);

    // The heading row gives the element names and is not written as a row, so two entries make two
    // rows. Characters not allowed in a name become underscores, as in Word__1_ for "Word <1>",
    // and a name starting with a digit gets one in front.
    const std::vector<std::string> elements = {"Phrasel_data", "title", "row", "Word__1_", "_2_Freq.",
                                               "row", "Word__1_", "_2_Freq."};
    EXPECT_EQ(read.elements, elements);
    // U+0001 comes back as the replacement character, EF BF BD in UTF-8. The literal is split
    // after it because the c of char is a hexadecimal digit and would be read as part of the
    // escape.
    const std::vector<std::string> texts = {"</title>&", "<b>&amp; \"x\" \xE4\xB8\xAD\xF0\x9D\x84\x9E", "r1c2",
                                            "r2c1", "bad\xEF\xBF\xBD" "char"};
    EXPECT_EQ(read.texts, texts);
}

// ---- RTF ----

// Reads RTF back to its text: groups, control words, \uN? and escaped characters; the font and
// colour tables are skipped. Fails the test on unbalanced braces.
std::string RtfText(const std::string& rtf) {
    UnicodeString out;
    int depth = 0;
    // Depth of the table group being passed over, or 0 when text is being kept. Groups nested
    // inside it leave the value alone, so skipping ends only at the brace that closes the outer
    // one.
    int skip_depth = 0;
    for (size_t i = 0; i < rtf.size(); ++i) {
        const char ch = rtf[i];
        if (ch == '{') {
            ++depth;
            if (rtf.compare(i + 1, 8, "\\fonttbl") == 0 || rtf.compare(i + 1, 9, "\\colortbl") == 0)
                skip_depth = skip_depth ? skip_depth : depth;
        } else if (ch == '}') {
            // Compared before depth is lowered, because skip_depth was noted after the opening
            // brace had been counted.
            if (skip_depth == depth)
                skip_depth = 0;
            --depth;
            if (depth < 0)
                ADD_FAILURE() << "unbalanced }";
        } else if (ch == '\\') {
            const char next = i + 1 < rtf.size() ? rtf[i + 1] : ' ';
            // An escaped backslash or brace is text. It must not reach the brace counting above,
            // or a cell holding one brace would look like an unbalanced group.
            if (next == '\\' || next == '{' || next == '}') {
                if (!skip_depth)
                    out += static_cast<char16_t>(next);
                ++i;
                continue;
            }
            // A control word is letters, then an optional number that may be negative. One space
            // after it belongs to the word and is dropped; a second space would be text.
            size_t j = i + 1;
            while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j])))
                ++j;
            const std::string word = rtf.substr(i + 1, j - i - 1);
            size_t k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k]))))
                ++k;
            while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k])))
                ++k;
            const std::string number = rtf.substr(j, k - j);
            if (k < rtf.size() && rtf[k] == ' ')
                ++k;
            if (!skip_depth) {
                if (word == "u") {
                    // RTF writes UTF-16 units as signed 16-bit numbers: D834, the first half of
                    // U+1D11E, stands as -10188 and becomes D834 again through the casts. The
                    // question mark after it is for readers without Unicode and is passed over.
                    out += static_cast<char16_t>(static_cast<int16_t>(std::stoi(number)));
                    if (k < rtf.size() && rtf[k] == '?')
                        ++k;
                } else if (word == "tab") {
                    out += u'\t';
                } else if (word == "par") {
                    out += u'\n';
                }
            }
            // Set one short because the loop adds one, so reading goes on at the first character
            // after the control word.
            i = k - 1;
        } else if (ch != '\r' && ch != '\n' && !skip_depth && depth > 0) {
            out += static_cast<char16_t>(static_cast<unsigned char>(ch));
        }
    }
    EXPECT_EQ(depth, 0) << "unbalanced {";
    return U8(out);
}

// The first cell holds text that would be a paragraph mark, a group end and a bold switch if it
// were written unescaped. It must come back letter for letter, joined to its prefix, and without
// upsetting the brace count.
TEST_F(GridExportTest, RTFEscapesBracesBackslashesAndNonLatinText) {
    TExportList list(2, 3);
    list.fill = [](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        PlainCells(c, d, rec);
        if (d == 1 && c == 1) {
            rec.prefix = u"{";
            rec.text = u"\\par}{\\b \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac \U0001D11E";
        }
        if (d == 2 && c == 1)
            rec.text.clear(); // an empty cell: a tab alone
    };
    grid.SetHeaderStrings({u"Title {1}"});
    Bind(list);
    exporter.Choices().Columns = {1, 2};
    ASSERT_EQ(exporter.SaveToRTF(Name("out.rtf")), TExportResult::Saved);
    const std::string rtf = testing_support::SlurpFile(File("out.rtf"));
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    // Greek letters and the surrogate pair have to appear as numbered escapes, so the file is
    // plain ASCII and does not depend on a code page.
    for (const unsigned char ch : rtf)
        EXPECT_LT(ch, 128) << "a character above 127 written as it stands";
    EXPECT_EQ(RtfText(rtf), "\tTitle {1}\nH1\tH2\t\n{\\par}{\\b \xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA"
                            "\xCE\xAC \xF0\x9D\x84\x9E\tr1c2\t\n\tr2c2\t\n");
}

TEST_F(GridExportTest, RTFRunsKeepTheStyleOfTheGridAndFixedFonts) {
    TExportList list(1, 3);
    list.fill = PlainCells;
    grid.SetHeaderStrings({u"Title"});
    Bind(list);
    // The three flags are bold, italic and underline. RTF sizes are half points, so 12 points
    // appear as fs24 and 8 points as fs16.
    grid.SetTheFont(TGridFont{u"DejaVu Serif", 12, false, true, true});
    exporter.Choices().Columns = {1, 2};
    ASSERT_EQ(exporter.SaveToRTF(Name("styled.rtf")), TExportResult::Saved);
    const std::string rtf = testing_support::SlurpFile(File("styled.rtf"));
    // The title line in bold, the heading row in the fixed font (8 points), the entries in the
    // grid font (12 points): each italic and underlined as the fonts are.
    EXPECT_NE(rtf.find("\\fs24\\b\\i\\ul\\cf"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fs16\\i\\ul\\cf"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fs24\\i\\ul\\cf"), std::string::npos) << rtf;
    // The three searches above would still pass if some other run had lost its style; this one
    // fails when a size is followed directly by the colour.
    EXPECT_EQ(rtf.find("\\fs24\\cf"), std::string::npos) << "a run without the font's style";
    // Now only bold is set. The heading row has to follow in its own size, and no underline may be
    // left over from the first font.
    grid.SetTheFont(TGridFont{u"DejaVu Serif", 12, true, false, false});
    ASSERT_EQ(exporter.SaveToRTF(Name("bold.rtf")), TExportResult::Saved);
    const std::string bold = testing_support::SlurpFile(File("bold.rtf"));
    EXPECT_NE(bold.find("\\fs16\\b\\cf"), std::string::npos) << bold;
    EXPECT_EQ(bold.find("\\ul"), std::string::npos) << bold;
}

TEST_F(GridExportTest, ACellThatThrowsIsBlankAndTheExportGoesOn) {
    // A formula naming a row beyond the list once threw out of the list's cell data.
    TExportList list(2, 3);
    list.fill = [](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        // The record is filled before the throw, so the test also shows that the cell comes out
        // blank and not with the text r1c2 it already had.
        PlainCells(c, d, rec);
        if (c == 2 && d == 1)
            throw EAssertionFailed(u"trying to get data index 99 (Count = 2)", u"test");
    };
    Bind(list);
    exporter.Choices().Columns = {1, 2};
    EXPECT_EQ(grid.GetADrawgridDataRec(2, 1, true).text, u"");
    for (const char* name : {"cells.txt", "cells.rtf", "cells.xlsx", "cells.xml"}) {
        SCOPED_TRACE(name);
        // Starts as Failed, so a format that neither throws nor sets a result cannot pass as
        // saved.
        TExportResult r = TExportResult::Failed;
        const std::string n(name);
        ASSERT_NO_THROW(r = n.ends_with(".txt")    ? exporter.SaveToTXT(Name(name))
                            : n.ends_with(".rtf")  ? exporter.SaveToRTF(Name(name))
                            : n.ends_with(".xlsx") ? exporter.SaveToXLS(Name(name))
                                                   : exporter.SaveToXML(Name(name)));
        EXPECT_EQ(r, TExportResult::Saved);
    }
    // The blank cell keeps its separator, two tabs in a row, so the columns after it would not
    // shift.
    EXPECT_EQ(ReadUTF16File(File("cells.txt")), "H1\tH2\t\r\nr1c1\t\t\r\nr2c1\tr2c2\t\r\n");
}

// ---- Workbooks ----

std::string ZipEntry(const std::filesystem::path& p, const char* entry) {
    TZipFile zip;
    UnicodeString error;
    if (!zip.Open(U16(p.string()), TZipFile::TOpenMode::zomRead, &error)) {
        ADD_FAILURE() << U8(error);
        return {};
    }
    const int64_t index = zip.FindEntry(U16(entry));
    std::string bytes;
    // A missing entry gives an empty string without failing the test. Only an archive that can't
    // be opened is reported here, so callers check the contents themselves.
    if (index < 0 || !zip.ReadEntry(index, bytes, &error))
        return {};
    return bytes;
}

// The XML of cell ref ("B4") of a sheet, empty when the sheet has no such cell.
std::string CellXml(const std::string& sheet, const std::string& ref) {
    // The closing quote after the reference keeps B4 from matching B41. The self-closing form is
    // tried first; otherwise an empty cell would run on to the end tag of the next one and show
    // that cell's value.
    const std::regex cell("<c r=\"" + ref + "\"[^>]*?(/>|>.*?</c>)");
    std::smatch m;
    return std::regex_search(sheet, m, cell) ? m.str(0) : std::string();
}

std::string CellText(const std::string& sheet, const std::string& ref) {
    const std::string xml = CellXml(sheet, ref);
    std::smatch m;
    // Text is looked for in the cell itself, in a t element, and a number in v. A text cell that
    // held only an index into a shared table would come back as that index and fail the
    // comparison.
    static const std::regex text("<t[^>]*>(.*?)</t>|<v>(.*?)</v>");
    if (!std::regex_search(xml, m, text))
        return {};
    return m[1].matched ? m[1].str() : m[2].str();
}

// The number-format id of a cell's style.
std::string CellNumFmt(const std::string& styles, const std::string& cell_xml) {
    std::smatch m;
    int s = 0;
    if (std::regex_search(cell_xml, m, std::regex(" s=\"(\\d+)\"")))
        s = std::stoi(m[1].str());
    // Cell styles are numbered within cellXfs alone, so anything before it is cut off; format
    // records listed earlier would shift the count.
    const size_t xfs = styles.find("<cellXfs");
    std::string rest = styles.substr(xfs);
    static const std::regex xf("<xf [^>]*?numFmtId=\"(\\d+)\"");
    // Counts s down to 0 along the records, so style 2 is the third one. A cell without a style
    // attribute uses 0, the first, and an index past the end gives a question mark.
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), xf); it != std::sregex_iterator(); ++it, --s)
        if (s == 0)
            return (*it)[1].str();
    return "?";
}

void NumberCells(int32_t c, int32_t d, drawgrid_data_rec& rec) {
    PlainCells(c, d, rec);
    if (d == 0)
        rec.heading.caption = d == 0 ? UnicodeString(u"Cap") + TGridTestList::UTF16(c) : u"";
    if (d >= 1 && c == 2) {
        rec.kind = kCellDecimals;
        rec.heading.Setdecimals(1);
        rec.as_percent = true;
        // 12.5 has an exact binary form, so dividing it by 100 can be expected to read back as
        // exactly 0.125.
        rec.value = 12.5f;
    }
    if (d >= 1 && c == 3) {
        rec.kind = kCellNumber;
        rec.heading.Setthreshold(5);
        rec.value = d == 1 ? 1 : 1234567; // row 1 below the threshold: shown empty
    }
}

// Runs the same list with and without the statistics block, because the block pushes the headings
// and the entries down. The checks cover where the rows land, how numbers are stored and
// formatted, and the labels of the block.
TEST_F(GridExportTest, WorkbookPlacesHeadingsAndEntriesWithAndWithoutStatistics) {
    for (const bool statistics : {false, true}) {
        SCOPED_TRACE(statistics ? "with statistics" : "without");
        TExportList list(3, 4);
        list.fill = NumberCells;
        Bind(list);
        grid.RulerAndPlotFeatures.Setdivisions(4);
        list.SetColumnTotalsComputed(statistics);
        grid.ColumnTotalsShowing = statistics;
        if (statistics) {
            for (int32_t c : {2, 3}) {
                // h is a copy, so the totals take effect only when PutHeading stores it again.
                // Slot 0 is what the Total row shows; 50 in slot 5 comes out as 0.5 in the row for
                // part 1.
                grid_head_type32 h = list.GridHeadings().GetHeading(c);
                TColumnTotals totals{};
                totals[0] = 100 + c;
                totals[5] = 50;
                h.Setcolumn_totals(totals);
                h.Setnumeric(true);
                list.GridHeadings().PutHeading(c, h);
            }
        }
        exporter.Choices().Columns = {0, 1, 2, 3};
        exporter.Choices().FirstColumn = 1; // column 0 holds the block's labels
        exporter.Choices().LastColumn = 3;
        ASSERT_EQ(exporter.SaveToXLS(Name("book.xlsx")), TExportResult::Saved) << U8(exporter.LastError());
        const std::string sheet = ZipEntry(File("book.xlsx"), "xl/worksheets/sheet1.xml");
        const std::string styles = ZipEntry(File("book.xlsx"), "xl/styles.xml");
        ASSERT_FALSE(sheet.empty());
        // The heading row right after the block (n + 9 = 13, the 14th row) or on row 2 (the 3rd).
        const int32_t heading = statistics ? 14 : 3;
        // BottomOfDescriptives counts rows from zero and cell references count from one, hence the
        // added 1: 13 gives row 14 with four divisions, and 2 gives row 3 without the block.
        EXPECT_EQ(exporter.BottomOfDescriptives() + 1, heading);
        const std::string h = std::to_string(heading);
        EXPECT_EQ(CellText(sheet, "B" + h), "Cap1");
        // Every entry row follows, none lost.
        for (int32_t d = 1; d <= 3; ++d)
            EXPECT_EQ(CellText(sheet, "B" + std::to_string(heading + d)), "r" + std::to_string(d) + "c1");
        // 12.5 % is the number 0.125 in a per-cent format; a number below its threshold is empty.
        const std::string percent = CellXml(sheet, "C" + std::to_string(heading + 1));
        EXPECT_EQ(CellText(sheet, "C" + std::to_string(heading + 1)), "0.125");
        // Format 9 is the built-in whole per-cent format and format 1 the built-in whole number,
        // so the workbook keeps plain numbers and leaves their look to the spreadsheet.
        EXPECT_EQ(CellNumFmt(styles, percent), "9");
        // The cell must be missing from the sheet altogether, not stored as 0 or as empty text.
        EXPECT_EQ(CellXml(sheet, "D" + std::to_string(heading + 1)), "");
        EXPECT_EQ(CellText(sheet, "D" + std::to_string(heading + 2)), "1234567");
        EXPECT_EQ(CellNumFmt(styles, CellXml(sheet, "D" + std::to_string(heading + 2))), "1");
        if (statistics) {
            EXPECT_EQ(CellText(sheet, "A2"), "Basic statistics");
            EXPECT_EQ(CellText(sheet, "A3"), "Total");
            EXPECT_EQ(CellText(sheet, "C3"), "102");
            EXPECT_EQ(CellText(sheet, "D3"), "103");
            EXPECT_EQ(CellText(sheet, "A9"), "Part 1 of 4");
            EXPECT_EQ(CellText(sheet, "C9"), "0.5");
        } else {
            EXPECT_EQ(CellText(sheet, "A2"), "");
        }
    }
}

// Sheet columns follow the grid's numbering even when some are left out, so column 3 is D whatever
// else was chosen. The labels must appear in A, which holds none of the chosen columns.
TEST_F(GridExportTest, WorkbookStatisticsLabelsStandInTheirPlaceAmongTheChosenColumns) {
    TExportList list(2, 5);
    list.fill = NumberCells;
    Bind(list);
    grid.RulerAndPlotFeatures.Setdivisions(2);
    list.SetColumnTotalsComputed(true);
    grid.ColumnTotalsShowing = true;
    grid_head_type32 h = list.GridHeadings().GetHeading(3);
    TColumnTotals totals{};
    totals[0] = 103;
    h.Setcolumn_totals(totals);
    h.Setnumeric(true);
    list.GridHeadings().PutHeading(3, h);
    // Columns 0 and 2 are skipped: column 1 is the first chosen, before the data from column 3.
    exporter.Choices().Columns = {1, 3, 4};
    exporter.Choices().FirstColumn = 3;
    exporter.Choices().LastColumn = 4;
    ASSERT_EQ(exporter.SaveToXLS(Name("labels.xlsx")), TExportResult::Saved) << U8(exporter.LastError());
    const std::string sheet = ZipEntry(File("labels.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(CellText(sheet, "A3"), "Total");
    EXPECT_EQ(CellText(sheet, "A9"), "Part 1 of 2");
    // Column 1 is chosen but lies before the data columns, so the block has no cell for it, not
    // even an empty one.
    EXPECT_EQ(CellXml(sheet, "B3"), "");
    EXPECT_EQ(CellText(sheet, "D3"), "103");
    // The entries stay in their grid columns.
    EXPECT_EQ(CellText(sheet, "B13"), "r1c1");
}

TEST_F(GridExportTest, WorkbookContinuesPastOneSheetAndPutsTimelinePairsAfterTheLastColumn) {
    TExportList list(9, 4, 20);
    auto timeline = std::make_shared<TTimeLineDataRec>();
    timeline->periods = 2;
    // Two periods with hits and words: the pair 3 and 30 goes to E and F, and 4 and 40 to G and H.
    timeline->period_counts = {{3, 30}, {4, 40}};
    list.fill = [timeline](int32_t c, int32_t d, drawgrid_data_rec& rec) {
        PlainCells(c, d, rec);
        if (c == 3) {
            rec.heading.Setalignment(4);
            if (d >= 1) {
                rec.kind = kCellTimeline;
                rec.timeline = timeline;
            }
        }
    };
    Bind(list, 20);
    {
        grid_head_type32 h = grid.grid_headers[3];
        // The heading stored in the list gets the same alignment that the fill gives the cell
        // records, so both sources mark column 3 as the timeline.
        h.Setalignment(4);
        list.GridHeadings().PutHeading(3, h);
    }
    exporter.OverallTimeLineData = timeline;
    // The heading takes zero-based row 2, so the nine entries fill rows 3 to 11. That is exactly
    // two sheets of six rows and tests the step from one to the next without a million rows.
    exporter.SheetHeight = 6; // rows 0 to 5 on the first sheet
    exporter.Choices().LastColumn = 3;
    ASSERT_EQ(exporter.SaveToXLS(Name("tl.xlsx")), TExportResult::Saved) << U8(exporter.LastError());
    const std::string s1 = ZipEntry(File("tl.xlsx"), "xl/worksheets/sheet1.xml");
    const std::string s2 = ZipEntry(File("tl.xlsx"), "xl/worksheets/sheet2.xml");
    const std::string book = ZipEntry(File("tl.xlsx"), "xl/workbook.xml");
    EXPECT_NE(book.find("\"Timeline 1 continued\""), std::string::npos) << book;
    // Heading on row 3, entries 1 to 3 on rows 4 to 6, entry 4 on the first row of sheet 2.
    EXPECT_EQ(CellText(s1, "B6"), "r3c1");
    EXPECT_EQ(CellText(s2, "B1"), "r4c1");
    EXPECT_EQ(CellText(s2, "B6"), "r9c1");
    // The period pairs start after the last column (D): E and F, G and H; C stays the list's.
    EXPECT_EQ(CellText(s1, "C4"), "r1c2");
    EXPECT_EQ(CellText(s1, "E4"), "3");
    EXPECT_EQ(CellText(s1, "F4"), "30");
    EXPECT_EQ(CellText(s1, "H4"), "40");
    EXPECT_EQ(CellText(s1, "E3"), "Hits");
    EXPECT_EQ(CellText(s1, "F3"), "Words");
    EXPECT_NE(CellText(s1, "E2"), "");

    // Without a record of its own the exporter takes the one the grid's owner gave the grid.
    exporter.OverallTimeLineData = nullptr;
    grid.OverallTimeLineData = timeline;
    ASSERT_EQ(exporter.SaveToXLS(Name("tl-grid.xlsx")), TExportResult::Saved) << U8(exporter.LastError());
    const std::string g1 = ZipEntry(File("tl-grid.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_EQ(CellText(g1, "E4"), "3");
    EXPECT_EQ(CellText(g1, "H4"), "40");
    EXPECT_EQ(CellText(g1, "E2"), CellText(s1, "E2")) << "the periods labelled";
    // With neither, the periods have no labels.
    grid.OverallTimeLineData = nullptr;
    ASSERT_EQ(exporter.SaveToXLS(Name("tl-none.xlsx")), TExportResult::Saved) << U8(exporter.LastError());
    EXPECT_EQ(CellText(ZipEntry(File("tl-none.xlsx"), "xl/worksheets/sheet1.xml"), "E2"), "");
}

// ---- The save-as choices ----

TEST_F(GridExportTest, TheDialogsChosenFormatIsTheOneWritten) {
    TExportList list(2, 3);
    list.fill = PlainCells;
    Bind(list);
    // Starts from the bound choices so that the row and column limits stay valid; this must follow
    // Bind. Only the settings changed below differ from what the exporter proposed.
    dialog.answer = exporter.Choices();
    dialog.answer.SaveFormat = TGridExportFormat::XML;
    dialog.answer.FileName = Name("chosen.xml");
    dialog.answer.SeparateThousands = false;
    dialog.answer.SaveAsConcCharacters = 80;
    grid.On_GetInitialSaveASFolder = [](TQBAdvStringGrid&, UnicodeStringView) { return UnicodeString(u"/start/"); };
    grid.On_GetSaveAsCharacters = [](TQBAdvStringGrid&) { return 60; };
    int32_t characters = 0;
    grid.On_SetSaveAsCharacters = [&](TQBAdvStringGrid&, int32_t n) { characters = n; };
    // Text is requested but XML is chosen. The dialog must have been shown Text, while the file at
    // the chosen name must hold XML.
    EXPECT_EQ(exporter.Export(TGridExportFormat::Text), TExportResult::Saved);
    EXPECT_EQ(dialog.asked_format, TGridExportFormat::Text);
    EXPECT_EQ(dialog.last_setup.Folder, u"/start/");
    EXPECT_EQ(dialog.last_setup.SaveAsCharacters, 60);
    EXPECT_EQ(characters, 80);
    EXPECT_EQ(testing_support::SlurpFile(File("chosen.xml")).substr(0, 2), "\xFF\xFE");
    EXPECT_NE(ReadUTF16File(File("chosen.xml")).find("<?xml"), std::string::npos);
    // The thousands setting from the dialog is handed on to the grid.
    EXPECT_FALSE(grid.separating_thousands);

    // Cancelled, or a folder that can't be written: nothing is written.
    dialog.ok = false;
    EXPECT_EQ(exporter.Export(TGridExportFormat::Text), TExportResult::Cancelled);
    // The second time the dialog starts in the folder used last.
    EXPECT_EQ(U8(dialog.last_setup.Folder), U8(ExtractFilePath(Name("chosen.xml"))));
    dialog.ok = true;
    dialog.answer.FileName = Name("missing/out.txt");
    script->Asked.clear();
    // Unlike a direct SaveToXLS, which returns Failed for a missing folder, Export turns the name
    // down with one message and reports Cancelled. It must not create the folder either.
    EXPECT_EQ(exporter.Export(TGridExportFormat::Text), TExportResult::Cancelled);
    EXPECT_EQ(script->Asked.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(File("missing")));
}

} // namespace
} // namespace phrasel
