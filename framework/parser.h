#pragma once
// Formulas of computed columns. Every list owns one TParseFormulaHandler that keeps the list's
// formulas: a typed formula is translated into an internal form, parsed once into a small
// expression tree and evaluated for each row; a cell of the list comes in through the value node
// class the list gives (TGeneralValue, result_list_base.h).
//
// The language: numbers ("." separates the decimals), the four operators + - * / evaluated strictly
// from left to right without precedence (brackets ( ) or [ ] group), a unary minus that applies to
// the operand after it, and the ten names of maths_functions, each of which applies to the operand
// right after it. A quoted column caption ("Freq") stands for the list's column number; a quoted
// text holding "#" is a number ("#3" is 3). The reference functions take a column number: rel(3)
// is column 3 at the current row, abs(3;5) column 3 at row 5 (rows counted from 0), relC(3) the
// running total of column 3 down to the current row.
//
// A formula that can't be parsed is refused when it is typed (EParseError, for the caller to show);
// one read from a stream is kept but marked erroneous, and the user is told once. A cell of an
// erroneous formula, and a cell whose evaluation fails (division by zero, square root of a negative
// number, a formula reaching its own column), has the error marker as its value: a quiet NaN
// (IsFormulaErrorMarker; shown as FormulaErrorMarker()).

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/streams.h"
#include "platform/types.h"

namespace phrasel {

class TQBBaseDataClass;
class TGridHeaderList;

// ---- Expression nodes -------------------------------------------------------------------------

enum binOpType : uint8_t { bErr, bAdd, bSub, bMul, bDiv, bUnary };
enum UnOpType : uint8_t { uErr, uNeg, uExp, uSqrt, uSqr, uSin, uCos, uLog, uRel, uRelC, uAbs };

// A node of a formula's expression tree; a node owns its children.
class TNode {
public:
    TNode() = default;
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;
    virtual ~TNode() = default;
    // The value of a cell of the list the formula belongs to (or a running total of a column);
    // 1 for a node that stands for no cell.
    virtual long double GetValueElsewhere(TQBBaseDataClass* /*from*/, bool /*cumulative*/) { return 1; }
    // The node's value for the list from; a failed operation gives the error marker (NaN), which
    // then spreads to every node above.
    virtual long double ValueOf(TQBBaseDataClass* /*from*/) { return 1; }
};

// A number, which also names a cell: col is the value rounded to the nearest integer (halves to
// even), row the row it was given.
class TValuNode : public TNode {
public:
    TValuNode(long double avalue, int32_t arow) : col(ColumnOf(avalue)), row(arow), value(avalue) {}
    long double ValueOf(TQBBaseDataClass* /*from*/) override { return value; }

    // The value rounded to the nearest integer (halves to even), held to the Integer range.
    static int32_t ColumnOf(long double v);

    int32_t col;
    int32_t row;
    long double value;
};

// A function (or the unary minus) applied to one operand.
class TUnOpNode : public TNode {
public:
    TUnOpNode(UnOpType AUnop, std::unique_ptr<TNode> ABranch) : Unop(AUnop), Branch(std::move(ABranch)) {}
    long double ValueOf(TQBBaseDataClass* from) override;

    UnOpType Unop;
    std::unique_ptr<TNode> Branch;
};

class TBinOpNode : public TNode {
public:
    TBinOpNode(binOpType ABinop, std::unique_ptr<TNode> ALeft, std::unique_ptr<TNode> ARight)
        : Binop(ABinop), Left(std::move(ALeft)), Right(std::move(ARight)) {}
    // Left is evaluated first.
    long double ValueOf(TQBBaseDataClass* from) override;

