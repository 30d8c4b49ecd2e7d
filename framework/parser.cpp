/*
 * Turns typed formulas into expression trees and computes their values row by row.
 * TParseFormulaHandler replaces quoted captions by column numbers, drops spaces and rewrites
 * function names as one-character codes; TSubParse parses that internal form into value, unary and
 * binary nodes. A formula is known by its position in three parallel lists (text without spaces,
 * internal form, parsed tree), so the three must change together. Parse errors travel as
 * EParseError, while maths errors travel through the tree as a NaN marker. Reference nodes ask for
 * values elsewhere, and an evaluation that comes back to a formula already running ends with that
 * marker.
 */
#include "framework/parser.h"

#include <charconv>
#include <numbers>
#include <optional>
#include <string>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

// Formulas are stored as 8-bit text in this code page whatever the locale: it holds every
// character a formula can have (ASCII and "×", "÷", "·"), so a file reads the same everywhere.
constexpr uint16_t kFormulaCodePage = 1252;

// Ten consecutive codes, one for each index of maths_functions; InternalFormOf, FunctionOfCode and
// DisplayFormOfFormula all rely on the table order matching them.
constexpr char16_t kLastFunctionCode = kFirstFunctionCode + 9;

// Leaves out kFirstFunctionCode on purpose: that code stands for the value pi, so it is an operand
// and takes none itself.
bool IsFunctionCode(char16_t c) {
    return c > kFirstFunctionCode && c <= kLastFunctionCode;
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
// The ";" counts as part of a number, so a value and its row come out as one token: "3;2" is value
// 3 in row 2.
bool IsNumberChar(char16_t c) {
    return IsDigit(c) || c == u'.' || c == u';';
}
bool IsOperator(char16_t c) {
    return c == u'+' || c == u'-' || c == u'*' || c == u'/';
}

// The case numbers are indexes into maths_functions, so reordering that table without this switch
// would give formulas another meaning.
UnOpType FunctionOfCode(char16_t c) {
    switch (c - kFirstFunctionCode) {
    case 1:
        return uRelC;
    case 2:
        return uSqrt;
    case 3:
        return uExp;
    case 4:
        return uSin;
    case 5:
        return uCos;
    case 6:
        return uLog;
    case 7:
        return uSqr;
    case 8:
        return uRel;
    case 9:
        return uAbs;
    default:
        return uErr;
    }
}

// These operators use their operand as a column number, not as a value to compute with, which is
// why IntoTree demands a plain value node below them.
bool IsReference(UnOpType u) {
    return u == uRel || u == uRelC || u == uAbs;
}

// A quiet NaN in place of a value that is not finite: a maths error is the error marker, and it
// spreads to every node above instead of turning back into a number (1/(1/0)).
long double Checked(long double v) {
    return std::isfinite(v) ? v : FormulaErrorMarkerValue();
}

// Text with a character above 0x7F gives an empty string, which DecimalOf and IntegerOf both
// reject, so no other script's digits slip through.
std::string Ascii(UnicodeStringView text) {
    std::string s;
    s.reserve(text.size());
    for (char16_t c : text) {
        if (c > 0x7F)
            return {};
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// A decimal number with "." as separator: digits with at most one ".", at least one digit.
std::optional<long double> DecimalOf(UnicodeStringView text) {
    const std::string s = Ascii(text);
    if (s.empty() || s.find_first_not_of("0123456789.") != std::string::npos ||
        s.find_first_of("0123456789") == std::string::npos || s.find('.') != s.rfind('.'))
        return std::nullopt;
    long double v = 0;
    // from_chars ignores the locale, so "." stays the decimal separator everywhere. The test of
    // end refuses text that was only partly read.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Takes digits only, so a sign is refused. A number too big for int32_t, such as "2147483648",
// gives nullopt instead of wrapping round.
std::optional<int32_t> IntegerOf(UnicodeStringView text) {
    const std::string s = Ascii(text);
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

UnicodeStringView CodeText(TParseErrorCode code) {
    switch (code) {
    case TParseErrorCode::MissingBracket:
        return _QBMissingBracket;
    case TParseErrorCode::InvalidCharacter:
        return _QBInvalidCharacter;
    case TParseErrorCode::InvalidNumber:
        return _QBInvalidNumber;
    case TParseErrorCode::OperatorExpected:
        return _QBOperatorExpected;
    case TParseErrorCode::NumberExpected:
        return _QBNumberExpected;
    case TParseErrorCode::BadExpression:
        return _QBBadExpression;
    case TParseErrorCode::QuotesForColumnNamesOnly:
        return _QBQuotesForColumnNamesOnly;
    case TParseErrorCode::TooLong:
        return _QBFormulaTooLong;
    case TParseErrorCode::UnknownColumn:
        return _QBNoColumnHasThisName;
    }
    // Reached only by a value outside the cases above; the switch has no default, so a compiler
    // can warn about a code added later without a text.
    return _QBUnknownError;
}

bool Global_Update_Parser_flag = false;

// A formula's text as stored: 8-bit in kFormulaCodePage. Throws EStreamError when it does not
// fit a short string or would not read back unchanged.
std::string StoredFormOf(UnicodeStringView text) {
    std::string bytes = ConvertedFromWideString(text, kFormulaCodePage);
    // Converting back and comparing catches characters the code page replaces by others, which the
    // length test alone would let through.
    if (bytes.size() > kShortStringMaxLength || ConvertedToWideString(bytes, kFormulaCodePage) != text)
        throw EStreamError("a formula can't be stored as a short string");
    return bytes;
}

// Marks a formula as being evaluated for the length of a call, so that a formula that reaches its
// own column (directly or through other formulas) ends instead of recursing for ever.
class TEvaluationGuard {
public:
    explicit TEvaluationGuard(bool& flag) : fFlag(flag) { fFlag = true; }
    // Runs on an exception too, so a failed evaluation can't leave the formula marked as busy and
    // giving errors from then on.
    ~TEvaluationGuard() { fFlag = false; }
    TEvaluationGuard(const TEvaluationGuard&) = delete;
    TEvaluationGuard& operator=(const TEvaluationGuard&) = delete;

private:
    bool& fFlag;
};

} // namespace

// ---- Nodes ----------------------------------------------------------------------------------------

int32_t TValuNode::ColumnOf(long double v) {
    // Rounds by the current mode, by default halves to the even number: 2.5 gives column 2 and 3.5
    // gives 4.
    const long double r = std::nearbyint(v);
    // NaN must be caught before the range tests, since every comparison with it is false and the
    // cast at the end would be undefined.
    if (std::isnan(r))
        return -1;
    // Limits the value before the cast, because converting a floating value outside the range of
    // int32_t is undefined behaviour.
    if (r <= static_cast<long double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<long double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// References are handled before the operand is evaluated: their branch holds a column number, and
// GetValueElsewhere fetches the value it points to. The other operators evaluate the branch first
// and compute with the result, so sqrt(-1) or log(0) becomes the error marker through Checked.
long double TUnOpNode::ValueOf(TQBBaseDataClass* from) {
    switch (Unop) {
    case uRel:
    case uAbs:
        return Checked(Branch->GetValueElsewhere(from, false));
    case uRelC:
        return Checked(Branch->GetValueElsewhere(from, true));
    default:
        break;
    }
    const long double x = Branch->ValueOf(from);
    switch (Unop) {
    case uNeg:
        // Subtracting from 0 gives a plain 0 for an operand of 0, where negating it would give -0.
        return Checked(0 - x);
    case uExp:
        return Checked(std::exp(x));
    case uSqrt:
        return Checked(std::sqrt(x));
    case uSqr:
        return Checked(x * x);
    case uSin:
        return Checked(std::sin(x));
    case uCos:
        return Checked(std::cos(x));
    case uLog:
        return Checked(std::log(x));
    default:
        return 1;
    }
}

long double TBinOpNode::ValueOf(TQBBaseDataClass* from) {
    const long double a = Left->ValueOf(from);
    const long double b = Right->ValueOf(from);
    switch (Binop) {
    case bAdd:
        return Checked(a + b);
    case bSub:
        return Checked(a - b);
    case bMul:
        return Checked(a * b);
    case bDiv:
        // A zero divisor is caught before dividing. A NaN divisor fails this test and goes on to
        // the division, which gives NaN, so an earlier error still spreads.
        return b == 0 ? FormulaErrorMarkerValue() : Checked(a / b);
    default:
        return 1;
    }
}

// ---- Errors ---------------------------------------------------------------------------------------

EParseError::EParseError(TParseErrorCode code, UnicodeStringView message)
    : std::runtime_error(UnicodeToUTF8(message)), fCode(code), fMessage(message) {}

UnicodeStringView FormulaErrorMarker() {
    return _QBFormulaErrorMarker;
}

// Builds two lines split by a carriage return: the formula in its "won't work" sentence, then the
// problem between dashes and the error text. With an empty problem the second line is the error
// text alone.
UnicodeString FormulaErrorMessage(UnicodeStringView formula, TParseErrorCode code,
                                  UnicodeStringView problem) {
    UnicodeString message = Format(_QBXWontWork, {formula});
    message += u'\r';
    if (!problem.empty()) {
        message += u" - ";
        message += problem;
        message += u" - ";
    }
    message += CodeText(code);
    return message;
}

// Undoes the function codes and the unary minus of InternalFormOf so that messages are readable.
// The range starts at kFirstFunctionCode here, because pi needs its name back too. Symbols and
// brackets are not restored: a typed "×" shows as "*".
UnicodeString DisplayFormOfFormula(UnicodeStringView internal) {
    UnicodeString text;
    for (char16_t c : internal) {
        if (c >= kFirstFunctionCode && c <= kLastFunctionCode)
            text += maths_functions[static_cast<size_t>(c - kFirstFunctionCode)];
        else if (c == kUnaryMinusCode)
            text += u'-';
        else
            text += c;
    }
    return text;
}

// ---- Columns ------------------------------------------------------------------------------------

TFormulaColumns FormulaColumnsOf(const TGridHeaderList& Headings) {
    // Copies out the three things the formula code needs from each heading, so that parsing and
    // matching can also work from a plain list without a grid.
    TFormulaColumns columns;
    columns.reserve(static_cast<size_t>(Headings.Count()));
    for (int32_t i = 0; i < Headings.Count(); ++i) {
        const grid_head_type32 heading = Headings.GetHeading(i);
        columns.push_back({heading.caption, heading.original_column(), heading.extra_computed()});
    }
    return columns;
}

bool Global_Update_Parser() {
    return Global_Update_Parser_flag;
}
void SetGlobal_Update_Parser(bool value) {
    Global_Update_Parser_flag = value;
}

// ---- TSubParse ----------------------------------------------------------------------------------

TSubParse::TSubParse(UnicodeStringView AString, UnicodeStringView ATyped, TValuNodeClass ATVRef)
    : TheString(AString), TypedString(ATyped), TVRef(ATVRef) {
    // Parses at once, so an object from this constructor has a complete tree; a text that does not
    // parse leaves as EParseError and no object exists.
    Build(ATVRef);
}

// Stands in for a formula that failed to parse, so it keeps its place and text in the lists and
// later formulas keep their numbers. It has no tree; fErroneous makes GetComputedValue return the
// marker before the missing root matters.
std::unique_ptr<TSubParse> TSubParse::Erroneous(UnicodeStringView AString, UnicodeStringView ATyped,
                                                UnicodeStringView AMessage) {
    std::unique_ptr<TSubParse> sub(new TSubParse());
    sub->TheString = AString;
    sub->TypedString = ATyped;
    sub->TVRef = nullptr;
    sub->fErroneous = true;
    sub->fErrorMessage = AMessage;
    return sub;
}

// Always throws, so callers need no return after it. The problem is a piece of the internal form
// and is turned back into readable text; the formula itself is quoted as typed.
void TSubParse::ReportError(TParseErrorCode n, UnicodeStringView problem) const {
    throw EParseError(n, FormulaErrorMessage(TypedString, n, DisplayFormOfFormula(problem)));
}

// The node pointers are cleared along with the tree that owns the nodes. If IntoTree throws, root
// stays empty and the list may hold pointers to freed nodes, so nothing may use the list unless
// root is set.
void TSubParse::Build(TValuNodeClass tvr) {
    root.reset();
    fCurrentRowNodes.clear();
    TVRef = tvr;
    root = IntoTree(TheString);
}

// A node without a row of its own starts with 0 and is listed, so that GetComputedValue can set
// its row before each evaluation. A node with a fixed row is not listed and keeps it. The listed
// pointers own nothing; they stay valid while the tree lives, since moving a unique_ptr does not
// move the node.
std::unique_ptr<TNode> TSubParse::NewValueNode(long double value, const int32_t* level_row) {
    std::unique_ptr<TValuNode> node = TVRef(value, level_row ? *level_row : 0);
    if (!level_row)
        fCurrentRowNodes.push_back(node.get());
    return node;
}

// Builds strictly from left to right with no operator precedence: in "2+3*4" the 3 closes (2+3)
// before "*" is seen, and the result is 20. Only brackets, which recurse, change the order. An
// empty text, as from "()", is an error.
std::unique_ptr<TNode> TSubParse::IntoTree(UnicodeStringView s1) {
    // The level keeps one operand (what has been built so far), the operator waiting for its right
    // operand, and the functions and unary minuses waiting for the operand they apply to.
    std::unique_ptr<TNode> current;
    binOpType pending_op = bErr;
    std::vector<UnOpType> prefixes;
    // Once set, the row holds for the later values of the same level: in "3;2+5" both 3 and 5 get
    // row 2. Each bracket starts its own level with no row set, and a row set inside does not
    // reach outside.
    std::optional<int32_t> row; // empty: the evaluation's current row

    auto take_operand = [&](std::unique_ptr<TNode> node, UnicodeStringView token) {
        // Prefixes apply from the nearest to the operand outwards: a minus then a square root
        // before 4 gives sqrt first, then the negation, so -2. They bind to this operand alone,
        // before the waiting operator is used.
        for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p) {
            // A reference needs a bare value node, whose column and row can be looked up. A single
            // number in brackets still qualifies, because its level returns the node itself; a sum
            // or another function's result does not.
            if (IsReference(*p) && !dynamic_cast<TValuNode*>(node.get()))
                ReportError(TParseErrorCode::NumberExpected, token);
            node = std::make_unique<TUnOpNode>(*p, std::move(node));
        }
        prefixes.clear();
        if (!current) {
            current = std::move(node);
        } else if (pending_op == bErr) {
            // Two operands with nothing between them, as in "2(3)", end here; multiplication is
            // never implied.
            ReportError(TParseErrorCode::OperatorExpected, token);
        } else {
            current = std::make_unique<TBinOpNode>(pending_op, std::move(current), std::move(node));
            pending_op = bErr;
        }
    };

    size_t pos = 0;
    while (pos < s1.size()) {
        const char16_t c = s1[pos];
        const UnicodeStringView rest = s1.substr(pos);
        if (c == kFirstFunctionCode) {
            ++pos;
            take_operand(NewValueNode(std::numbers::pi_v<long double>, row ? &*row : nullptr),
                         rest.substr(0, 1));
        } else if (IsFunctionCode(c) || c == kUnaryMinusCode) {
            ++pos;
            prefixes.push_back(c == kUnaryMinusCode ? uNeg : FunctionOfCode(c));
        } else if (IsOperator(c)) {
            ++pos;
            // An operator can't come between a function (or a unary minus) and its operand.
            if (!prefixes.empty())
                ReportError(TParseErrorCode::BadExpression, rest.substr(0, 1));
            // A level can't begin with an operator. A leading minus does not get here, since
            // InternalFormOf has already made it a unary minus code.
            if (!current)
                ReportError(TParseErrorCode::NumberExpected, rest.substr(0, 1));
            pending_op = c == u'+' ? bAdd : c == u'-' ? bSub : c == u'*' ? bMul : bDiv;
        } else if (c == u'(') {
            // Looks for the bracket that closes this one by counting depth. The scan starts on the
            // "(" itself, so depth is at least 1 when a ")" is met and can't wrap below 0.
            size_t depth = 0, end = pos;
            for (; end < s1.size(); ++end) {
                if (s1[end] == u'(')
                    ++depth;
                else if (s1[end] == u')' && --depth == 0)
                    break;
            }
            if (end >= s1.size())
                ReportError(TParseErrorCode::MissingBracket, rest);
            const UnicodeStringView token = s1.substr(pos, end - pos + 1);
            pos = end + 1;
            // The inner level gets the text without its outer brackets, while the token keeps them
            // for error messages.
            take_operand(IntoTree(token.substr(1, token.size() - 2)), token);
        } else if (IsNumberChar(c)) {
            size_t end = pos;
            while (end < s1.size() && IsNumberChar(s1[end]))
                ++end;
            const UnicodeStringView token = s1.substr(pos, end - pos);
            pos = end;
            if (token.front() == u';')
                continue; // a row without a number
            const size_t semicolon = token.find(u';');
            // With no ";" the position is npos, and substr then takes the whole token as the
            // value.
            const std::optional<long double> value = DecimalOf(token.substr(0, semicolon));
            if (!value)
                ReportError(TParseErrorCode::InvalidNumber, token);
            if (semicolon != UnicodeStringView::npos) {
                // The "C" is not a number character, so it is still unread after a token such as
                // "3;" and must be skipped here, or the next turn would report it as invalid.
                if (pos < s1.size() && s1[pos] == u'C') {
                    ++pos; // ";C": the row stays as it is
                } else {
                    const std::optional<int32_t> new_row = IntegerOf(token.substr(semicolon + 1));
                    if (!new_row)
                        ReportError(TParseErrorCode::InvalidNumber, token);
                    row = *new_row;
                }
            }
            take_operand(NewValueNode(*value, row ? &*row : nullptr), token);
        } else {
            ReportError(TParseErrorCode::InvalidCharacter, rest);
        }
    }
    // Catches what the loop can't: an empty level, an operator with nothing to its right as in
    // "2+", and a function with no operand.
    if (!current || pending_op != bErr || !prefixes.empty())
        ReportError(TParseErrorCode::NumberExpected, s1);
    return current;
}

long double TSubParse::GetComputedValue(TValuNodeClass tvr, TQBBaseDataClass* from, int32_t r) {
    // Tested before anything is changed: an inner call for another row would otherwise overwrite
    // the node rows, or rebuild the tree, under the evaluation that is still running.
    if (fErroneous || fInEvaluation)
        return FormulaErrorMarkerValue();
    // The class of the value nodes is fixed when they are built, so a different tvr needs a new
    // tree; the same tvr reuses the old one for every row.
    if (!root || tvr != TVRef) {
        try {
            Build(tvr);
        } catch (const EParseError& e) {
            // Cannot happen for a text that parsed before; kept as an erroneous formula if it does.
            root.reset();
            fErroneous = true;
            fErrorMessage = e.Message();
            return FormulaErrorMarkerValue();
        }
    }
    // Must come before evaluating, because these nodes still hold the row of the previous call.
    for (TValuNode* node : fCurrentRowNodes)
        node->row = r;
    TEvaluationGuard guard(fInEvaluation);
    const long double v = root->ValueOf(from);
    // A formula that is one value node passes through no operator and so no Checked; this test
    // covers it.
    return std::isfinite(v) ? v : FormulaErrorMarkerValue();
}

// ---- TParseFormulaHandler -----------------------------------------------------------------------

TParseFormulaHandler::TParseFormulaHandler() = default;
TParseFormulaHandler::~TParseFormulaHandler() = default;

// Takes the problem as it is, unlike the TSubParse method, because here it comes from typed text
// with no codes in it. fFormulaConcerned must be set first, as it is the formula quoted.
void TParseFormulaHandler::ReportError(TParseErrorCode n, UnicodeStringView problem) const {
    throw EParseError(n, FormulaErrorMessage(fFormulaConcerned, n, problem));
}

// Removes only the ordinary space; a tab or a no-break space stays and is refused by the parser.
UnicodeString TParseFormulaHandler::WithoutSpaces(UnicodeStringView text) {
    UnicodeString result;
    result.reserve(text.size());
    for (char16_t c : text)
        if (c != u' ')
            result += c;
    return result;
}

// Works in three passes whose order matters: symbols and square brackets first, then function
// names, then minus signs, which are judged by the character before them in its final form.
// Expects column captions to be numbers already, since it would also rewrite text inside quotes.
UnicodeString TParseFormulaHandler::InternalFormOf(UnicodeStringView translated_columns) {
    UnicodeString s = WithoutSpaces(translated_columns);
    for (char16_t& c : s) {
        switch (c) {
        case u'\u00D7':
            c = u'*';
            break;
        case u'\u00F7':
            c = u'/';
            break;
        case u'\u00B7':
            c = u'.';
            break;
        case u'[':
            c = u'(';
            break;
        case u']':
            c = u')';
            break;
        default:
            break;
        }
    }
    // Each name is replaced throughout the text before the next is tried, so if one name contains
    // another, the longer one must come first in maths_functions.
    for (size_t i = 0; i < maths_functions.size(); ++i) {
        const UnicodeStringView name = maths_functions[i];
        const char16_t code = static_cast<char16_t>(kFirstFunctionCode + i);
        for (size_t at = s.find(name); at != UnicodeString::npos; at = s.find(name, at + 1))
            s.replace(at, name.size(), 1, code);
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != u'-')
            continue;
        // The start of the text counts as following "(", so "-3" starts with a unary minus. In
        // "2*-3" the minus follows an operator and is unary; in "5-3" it stays a subtraction.
        // Going left to right lets the second minus of "--3" see the first one already changed.
        // After the code for pi a minus is a subtraction.
        const char16_t before = i == 0 ? u'(' : s[i - 1];
        if (before == u'(' || IsOperator(before) || IsFunctionCode(before) || before == kUnaryMinusCode)
            s[i] = kUnaryMinusCode;
    }
    return s;
}

void TParseFormulaHandler::TranslateColumnReferences(const TGridHeaderList& Headings,
                                                     UnicodeString& the_string) {
    TranslateColumnReferences(FormulaColumnsOf(Headings), the_string);
}

void TParseFormulaHandler::TranslateColumnReferences(const TFormulaColumns& Columns,
                                                     UnicodeString& the_string) {
    // Kept for ReportError, before the replacements below alter the text.
    fFormulaConcerned = the_string;
    // Every turn searches again from the start. It ends because the replacement never holds a
    // quote: a name stops at the next quote, and a column number is digits.
    for (size_t open = the_string.find(u'"'); open != UnicodeString::npos; open = the_string.find(u'"')) {
        const size_t close = the_string.find(u'"', open + 1);
        if (close == UnicodeString::npos)
            ReportError(TParseErrorCode::QuotesForColumnNamesOnly,
                        UnicodeStringView(the_string).substr(open + 1));
        const UnicodeString name = the_string.substr(open + 1, close - open - 1);
        UnicodeString replacement;
        // A name with "#" gives the column directly: "#3" in quotes becomes 3, and the captions
        // are not searched.
        if (name.find(u'#') != UnicodeString::npos) {
            for (char16_t ch : name)
                if (ch != u'#')
                    replacement += ch;
        } else {
            // Captions must match exactly, spaces and case included, and the first of several
            // equal captions wins.
            const TFormulaColumn* found = nullptr;
            for (const TFormulaColumn& column : Columns) {
                if (column.caption == name) {
                    found = &column;
                    break;
                }
            }
            if (!found)
                ReportError(TParseErrorCode::UnknownColumn, name);
            // Uses the heading's original_column, not its position in the list.
            const std::string digits = std::to_string(found->original_column);
            replacement.assign(digits.begin(), digits.end());
        }
        the_string.replace(open, close - open + 1, replacement);
    }
}

bool TParseFormulaHandler::Translate_A_String(const TGridHeaderList& Headings,
                                              UnicodeStringView ATypedString) {
    return Translate_A_String(FormulaColumnsOf(Headings), ATypedString);
}

// Adds a formula at the end, so the numbers of those already there stay valid. A failure throws
// EParseError and leaves the lists untouched; the result is never false.
bool TParseFormulaHandler::Translate_A_String(const TFormulaColumns& Columns,
                                              UnicodeStringView ATypedString) {
    fNewStringAdded = false;
    UnicodeString text(ATypedString);
    // Captions must be replaced before spaces are removed, or a caption containing a space would
    // no longer be found.
    TranslateColumnReferences(Columns, text);
    fFormulaConcerned = ATypedString;
    UnicodeString original = WithoutSpaces(text);
    UnicodeString translated = InternalFormOf(original);
    // Both forms are stored as short strings; the length is tested before parsing, which also
    // bounds how deep brackets can nest.
    if (original.size() > kMaxFormulaLength || translated.size() > kMaxFormulaLength)
        ReportError(TParseErrorCode::TooLong, {});
    auto sub = std::make_unique<TSubParse>(translated, ATypedString, TVRef);
    try {
        StoredFormOf(original);
        StoredFormOf(translated);
    } catch (const EStreamError&) {
        // A formula that parses holds only characters the stored form has; kept as a safeguard.
        ReportError(TParseErrorCode::InvalidCharacter, original);
    }
    // Reserving all three lists first means the moves below need no memory and can't throw
    // halfway, which would leave the lists with different lengths.
    fSubParseList.reserve(fSubParseList.size() + 1);
    fOriginal_Strings.reserve(fOriginal_Strings.size() + 1);
    fTranslated_Strings.reserve(fTranslated_Strings.size() + 1);
    fSubParseList.push_back(std::move(sub));
    fOriginal_Strings.push_back(std::move(original));
    fTranslated_Strings.push_back(std::move(translated));
    fNewStringAdded = true;
    return fNewStringAdded;
}

// A number out of range or a null tvr gives the error marker. TVRef is remembered because formulas
// added or read later are parsed with it.
long double TParseFormulaHandler::GetComputedValue(int32_t which, TQBBaseDataClass* t, int32_t /*c*/,
                                                   int32_t r, TValuNodeClass tvr) {
    if (which < 0 || which >= Count() || !tvr)
        return FormulaErrorMarkerValue();
    fcurrent_string_num = which;
    TVRef = tvr;
    return fSubParseList[static_cast<size_t>(which)]->GetComputedValue(tvr, t, r);
}

bool TParseFormulaHandler::FormulaIsErroneous(int32_t n) const {
    return n >= 0 && n < Count() && fSubParseList[static_cast<size_t>(n)]->IsErroneous();
}

UnicodeString TParseFormulaHandler::FormulaError(int32_t n) const {
    if (n < 0 || n >= Count())
        return {};
    return fSubParseList[static_cast<size_t>(n)]->ErrorMessage();
}

// Writes the count, then all internal forms, then all typed forms, in the order ReadFromStream
// expects. Failures of any kind come back as false.
bool TParseFormulaHandler::SaveToStream(TQBStream& Stream) const {
    try {
        // The whole block is built first, so that a formula that can't be stored writes nothing.
        TQBMemoryStream block;
        block.WriteInt32(Count());
        for (const std::vector<UnicodeString>* strings : {&fTranslated_Strings, &fOriginal_Strings})
            for (const UnicodeString& s : *strings)
                WriteShortString(block, StoredFormOf(s));
        Stream.WriteBytes(block.Bytes());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Fills local lists and swaps them in only at the end, so a failed read returns false with the
// present formulas unchanged. A formula that does not parse is no failure: it is kept as an
// erroneous one.
bool TParseFormulaHandler::ReadFromStream(TQBStream& Stream) {
    std::vector<UnicodeString> translated, original;
    std::vector<std::unique_ptr<TSubParse>> subs;
    UnicodeString messages;
    try {
        // The count is checked against the stream before it sizes any memory, so a damaged count
        // can't ask for a huge allocation.
        const int32_t n = Stream.ReadInt32();
        // Each formula takes two short strings of at least a length byte each.
        Stream.CheckCountFits(n, 2, "formulas");
        translated.reserve(static_cast<size_t>(n));
        original.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            translated.push_back(ConvertedToWideString(ReadShortString(Stream), kFormulaCodePage));
        for (int32_t i = 0; i < n; ++i)
            original.push_back(ConvertedToWideString(ReadShortString(Stream), kFormulaCodePage));
        // Each formula is parsed from its typed form, so that every stored formula means what it
        // means when typed (earlier writers wrote a unary minus as "0-" in the internal form).
        subs.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // The stored internal form had to be read to reach the typed forms, but is replaced
            // here. No columns are needed, because the stored typed form already has numbers in
            // place of captions.
            translated[static_cast<size_t>(i)] = InternalFormOf(original[static_cast<size_t>(i)]);
            try {
                subs.push_back(std::make_unique<TSubParse>(translated[static_cast<size_t>(i)],
                                                           original[static_cast<size_t>(i)], TVRef));
            } catch (const EParseError& e) {
                subs.push_back(TSubParse::Erroneous(translated[static_cast<size_t>(i)],
                                                    original[static_cast<size_t>(i)], e.Message()));
                if (!messages.empty())
                    messages += u"\r\r";
                messages += e.Message();
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    fTranslated_Strings.swap(translated);
    fOriginal_Strings.swap(original);
    fSubParseList.swap(subs);
    fNewStringAdded = false;
    fcurrent_string_num = 0;
    // All errors are shown in one dialog, split by blank lines, and only after the swaps, so the
    // handler is complete while the dialog is open.
    if (!messages.empty()) {
        TDialogRequest request;
        request.Text = messages;
        request.Type = TMsgDlgType::Error;
        request.Buttons = mbOK;
        FormCentredMessageDlg(request);
    }
    return true;
}

void TParseFormulaHandler::MatchTo(const TGridHeaderList& Headings) {
    MatchTo(FormulaColumnsOf(Headings));
}

void TParseFormulaHandler::MatchTo(const TFormulaColumns& Columns) {
    // Goes backwards so that an erase does not shift the entries still to be visited.
    for (size_t i = fOriginal_Strings.size(); i-- > 0;) {
        bool has_column = false;
        for (const TFormulaColumn& column : Columns)
            has_column = has_column || (column.extra_computed && column.caption == fOriginal_Strings[i]);
        if (has_column) {
            // The same index goes from all three lists to keep them parallel. Formulas after it
            // move down by one, so numbers held elsewhere must be worked out again.
            fOriginal_Strings.erase(fOriginal_Strings.begin() + static_cast<std::ptrdiff_t>(i));
            fTranslated_Strings.erase(fTranslated_Strings.begin() + static_cast<std::ptrdiff_t>(i));
            fSubParseList.erase(fSubParseList.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Clears the shared flag whether or not anything was removed.
    SetGlobal_Update_Parser(false);
}

} // namespace phrasel
