/*
 * Builds, reads, saves and edits the column headings of the list grids. Each list type has a table
 * of column layouts, from which heading records are made, with captions derived from heading
 * numbers. A heading list is loaded from the user's customised file when that can be used,
 * otherwise from the table; MakeGridHeaderList then adds generated columns for two list types and
 * applies the screen colours. The display source, the collocation span and the detailed
 * consistency column count are module-wide, and must be set before a list is made because the
 * lists are derived from them.
 */
#include "framework/headings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

#include "framework/result_list_parts.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

const TUnitQuitLogger kQuitLog(u"iniFileU, ");

// ---- Module state ----------------------------------------------------------------------------

TDisplayMetricsSource& DisplaySource() {
    static TDisplayMetricsSource source;
    return source;
}

// Position codes count from 50, the centre: lower codes lie to the left and higher ones to the
// right. 45 and 55 thus span L5 to R5.
constexpr TCollocSpanCodes kDefaultCollocSpan{45, 55};

TCollocSpanCodes& CollocSpanState() {
    static TCollocSpanCodes span = kDefaultCollocSpan;
    return span;
}

int32_t& DetailedConsistencyColumns() {
    static int32_t n = 0;
    return n;
}

std::array<std::unique_ptr<TGridHeaderList>, kListTypeCount>& HeadingsTable() {
    static std::array<std::unique_ptr<TGridHeaderList>, kListTypeCount> table;
    return table;
}

UnicodeString Decimal(int64_t n) {
    return Format(u"%d", {n});
}

// ---- Caption texts -------------------------------------------------------------------------

// Heading numbers of the standard sets. They are stored in every heading record (and old streams
// make their captions from them), so a number keeps its meaning once given.
enum THeadingNumber : int32_t {
    // Starting at 1 leaves 0 for a record without a heading number, for which WideHStringFromN
    // answers an empty text. Number n has its text at kHeadingTexts[n - 1], so the two lists must
    // stay in the same order.
    hN = 1,
    hWord,
    hFreq,
    hPercent,
    hTexts,
    hLemmas,
    hSet,
    hKeyWord,
    hRCFreq,
    hKeyness,
    hP,
    hConcordance,
    hTag,
    hWordNumber,
    hSentence,
    hSentencePosition,
    hParagraph,
    hParagraphPosition,
    hHeading,
    hHeadingPosition,
    hSection,
    hSectionPosition,
    hFile,
    hDate,
    hWith,
    hRelation,
    hTotal,
    hLeft,
    hRight,
    hCluster,
    hLength,
    hRelated,
    hWords,
    hHits,
    hPer1000,
    hDispersion,
    hPlot,
    hSearchWord,
    hTimeline,
    hLinks,
    hLinkedKeyWords,
    hAssociates,
    hAssociate,
    hStrength,
    hSharedTexts,
    hText,
    hText1,
    hTokens1,
    hText2,
    hTokens2,
    hSharedTypes,
    hWord1,
    hWord2,
    hGap,
    hJoint,
    hMI,
    hZScore,
    hMI3,
    hLogLikelihood,
    hTScore,
    hDice,
    hChargram,
    hInitial,
    hFinal,
    hTranslation,
    hTextSize,
    hTokens,
    hTokensUsed,
    hSumOfEntries,
    hTypes,
    hTypeTokenRatio,
    hStandardisedTTR,
    hStandardisedTTRSD,
    hSTTRBasis,
    hMeanWordLength,
    hWordLengthSD,
    hSentences,
    hParagraphs,
    hHeadings,
    hSections,
    hMeanInWords,
    hStdDev,
    hNumbersRemoved,
    hStoplistTokens,
    hStoplistTypes,
    // Sets the size of kHeadingTexts and the upper limit of its lookup. A new named number goes
    // after the present last one, and this alias has to move with it.
    hLastNamed = hStoplistTypes,
    // 200 + a position code: the caption of a word position (L5, Centre, R3, ...).
    hPositionBase = 200,
    // 300 + n (1..50): words of n letters.
    hLetterWordsBase = 300,
};

// Codes 0 to 100 take the heading numbers 200 to 300. 300 is therefore R50, and the letter words
// begin at 301.
constexpr int32_t kMaxPositionCode = 100;
constexpr int32_t kMaxLetterWords = 50;

// Texts of the numbered captions, by number from hN.
constexpr std::array<UnicodeStringView, hLastNamed> kHeadingTexts = {
    _QBN,
    _QBWord,
    u"Freq.",
    u"%",
    _QBTexts,
    _QBLemmas,
    _QBSet,
    u"Key word",
    u"RC. Freq.",
    _QBKeyness,
    u"P",
    u"Concordance",
    u"Tag",
    u"Word #",
    u"Sent.",
    u"Sent. Pos.",
    u"Para.",
    u"Para. Pos.",
    u"Head.",
    u"Head. Pos.",
    u"Sect.",
    u"Sect. Pos.",
    u"File",
    _QBDate,
    _QBWith,
    _QBRelation,
    _QBTotal,
    _QBLeft,
    _QBRight,
    u"Cluster",
    u"Length",
    u"Related",
    u"Words",
    u"Hits",
    u"per 1,000",
    u"Dispersion",
    u"Plot",
    _QBSearchWord,
    u"Timeline",
    u"Links",
    u"Linked key words",
    u"Associates",
    u"Associate",
    u"Strength",
    u"Shared texts",
    u"Text",
    u"Text 1",
    u"Tokens 1",
    u"Text 2",
    u"Tokens 2",
    u"Shared types",
    u"Word 1",
    u"Word 2",
    u"Gap",
    u"Joint",
    u"MI",
    u"Z",
    u"MI3",
    u"Log L",
    u"T",
    u"Dice",
    u"Chargram",
    u"Initial",
    u"Final",
    u"Translation",
    u"Text size",
    u"Tokens (running words)",
    u"Tokens used for word list",
    u"Sum of entries",
    u"Types (distinct words)",
    u"Type/token ratio (TTR)",
    u"Standardised TTR",
    u"STTR std.dev.",
    u"STTR basis",
    u"Mean word length (in characters)",
    u"Word length std.dev.",
    u"Sentences",
    u"Paragraphs",
    u"Headings",
    u"Sections",
    u"Mean (in words)",
    u"Std.dev.",
    u"Numbers removed",
    u"Stoplist tokens",
    u"Stoplist types",
};

// An array with too few initialisers is filled up with empty views, so an empty last text reveals
// a missing one. A text in the wrong place would still pass.
static_assert(!kHeadingTexts.back().empty(), "a caption text for every named heading number");

// L5 for code 45, Centre for 50, R3 for 53.
UnicodeString PositionCaption(int32_t code) {
    if (code == 50)
        return UnicodeString(_QBCentre);
    if (code < 50)
        return UnicodeString(_QBL) + Decimal(50 - code);
    return UnicodeString(_QBR) + Decimal(code - 50);
}

// ---- Standard tables -----------------------------------------------------------------------

enum TColumnFlags : uint8_t {
    // These bits exist only in the layout tables. RecordOf spreads them over separate record
    // fields, with kHidden turned into its opposite, visible.
    kNumeric = 1,
    kCaseChangeable = 2,
    kEditable = 4,
    kHidden = 8,
};