    binOpType Binop;
    std::unique_ptr<TNode> Left;
    std::unique_ptr<TNode> Right;
};

// The class of value node made for the numbers of a formula: a factory. The same class always
// gives the same pointer (ValuNodeClassOf<TGeneralValue>()).
using TValuNodeClass = std::unique_ptr<TValuNode> (*)(long double value, int32_t row);
template <class TValuNodeType> std::unique_ptr<TValuNode> MakeValuNode(long double value, int32_t row) {
    return std::make_unique<TValuNodeType>(value, row);
}
template <class TValuNodeType> TValuNodeClass ValuNodeClassOf() {
    return &MakeValuNode<TValuNodeType>;
}

// ---- Function names, errors and the error marker -----------------------------------------------

// The names of the formula functions. Entry i is translated into the character with code 19 + i,
// in this order, so a name that holds a later one is replaced first ("relC" before "rel", "sqrt"
// before "sqr"). Entry 1 is entry 8 followed by "C": the columns dialog builds a cumulative
// reference so. Entry 9 ("abs") is the absolute reference, not the absolute value.
inline constexpr std::array<UnicodeStringView, 10> maths_functions = {
    u"pi", u"relC", u"sqrt", u"exp", u"sin", u"cos", u"log", u"sqr", u"rel", u"abs"};
inline constexpr char16_t kFirstFunctionCode = 19; // pi; the functions follow
// The internal form of a unary minus.
inline constexpr char16_t kUnaryMinusCode = 29;
// The longest formula, typed or internal: each is stored as a short string.
inline constexpr size_t kMaxFormulaLength = 255;

// The codes of the errors in a formula's text. 1 to 7 are the classic codes.
enum class TParseErrorCode : int32_t {
    MissingBracket = 1,
    InvalidCharacter = 2,
    InvalidNumber = 3,
    OperatorExpected = 4,
    NumberExpected = 5,
    BadExpression = 6, // an operator right after a function or a unary minus
    QuotesForColumnNamesOnly = 7,
    TooLong = 8,       // the typed or internal form is longer than kMaxFormulaLength
    UnknownColumn = 9, // a quoted name that is no column's caption
};

// An error in a formula's text, with the message for the user.
class EParseError : public std::runtime_error {
public:
    EParseError(TParseErrorCode code, UnicodeStringView message);
    TParseErrorCode Code() const { return fCode; }
    const UnicodeString& Message() const { return fMessage; }

private:
    TParseErrorCode fCode;
    UnicodeString fMessage;
};

// The value of a cell that has no number: an erroneous formula or a failed evaluation.
inline long double FormulaErrorMarkerValue() {
    return std::numeric_limits<long double>::quiet_NaN();
}
inline bool IsFormulaErrorMarker(long double v) {
    return std::isnan(v);
}
// The text a grid shows for such a cell.
UnicodeStringView FormulaErrorMarker();

// The message of an error in formula: "<formula> won't work", a line break, " - problem - " when
// there is a problem text, and the text of the code.
UnicodeString FormulaErrorMessage(UnicodeStringView formula, TParseErrorCode code, UnicodeStringView problem);

// The internal form written back readably (the codes as their function names, a unary minus as
// "-"), for messages.
UnicodeString DisplayFormOfFormula(UnicodeStringView internal);

// ---- Columns a formula may name ----------------------------------------------------------------

// One grid column as formulas see it.
struct TFormulaColumn {
    UnicodeString caption;
    int32_t original_column = 0; // the list's own column it shows
    bool extra_computed = false; // added by the user (a formula or set column)
};
using TFormulaColumns = std::vector<TFormulaColumn>;
TFormulaColumns FormulaColumnsOf(const TGridHeaderList& Headings);

// Set when the formulas must be parsed again (the columns dialog deleted a formula column);
// MatchTo clears it.
bool Global_Update_Parser();
void SetGlobal_Update_Parser(bool value);

// ---- One parsed formula --------------------------------------------------------------------------

class TSubParse {
public:
    // AString is the internal form, ATyped the formula as typed (for messages). Parses at once:
    // throws EParseError when the text is not a formula.
    TSubParse(UnicodeStringView AString, UnicodeStringView ATyped, TValuNodeClass ATVRef);
    // A formula that is kept although it can't be parsed: its cells have the error marker.
    static std::unique_ptr<TSubParse> Erroneous(UnicodeStringView AString, UnicodeStringView ATyped,
                                                UnicodeStringView AMessage);
    TSubParse(const TSubParse&) = delete;
    TSubParse& operator=(const TSubParse&) = delete;

    // The value for row r of the list from, with value nodes of class tvr (the tree is built again
    // only when the class changes). The error marker for an erroneous formula, a failed
    // operation, or a formula that reaches itself through a cell.
    long double GetComputedValue(TValuNodeClass tvr, TQBBaseDataClass* from, int32_t r);

    bool IsErroneous() const { return fErroneous; }
    const UnicodeString& ErrorMessage() const { return fErrorMessage; }

    UnicodeString TheString; // the internal form
    UnicodeString TypedString;
    std::unique_ptr<TNode> root;
    TValuNodeClass TVRef;

private:
    TSubParse() = default;
    void Build(TValuNodeClass tvr);
    // Builds one bracket level, strictly from left to right.
    std::unique_ptr<TNode> IntoTree(UnicodeStringView s1);
    std::unique_ptr<TNode> NewValueNode(long double value, const int32_t* level_row);
    [[noreturn]] void ReportError(TParseErrorCode n, UnicodeStringView problem) const;

