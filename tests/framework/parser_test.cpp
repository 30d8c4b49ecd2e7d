// Formulas of computed columns: translation, parsing, evaluation over a list's cells, errors and
// the formula block of a saved list.

#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/headings.h"
#include "framework/parser.h"
#include "framework/result_list_base.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/runtime.h"
#include "platform/streams.h"
#include "test_lists.h"

namespace phrasel {
namespace {

using testing::TTestWordList;

// A list of 10 rows whose cell (col, row) holds col * 100 + row.
class TFormulaTestList : public TTestWordList {
public:
    TFormulaTestList() {
        for (int32_t i = 0; i < 10; ++i)
            AddWordEntry(u"w");
        OnNumericalData = [](int32_t col, int32_t row) { return static_cast<float>(col * 100 + row); };
    }
};

// Column 2 is "Freq", column 3 "Texts"; "Rank #" holds a "#".
const TFormulaColumns kColumns = {
    {u"N", 0, false}, {u"Word", 1, false}, {u"Freq", 2, false}, {u"Texts", 3, false}, {u"Rank #", 4, false}};

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        ResetDialogsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        dialogs = service.get();
        SetDialogService(std::move(service));
    }
    void TearDown() override { ResetDialogsForTests(); }

    // The value of a formula at a row of list, through the value node that reads list cells.
    static long double ValueAt(TParseFormulaHandler& h, TQBBaseDataClass& list, int32_t which, int32_t row) {
        return h.GetComputedValue(which, &list, 0, row, ValuNodeClassOf<TGeneralValue>());
    }

    TScriptedDialogService* dialogs = nullptr;
    TFormulaTestList list;
};

struct TValueCase {
    const char16_t* formula;
    long double expected;
    int32_t row = 3;
};

TEST_F(ParserTest, FormulasGiveTheirValues) {
    const long double pi = std::numbers::pi_v<long double>;
    const std::vector<TValueCase> cases = {
        // the four operators, strictly from left to right
        {u"2+3", 5},
        {u"7-10", -3},
        {u"6*7", 42},
        {u"7/2", 3.5},
        {u"2+3*4", 20},
        {u"2+*3", 6}, // a second operator replaces the first
        {u"10÷4", 2.5},
        {u"1·5+1", 2.5},
        {u" 2 +  3 ", 5},
        // brackets
        {u"2+(3*4)", 14},
        {u"[2+3]×4", 20},
        {u"((2))", 2},
        {u"2*(3+(4-1)*2)", 24},
        // a unary minus applies to the operand after it
        {u"-5", -5},
        {u"2*-3", -6},
        {u"2--3", 5},
        {u"--4", 4},
        {u"(-2+3)", 1},
        {u"-(2+3)*2", -10},
        {u"-sqrt(16)", -4},
        {u"10/-4", -2.5},
        // the ten functions; a function applies to the operand right after it
        {u"pi", pi},
        {u"2*pi", 2 * pi},
        {u"sqrt(16)", 4},
        {u"9+sqrt(16)", 13},
        {u"sqrt(9)+(16)", 19},
        {u"sqrt(9)+16", 19},
        {u"sqrt sqrt 16", 2},
        {u"exp(0)", 1},
        {u"log(exp(2))", 2},
        {u"sin(0)", 0},
        {u"cos(0)", 1},
        {u"sqr(3)+1", 10},
        {u"sqr 3 + 1", 10},
        // relative, absolute and cumulative references (cell (col, row) = col * 100 + row)
        {u"rel(2)", 203},
        {u"rel(2)", 200, 0},
        {u"rel(\"Freq\")", 203},
        {u"rel(\"Freq\")/rel(\"Texts\")", 203.0L / 303.0L},
        {u"rel(2;C)", 203},
        {u"abs(2;5)", 205},
        {u"abs(\"Freq\";0)", 200},
        {u"abs(2;5)+rel(3)", 508}, // a row given in brackets stays inside them
        {u"abs 2;5 + rel 3", 510}, // ... and holds for the rest of its level
        {u"relC(2)", 200 + 201 + 202 + 203},
        {u"relC(\"Freq\")", 200, 0},
        {u"relC(2)-rel(2)", 200 + 201 + 202},
        {u"\"#3\"+1", 4},
        {u"rel(\"#3\")", 303},
    };
    for (const TValueCase& c : cases) {
        TParseFormulaHandler h;
        ASSERT_NO_THROW(h.Translate_A_String(kColumns, c.formula)) << UnicodeToUTF8(c.formula);
        const long double v = ValueAt(h, list, 0, c.row);
        EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.expected), 1e-12)
            << UnicodeToUTF8(c.formula) << " at row " << c.row;
    }
}