enum TAlignment : uint8_t {
    // These values are put into the heading records as they stand and so reach saved streams;
    // renumbering them would change how saved columns are aligned.
    kCentred = 0,
    kLeft = 1,
    kRight = 2,
    kChart = 4,
    kConcordanceLine = 6,
};

// Threshold of columns whose numbers may be negative: every number shows.
constexpr float kShowAll = -999999.0f;

// Compile-time description of one column, turned into a heading record by RecordOf. The helpers
// below fill the fields by position, so a new field belongs at the end.
struct TColumnLayout {
    int32_t heading = 0;
    uint8_t alignment = kLeft;
    int16_t width = 60;
    uint8_t flags = 0;
    uint8_t decimals = 0;
    float threshold = 0;
    uint8_t position_code = 0;
};

// Stands first in every standard set. Other code relies on that: FillVisible starts at column 1 to
// leave it out, and MakeGridHeaderList gives column 0 the button colour.
constexpr TColumnLayout RowNumber() {
    return {hN, kRight, 40, kNumeric, 0, 0, 0};
}
constexpr TColumnLayout Num(int32_t heading, int16_t width = 60, uint8_t decimals = 0, float threshold = 0) {
    return {heading, kRight, width, kNumeric, decimals, threshold, 0};
}
constexpr TColumnLayout Percent(int16_t width = 50) {
    return Num(hPercent, width, 2);
}
constexpr TColumnLayout Txt(int32_t heading, int16_t width = 150, uint8_t flags = 0) {
    return {heading, kLeft, width, flags, 0, 0, 0};
}
// The case-changeable bit is added to whatever flags are passed, so WordColumn(hCluster, 0) still
// has it.
constexpr TColumnLayout WordColumn(int32_t heading = hWord, uint8_t flags = 0) {
    return Txt(heading, 150, static_cast<uint8_t>(kCaseChangeable | flags));
}
constexpr TColumnLayout SetColumn() {
    return Txt(hSet, 50, kEditable);
}
constexpr TColumnLayout Chart(int32_t heading) {
    return {heading, kChart, 250, 0, 0, 0, 0};
}
// The code is kept twice: within the heading number, from which the caption is made (245 gives
// L5), and by itself in position_code.
constexpr TColumnLayout Position(int32_t code) {
    return {hPositionBase + code, kLeft, 80, kCaseChangeable, 0, 0, static_cast<uint8_t>(code)};
}

// The index of a column in these tables becomes its original_column. When a column is added, its
// count in StandardSetOf must rise too, since entries beyond the count are ignored. Saved sets
// with fewer columns than the new count then give way to the full set.
constexpr TColumnLayout kWordListTable[] = {RowNumber(),     WordColumn(hWord, kEditable),
                                            Num(hFreq),      Percent(),
                                            Num(hTexts, 50), Percent(),
                                            Txt(hLemmas),    SetColumn()};

constexpr TColumnLayout kKeyWordTable[] = {
    RowNumber(), WordColumn(hKeyWord, kEditable), Num(hFreq),     Percent(),    Num(hTexts, 50), Num(hRCFreq),
    Percent(),   Num(hKeyness, 70, 2, kShowAll),  Num(hP, 80, 6), Txt(hLemmas), SetColumn()};

constexpr TColumnLayout kKeyWordDatabaseTable[] = {RowNumber(),        WordColumn(hKeyWord), Num(hTexts, 50),
                                                   Percent(),          Num(hFreq),           Num(hAssociates),
                                                   Txt(hRelated, 250), SetColumn()};

constexpr TColumnLayout kConsistencyRelationsTable[] = {
    RowNumber(),   Txt(hText1),       Num(hTokens1),         Txt(hText2),
    Num(hTokens2), Num(hSharedTypes), Num(hRelation, 60, 3), SetColumn()};

constexpr TColumnLayout kDetailedConsistencyTable[] = {
    RowNumber(), WordColumn(hWord, kEditable), Num(hTotal), Num(hTexts, 50), Num(hLemmas), SetColumn()};

// The relation column stands at index 3 with 3 decimals and a threshold of -999.999.
// CheckMIHeadings brings sets that lack the With column to the same layout, so the two must change
// together.
constexpr TColumnLayout kCollocateTable[] = {RowNumber(),     WordColumn(hWord, kEditable),
                                             Txt(hWith, 100), Num(hRelation, 60, 3, -999.999f),
                                             SetColumn(),     Num(hTexts, 50),
                                             Num(hTotal, 50), Num(hLeft, 50),
                                             Num(hRight, 50)};

// The concordance line and the date are written out in full because no helper gives their
// alignments. The date is right-aligned but not numeric, so no totals are shown for it.
constexpr TColumnLayout kConcordanceTable[] = {RowNumber(),
                                               {hConcordance, kConcordanceLine, 500, 0, 0, 0, 0},
                                               SetColumn(),
                                               Txt(hTag, 80),
                                               Num(hWordNumber),
                                               Num(hSentence, 50),
                                               Num(hSentencePosition, 50),
                                               Num(hParagraph, 50),
                                               Num(hParagraphPosition, 50),
                                               Num(hHeading, 50),
                                               Num(hHeadingPosition, 50),
                                               Num(hSection, 50),
                                               Num(hSectionPosition, 50),
                                               Txt(hFile),
                                               {hDate, kRight, 80, 0, 0, 0, 0},
                                               Num(hPercent, 40)};

constexpr TColumnLayout kKeyWordPlotTable[] = {RowNumber(),
                                               WordColumn(hKeyWord),
                                               Num(hDispersion, 60, 3),
                                               Num(hKeyness, 70, 2, kShowAll),
                                               Num(hLinks, 50),
                                               Num(hHits, 50),
                                               Chart(hPlot)};

constexpr TColumnLayout kConcordancePlotTable[] = {
    RowNumber(), Txt(hFile), Num(hWords), Num(hHits, 50), Num(hPer1000, 60, 2), Num(hDispersion, 60, 3),
    Chart(hPlot)};

// Column 4 is not numeric: a clusters list never keeps it so (see the stream reader).
constexpr TColumnLayout kClusterTable[] = {RowNumber(), WordColumn(hCluster, 0),   Num(hFreq),
                                           SetColumn(), Txt(hLength, 50, kHidden), Txt(hRelated, 250)};

// The positions L5 to R5 are fixed here and do not follow the global collocation span, unlike the
// generated columns of the collocates list.
constexpr TColumnLayout kPatternTable[] = {RowNumber(),  Position(45), Position(46), Position(47),
                                           Position(48), Position(49), Position(50), Position(51),
                                           Position(52), Position(53), Position(54), Position(55)};

constexpr TColumnLayout kAssociateTable[] = {
    RowNumber(), WordColumn(hAssociate, kEditable), Num(hStrength, 60, 3), Num(hSharedTexts), Percent(),
    SetColumn()};

constexpr TColumnLayout kFileNameTable[] = {RowNumber(), Txt(hFile, 300)};

constexpr TColumnLayout kLinkTable[] = {RowNumber(), WordColumn(hKeyWord), Num(hLinks, 50), Num(hHits, 50),
                                        Txt(hLinkedKeyWords, 300)};