    // Value nodes that stand at the evaluation's current row; their row is set before each
    // evaluation.
    std::vector<TValuNode*> fCurrentRowNodes;
    bool fErroneous = false;
    bool fInEvaluation = false;
    UnicodeString fErrorMessage;
};

// ---- The formulas of a list ----------------------------------------------------------------------

class TParseFormulaHandler {
public:
    TParseFormulaHandler();
    ~TParseFormulaHandler();
    TParseFormulaHandler(const TParseFormulaHandler&) = delete;
    TParseFormulaHandler& operator=(const TParseFormulaHandler&) = delete;

    // Translates a typed formula, parses it and appends it as the next formula number; answers
    // NewStringAdded (true). A formula that can't be translated or parsed is not added: EParseError
    // with the message for the user.
    bool Translate_A_String(const TGridHeaderList& Headings, UnicodeStringView ATypedString);
    bool Translate_A_String(const TFormulaColumns& Columns, UnicodeStringView ATypedString);
    // Replaces each quoted column name of the_string by the column's number (a quoted text holding
    // "#" by itself without the "#"). EParseError for a quote without its closing quote (code 7)
    // and for a name that no caption has (code 9).
    void TranslateColumnReferences(const TGridHeaderList& Headings, UnicodeString& the_string);
    void TranslateColumnReferences(const TFormulaColumns& Columns, UnicodeString& the_string);

    // The value of formula which for row r of list t, with value nodes of class tvr (c is not used);
    // the error marker for a formula number the handler doesn't have, an erroneous formula or a
    // failed evaluation. Never throws for the formula's sake.
    long double GetComputedValue(int32_t which, TQBBaseDataClass* t, int32_t c, int32_t r,
                                 TValuNodeClass tvr);

    // Throws EParseError for the formula being translated, with the message of code n.
    [[noreturn]] void ReportError(TParseErrorCode n, UnicodeStringView problem) const;

    // The formula block of a saved list. SaveToStream answers true when the block was written
    // (Int32 0 alone when there are no formulas), false when writing failed. ReadFromStream
    // replaces the formulas and their parse objects when the whole block was read and answers
    // true; on a short or corrupt block it answers false and leaves the handler as it was. A
    // formula of the block that can't be parsed is kept, marked erroneous, and the user is told.
    bool SaveToStream(TQBStream& Stream) const;
    bool ReadFromStream(TQBStream& Stream);

    // Removes every formula whose typed text is the caption of a column added by the user, and
    // clears Global_Update_Parser.
    void MatchTo(const TGridHeaderList& Headings);
    void MatchTo(const TFormulaColumns& Columns);

    int32_t Count() const { return static_cast<int32_t>(fOriginal_Strings.size()); }
    // The formulas as typed, after column translation and removal of spaces (each is the caption
    // of its computed column).
    const std::vector<UnicodeString>& Original_Strings() const { return fOriginal_Strings; }
    // The formulas in internal form.
    const std::vector<UnicodeString>& Translated_Strings() const { return fTranslated_Strings; }
    bool FormulaIsErroneous(int32_t n) const;
    // The message of an erroneous formula, empty for a sound one.
    UnicodeString FormulaError(int32_t n) const;
    // The last translation added a formula; cleared when formulas are read from a stream.
    bool NewStringAdded() const { return fNewStringAdded; }
    int32_t current_string_num() const { return fcurrent_string_num; }
    // The class of value node made for numbers (given by each evaluation).
    TValuNodeClass TVRef = ValuNodeClassOf<TValuNode>();

    // The internal form of a formula whose column names are already translated: spaces removed,
    // "×" "÷" "·" "[" "]" as "*" "/" "." "(" ")", the function names as their codes, and a unary
    // minus (first, or after "(", an operator, a function or another unary minus) as its code.
    static UnicodeString InternalFormOf(UnicodeStringView translated_columns);
    static UnicodeString WithoutSpaces(UnicodeStringView text);

private:
    std::vector<UnicodeString> fOriginal_Strings;
    std::vector<UnicodeString> fTranslated_Strings;
    std::vector<std::unique_ptr<TSubParse>> fSubParseList;
    bool fNewStringAdded = false;
    int32_t fcurrent_string_num = 0;
    // The formula named in messages of the translation under way.
    UnicodeString fFormulaConcerned;
};

} // namespace phrasel