TEST_F(ParserTest, MathsErrorsMakeTheCellAnErrorMarker) {
    // rel(0) is the row number, so the last formula fails only at row 0.
    for (const char16_t* formula :
         {u"1/0", u"0/0", u"sqrt(-1)", u"log(0)", u"exp(100000)", u"1/(1/0)", u"rel(9)/rel(0)"}) {
        TParseFormulaHandler h;
        ASSERT_NO_THROW(h.Translate_A_String(kColumns, formula)) << UnicodeToUTF8(formula);
        long double v = 0;
        ASSERT_NO_THROW(v = ValueAt(h, list, 0, 0)) << UnicodeToUTF8(formula);
        EXPECT_TRUE(IsFormulaErrorMarker(v)) << UnicodeToUTF8(formula) << " gave " << static_cast<double>(v);
        EXPECT_FALSE(h.FormulaIsErroneous(0)) << UnicodeToUTF8(formula);
    }
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"rel(9)/rel(0)");
    EXPECT_NEAR(static_cast<double>(ValueAt(h, list, 0, 3)), 903.0 / 3.0, 1e-12);
}

struct TErrorCase {
    UnicodeString formula;
    TParseErrorCode code;
};

TEST_F(ParserTest, FaultyFormulasAreRefusedWithTheirErrorCode) {
    UnicodeString long_formula = u"1";
    while (long_formula.size() <= kMaxFormulaLength)
        long_formula += u"+1";
    const std::vector<TErrorCase> cases = {
        {u"(2+3", TParseErrorCode::MissingBracket},
        {u"2+(sqrt(9)", TParseErrorCode::MissingBracket},
        {u"2a", TParseErrorCode::InvalidCharacter},
        {u"3)", TParseErrorCode::InvalidCharacter},
        {u"2+√4", TParseErrorCode::InvalidCharacter},
        {u"1.2.3", TParseErrorCode::InvalidNumber},
        {u".", TParseErrorCode::InvalidNumber},
        {u"abs(2;)", TParseErrorCode::InvalidNumber},
        {u"abs(2;1.5)", TParseErrorCode::InvalidNumber},
        {u"(2)(3)", TParseErrorCode::OperatorExpected},
        {u"2(3)", TParseErrorCode::OperatorExpected},
        {u"2pi", TParseErrorCode::OperatorExpected},
        {u"sqrt(4)3", TParseErrorCode::OperatorExpected},
        {u"+3", TParseErrorCode::NumberExpected},
        {u"2+", TParseErrorCode::NumberExpected},
        {u"2*sqrt", TParseErrorCode::NumberExpected},
        {u"", TParseErrorCode::NumberExpected},
        {u"2+()", TParseErrorCode::NumberExpected},
        {u"rel(2+1)", TParseErrorCode::NumberExpected},
        {u"sqrt+4", TParseErrorCode::BadExpression},
        {u"-*4", TParseErrorCode::BadExpression},
        {u"rel(\"Freq)", TParseErrorCode::QuotesForColumnNamesOnly},
        {u"rel(\"Frequency\")", TParseErrorCode::UnknownColumn},
        {long_formula, TParseErrorCode::TooLong},
    };
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"1+1");
    for (const TErrorCase& c : cases) {
        try {
            h.Translate_A_String(kColumns, c.formula);
            ADD_FAILURE() << UnicodeToUTF8(c.formula) << " was accepted";
        } catch (const EParseError& e) {
            EXPECT_EQ(e.Code(), c.code) << UnicodeToUTF8(c.formula);
        }
        EXPECT_FALSE(h.NewStringAdded());
    }
    // Nothing refused was added, and the formula before them still works.
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(ValueAt(h, list, 0, 0), 2);
    // 255 characters are allowed.
    long_formula.resize(kMaxFormulaLength);
    EXPECT_TRUE(h.Translate_A_String(kColumns, long_formula));
}