constexpr TColumnLayout kTimelineTable[] = {RowNumber(),     Txt(hSearchWord),     Num(hWords),
                                            Num(hHits, 50),  Num(hPer1000, 60, 2), Num(hDispersion, 60, 3),
                                            Chart(hTimeline)};

constexpr TColumnLayout kAlignmentTable[] = {RowNumber(), Txt(hSentence, 300), Txt(hTranslation, 300)};

constexpr TColumnLayout kTextListTable[] = {RowNumber(), Txt(hText, 300)};

constexpr TColumnLayout kKeyWordClusterTable[] = {RowNumber(), WordColumn(hCluster), Num(hFreq)};

constexpr TColumnLayout kMutualInformationTable[] = {RowNumber(),
                                                     WordColumn(hWord1),
                                                     Num(hFreq),
                                                     WordColumn(hWord2),
                                                     Num(hFreq),
                                                     Num(hTexts, 50),
                                                     Num(hGap, 40),
                                                     Num(hJoint, 50),
                                                     Num(hMI, 60, 3, kShowAll),
                                                     Num(hZScore, 60, 3, kShowAll),
                                                     Num(hMI3, 60, 3, kShowAll),
                                                     Num(hLogLikelihood, 60, 3, kShowAll),
                                                     Num(hTScore, 60, 3, kShowAll),
                                                     Num(hDice, 60, 3, kShowAll),
                                                     SetColumn()};

constexpr TColumnLayout kChargramTable[] = {RowNumber(),       WordColumn(hChargram), Num(hFreq),
                                            Percent(),         Num(hTexts, 50),       Percent(),
                                            Num(hInitial, 50), Num(hFinal, 50),       SetColumn()};

// The statistics list: the text, then 76 statistics, then words of 1 to 50 letters.
constexpr int32_t kStatisticsColumns = 78;

// Works out a layout from the column number, which must not be negative. Columns 0 to 12 come from
// the first table, 13 to 24 are four groups of three, 25 to 27 come from the removed table, and
// the rest are letter words. Column 28 gets heading 300 + 28 - 28 + 1 = 301, words of one letter.
constexpr TColumnLayout StatisticsColumn(int32_t column) {
    constexpr TColumnLayout first[] = {RowNumber(),
                                       Txt(hFile),
                                       Num(hTextSize, 70),
                                       Num(hTokens, 70),
                                       Num(hTokensUsed, 70),
                                       Num(hSumOfEntries, 70),
                                       Num(hTypes, 70),
                                       Num(hTypeTokenRatio, 70, 2),
                                       Num(hStandardisedTTR, 70, 2),
                                       Num(hStandardisedTTRSD, 70, 2),
                                       Num(hSTTRBasis, 70),
                                       Num(hMeanWordLength, 70, 2),
                                       Num(hWordLengthSD, 70, 2)};
    constexpr int32_t kFirst = static_cast<int32_t>(std::size(first));
    // Sentences, paragraphs, headings and sections: each a count, its mean length and deviation.
    constexpr int32_t kUnits = 4 * 3;
    constexpr int32_t hUnitCounts[] = {hSentences, hParagraphs, hHeadings, hSections};
    constexpr TColumnLayout removed[] = {Num(hNumbersRemoved, 70), Num(hStoplistTokens, 70),
                                         Num(hStoplistTypes, 70)};
    constexpr int32_t kNamed = kFirst + kUnits + static_cast<int32_t>(std::size(removed));
    if (column < kFirst)
        return first[column];
    if (column < kFirst + kUnits) {
        // k / 3 picks the unit and k % 3 the figure. Column 19 has k = 6, which is unit 2 and
        // figure 0: the number of headings. Column 20 is then their mean length.
        const int32_t k = column - kFirst;
        switch (k % 3) {
        case 0:
            return Num(hUnitCounts[k / 3], 70);
        case 1:
            return Num(hMeanInWords, 70, 2);
        default:
            return Num(hStdDev, 70, 2);
        }
    }
    if (column < kNamed)
        return removed[column - kFirst - kUnits];
    return Num(hLetterWordsBase + column - kNamed + 1, 70);
}
// 28 repeats kNamed, which is local to the function above. A 79th column without another named one
// would get heading 351, for which there is no caption.
static_assert(kStatisticsColumns - 28 == kMaxLetterWords);

// The span may be empty although the count is not: the statistics list computes its columns one by
// one instead of keeping a table.
struct TStandardSet {
    std::span<const TColumnLayout> columns;
    int32_t count = 0;
};

// The standard set of a list type: its table and its number of columns (0 for no headings).
TStandardSet StandardSetOf(TListType type) {
    // The word-list kinds share one table and are caught before the switch. A type that has no
    // case below, such as 16 or 25, gets an empty set and so no headings.
    if (IsLikeWordList(type))
        return {kWordListTable, 8};
    switch (type) {
    case 1:
        return {kKeyWordTable, 11};
    case 2:
        return {kKeyWordDatabaseTable, 8};
    case 3:
        return {kConsistencyRelationsTable, 8};
    case 4:
        return {kDetailedConsistencyTable, 6};
    case 5:
        return {kCollocateTable, 9};
    case 10:
        return {kConcordanceTable, 16};
    case 11:
        return {kKeyWordPlotTable, 7};
    case 12:
        return {kConcordancePlotTable, 7};
    case 13:
        return {kClusterTable, 6};
    case 14:
        return {kPatternTable, 12};
    case 15:
        return {kAssociateTable, 6};
    case 17:
        return {kFileNameTable, 2};
    case 18:
        return {kLinkTable, 5};
    case 19:
        return {{}, kStatisticsColumns};
    case 20:
        return {kTimelineTable, 7};
    case 21:
        return {kAlignmentTable, 3};
    case 22:
        return {kTextListTable, 2};
    case 24:
        return {kKeyWordClusterTable, 3};
    case 28:
        return {kMutualInformationTable, 15};
    case 33:
        return {kChargramTable, 9};
    default:
        return {};
    }
}

// Leaves the caption and hint for the caller to fill in from the heading number. Black on white is
// only a start: MakeGridHeaderList puts the screen colours over it.
grid_head_type32 RecordOf(const TColumnLayout& layout, int32_t column) {
    grid_head_type32 r;
    r.Setalignment(layout.alignment);
    r.Seteditable((layout.flags & kEditable) != 0);
    r.Setthreshold(layout.threshold);
    r.Setdecimals(layout.decimals);
    r.Settext_colour(RGBColour(0, 0, 0));
    r.Setbackground_colour(RGBColour(255, 255, 255));
    r.Setcase_changeable((layout.flags & kCaseChangeable) != 0);
    r.Setnumeric((layout.flags & kNumeric) != 0);
    r.Setvisible((layout.flags & kHidden) == 0);
    r.Setoriginal_column(static_cast<int16_t>(column));
    r.Setwidth(layout.width);
    r.Setcase_kind(3);
    r.Setheading_number(layout.heading);
    r.Setposition_code(layout.position_code);
    return r;
}

// Needs the caption and the numeric mark to be set already. It only switches the colouring on; a
// record that has it and no longer qualifies keeps it.
void SetColourPercentagesFromCaption(grid_head_type32& r) {
    if (r.numeric() && r.caption == u"%")
        r.Setcolour_percentages(true);
}

// ---- Numbers as text -----------------------------------------------------------------------

// The value rounded to `precision` significant digits and written with `digits` decimals; a value
// with more integer digits than that is written in scientific form.
UnicodeString FixedWithPrecision(double value, int precision, int digits) {
    // NaN and infinity are answered first, as they have no exponent to be read below.
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";
    char buffer[64];
    // One digit before the point and precision - 1 after it give the significant digits, already
    // rounded. With precision 7, 1234567.891 becomes 1.234568e+06.
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, value);
    const char* e = std::strchr(buffer, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    // The exponent is taken after rounding. With precision 7, 1234567.891 has exponent 6 and is
    // written as 1234568.00 with two decimals; 9999999.9 rounds up to 1.000000e+07 and so stays in
    // scientific form.
    if (exponent >= precision) {
        std::snprintf(buffer, sizeof buffer, "%.*E", precision - 1, value);
    } else {
        const double rounded = std::strtod(buffer, nullptr);
        // Negative zero compares equal to 0 and is replaced by plain 0.0, so that its sign is not
        // written.
        std::snprintf(buffer, sizeof buffer, "%.*f", digits, rounded == 0 ? 0.0 : rounded);
    }
    UnicodeString text;
    const char16_t separator = DefaultFormatSettings().DecimalSeparator;
    for (const char* p = buffer; *p; ++p)
        text.push_back(*p == '.' ? separator : static_cast<char16_t>(*p));
    return text;
}

// ---- Warning box ---------------------------------------------------------------------------

void ShowFaultyFileWarning(UnicodeStringView file_name) {
    TDialogRequest request;
    request.Caption = UnicodeString(_QBWarning);
    request.Text = UnicodeString(file_name) + UnicodeString(_QBIsFaulty);
    request.Type = TMsgDlgType::Warning;
    request.Buttons = mbOK;
    FormCentredMessageDlg(request);
}

UnicodeString TextOf(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

// A customised file is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxCustomisedFileSize = 16 * 1024 * 1024;

} // namespace

// ---- grid_head_type32 ------------------------------------------------------------------------

std::size_t grid_head_type32::TotalOffset(int32_t i) {
    // The totals lie in the raw bytes of the record from offset 44, four bytes apart: total 0 at
    // 44, total 16 at 108. The check keeps a wrong index from reaching other bytes.
    if (i < 0 || i >= kColumnTotalsCount)
        throw std::out_of_range("column total outside 0..16");
    return 44 + static_cast<std::size_t>(i) * 4;
}

TColumnTotals grid_head_type32::column_totals() const {
    TColumnTotals totals{};
    for (int32_t i = 0; i < kColumnTotalsCount; ++i)
        totals[static_cast<size_t>(i)] = column_total(i);
    return totals;
}

void grid_head_type32::Setcolumn_totals(const TColumnTotals& v) {
    for (int32_t i = 0; i < kColumnTotalsCount; ++i)
        Setcolumn_total(i, v[static_cast<size_t>(i)]);
}

// ---- Display metrics -------------------------------------------------------------------------

void SetDisplayMetricsSource(TDisplayMetricsSource source) {
    DisplaySource() = std::move(source);
}

TDisplayMetrics CurrentDisplayMetrics() {
    const TDisplayMetricsSource& source = DisplaySource();
    // The source is asked at each call, so a change of screen colours reaches the lists made
    // afterwards. Without a source the default metrics are used.
    return source ? source() : TDisplayMetrics{};
}

// ---- TGridHeaderHolder -----------------------------------------------------------------------

TGridHeaderHolder TGridHeaderHolder::CreateBlank() {
    // ReadStream begins each column with such a record, so bytes that a stream's record does not
    // cover keep these values.
    const TDisplayMetrics metrics = CurrentDisplayMetrics();
    grid_head_type32 r;
    r.Setvisible(true);
    r.Settext_colour(metrics.WindowText);
    r.Setbackground_colour(metrics.Window);
    return TGridHeaderHolder(r);
}

bool ReadOldGridHeadings(TQBStream& Stream, int32_t /*version*/, grid_head_type32& record) {
    // The old record is laid over the leading bytes of the present one, and bytes beyond
    // kOldGridHeadSize keep what the caller had put there. The version makes no difference.
    Stream.ReadBuffer(record.Bytes(), kOldGridHeadSize);
    return true;
}

bool TGridHeaderHolder::ReadFromStream(TQBStream& Stream, int32_t version, const TGridHeaderList& list) {
    bool read;
    if (version >= 4) {
        Stream.ReadBuffer(data.Bytes(), kGridHeadRawSize);
        read = true;
    } else {
        read = ReadOldGridHeadings(Stream, version, data);
    }
    // The columns are read in order and each is added to the list after its reading, so the count
    // held is the index of the column being read.
    const int32_t held = list.Count();
    if (version <= 1 && data.heading_number() > 0) {
        // These streams hold no captions: they are made from the heading number.
        switch (data.heading_number()) {
        case kNumberedColumnHeading:
            if (held > 5) {
                data.hint = UnicodeString(_QBClickToSort);
                data.caption = Decimal(held - 1);
            }
            break;
        case kCollocatePositionHeading:
            if (held > 7) {
                data.hint = UnicodeString(_QBClickToSort);
                // The code d places left of the centre is 50 - d, which comes to lowest + k. With
                // lowest at 45, the column at index 8 has k = 0 and d = 5 and becomes L5; index 13
                // has d = 0 and becomes Centre. The span comes from the global setting at the time
                // of reading, not from the stream.
                const int32_t k = held - 8;
                const int32_t d = 50 - GlobalCollocSpan().lowest - k;
                data.caption = PositionCaption(50 - d);
                data.Setposition_code(static_cast<uint8_t>(50 - d));
            }
            break;
        default:
            // A number without a known text leaves both the caption and the hint empty.
            data.caption = WideHStringFromN(data.heading_number());
            data.hint = data.caption;
            SetColourPercentagesFromCaption(data);
            break;
        }
    } else if (read) {
        if (version >= 2) {
            // The hint comes before the caption, the order in which SaveToStream writes them.
            data.hint = ReadAString(Stream);
            data.caption = ReadAString(Stream);
        } else {
            // 8-bit captions of the earliest streams, in the Western code page.
            constexpr uint16_t kOldCaptionCodepage = 1252;
            data.hint = ConvertedToWideString(ReadShortString(Stream), kOldCaptionCodepage);
            data.caption = ConvertedToWideString(ReadShortString(Stream), kOldCaptionCodepage);
        }
        SetColourPercentagesFromCaption(data);
    }
    return read;
}

void TGridHeaderHolder::SaveToStream(TQBStream& Stream, int32_t version) {
    // Only the low byte of the version fits the record. The full number is written once by the
    // list, ahead of its columns.
    data.Setsaved_version(static_cast<uint8_t>(version & 0xFF));
    // The record has its present size whatever the version says, so the version passed must be at
    // least 4, from which ReadFromStream expects that size. The list raises its version before it
    // calls this.
    Stream.WriteBuffer(data.Bytes(), kGridHeadRawSize);
    WriteAString(Stream, data.hint);
    WriteAString(Stream, data.caption);
}

// ---- TGridHeaderList: columns ----------------------------------------------------------------