TEST_F(ParserTest, ErrorMessagesNameTheFormulaTheProblemAndTheError) {
    TParseFormulaHandler h;
    const std::vector<std::pair<UnicodeString, UnicodeString>> cases = {
        {u"rel(\"Freq)", u"rel(\"Freq) won't work\r - Freq) - quotes are for column names only"},
        {u"rel(\"Fre\")", u"rel(\"Fre\") won't work\r - Fre - no column has this name"},
        // internal codes are shown by their names
        {u"2+(sqrt(9)", u"2+(sqrt(9) won't work\r - (sqrt(9) - missing bracket"},
        {u"2+sqrt+1", u"2+sqrt+1 won't work\r - + - bad expression"},
    };
    for (const auto& [formula, message] : cases) {
        try {
            h.Translate_A_String(kColumns, formula);
            ADD_FAILURE() << UnicodeToUTF8(formula) << " was accepted";
        } catch (const EParseError& e) {
            EXPECT_EQ(e.Message(), message) << UnicodeToUTF8(formula);
        }
    }
}

TEST_F(ParserTest, TranslationKeepsTheTypedFormAndBuildsTheInternalForm) {
    TParseFormulaHandler h;
    ASSERT_TRUE(h.Translate_A_String(kColumns, u"rel( \"Freq\" ) × -sqrt[\"#4\"]"));
    EXPECT_TRUE(h.NewStringAdded());
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(h.Original_Strings()[0], u"rel(2)×-sqrt[4]");
    const UnicodeString expected = {char16_t(27),    u'(',         u'2', u')', u'*',
                                    kUnaryMinusCode, char16_t(21), u'(', u'4', u')'};
    EXPECT_EQ(h.Translated_Strings()[0], expected);
    EXPECT_EQ(DisplayFormOfFormula(expected), u"rel(2)*-sqrt(4)");
    // "relC" is one function, not "rel" followed by "C".
    EXPECT_EQ(TParseFormulaHandler::InternalFormOf(u"relC(2)"),
              (UnicodeString{char16_t(20), u'(', u'2', u')'}));
}

TEST_F(ParserTest, CaptionsComeFromTheHeadings) {
    TGridHeaderList headings(0);
    for (const TFormulaColumn& c : kColumns) {
        grid_head_type32 heading;
        heading.caption = c.caption;
        heading.Setoriginal_column(static_cast<int16_t>(c.original_column + 10));
        headings.AddOne(heading);
    }
    TParseFormulaHandler h;
    ASSERT_TRUE(h.Translate_A_String(headings, u"\"Texts\"+1"));
    EXPECT_EQ(h.Original_Strings()[0], u"13+1");
}

// Another formula column's value reaches a formula through the list's cells; a formula that
// reaches its own column ends with the error marker instead of recursing for ever.
TEST_F(ParserTest, FormulasReadOtherFormulasButNotThemselves) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"rel(2)+1"); // column 5
    h.Translate_A_String(kColumns, u"rel(5)*2"); // column 6
    h.Translate_A_String(kColumns, u"rel(7)+1"); // column 7: itself
    h.Translate_A_String(kColumns, u"relC(9)");  // column 8 and 9 read each other
    h.Translate_A_String(kColumns, u"rel(8)");
    list.OnNumericalData = [&](int32_t col, int32_t row) -> float {
        if (col >= 5)
            return static_cast<float>(ValueAt(h, list, col - 5, row));
        return static_cast<float>(col * 100 + row);
    };
    EXPECT_EQ(ValueAt(h, list, 1, 3), 408);
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 2, 3)));
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 3, 3)));
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 4, 3)));
    // and the formulas are usable again afterwards
    EXPECT_EQ(ValueAt(h, list, 0, 3), 204);
}

TEST_F(ParserTest, UnknownFormulaNumbersGiveTheErrorMarker) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"1");
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 1, 0)));
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, -1, 0)));
    EXPECT_EQ(ValueAt(h, list, 0, 0), 1);
}

// Counts the value nodes a formula makes: a formula is parsed once per change, not once per cell.
int32_t gNodesMade = 0;
class TCountedValue : public TGeneralValue {
public:
    TCountedValue(long double v, int32_t r) : TGeneralValue(v, r) { ++gNodesMade; }
};