TGridHeaderList::TGridHeaderList(TListType list_type) : flist_type(list_type) {}

void TGridHeaderList::SetListType(TListType type) {
    // Setting the same type again keeps the columns. A different type empties the list, because
    // its columns belonged to the old type, and the caller then has to load a set.
    if (type == flist_type)
        return;
    flist_type = type;
    Clear();
}

void TGridHeaderList::RecomputeNonExtraComputedColumns() {
    // A stored copy of LastNonExtraColumn. Methods that add, remove or replace columns must
    // refresh it, or it would point at a column that has moved or gone.
    fNonExtraComputedColumns = LastNonExtraColumn();
}

void TGridHeaderList::Clear() {
    fItems.clear();
    RecomputeNonExtraComputedColumns();
}

void TGridHeaderList::Delete(int32_t index) {
    if (!InRange(index))
        return;
    fItems.erase(fItems.begin() + index);
    RecomputeNonExtraComputedColumns();
}

void TGridHeaderList::AddOne(const grid_head_type32& record) {
    fItems.emplace_back(record);
    RecomputeNonExtraComputedColumns();
}

void TGridHeaderList::Insert(int32_t index, const grid_head_type32& record) {
    // Count() + 1 is the limit because an index equal to Count() is allowed and appends the
    // column.
    CheckListIndex(index, Count() + 1);
    fItems.insert(fItems.begin() + index, TGridHeaderHolder(record));
    RecomputeNonExtraComputedColumns();
}

void TGridHeaderList::CopyFrom(const TGridHeaderList& Another) {
    if (&Another == this)
        return;
    // Columns and list type are taken over; the stream version and the mark of a customised set
    // stay those of this list.
    fItems = Another.fItems;
    flist_type = Another.flist_type;
    RecomputeNonExtraComputedColumns();
}

grid_head_type32 TGridHeaderList::GetHeading(int32_t index) const {
    // The answer is a copy, empty for a wrong index. Changes made to it take effect only when it
    // is handed back through PutHeading.
    if (!InRange(index))
        return {};
    return At(index);
}

void TGridHeaderList::PutHeading(int32_t index, const grid_head_type32& record) {
    if (!InRange(index))
        return;
    // Replaces the whole record, caption and hint included, so callers that change one field start
    // from GetHeading.
    At(index) = record;
    RecomputeNonExtraComputedColumns();
}

UnicodeString TGridHeaderList::GetCaption(int32_t index) const {
    // An index past the end gives an empty text, while a negative one goes on to CheckListIndex.
    // SetCaption makes the same distinction; SetHeadingCaption ignores both kinds.
    if (index >= Count())
        return {};
    CheckListIndex(index, Count());
    return At(index).caption;
}

void TGridHeaderList::SetCaption(int32_t index, UnicodeStringView text) {
    if (index >= Count())
        return;
    CheckListIndex(index, Count());
    At(index).caption = UnicodeString(text);
}

void TGridHeaderList::SetHeadingCaption(int32_t index, UnicodeStringView text) {
    if (InRange(index))
        At(index).caption = UnicodeString(text);
}

void TGridHeaderList::SetDecimals(int32_t index, uint8_t value) {
    if (InRange(index))
        At(index).Setdecimals(value);
}

int32_t TGridHeaderList::GetAlignment(int32_t index) const {
    // A missing column counts as right-aligned, as number columns are.
    return InRange(index) ? static_cast<int32_t>(At(index).alignment()) : static_cast<int32_t>(kRight);
}

void TGridHeaderList::SetColumnWidth(int32_t index, int32_t width) {
    if (!InRange(index))
        return;
    grid_head_type32 r = GetHeading(index);
    // The record holds 16 bits. Without the clamp a width of 40000 would turn into -25536; with it
    // the width becomes 32767.
    r.Setwidth(static_cast<int16_t>(std::clamp<int32_t>(width, INT16_MIN, INT16_MAX)));
    PutHeading(index, r);
}

void TGridHeaderList::SetColumnVisible(int32_t index, bool flag) {
    if (!InRange(index))
        return;
    grid_head_type32 r = GetHeading(index);
    r.Setvisible(flag);
    PutHeading(index, r);
}

TColumnTotals TGridHeaderList::GetColumnTotals(int32_t index) const {
    return InRange(index) ? At(index).column_totals() : TColumnTotals{};
}

void TGridHeaderList::SetColumnTotals(int32_t index, const TColumnTotals& value) {
    if (InRange(index))
        At(index).Setcolumn_totals(value);
}

UnicodeString TGridHeaderList::ColumnTotalData(int32_t aCol) const {
    if (!InRange(aCol))
        return {};
    const grid_head_type32& r = At(aCol);
    if (!r.numeric())
        return UnicodeString(_QBNonNumerical);
    UnicodeString text;
    for (int32_t i = 0; i < kColumnTotalsCount; ++i) {
        if (i > 0)
            text += u"; ";
        const UnicodeStringView name = TBaseDescriptivesStrings[static_cast<size_t>(i)];
        // The first five names are used as they are. Later ones are formats that take a block
        // number and the number of blocks: i = 5 is block 1 and i = 16 is block 12.
        text += i < 5 ? UnicodeString(name) : Format(name, {i - 4, kColumnTotalBlocks});
        text += u" = ";
        text += FixedWithPrecision(r.column_total(i), 7, 2);
    }
    return text;
}

int32_t TGridHeaderList::LastVisibleColumn() const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (At(i).visible())
            return i;
    // 0 is also the answer for an empty list or when no column is visible, so it does not prove
    // that column 0 is shown. LastNonExtraColumn answers 0 in the same way.
    return 0;
}

int32_t TGridHeaderList::VisibleColumnCount() const {
    return static_cast<int32_t>(std::count_if(fItems.begin(), fItems.end(),
                                              [](const TGridHeaderHolder& h) { return h.data.visible(); }));
}

int32_t TGridHeaderList::LastNonExtraColumn() const {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!At(i).extra_computed())
            return i;
    return 0;
}

void TGridHeaderList::SetMainSortColumn(int32_t colnumber, bool ascending) {
    // All markers are cleared first, so at most one column carries one. A column number out of
    // range, such as -1, thus leaves the list without a sort marker.
    for (TGridHeaderHolder& h : fItems)
        h.data.Setsort_marker(0);
    if (InRange(colnumber))
        At(colnumber).Setsort_marker(ascending ? 2 : 1);
}

void TGridHeaderList::SetDateHeadingsBasis(uint8_t basis, bool rounded) {
    for (TGridHeaderHolder& h : fItems) {
        h.data.Setdate_basis(basis);
        h.data.Setrounded(rounded);
    }
}

void TGridHeaderList::EnsureColoursDiffer(int32_t index) {
    if (!InRange(index))
        return;
    // Text in the colour of its background could not be read. ReadStream calls this for the
    // columns it has read, since their colours come from the file.
    grid_head_type32& r = At(index);
    TColor text = r.text_colour();
    TColor background = r.background_colour();
    ForceColoursToDiffer(text, background);
    r.Settext_colour(text);
    r.Setbackground_colour(background);
}

void TGridHeaderList::CheckMIHeadings() {
    // Gives a set with a relation column but no With column the missing one. Once it is there the
    // loop returns early, so a second call changes nothing.
    int32_t relation = -1;
    for (int32_t i = 0; i < Count(); ++i) {
        if (At(i).caption == _QBWith)
            return;
        if (At(i).caption == _QBRelation)
            relation = i;
    }
    if (Count() <= 4 || relation < 0)
        return;
    // A copy, not a reference: Insert may move the stored columns. The new column keeps the width
    // and colours of the relation column, and only the fields set below differ.
    grid_head_type32 with = At(relation);
    with.Setnumeric(false);
    with.caption = UnicodeString(_QBWith);
    with.hint = UnicodeString(_QBSearchWord);
    with.Setdecimals(0);
    with.Setthreshold(0);
    Insert(2, with);
    // The columns after the new one have moved up by one, so their original positions are numbered
    // again.
    for (int32_t i = 3; i < Count(); ++i)
        At(i).Setoriginal_column(static_cast<int16_t>(i));
    // A relation column that stood at index 2 is now at 3. It gets the threshold and decimals it
    // has in kCollocateTable.
    At(3).Setthreshold(-999.999f);
    At(3).Setdecimals(3);
}

void TGridHeaderList::CopyToArray(TGrid_header_array& array, int32_t minimum) const {
    array.clear();
    array.reserve(fItems.size());
    for (const TGridHeaderHolder& h : fItems) {
        array.push_back(h.data);
        grid_head_type32& r = array.back();
        // The column is recognised by its original position, so it gets its minimum width even
        // after it has been moved. With a minimum of 200, a width of 150 becomes 200 and one of
        // 300 stays. A minimum of 0 or less changes no width.
        if (minimum > 0 && r.original_column() == 1)
            r.Setwidth(
                static_cast<int16_t>(std::min<int32_t>(std::max<int32_t>(minimum, r.width()), INT16_MAX)));
    }
}

// ---- TGridHeaderList: standard and customised sets -------------------------------------------

void TGridHeaderList::AppendStandardSet(TListType type) {
    // Adds to the columns already held, so LoadStandardSet clears the list before it calls this.
    TGrid_header_array standard;
    MakeStandardHeadings(type, standard);
    for (const grid_head_type32& r : standard)
        fItems.emplace_back(r);
    RecomputeNonExtraComputedColumns();
}

bool TGridHeaderList::LoadStandardSet(TListType type) {
    Clear();
    custom_list_read = false;
    flist_type = type;
    const UnicodeString name = CustomisedHeadingsFileName(type);
    // The customised file goes first. If it cannot be used, ReadCustomised leaves the list empty,
    // so the standard columns are not added to a half-read set. The answer is true either way.
    if (!name.empty() && DriveAndFileExist(name) && ReadCustomised(type))
        return true;
    AppendStandardSet(type);
    return true;
}

bool TGridHeaderList::ReadCustomised(TListType type) {
    const UnicodeString name = CustomisedHeadingsFileName(type);
    // A failure of any kind ends with an empty list, but not all are reported. A missing file and
    // one with too few columns pass silently; an unreadable or corrupt file is logged and shown to
    // the user.
    if (name.empty() || !DriveAndFileExist(name)) {
        Clear();
        return false;
    }
    std::string bytes;
    UnicodeString error;
    if (!ReadWholeFile(name, bytes, &error, kMaxCustomisedFileSize)) {
        AddToLogFile(error);
        Clear();
        ShowFaultyFileWarning(name);
        return false;
    }
    TQBMemoryStream stream(std::move(bytes));
    try {
        if (ReadStream(stream, &type) != TReadResult::kRead) {
            Clear();
            return false;
        }
    } catch (const std::exception& e) {
        AddToLogFile(name + u": " + TextOf(e));
        Clear();
        ShowFaultyFileWarning(name);
        return false;
    }
    // Set after ReadStream, which copies the earlier value of this mark back into the list when it
    // succeeds.
    custom_list_read = true;
    return true;
}

bool TGridHeaderList::SaveAsCustomised(TListType type, UnicodeString* error) {
    const UnicodeString name = CustomisedHeadingsFileName(type);
    if (name.empty()) {
        UnicodeString reason;
        // The file name is empty only when there is no folder; the folder is asked for again to
        // learn the reason.
        UserReadWriteFolder(&reason);
        if (error)
            *error = reason;
        return false;
    }
    // The stream is completed in memory before the file is touched, so a failure in making it
    // leaves an existing customised file as it was.
    TQBMemoryStream stream;
    if (!SaveToStream(stream, error))
        return false;
    return WriteFileAtomically(name, stream.Bytes(), error);
}

// ---- TGridHeaderList: the stream -------------------------------------------------------------

TGridHeaderList::TReadResult TGridHeaderList::ReadStream(TQBStream& Stream,
                                                         const TListType* customised_type) {
    // Everything is read into a separate list and moved over at the very end. An exception or a
    // refusal on the way leaves this list as it was.
    TGridHeaderList fresh(flist_type);
    fresh.custom_list_read = custom_list_read;
    Stream.ReadInt32(); // the column count; the one after the version is used
    fresh.flist_type = Stream.ReadUInt8();
    if (customised_type && fresh.flist_type != *customised_type)
        throw EStreamError("the file holds the headings of list type " + std::to_string(fresh.flist_type));
    // A negative number is the negated version and the column count follows it; otherwise the
    // number is the column count itself and the version is 0. So -4 and then 12 means version 4
    // with 12 columns, and a plain 12 means version 0 with 12 columns.
    const int32_t first = Stream.ReadInt32();
    int32_t version = 0;
    int32_t n = first;
    if (first < 0) {
        // Refused because the negation below would overflow: 2147483648 does not fit an Int32.
        if (first == INT32_MIN)
            throw EStreamError("corrupt headings version");
        version = -first;
        n = Stream.ReadInt32();
    }
    fresh.fQBVersion = version;
    // The count is checked against the smallest size of a column before memory is reserved for it.
    Stream.CheckCountFits(n, version >= 4 ? kGridHeadRawSize : kOldGridHeadSize, "heading columns");
    constexpr TListType kClusterList = 13;
    constexpr int32_t kClusterTextColumn = 4;
    fresh.fItems.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TGridHeaderHolder holder = TGridHeaderHolder::CreateBlank();
        holder.ReadFromStream(Stream, version, fresh);
        if (fresh.flist_type == kClusterList && i == kClusterTextColumn)
            holder.data.Setnumeric(false);
        fresh.fItems.push_back(std::move(holder));
    }
    // A customised file must not lead to LoadStandardSet here, as that would open the same file
    // again and never end. It is refused instead, and the caller turns to the standard table. For
    // other streams the columns just read are replaced by the customised or standard set of the
    // type.
    if (OfficialStandardNOfHeaders(fresh.flist_type) > n) {
        // A set of an older layout: its own column settings give way to the full set.
        if (customised_type)
            return TReadResult::kTooFewColumns;
        fresh.LoadStandardSet(fresh.flist_type);
    } else {
        for (int32_t i = 0; i < fresh.Count(); ++i)
            fresh.EnsureColoursDiffer(i);
    }
    // Needed because the columns were put straight into fItems, past AddOne.
    fresh.RecomputeNonExtraComputedColumns();
    fItems = std::move(fresh.fItems);
    flist_type = fresh.flist_type;
    fQBVersion = fresh.fQBVersion;
    custom_list_read = fresh.custom_list_read;
    fNonExtraComputedColumns = fresh.fNonExtraComputedColumns;
    return TReadResult::kRead;
}