TEST_F(ParserTest, AFormulaIsParsedOncePerChangeNotOncePerCell) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"rel(2)+abs(3;1)*2");
    gNodesMade = 0;
    long double sum = 0;
    for (int32_t round = 0; round < 100; ++round)
        for (int32_t row = 0; row < 10; ++row)
            sum += h.GetComputedValue(0, &list, 0, row, ValuNodeClassOf<TCountedValue>());
    EXPECT_EQ(gNodesMade, 3); // built once, for the new class of value node
    EXPECT_EQ(sum, 100 * ((200 + 301) * 2 * 10 + 45 * 2));
}

// ---- The formula block ----------------------------------------------------------------------

std::string ShortString(std::string_view s) {
    return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

std::string Block(const std::vector<std::string>& translated, const std::vector<std::string>& typed) {
    TQBMemoryStream s;
    s.WriteInt32(static_cast<int32_t>(translated.size()));
    std::string bytes = s.Bytes();
    for (const std::string& t : translated)
        bytes += ShortString(t);
    for (const std::string& t : typed)
        bytes += ShortString(t);
    return bytes;
}

TEST_F(ParserTest, TheFormulaBlockRoundTrips) {
    TParseFormulaHandler h;
    for (const char16_t* f : {u"2*-3", u"[rel(\"Freq\")+1]×2", u"relC(2)÷10", u"sqrt(abs(3;4))"})
        h.Translate_A_String(kColumns, f);
    TQBMemoryStream out;
    ASSERT_TRUE(h.SaveToStream(out));
    // the typed forms are stored in Windows-1252
    EXPECT_NE(out.Bytes().find("\x0C[rel(2)+1]\xD7"
                               "2"),
              std::string::npos);

    TParseFormulaHandler back;
    TQBMemoryStream in(out.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(in.Position(), in.Size());
    EXPECT_FALSE(back.NewStringAdded());
    EXPECT_EQ(back.Original_Strings(), h.Original_Strings());
    EXPECT_EQ(back.Translated_Strings(), h.Translated_Strings());
    for (int32_t n = 0; n < h.Count(); ++n)
        EXPECT_EQ(ValueAt(back, list, n, 4), ValueAt(h, list, n, 4)) << n;
    EXPECT_EQ(ValueAt(back, list, 0, 0), -6);
    EXPECT_TRUE(dialogs->Asked.empty());
}

TEST_F(ParserTest, AListWithoutFormulasWritesACountOfZero) {
    TParseFormulaHandler h;
    TQBMemoryStream out;
    EXPECT_TRUE(h.SaveToStream(out));
    EXPECT_EQ(out.Bytes(), std::string(4, '\0'));
    TParseFormulaHandler back;
    back.Translate_A_String(kColumns, u"1");
    TQBMemoryStream in(out.Bytes());
    ASSERT_TRUE(back.ReadFromStream(in));
    EXPECT_EQ(back.Count(), 0);
}

// The earlier internal form wrote a unary minus as "0-"; every stored formula is parsed from its
// typed form, so it means what it means when typed.
TEST_F(ParserTest, OldBlocksAreReadFromTheirTypedForm) {
    const std::string old_block = Block({"2*0-3", "\x15(16)+\x1B(2)"}, {"2*-3", "sqrt(16)+rel(2)"});
    TParseFormulaHandler h;
    TQBMemoryStream in(old_block);
    ASSERT_TRUE(h.ReadFromStream(in));
    ASSERT_EQ(h.Count(), 2);
    EXPECT_EQ(ValueAt(h, list, 0, 0), -6);
    EXPECT_EQ(ValueAt(h, list, 1, 3), 207);
}

TEST_F(ParserTest, ReadingReplacesTheFormulasAndTheirParseObjects) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"2+3");
    h.Translate_A_String(kColumns, u"rel(2)");
    EXPECT_EQ(ValueAt(h, list, 0, 0), 5);
    EXPECT_EQ(ValueAt(h, list, 1, 0), 200);
    TQBMemoryStream in(Block({"7"}, {"7"}));
    ASSERT_TRUE(h.ReadFromStream(in));
    ASSERT_EQ(h.Count(), 1);
    EXPECT_EQ(ValueAt(h, list, 0, 0), 7);
    EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 1, 0)));
}