bool TGridHeaderList::ReadFromStream(TQBStream& Stream, UnicodeString* error) {
    try {
        ReadStream(Stream, nullptr);
        return true;
    } catch (const std::exception& e) {
        // The stream's name is put before the message when it has one. The list keeps its earlier
        // columns.
        if (error)
            *error = Stream.Name().empty() ? TextOf(e) : Stream.Name() + u": " + TextOf(e);
        return false;
    }
}

bool TGridHeaderList::SaveToStream(TQBStream& Stream, UnicodeString* error) {
    try {
        // Columns are written in the present form, so a lower version kept from an earlier read
        // must not be saved with them. The raised number stays with the list, even if the writing
        // then fails.
        fQBVersion = std::max(fQBVersion, kHeadingsStreamVersion);
        // The count is written twice: ReadStream passes over this one and uses the one after the
        // version.
        Stream.WriteInt32(Count());
        Stream.WriteUInt8(static_cast<uint8_t>(flist_type));
        // Negative, so that a reader can tell a version from a column count in this place.
        Stream.WriteInt32(-fQBVersion);
        Stream.WriteInt32(Count());
        for (TGridHeaderHolder& h : fItems)
            h.SaveToStream(Stream, fQBVersion);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = Stream.Name().empty() ? TextOf(e) : Stream.Name() + u": " + TextOf(e);
        return false;
    }
}

// ---- Standard sets and list types ------------------------------------------------------------

int32_t OfficialStandardNOfHeaders(TListType type) {
    return StandardSetOf(type).count;
}

bool IsLikeWordList(TListType type) {
    switch (type) {
    case 0:
    case 6:
    case 7:
    case 8:
    case 9:
    case 23:
        return true;
    default:
        return false;
    }
}

UnicodeString WideHStringFromN(int32_t heading_number) {
    // Three ranges of numbers have texts: 2 gives the word caption at index 1, 253 gives R3, and
    // 304 gives "4-letter words". Numbers between the ranges, such as 150, and those above 350
    // give an empty text.
    if (heading_number >= hN && heading_number <= hLastNamed)
        return UnicodeString(kHeadingTexts[static_cast<size_t>(heading_number - hN)]);
    if (heading_number >= hPositionBase && heading_number <= hPositionBase + kMaxPositionCode)
        return PositionCaption(heading_number - hPositionBase);
    if (heading_number > hLetterWordsBase && heading_number <= hLetterWordsBase + kMaxLetterWords)
        return Decimal(heading_number - hLetterWordsBase) + u"-letter words";
    return {};
}

UnicodeString list_type_as_string(TListType type) {
    // These names are also part of the customised file names, so changing one would leave files
    // already saved under the old name unread. Types without a name here, such as 6, are told
    // apart by their number.
    switch (type) {
    case 0:
        return u"Word list";
    case 1:
        return u"Key words";
    case 2:
        return u"Key-words database";
    case 3:
        return u"Consistency relations";
    case 4:
        return u"Detailed consistency";
    case 5:
        return u"Collocates";
    case 10:
        return u"Concordance";
    case 11:
        return u"Key-words plot";
    case 12:
        return u"Concordance plot";
    case 13:
        return u"Clusters";
    case 14:
        return u"Patterns";
    case 15:
        return u"Associates";
    case 16:
        return u"Clumps";
    case 17:
        return u"File names";
    case 18:
        return u"Links";
    case 19:
        return u"Statistics";
    case 20:
        return u"Timeline";
    case 21:
        return u"Alignment list";
    case 22:
        return u"Text list";
    case 23:
        return u"Index";
    case 24:
        return u"Key-words clusters";
    case 25:
        return u"No list";
    case 28:
        return u"Mutual information";
    case 33:
        return u"Chargrams";
    case 42:
        // Not a list: the process-time entry of sorting, named in the timing notes.
        return u"Sorting";
    default:
        return u"List type " + Decimal(type);
    }
}

UnicodeString CustomisedHeadingsFileName(TListType type) {
    const UnicodeString folder = UserReadWriteFolder();
    if (folder.empty())
        return {};
    // Nothing is put between the folder and the name, so the folder has to end in a path
    // separator.
    return folder + list_type_as_string(type) + u" customised.dat";
}

void MakeStandardHeadings(TListType type, TGrid_header_array& array) {
    const TStandardSet set = StandardSetOf(type);
    // Whatever the array held before is dropped; a type without headings leaves it empty.
    array.assign(static_cast<size_t>(set.count), grid_head_type32{});
    for (int32_t c = 0; c < set.count; ++c) {
        grid_head_type32& r = array[static_cast<size_t>(c)];
        if (type == 19)
            r = RecordOf(StatisticsColumn(c), c);
        else if (static_cast<size_t>(c) < set.columns.size())
            r = RecordOf(set.columns[static_cast<size_t>(c)], c);
        else
            continue;
        // The caption must come first, because both the hint and the percentage test below are
        // taken from it.
        r.caption = WideHStringFromN(r.heading_number());
        // A dispersion plot's heading says what its marks mean.
        r.hint = r.heading_number() == hPlot ? UnicodeString(_QBPlotMarksHint) : r.caption;
        SetColourPercentagesFromCaption(r);
        TColor text = r.text_colour();
        TColor background = r.background_colour();
        ForceColoursToDiffer(text, background);
        r.Settext_colour(text);
        r.Setbackground_colour(background);
    }
}

namespace {

// Generated columns a customised set was saved with (from a live list) are dropped before the
// list makes its own, so that they are not doubled.
void DropGeneratedColumns(TGridHeaderList& list, int32_t standard, int32_t help_context) {
    // Goes backwards so that a deletion does not shift columns still to be looked at. Those below
    // the standard count stay, whatever their help context.
    for (int32_t i = list.Count() - 1; i >= standard; --i)
        if (list.GetHeading(i).help_context() == help_context)
            list.Delete(i);
}

void NumberFrom(TGridHeaderList& list, int32_t first) {
    // Makes the present place of each column from the first one on its original position, which is
    // needed once columns have been dropped or put in.
    for (int32_t i = std::max(first, 0); i < list.Count(); ++i) {
        grid_head_type32 r = list.GetHeading(i);
        r.Setoriginal_column(static_cast<int16_t>(i));
        list.PutHeading(i, r);
    }
}

void AddDetailedConsistencyColumns(TGridHeaderList& list, int32_t standard, const TDisplayMetrics& metrics) {
    DropGeneratedColumns(list, standard, kDetailedConsistencyTextHelpContext);
    // The last standard column serves as a pattern, so the new columns take over its colours and
    // other settings. The caller has made sure that it exists.
    grid_head_type32 templ = list.GetHeading(standard - 1);
    templ.Sethelp_context(kDetailedConsistencyTextHelpContext);
    // Frequencies, aligned as the other numbers are (the template is the text column before them).
    templ.Setalignment(kRight);
    templ.Setnumeric(true);
    templ.Setvisible(true);
    // Three quarters of an inch. The division comes first and drops its remainder: 96 pixels give
    // 3 * 24 = 72, and 110 give 3 * 27 = 81.
    templ.Setwidth(static_cast<int16_t>(std::clamp(3 * (metrics.PixelsPerInch / 4), 0, INT16_MAX)));
    for (int32_t i = 1; i <= DetailedConsistencyColumnCount(); ++i) {
        grid_head_type32 column = templ;
        column.caption = Decimal(i);
        list.AddOne(column);
    }
    NumberFrom(list, standard - 1);
}

void AddCollocatePositionColumns(TGridHeaderList& list, int32_t standard) {
    DropGeneratedColumns(list, standard, kCollocatePositionHelpContext);
    grid_head_type32 templ = list.GetHeading(standard - 1);
    templ.Sethelp_context(kCollocatePositionHelpContext);
    templ.hint = UnicodeString(_QBClickToSort);
    templ.Setcase_changeable(true);
    const TCollocSpanCodes span = GlobalCollocSpan();
    auto position = [&templ](int32_t code) {
        grid_head_type32 column = templ;
        column.Setposition_code(static_cast<uint8_t>(code));
        column.caption = PositionCaption(code);
        return column;
    };
    // Each column goes in at the same index and pushes the earlier ones to the right, so counting
    // down leaves the codes rising. For a list of nine columns and the span 45 to 55, L5 to L1 end
    // at indices 9 to 13, Centre at 14, and R1 to R5 at 15 to 19.
    for (int32_t code = 49; code >= span.lowest; --code)
        list.Insert(standard, position(code));
    // The centre is added even when the span has no width on either side.
    list.AddOne(position(50));
    for (int32_t code = 51; code <= span.highest; ++code)
        list.AddOne(position(code));
    NumberFrom(list, standard - 1);
}

} // namespace

std::unique_ptr<TGridHeaderList> MakeGridHeaderList(TListType type, uint8_t date_basis, bool rounded) {
    auto list = std::make_unique<TGridHeaderList>(type);
    list->LoadStandardSet(type);
    const TDisplayMetrics metrics = CurrentDisplayMetrics();
    const int32_t standard = OfficialStandardNOfHeaders(type);
    constexpr TListType kDetailedConsistencyList = 4;
    constexpr TListType kCollocateList = 5;
    // Generated columns need a standard column as their pattern, so a list without a full standard
    // set gets none.
    if (standard > 0 && list->Count() >= standard) {
        if (type == kDetailedConsistencyList)
            AddDetailedConsistencyColumns(*list, standard, metrics);
        else if (type == kCollocateList)
            AddCollocatePositionColumns(*list, standard);
    }
    list->SetDateHeadingsBasis(date_basis, rounded);
    // Comes after the generated columns so that they are coloured too. The screen colours replace
    // those of a customised file, and column 0 is set off by the button colour.
    for (int32_t i = 0; i < list->Count(); ++i) {
        grid_head_type32 r = list->GetHeading(i);
        r.Settext_colour(metrics.WindowText);
        r.Setbackground_colour(i == 0 ? metrics.ButtonFace : metrics.Window);
        list->PutHeading(i, r);
    }
    return list;
}

std::unique_ptr<TGridHeaderList> MakeDefaultGridHeaderList(TListType type) {
    return MakeGridHeaderList(type, 0, false);
}

// ---- Collocation span ------------------------------------------------------------------------

TCollocSpanCodes CollocSpan(int32_t left_horizon, int32_t right_horizon, bool in_use) {
    if (!in_use)
        return {};
    // The limits keep the codes within 0 to 100, for which there are captions. Horizons of 5 and 5
    // give 45 and 55; 60 and 3 give 0 and 53.
    const int32_t left = std::clamp(left_horizon, 0, 50);
    const int32_t right = std::clamp(right_horizon, 0, 50);
    return {static_cast<uint8_t>(50 - left), static_cast<uint8_t>(50 + right)};
}

void SetGlobalCollocSpan(int32_t left_horizon, int32_t right_horizon) {
    // Lists already made keep their columns; the new span shows in lists made or read afterwards.
    CollocSpanState() = CollocSpan(left_horizon, right_horizon, true);
}

TCollocSpanCodes GlobalCollocSpan() {
    return CollocSpanState();
}

int32_t DetailedConsistencyColumnCount() {
    return DetailedConsistencyColumns();
}

void SetDetailedConsistencyColumnCount(int32_t n) {
    // Taken as it is. 0 or less gives no numbered columns, as the loop that adds them counts from
    // 1. Lists already made do not change.
    DetailedConsistencyColumns() = n;
}

// ---- Offering columns ------------------------------------------------------------------------

namespace {

template <class TGet>
int32_t FillVisible(TQBStringList<int32_t>& strings, int32_t count, int32_t column, TGet get) {
    strings.Clear();
    int32_t found = -1;
    for (int32_t i = 1; i < count; ++i) {
        const grid_head_type32& r = get(i);
        if (!r.visible())
            continue;
        // The column number travels with the caption, because places in the strings and column
        // numbers part once a hidden column is skipped. With column 2 hidden, column 3 is the
        // second string added.
        const int32_t at = strings.Add(r.caption, i);
        if (i == column)
            found = at;
    }
    // Still -1 when the wanted column is hidden, is column 0 or does not exist.
    return found;
}

} // namespace

int32_t FillStringsWithVisibleHeadings(TQBStringList<int32_t>& strings, const TGridHeaderList& headings,
                                       int32_t column) {
    // GetHeading answers by value, so its result is kept here for the reference that the function
    // below hands out. It is good until the next call, which is enough because FillVisible is done
    // with each heading before it asks for another.
    grid_head_type32 current;
    return FillVisible(strings, headings.Count(), column, [&](int32_t i) -> const grid_head_type32& {
        current = headings.GetHeading(i);
        return current;
    });
}

int32_t FillStringsWithVisibleHeadingsFromArray(TQBStringList<int32_t>& strings,
                                                const TGrid_header_array& array, int32_t column) {
    return FillVisible(strings, static_cast<int32_t>(array.size()), column,
                       [&](int32_t i) -> const grid_head_type32& { return array[static_cast<size_t>(i)]; });
}

// ---- Start-up table --------------------------------------------------------------------------

void InitialiseHeadingsTable() {
    // The other types keep a null entry. Making these lists reads the display metrics and any
    // customised files, so the metrics source must be installed before this runs.
    for (TListType type : {0, 1, 10})
        HeadingsTable()[static_cast<size_t>(type)] = MakeDefaultGridHeaderList(type);
}

const TGridHeaderList* StartupHeadingList(TListType type) {
    if (type < 0 || type >= kListTypeCount)
        return nullptr;
    // The table keeps ownership. The pointer is good until the table is filled again or freed, and
    // is null for a type that was not set up.
    return HeadingsTable()[static_cast<size_t>(type)].get();
}

void FreeHeadingsTable() {
    for (std::unique_ptr<TGridHeaderList>& list : HeadingsTable())
        list.reset();
}

void ResetHeadingsForTests() {
    CollocSpanState() = kDefaultCollocSpan;
    DetailedConsistencyColumns() = 0;
    DisplaySource() = nullptr;
    FreeHeadingsTable();
}

} // namespace phrasel