TEST_F(ParserTest, AStoredFormulaThatCantBeParsedIsMarkedAloneAndTheUserToldOnce) {
    const std::string block = Block({"1+1", "2a", "(3"}, {"1+1", "2a", "(3"});
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"5");
    TQBMemoryStream in(block);
    ASSERT_TRUE(h.ReadFromStream(in));
    ASSERT_EQ(h.Count(), 3);
    EXPECT_FALSE(h.FormulaIsErroneous(0));
    EXPECT_TRUE(h.FormulaIsErroneous(1));
    EXPECT_TRUE(h.FormulaIsErroneous(2));
    EXPECT_EQ(h.FormulaError(1), u"2a won't work\r - a - invalid character");
    for (int32_t row = 0; row < 3; ++row) {
        EXPECT_EQ(ValueAt(h, list, 0, row), 2);
        EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 1, row)));
        EXPECT_TRUE(IsFormulaErrorMarker(ValueAt(h, list, 2, row)));
    }
    ASSERT_EQ(dialogs->Asked.size(), 1u);
    EXPECT_EQ(dialogs->Asked[0].Request.Text,
              u"2a won't work\r - a - invalid character\r\r(3 won't work\r - (3 - missing bracket");
    // An erroneous formula is written back as it was read.
    TQBMemoryStream out;
    ASSERT_TRUE(h.SaveToStream(out));
    EXPECT_NE(out.Bytes().find(ShortString("2a") + ShortString("(3") + ShortString("1+1")),
              std::string::npos);
}

TEST_F(ParserTest, ATruncatedOrCorruptBlockFailsAndLeavesTheFormulas) {
    const std::string block = Block({"1+1", "2"}, {"1+1", "2"});
    std::vector<std::string> bad;
    for (size_t n = 0; n < block.size(); ++n)
        bad.push_back(block.substr(0, n));
    TQBMemoryStream negative;
    negative.WriteInt32(-1);
    bad.push_back(negative.Bytes());
    TQBMemoryStream huge;
    huge.WriteInt32(0x7FFFFFFF);
    bad.push_back(huge.Bytes() + "\x01"
                                 "1");
    for (const std::string& bytes : bad) {
        TParseFormulaHandler h;
        h.Translate_A_String(kColumns, u"40+2");
        TQBMemoryStream in(bytes);
        EXPECT_FALSE(h.ReadFromStream(in)) << bytes.size() << " bytes";
        ASSERT_EQ(h.Count(), 1);
        EXPECT_EQ(h.Original_Strings()[0], u"40+2");
        EXPECT_EQ(ValueAt(h, list, 0, 0), 42);
    }
    EXPECT_TRUE(dialogs->Asked.empty());
}

// A stream that takes no bytes.
class TFullStream : public TQBStream {
public:
    size_t Read(void*, size_t) override { return 0; }
    size_t Write(const void*, size_t) override { return 0; }
    int64_t Position() const override { return 0; }
    int64_t Size() const override { return 0; }

protected:
    void SetPosition(int64_t) override {}
};

TEST_F(ParserTest, AFailedWriteIsReported) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"1");
    TFullStream full;
    EXPECT_FALSE(h.SaveToStream(full));
}

TEST_F(ParserTest, MatchToRemovesFormulasThatHaveAComputedColumn) {
    TParseFormulaHandler h;
    h.Translate_A_String(kColumns, u"1+1");
    h.Translate_A_String(kColumns, u"2+2");
    h.Translate_A_String(kColumns, u"3+3");
    SetGlobal_Update_Parser(true);
    TFormulaColumns columns = kColumns;
    columns.push_back({u"1+1", 5, true});
    columns.push_back({u"3+3", 7, false}); // not a computed column
    h.MatchTo(columns);
    EXPECT_FALSE(Global_Update_Parser());
    ASSERT_EQ(h.Count(), 2);
    EXPECT_EQ(h.Original_Strings()[0], u"2+2");
    EXPECT_EQ(ValueAt(h, list, 0, 0), 4);
    EXPECT_EQ(ValueAt(h, list, 1, 0), 6);
}

} // namespace
} // namespace phrasel
