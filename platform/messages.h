/*
 * Pairs an argument type that remembers what it holds with message texts fixed at compile time. In
 * Format(_QBNFound, {1234567}) the constructor of TFormatArg notes the kind of the value, Format
 * checks it against the specifier, and the result is "1,234,567 found". The compiler does not
 * compare a template with its arguments, so a changed specifier, or a changed order of specifiers,
 * means going through the callers as well. The texts are inline constexpr views of literals: they
 * own nothing, live as long as the program and need no start-up code. The separators behind
 * DefaultFormatSettings are the changeable state shared by the callers.
 */
#pragma once
// The message catalogue: every text shown to the user, by name, and Format, which fills the
// %-specifiers of a template.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/types.h"

namespace phrasel {

// Stores a failure text for a caller that asked for one (error not null).
inline void SetError(UnicodeString* error, UnicodeString text) {
    // The new text replaces an old one rather than being added to it. With a null error the text
    // is simply dropped, so a function can report a failure without asking whether its caller
    // wants the words.
    if (error)
        *error = std::move(text);
}

// One argument of Format: an integer, a floating value, a character or a text. A text argument
// only views its characters: it must outlive the Format call (temporaries in the call do).
class TFormatArg {
public:
    // Says which of the value fields counts; the others keep their zero or empty start.
    // ArgumentText looks at the kind before it reads a value. A new kind needs a place there and
    // in ShownValue, which treats whatever is not a number as text.
    enum class TKind : uint8_t { kInt, kUInt, kFloat, kText, kChar };

    // Narrower signed integers are widened to int64 without loss. A plain char is kept out of both
    // templates, and the conversions left to it, such as those to bool, double and char16_t, rank
    // equally, so passing one does not compile.
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, char>) TFormatArg(T v)
        : fKind(TKind::kInt), fInt(static_cast<int64_t>(v)) {}
    // The type traits count bool and char16_t as unsigned integers, so they are shut out here and
    // reach their own constructors. Without that rule a character might be taken for a number.
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, char16_t> && !std::is_same_v<T, char>) TFormatArg(T v)
        : fKind(TKind::kUInt), fUInt(static_cast<uint64_t>(v)) {}
    // A truth value is held as the integer 1 or 0. "%d" writes it, while "%s" refuses it and
    // leaves "[%s?1]".
    TFormatArg(bool v) : fKind(TKind::kInt), fInt(v ? 1 : 0) {}
    TFormatArg(double v) : fKind(TKind::kFloat), fFloat(v) {}
    TFormatArg(float v) : fKind(TKind::kFloat), fFloat(static_cast<double>(v)) {}
    // Digits beyond what a double can hold are lost here, since the formatting works in double.
    TFormatArg(long double v) : fKind(TKind::kFloat), fFloat(static_cast<double>(v)) {}
    // Kept apart from the integers so that "%s" writes the character itself; "%d" refuses it
    // instead of showing its code.
    TFormatArg(char16_t c) : fKind(TKind::kChar), fChar(c) {}
    TFormatArg(UnicodeStringView v) : fKind(TKind::kText), fText(v) {}
    // A null pointer becomes an empty text. Building a view straight from null would be undefined
    // behaviour, so the test has to come first.
    TFormatArg(const char16_t* v)
        : fKind(TKind::kText), fText(v ? UnicodeStringView(v) : UnicodeStringView()) {}
    // Keeps a view and makes no copy, so an argument list kept for later must not be built from
    // temporary strings.
    TFormatArg(const UnicodeString& v) : fKind(TKind::kText), fText(v) {}

    TKind Kind() const { return fKind; }
    // True for a truth value as well, as that is stored as kInt; false for a single character.
    bool IsNumber() const { return fKind == TKind::kInt || fKind == TKind::kUInt || fKind == TKind::kFloat; }
    // The number accessors return their own field and convert nothing: AsInt of an argument made
    // from an unsigned value is 0. Look at Kind first.
    int64_t AsInt() const { return fInt; }
    uint64_t AsUInt() const { return fUInt; }
    double AsFloat() const { return fFloat; }
    // For a character the view points into this very object, so it ends with the TFormatArg, not
    // with the caller's text. Numbers give an empty view.
    UnicodeStringView AsText() const { return fKind == TKind::kChar ? UnicodeStringView(&fChar, 1) : fText; }

private:
    // Has no starting value of its own; each constructor sets it together with the field that
    // belongs to it, and a new constructor must do the same.
    TKind fKind;
    char16_t fChar = 0;
    int64_t fInt = 0;
    uint64_t fUInt = 0;
    double fFloat = 0;
    UnicodeStringView fText;
};

// The separators Format uses for %n and for the decimal point of %f, %n, %e and %g.
struct TFormatSettings {
    // A value of 0 means no grouping: 1234567 is then written without separators.
    char16_t ThousandSeparator = u',';
    // Written as it stands, with no special meaning for 0, so it must be a real character.
    char16_t DecimalSeparator = u'.';
};
// The settings Format uses when none are given; the shell sets them from the user's locale.
TFormatSettings& DefaultFormatSettings();

// Fills a template. A specifier is % [index ":"] ["-"] [width] ["." precision] type, where width
// and precision may be "*" (taken from the next argument) and type is one of
//   d u  decimal integer; the precision is the least number of digits (zero-padded)
//   x X  hexadecimal integer (lower / upper case digits), the precision as for d
//   s    text (or a character); the precision is the most characters taken
//   f    fixed-point number, precision decimals (default 2)
//   n    as f, with thousands separators ("%.0n" of 1234567 is "1,234,567")
//   e    scientific, precision decimals (default 6);  g  shortest form, precision significant digits
// and "%%" is a percent sign. The width pads on the left with blanks ("-": on the right).
// "%0.n" has width 0 and precision 0. An index "N:" takes argument N next; later specifiers
// continue from it. Integers serve wherever a number is wanted; a floating value with no fraction
// serves for d, u, x. Nothing here throws: a missing or mismatched argument or a broken specifier
// leaves a visible marker such as "[%d?]" or "[%d?abc]" in the result. Extra arguments are unused.
UnicodeString Format(UnicodeStringView templ, std::initializer_list<TFormatArg> args);
// Serves arguments gathered at run time in an array or vector, where a braced list can't be
// written. The elements must stay alive until the call returns.
UnicodeString Format(UnicodeStringView templ, std::span<const TFormatArg> args);
// Makes the result independent of the shared defaults. With '.' for thousands and ',' for
// decimals, "%.2n" of 1234.5 gives 1.234,50.
UnicodeString Format(const TFormatSettings& settings, UnicodeStringView templ,
                     std::span<const TFormatArg> args);

// A whole number with thousands separators (1234567 -> "1,234,567").
UnicodeString FormatThousands(int64_t value);
// A number with thousands separators and the given number of decimals.
UnicodeString FormatThousands(double value, int decimals);

// ---- The catalogue ---------------------------------------------------------------------------
// Texts are plain English. A text with %-specifiers is a template for Format; a text without any
// holds no '%' at all, so that it reads the same whether or not it passes through Format.

inline constexpr UnicodeStringView _QB1Entry = u"1 entry";
// The text tells of work done, though the name speaks of work going on; go by the text when
// choosing an entry.
inline constexpr UnicodeStringView _QBAddingToIndex = u"Added to the index";
// Takes three texts: the thing compared, then the two ends. A bare number does not fit "%s": 5 as
// the first argument gives "[%s?5] is between ...", so turn numbers into text first.
inline constexpr UnicodeStringView _QBAIsBetweenXandY = u"%s is between %s and %s";
inline constexpr UnicodeStringView _QBAll = u"All";
// A description and its file pattern, parted by a bar. The bar and the pattern must survive a
// change of wording; the description alone is free.
inline constexpr UnicodeStringView _QBAllFilesFilter = u"All files (*)|*";
// The leading blank and the brackets make this a tail for another text, as with the three entries
// after it. Trimmed, it would run into the word before it.
inline constexpr UnicodeStringView _QBAllowedAnywhereInWord = u" (allowed anywhere in a word)";
inline constexpr UnicodeStringView _QBAllowedAtEndOfWord = u" (allowed at the end of a word)";
inline constexpr UnicodeStringView _QBAllowedAtStartOfWord = u" (allowed at the start of a word)";
inline constexpr UnicodeStringView _QBAllowedInMiddleOfWord = u" (allowed in the middle of a word)";
// "%.0n" is the form for grouped counts: no decimals, thousands parted. It takes integers as well
// as floating values, so 1234 gives "All pages = 1,234 pages to print".
inline constexpr UnicodeStringView _QBAllPagesEqualsNPagesToPrint = u"All pages = %.0n pages to print";
inline constexpr UnicodeStringView _QBAlphabetical = u"Alphabetical";
// Holds a blank on both sides, so it joins two texts directly: "a" and "b" become "a and b".
inline constexpr UnicodeStringView _QBAnd = u" and ";
inline constexpr UnicodeStringView _QBAndWhereTied = u"and where tied, by %s";
inline constexpr UnicodeStringView _QBAssociateProcedure = u"Association statistic: %s";
// In lower case, so it can fill a place inside a sentence; _QBClusters, with its capital, stands
// better alone.
inline constexpr UnicodeStringView _QBAssociates = u"associates";
inline constexpr UnicodeStringView _QBBadExpression = u"bad expression";
inline constexpr UnicodeStringView _QBBasedOnNmanyFiles = u"Based on %.0n text files";
inline constexpr UnicodeStringView _QBBasedOnStr = u"Based on %s";
inline constexpr UnicodeStringView _QBBasicStatistics = u"Basic statistics";
// Ends with a bar, unlike _QBAllFilesFilter. A further description and pattern can be joined on
// directly, whereas the other filters need a bar put in between.
inline constexpr UnicodeStringView _QBBatchFiles = u"Batch archives (*.zip)|*.zip|";
inline constexpr UnicodeStringView _QBBatchZipname = u"batch.zip";
inline constexpr UnicodeStringView _QBBelowCollocMinFreq = u"(below the collocate minimum frequency)";
inline constexpr UnicodeStringView _QBBewareAllPagesEqualsNPagesToPrint =
    u"Beware: all pages = %.0n pages to print";
// Where the problem arose comes first, the detail in brackets second. An empty detail would leave
// "()" in the message; _QBBugReportInStep does without it.
inline constexpr UnicodeStringView _QBBugReport = u"A problem arose in %s (%s)";
inline constexpr UnicodeStringView _QBBytePositions = u"Byte positions";
inline constexpr UnicodeStringView _QBCannotWriteToX = u"Cannot write to %s";
inline constexpr UnicodeStringView _QBCanNtComputeKeyW =
    u"Can't compute key words: the text and the reference corpus are in different languages.";
inline constexpr UnicodeStringView _QBCantReadFile = u"Can't read %s";
inline constexpr UnicodeStringView _QBCaseSensitive = u"Case-sensitive";
inline constexpr UnicodeStringView _QBCategory = u"Category";
inline constexpr UnicodeStringView _QBCentre = u"Centre";
inline constexpr UnicodeStringView _QBChangeSelection = u"Change the selection";
inline constexpr UnicodeStringView _QBCharacterEntities = u"character entities";
inline constexpr UnicodeStringView _QBChoose1ConcordanceList = u"Choose a concordance file";
inline constexpr UnicodeStringView _QBChooseColumnForData = u"Choose the column for the data";
// The number is the one the counting starts from, so that 1 gives "counting from 1". The "1,4" in
// the example is fixed text and does not follow the argument.
inline constexpr UnicodeStringView _QBChooseHeaderRowAndColumnsToMerge =
    u"Type the header row and the columns to merge, counting from %d (for example 1,4)";
inline constexpr UnicodeStringView _QBChooseTextsNow = u"Choose texts now";
// The article is part of the template, so the name put in comes without one and in lower case:
// with _QBConcordance it reads "Choose the texts for the concordance".
inline constexpr UnicodeStringView _QBChooseTextsStr = u"Choose the texts for the %s";
inline constexpr UnicodeStringView _QBClearCaption = u"Clear";
inline constexpr UnicodeStringView _QBClearColours = u"clear the colours";
inline constexpr UnicodeStringView _QBClickToSort = u"Click to sort";
inline constexpr UnicodeStringView _QBCloseOrTryAgain = u"Close, or try again";
inline constexpr UnicodeStringView _QBClosingATool = u"Closing %s";
inline constexpr UnicodeStringView _QBClusters = u"Clusters";
// Both ends are texts, not numbers, which leaves room for a side letter: "L5" and "R5" give
// "Collocate horizons: L5 to R5".
inline constexpr UnicodeStringView _QBCollocateHorizonsXToY = u"Collocate horizons: %s to %s";
inline constexpr UnicodeStringView _QBCollocateRelationship = u"Computing collocate relationships";
inline constexpr UnicodeStringView _QBCollocates = u"Collocates";
inline constexpr UnicodeStringView _QBCollocatesClustersAndPatterns = u"Collocates, clusters and patterns";
inline constexpr UnicodeStringView _QBColourCategoriesTip =
    u"Choose the conditions and a colour, then add the search";
inline constexpr UnicodeStringView _QBColumnsX = u"columns = %s";
inline constexpr UnicodeStringView _QBComesAfter = u"%s comes after %s";
inline constexpr UnicodeStringView _QBComesBefore = u"%s comes before %s";
inline constexpr UnicodeStringView _QBComesWithOrAfter = u"%s comes with or after %s";
inline constexpr UnicodeStringView _QBComesWithOrBefore = u"%s comes with or before %s";
inline constexpr UnicodeStringView _QBComputeColumnTotalsQ = u"Compute the column totals?";
inline constexpr UnicodeStringView _QBComputed = u"Computed";
// The quotation marks belong to the template; a word that brings its own would be quoted twice.
inline constexpr UnicodeStringView _QBComputeFollowConcordancefromCollocate =
    u"compute a concordance of the collocate \"%s\"";
inline constexpr UnicodeStringView _QBComputingX = u"Computing %s";
inline constexpr UnicodeStringView _QBConcordance = u"concordance";
inline constexpr UnicodeStringView _QBConcordanceZipfile = u"Batch output";
inline constexpr UnicodeStringView _QBConcordancingX = u"Concordancing %s";
inline constexpr UnicodeStringView _QBConditionD = u"condition %d";
inline constexpr UnicodeStringView _QBConsistency = u"Consistency";
inline constexpr UnicodeStringView _QBContextPlain = u"Context";
inline constexpr UnicodeStringView _QBContextWordHorizonsXToY = u"Context-word horizons: %s to %s";
inline constexpr UnicodeStringView _QBContinue = u"Continue?";
inline constexpr UnicodeStringView _QBConvertedTo = u"converted to %s";
inline constexpr UnicodeStringView _QBCouldnTFindFileS = u"Couldn't find the file %s";
inline constexpr UnicodeStringView _QBCreating = u"Creating";
inline constexpr UnicodeStringView _QBCurrentSettingsForX = u"Current settings for %s:";
inline constexpr UnicodeStringView _QBCurrentSortSettings = u"Current sort settings:";
inline constexpr UnicodeStringView _QBCustomSort = u"Custom sort";
inline constexpr UnicodeStringView _QBCutInNTexts = u"cut in %.0n texts";
inline constexpr UnicodeStringView _QBDatabaseNTotalFiles = u"Database of %.0n texts";
// Takes a number, whereas _QBDataFromColumnCQ just below takes a text. The same column number
// can't be passed to both unchanged: 3 gives "data column 3" here, but "[%s?3]" there.
inline constexpr UnicodeStringView _QBDataColumn = u"data column %d";
inline constexpr UnicodeStringView _QBDataFromColumnCQ = u"Take the data from column %s?";
inline constexpr UnicodeStringView _QBDate = u"Date";
inline constexpr UnicodeStringView _QBDelete = u"Delete";
inline constexpr UnicodeStringView _QBDeleteMatches = u"Delete matches";
inline constexpr UnicodeStringView _QBDeleteNonMatches = u"Delete non-matches";
inline constexpr UnicodeStringView _QBDeleteS = u"Delete %s?";
// Has no question mark in spite of the Q at the end of its name; _QBDeleteS is the one that asks.
inline constexpr UnicodeStringView _QBDeleteXQ = u"Delete %s";
// Two word counts, the minimum frequency, then the coefficient: 1234, 567, 5 and 0.25 give "Dice
// coefficient over 1,234 and 567 words (minimum frequency 5): 0.2500". The first three round to
// whole numbers, so a coefficient put in the wrong place would show as 0.
inline constexpr UnicodeStringView _QBDiceCoefficientIs =
    u"Dice coefficient over %.0n and %.0n words (minimum frequency %.0n): %.4f";
inline constexpr UnicodeStringView _QBDispersion = u"Dispersion";
inline constexpr UnicodeStringView _QBDispersionDetails = u"Dispersion details: %s";
inline constexpr UnicodeStringView _QBDivisions = u"Divisions";
inline constexpr UnicodeStringView _QBDocumentHeader = u"Document header ends with %s";
inline constexpr UnicodeStringView _QBDone = u"Done";
inline constexpr UnicodeStringView _QBDoubleClickConcLine =
    u"Double-click a concordance line to see its source text.";
// Written without grouping, so 1500 stays 1500, while _QBTagsToKeepHandled would show 1,500.
inline constexpr UnicodeStringView _QBDTagsHandled = u"%d tags handled";
inline constexpr UnicodeStringView _QBEdit = u"Edit";
inline constexpr UnicodeStringView _QBEmptyPrintPreview = u"Print preview (empty)";
inline constexpr UnicodeStringView _QBEndsWith = u"%s ends with %s";
inline constexpr UnicodeStringView _QBEnterSetData = u"Enter the set data";
inline constexpr UnicodeStringView _QBEquals = u"%s = %s";
inline constexpr UnicodeStringView _QBError = u"Error";
inline constexpr UnicodeStringView _QBErrorConcordance = u"No texts were given for the concordance.";
inline constexpr UnicodeStringView _QBEscapePressed = u"Escape was pressed. Stop?";
inline constexpr UnicodeStringView _QBEtc = u"etc.";
inline constexpr UnicodeStringView _QBExcelFilter = u"Workbooks (*.xlsx)|*.xlsx";
inline constexpr UnicodeStringView _QBExcluding = u"Excluding";
// The argument is already a percentage, as Format multiplies nothing: 0.5 gives "higher than
// 0.50%". The doubled percent sign at the end stands for one; a single one would start a specifier
// and end in a marker.
inline constexpr UnicodeStringView _QBExcludingFreqHigher = u"excluding frequencies higher than %.2n%%";
inline constexpr UnicodeStringView _QBExcludingXPercentFreq = u"excluding words above %.2n%% frequency";
inline constexpr UnicodeStringView _QBExpandThisLine = u"Expand this line";
inline constexpr UnicodeStringView _QBFailedToPlay = u"Failed to play";
inline constexpr UnicodeStringView _QBFailedToReadX = u"Failed to read %s";
inline constexpr UnicodeStringView _QBFailedToSaveX = u"Failed to save %s";
inline constexpr UnicodeStringView _QBFilename = u"File name";
inline constexpr UnicodeStringView _QBFiles = u"files";
// The extension is needed twice, once for the eye and once for the pattern, so three arguments are
// passed: "List", "lst", "lst" give "List files (*.lst)|*.lst". It comes without its dot.
inline constexpr UnicodeStringView _QBFilterSpecificFiles = u"%s files (*.%s)|*.%s";
inline constexpr UnicodeStringView _QBFindWhat = u"Find what?";
// Yes means waiting for the running process, not ending it, so the caller's handling of the answer
// depends on this wording.
inline constexpr UnicodeStringView _QBFinishThisProcessFirst =
    u"A process is still running. Let it finish first?";
inline constexpr UnicodeStringView _QBFirstNWords = u"The first %d words:";
inline constexpr UnicodeStringView _QBFirstPass = u"First pass";
inline constexpr UnicodeStringView _QBFirstPlotPosition = u"First plot position";
inline constexpr UnicodeStringView _QBFirstPosition = u"First position";
inline constexpr UnicodeStringView _QBFirstWord = u"First word";
inline constexpr UnicodeStringView _QBFitToPage = u"Fit to page";
inline constexpr UnicodeStringView _QBFolder = u"Folder";
// The size must be whole: 12.0 is taken as 12, but 10.5 leaves "[%d?10.5]". Fractional sizes would
// need another specifier.
inline constexpr UnicodeStringView _QBFontIsAndSizeIs = u"Font: %s, size %d";
inline constexpr UnicodeStringView _QBFoundIn = u"%s found in %s";
inline constexpr UnicodeStringView _QBFoundWithinNWordsLeftOf =
    u"%s found in %s within %d words to the left of %s";
inline constexpr UnicodeStringView _QBFoundWithinNWordsOf = u"%s found in %s within %d words of %s";
// Takes the same four arguments as its left-hand partner, so a caller can choose between the two
// by side without rearranging anything.
inline constexpr UnicodeStringView _QBFoundWithinNWordsRightOf =
    u"%s found in %s within %d words to the right of %s";
inline constexpr UnicodeStringView _QBFreqInX = u"Freq. in %s";
inline constexpr UnicodeStringView _QBFrequency = u"Frequency";
inline constexpr UnicodeStringView _QBFrequencyInCurrentText = u"Frequency in the current text";
inline constexpr UnicodeStringView _QBFrequencyInput = u"Reading the frequencies";
inline constexpr UnicodeStringView _QBFrequencyInReferenceCorpus = u"Frequency in the reference corpus";
inline constexpr UnicodeStringView _QBFrequencyOutput = u"Writing the frequencies";
inline constexpr UnicodeStringView _QBFrequencySort = u"Sorting by frequency";
// The name comes first and the count second, the reverse of _QBNHits. With "Clusters" and 1200 it
// reads "Clusters: 1,200 found".
inline constexpr UnicodeStringView _QBFunctionNFound = u"%s: %.0n found";
// The blank at the end is part of the text, so that something can follow directly; it is easily
// lost in an edit.
inline constexpr UnicodeStringView _QBFunctionXComputed = u"%s computed ";
// The sides are texts and the sign is fixed. A number has to be written out beforehand, for
// instance by FormatThousands, which turns 1234.5 with one decimal into 1,234.5.
inline constexpr UnicodeStringView _QBGreaterOrEquals = u"%s >= %s";
inline constexpr UnicodeStringView _QBGreaterThan = u"%s > %s";
inline constexpr UnicodeStringView _QBGreyMarkupNChars = u"grey out the markup in %.0n characters";
inline constexpr UnicodeStringView _QBHalting = u"Halting";
// Begins with a blank because it follows a name. The position is not grouped: 1234567 appears as
// "at byte 1234567", unlike the byte numbers written with "%.0n".
inline constexpr UnicodeStringView _QBHasaHoleAtBytes = u" has a hole (a zero byte) at byte %d";
inline constexpr UnicodeStringView _QBHeadingEndMarkedBy = u"Heading end marked by %s";
inline constexpr UnicodeStringView _QBHeadingStartMarkedBy = u"Heading start marked by %s";
inline constexpr UnicodeStringView _QBHideX = u"Hide %s";
inline constexpr UnicodeStringView _QBHits = u"Hits";
// Two whole numbers and then a text: 3, 120 and "the cat" give "Hit 3, word 120: the cat".
inline constexpr UnicodeStringView _QBHitWordContext = u"Hit %d, word %d: %s";
inline constexpr UnicodeStringView _QBHowManyEntries = u"How many entries?";
inline constexpr UnicodeStringView _QBHTML = u"HTML";
inline constexpr UnicodeStringView _QBHyphensSeparateWords = u"Hyphens separate words: %s";
inline constexpr UnicodeStringView _QBIfX = u"If %s";
// The joining word is in the template, so the two conditions come bare, without an "if" of their
// own: "a" and "b" give "If a and b".
inline constexpr UnicodeStringView _QBIfXAndY = u"If %s and %s";
inline constexpr UnicodeStringView _QBIfXButNotY = u"If %s but not %s";
inline constexpr UnicodeStringView _QBIfXOrY = u"If %s or %s";
inline constexpr UnicodeStringView _QBIgnore = u"Ignore";
inline constexpr UnicodeStringView _QBIgnorePunctuationInWordClusters =
    u"Ignore punctuation in word clusters?";
// The second argument is a whole number, not grouped; the first must already be text.
inline constexpr UnicodeStringView _QBIgnoreTags = u"Tags ignored: %s (span %d)";
inline constexpr UnicodeStringView _QBimported = u"imported";
inline constexpr UnicodeStringView _QBImportedByUser = u"%s imported by %s";
inline constexpr UnicodeStringView _QBInBatch = u"In batch";
inline constexpr UnicodeStringView _QBIncludeHeadersAndHeadings = u"Include headers and headings";
inline constexpr UnicodeStringView _QBIncludeHeadings = u"Include headings";
inline constexpr UnicodeStringView _QBIndex = u"index";
inline constexpr UnicodeStringView _QBIndexInUseX =
    u"The index %s is in use by another program; try again when it has finished";
inline constexpr UnicodeStringView _QBIndexReadOnlyX = u"The index %s is open for analysis only and is not changed";
inline constexpr UnicodeStringView _QBIndexFile = u"Index %s";
inline constexpr UnicodeStringView _QBInvalidCharacter = u"invalid character";
inline constexpr UnicodeStringView _QBInvalidFileForTool = u"%s is not a valid file for %s";
inline constexpr UnicodeStringView _QBInvalidNumber = u"invalid number";
inline constexpr UnicodeStringView _QBInZipFile = u"In the zip file";
// Needs a name in front of it, which is why it starts with a blank and has no capital.
inline constexpr UnicodeStringView _QBIsFaulty = u" is faulty";
inline constexpr UnicodeStringView _QBJoin = u"Join";
inline constexpr UnicodeStringView _QBKeyness = u"Keyness";
inline constexpr UnicodeStringView _QBKeyWordDatabase = u"Key-word database";
inline constexpr UnicodeStringView _QBKeywordLinks = u"Key-word links";
inline constexpr UnicodeStringView _QBKeywords = u"Key words";
// The share is rounded to a whole per cent: 12.6 is shown as 13%. Like the other percentages, it
// must arrive already multiplied by 100.
inline constexpr UnicodeStringView _QBKeyWordsFoundLessThanNPercentMatches =
    u"Fewer than %.0n%% of the key words found a match";
inline constexpr UnicodeStringView _QBL = u"L";
inline constexpr UnicodeStringView _QBLandscape = u"landscape";
inline constexpr UnicodeStringView _QBLanguage = u"Language";
inline constexpr UnicodeStringView _QBLanguageChangedTo = u"Language changed to %s";
inline constexpr UnicodeStringView _QBLanguageUsed = u"Language: %s";
// %s the language, %s the languages file, %d the most custom languages the file keeps.
inline constexpr UnicodeStringView _QBLanguageLeftOut =
    u"The custom language %s is not kept in %s: the file keeps at most %d custom languages";
inline constexpr UnicodeStringView _QBLeft = u"Left";
inline constexpr UnicodeStringView _QBLemmas = u"Lemmas";
inline constexpr UnicodeStringView _QBLessOrEquals = u"%s <= %s";
inline constexpr UnicodeStringView _QBLessThan = u"%s < %s";
inline constexpr UnicodeStringView _QBLinks = u"Links";
inline constexpr UnicodeStringView _QBListIsLoaded = u"The list is loaded.";
inline constexpr UnicodeStringView _QBListIsntLoaded = u"The list isn't loaded.";
// The kind of list comes first and starts the sentence, so it should have a capital; the file
// comes second.
inline constexpr UnicodeStringView _QBListTypeCloudFromFile = u"%s cloud from %s";
inline constexpr UnicodeStringView _QBLoadCaption = u"Load";
inline constexpr UnicodeStringView _QBLoadingX = u"Loading %s";
inline constexpr UnicodeStringView _QBLookupTableNotFound = u"The media lookup table was not found.";
// Ends with a blank, so that a further text can be added without one. _QBXFiles holds the same
// characters.
inline constexpr UnicodeStringView _QBMainFiles = u"%s files ";
inline constexpr UnicodeStringView _QBMakeAFile = u"Make a file from %s";
inline constexpr UnicodeStringView _QBMarkerNotFoundInMarkup =
    u"The marker %s was not found in the markup %s";
inline constexpr UnicodeStringView _QBMatch = u"Match";
inline constexpr UnicodeStringView _QBMatchAndMark = u"Match and mark";
inline constexpr UnicodeStringView _QBMatrix = u"Matrix: %s";
inline constexpr UnicodeStringView _QBMaxWantedIs = u"Maximum wanted: %.0n";
inline constexpr UnicodeStringView _QBMaxX = u"Maximum %s";
inline constexpr UnicodeStringView _QBMeanX = u"Mean %s";
inline constexpr UnicodeStringView _QBMediaStartOfFilenameUndefined =
    u"The start of the media file name is not defined in the markup settings.";
inline constexpr UnicodeStringView _QBMergedWith = u"Merged with %s";
inline constexpr UnicodeStringView _QBMergeHeaderColumns = u"Merge header columns";
inline constexpr UnicodeStringView _QBMinimalProcessing = u"Minimal processing";
// Three decimals are always written, even for a whole number: 3 gives 3.000. Integers are
// accepted, as "%f" converts them.
inline constexpr UnicodeStringView _QBMinimumAssociateStrength = u"Minimum association strength: %.3f";
inline constexpr UnicodeStringView _QBMinimumAssociateTextsForDatabase =
    u"Minimum texts shared by associates: %.0n";
inline constexpr UnicodeStringView _QBMinimumKWSPerTextForDatabase = u"Minimum key words per text: %.0n";
inline constexpr UnicodeStringView _QBMinimumTextsForDatabase = u"Minimum texts for the database: %.0n";
// The name of the limit comes before its value: "texts" and 5 give "Minimum texts: 5". In the
// other order both specifiers would leave a marker.
inline constexpr UnicodeStringView _QBMinimumXIs = u"Minimum %s: %.0n";
inline constexpr UnicodeStringView _QBMinX = u"Minimum %s";
// The window length, the most runs it allows and the number asked for: 1000, 10 and 12 give "A
// moving window of 1000 tokens takes 1 to 10 runs, not 12". The lower end, 1, is fixed in the
// text.
inline constexpr UnicodeStringView _QBMovingWindowRunsNotOneToX =
    u"A moving window of %d tokens takes 1 to %d runs, not %d";
inline constexpr UnicodeStringView _QBMissingBracket = u"missing bracket";
inline constexpr UnicodeStringView _QBMixedTextFormats = u"Mixed text formats";
inline constexpr UnicodeStringView _QBMutualInformation = u"Mutual information";
inline constexpr UnicodeStringView _QBN = u"N";
inline constexpr UnicodeStringView _QBNegativeKWsExcludedIs = u"Negative key words excluded: %s";
// Templates don't choose between singular and plural: 1 gives "1 entries". For a single entry
// _QB1Entry holds the proper words.
inline constexpr UnicodeStringView _QBNEntries = u"%.0n entries";
inline constexpr UnicodeStringView _QBNFound = u"%.0n found";
// The count comes first, then the place: 1500 and "a.txt" give "1,500 hits in a.txt".
inline constexpr UnicodeStringView _QBNHits = u"%.0n hits in %s";
inline constexpr UnicodeStringView _QBNmanyConcordanceLinesFound = u"%.0n concordance lines found";
// Count, search word, percentage: 1500, "cat" and 12.5 give "1,500 concordance lines found for
// "cat" (12.50%)". The last value gets two decimals even if it is whole.
inline constexpr UnicodeStringView _QBNmanyConcordanceLinesFoundForXPercent =
    u"%.0n concordance lines found for \"%s\" (%.2n%%)";
inline constexpr UnicodeStringView _QBNmanyEntriesFound = u"%.0n entries found";
// The second number is a percentage and keeps two decimals: 250 and 12.5 give "250 entries found =
// 12.50%".
inline constexpr UnicodeStringView _QBNmanyEntriesFoundEqualsXPercent = u"%.0n entries found = %.2n%%";
inline constexpr UnicodeStringView _QBNmanyFiles = u"%.0n files";
inline constexpr UnicodeStringView _QBNmanyFilesConvertedTo = u"%.0n files converted to %s";
// The first number counts words, the second is a threshold in per cent. With 3 and 5 it ends "in
// fewer than 5% of the texts"; a threshold of 2.5 would lose its decimal here.
inline constexpr UnicodeStringView _QBNmanyKWsIgnoredforConstency =
    u"%.0n key words ignored for consistency (in fewer than %.0n%% of the texts)";
inline constexpr UnicodeStringView _QBNmanyMatchListItemsFound = u"%.0n match-list items found";
inline constexpr UnicodeStringView _QBNmanySentences = u"%.0n sentences";
inline constexpr UnicodeStringView _QBNmanyStopListItemsFound = u"%.0n stop-list items found";
inline constexpr UnicodeStringView _QBNManyTextFilesLoadedFrom = u"%.0n text files loaded from %s";
inline constexpr UnicodeStringView _QBNmanyTexts = u"%.0n texts";
inline constexpr UnicodeStringView _QBNmanyWords = u"%.0n words";
inline constexpr UnicodeStringView _QBNoCollocatesHere = u"There are no collocates here.";
inline constexpr UnicodeStringView _QBNoDataConc = u"No search word was given for the concordance.";
inline constexpr UnicodeStringView _QBNoLimits = u"No limits";
inline constexpr UnicodeStringView _QBNoMediaFilenameExtensionFound =
    u"No media file name extension was found.";
inline constexpr UnicodeStringView _QBNoMoreSFound = u"No more %s found.";
inline constexpr UnicodeStringView _QBNoneOfNSourceTextsFound = u"None of the %.0n source texts was found.";
inline constexpr UnicodeStringView _QBNonNumerical = u"(not numerical)";
inline constexpr UnicodeStringView _QBNotFoundIn = u"Not found in %s";
// %s a text that could not be read.
inline constexpr UnicodeStringView _QBNotReadX = u"Not read: %s";
// %s what went wrong, naming the text.
inline constexpr UnicodeStringView _QBTextSkippedX = u"Text skipped: %s";
// Reads as an answer inside a sentence: put into _QBSentenceEndMarkedBy it gives "Sentence end
// marked by nothing". A capital or a full stop would spoil that.
inline constexpr UnicodeStringView _QBNotMarked = u"nothing";
inline constexpr UnicodeStringView _QBNoValidWordlistWords = u"No valid word-list words in %s";
inline constexpr UnicodeStringView _QBNStoplistTokensRemo = u"%.0n tokens removed by the stop list";
inline constexpr UnicodeStringView _QBNStoplistTypesRemov = u"%.0n word types removed by the stop list";
inline constexpr UnicodeStringView _QBNTotalTextsToProcess = u"%.0n texts to process";
inline constexpr UnicodeStringView _QBNumberExpected = u"number expected";
inline constexpr UnicodeStringView _QBNumbers = u"Numbers";
inline constexpr UnicodeStringView _QBNWordsInFile = u"%.0n words in the file";
inline constexpr UnicodeStringView _QBOK = u"OK";
// The action is filled in as a bare verb phrase, without "to" or a question mark, since the
// template has both.
inline constexpr UnicodeStringView _QBOKToDoXQ = u"OK to %s?";
inline constexpr UnicodeStringView _QBOKToZapNmanyEntriesQuery = u"OK to zap %.0n entries?";
inline constexpr UnicodeStringView _QBOKToZapRemainingEntriesQuery = u"OK to zap the remaining entries?";
inline constexpr UnicodeStringView _QBOmitIfWord1Word2 = u"pairs of a word with itself omitted";
inline constexpr UnicodeStringView _QBOnlyIf = u"Only if";
// Found first, total second. Both are numbers, so a swapped pair leaves no marker and merely reads
// wrongly: 3 and 10 must give "Only 3 of the 10 source texts were found".
inline constexpr UnicodeStringView _QBOnlyNmanyOfNSourceTextsFound =
    u"Only %.0n of the %.0n source texts were found. Go on?";
inline constexpr UnicodeStringView _QBOnlyToTheRight = u"only to the right";
inline constexpr UnicodeStringView _QBOpeningX = u"Opening %s";
inline constexpr UnicodeStringView _QBOperatorExpected = u"operator expected";
inline constexpr UnicodeStringView _QBOrCancelToChooseNewOne = u"(or Cancel to choose a new one)";
inline constexpr UnicodeStringView _QBOverall = u"Overall";
inline constexpr UnicodeStringView _QBOverlap = u"overlap";
inline constexpr UnicodeStringView _QBPageTabNumber = u"Page %d";
// Breaks off after "at" and has no specifier, so the caller adds what follows, with a blank in
// between. An argument passed to Format with this text would go unused.
inline constexpr UnicodeStringView _QBPanicStopAt = u"Stopped at once at";
inline constexpr UnicodeStringView _QBParagraphEndMarkedBy = u"Paragraph end marked by %s";
inline constexpr UnicodeStringView _QBParagraphStartMarkedBy = u"Paragraph start marked by %s";
inline constexpr UnicodeStringView _QBParts = u"Parts";
inline constexpr UnicodeStringView _QBPaste = u"Paste";
inline constexpr UnicodeStringView _QBPasteCharacter = u"Paste %s";
inline constexpr UnicodeStringView _QBPathAndFilename = u"Path and file name";
inline constexpr UnicodeStringView _QBPathToTheFile = u"Path to the file";
inline constexpr UnicodeStringView _QBPatterns = u"Patterns";
inline constexpr UnicodeStringView _QBPause = u"Pause";
// Rounded to two decimals: 97.346 is shown as 97.35%.
inline constexpr UnicodeStringView _QBPercentWordsFoundInRefCorpus =
    u"%.2n%% of the words were found in the reference corpus";
inline constexpr UnicodeStringView _QBPhraseFrames = u"Phrase frames";
inline constexpr UnicodeStringView _QBPleaseCheckSettings = u"Please check the settings.";
inline constexpr UnicodeStringView _QBPleaseLoadTagFile = u"Please load a tag file first.";
inline constexpr UnicodeStringView _QBPleaseMakeAChoiceForX = u"Please make a choice for %s.";
inline constexpr UnicodeStringView _QBPLotData = u"plot data";
inline constexpr UnicodeStringView _QBPlotDivisions = u"Plot divisions";
inline constexpr UnicodeStringView _QBPlotPositions = u"Plot positions";
inline constexpr UnicodeStringView _QBPlots = u"Plots";
inline constexpr UnicodeStringView _QBPortrait = u"portrait";
inline constexpr UnicodeStringView _QBPositiveKeyness = u"Positive keyness";
inline constexpr UnicodeStringView _QBPrefix = u"Prefix";
// The lower-case _QBPortrait and _QBLandscape fit the second place, inside the brackets.
inline constexpr UnicodeStringView _QBPrinternameAndPortraitOrLandScape = u"%s (%s)";
inline constexpr UnicodeStringView _QBPrintNPages = u"print %.0n pages";
inline constexpr UnicodeStringView _QBProblemMakingX = u"Problem making %s (%s)";
inline constexpr UnicodeStringView _QBProcessing = u"Processing...";
inline constexpr UnicodeStringView _QBProcessingNmanyFiles = u"Processing %.0n text files";
// The count is grouped, the two cluster lengths are not: 1200, 3 and 5 give "Processing 1,200
// related clusters (3 to 5 words)".
inline constexpr UnicodeStringView _QBProcessingNRelatedClusters =
    u"Processing %.0n related clusters (%d to %d words)";
// Takes the value as text, which leaves the caller free in how a very small one is written; a
// number passed directly would leave a marker.
inline constexpr UnicodeStringView _QBPValueIs = u"p value: %s";
inline constexpr UnicodeStringView _QBQuillBenchList = u"Phrasel_%s";
inline constexpr UnicodeStringView _QBQuillBenchTools = u"Phrasel";
inline constexpr UnicodeStringView _QBQuotesForColumnNamesOnly = u"quotes are for column names only";
inline constexpr UnicodeStringView _QBR = u"R";
inline constexpr UnicodeStringView _QBReadingIndex = u"Reading the index";
inline constexpr UnicodeStringView _QBReadingS = u"Reading %s";
inline constexpr UnicodeStringView _QBRedo = u"Redo %s";
inline constexpr UnicodeStringView _QBREduceData = u"Reduce the data";
inline constexpr UnicodeStringView _QBReferenceCorpus = u"Reference corpus";
inline constexpr UnicodeStringView _QBRelatedClustersOfX = u"Clusters related to %s";
inline constexpr UnicodeStringView _QBRelation = u"Relation";
inline constexpr UnicodeStringView _QBRelationships = u"relationships";
inline constexpr UnicodeStringView _QBRemoveMarkup = u"Remove markup";
inline constexpr UnicodeStringView _QBRemoveMatchMarking = u"Remove match marking";
inline constexpr UnicodeStringView _QBRestoreMarkup = u"Restore markup";
inline constexpr UnicodeStringView _QBResults = u"Results";
inline constexpr UnicodeStringView _QBResume = u"Resume";
inline constexpr UnicodeStringView _QBReverseAlphabetical = u"Reverse alphabetical";
inline constexpr UnicodeStringView _QBReverseDeletion =
    u"reverse the deletion marks (deleted entries restored, the others deleted)";
inline constexpr UnicodeStringView _QBRight = u"Right";
inline constexpr UnicodeStringView _QBRowNumber = u"Row %.0n";
inline constexpr UnicodeStringView _QBRowsX = u"rows = %s";
inline constexpr UnicodeStringView _QBRTFFilter = u"Rich text (*.rtf)|*.rtf";
inline constexpr UnicodeStringView _QBSaveAsExcel = u"Save as a workbook";
inline constexpr UnicodeStringView _QBSaveAsOther = u"Save as %s";
inline constexpr UnicodeStringView _QBSaveAsPlainText = u"Save as plain text";
inline constexpr UnicodeStringView _QBSaveasRTF = u"Save as rich text";
// Why the source-text view is not saved under the name of the text it shows.
inline constexpr UnicodeStringView _QBSourceTextNotOverwritten =
    u"it is the source text shown; save the view under another name";
inline constexpr UnicodeStringView _QBSaveAsXML = u"Save as XML";
inline constexpr UnicodeStringView _QBSavedOK = u"Saved OK.";
inline constexpr UnicodeStringView _QBSaveLemmasAsLemmaList = u"Save the lemmas as a lemma list";
// The brackets are in the text, so it can stand after another message as an aside.
inline constexpr UnicodeStringView _QBSaveTextFileDataCanList = u"(save the text-file data to list them all)";
inline constexpr UnicodeStringView _QBSaveTheseSettings = u"save these settings for %s";
inline constexpr UnicodeStringView _QBSaving = u"Saving...";
inline constexpr UnicodeStringView _QBSDX = u"Standard deviation of %s";
inline constexpr UnicodeStringView _QBSearch = u"Search";
inline constexpr UnicodeStringView _QBSearchAndReplace = u"Search and replace";
inline constexpr UnicodeStringView _QBSearchCopyProblem =
    u"A problem arose while making a concordance line from a hit";
inline constexpr UnicodeStringView _QBSearchFailedToFindS = u"The search failed to find %s.";
inline constexpr UnicodeStringView _QBSearchWord = u"Search word";
inline constexpr UnicodeStringView _QBSearchWordsNString = u"Search words %s";
inline constexpr UnicodeStringView _QBSecondPass = u"Second pass";
inline constexpr UnicodeStringView _QBSectionEndMarkedBy = u"Section end marked by %s";
inline constexpr UnicodeStringView _QBSectionStartMarkedBy = u"Section start marked by %s";
inline constexpr UnicodeStringView _QBSeekingX = u"Seeking %s";
inline constexpr UnicodeStringView _QBSelectingBetween = u"Only some texts selected";
inline constexpr UnicodeStringView _QBSelectingWithin = u"Only parts of texts selected";
inline constexpr UnicodeStringView _QBSentenceEndMarkedBy = u"Sentence end marked by %s";
inline constexpr UnicodeStringView _QBSentenceStartMarkedBy = u"Sentence start marked by %s";
inline constexpr UnicodeStringView _QBSet = u"Set";
// The number follows the word without grouping, as fits a label rather than an amount.
inline constexpr UnicodeStringView _QBSetColumnD = u"Set %d";
inline constexpr UnicodeStringView _QBSettings = u"Settings";
inline constexpr UnicodeStringView _QBSettingsThenForX = u"Settings, then for %s:";
inline constexpr UnicodeStringView _QBSettingUpColoursAndMenu = u"Setting up colours and menus";
inline constexpr UnicodeStringView _QBShowPairsBothWays = u"pairs shown both ways";
inline constexpr UnicodeStringView _QBShowParagraphs = u"Show paragraphs";
inline constexpr UnicodeStringView _QBShowSentences = u"Show sentences";
inline constexpr UnicodeStringView _QBShowWhatFits = u"Show what fits";
inline constexpr UnicodeStringView _QBShowX = u"Show %s";
inline constexpr UnicodeStringView _QBSingleByteFormat = u"Single-byte format";
inline constexpr UnicodeStringView _QBSize = u"Size";
inline constexpr UnicodeStringView _QBSort = u"Sort";
// The names of the concordance sort codes 0 to 29, in code order (the sort dialog's lists).
inline constexpr std::array<UnicodeStringView, 30> sort_str_arr = {
    u"Word at L5", u"Word at L4", u"Word at L3", u"Word at L2", u"Word at L1", u"Search word",
    u"Word at R1", u"Word at R2", u"Word at R3", u"Word at R4", u"Word at R5", u"Context word",
    u"Set", u"File", u"Date", u"Tag context", u"Distance to the tag", u"Place in the file",
    u"Word number", u"Sentence", u"Position in the sentence", u"Paragraph",
    u"Position in the paragraph", u"Heading", u"Position in the heading", u"Section",
    u"Position in the section", u"Mean word rank", u"Highlighted collocate", u"Whole line"};
inline constexpr UnicodeStringView _QBSourceFilename = u"Source file: %s";
inline constexpr UnicodeStringView _QBSourceText = u"Source text";
inline constexpr UnicodeStringView _QBSourceTextNotFound = u"The source text was not found.";
inline constexpr UnicodeStringView _QBStartsWith = u"%s starts with %s";
inline constexpr UnicodeStringView _QBStatistics = u"Statistics";
inline constexpr UnicodeStringView _QBStopAt = u"stop at %s";
inline constexpr UnicodeStringView _QBStopAtEndOfText = u"Stop at the end of the text";
inline constexpr UnicodeStringView _QBStopAtHeadingBrea = u"Stop at a heading break";
inline constexpr UnicodeStringView _QBStopAtParagraphBr = u"Stop at a paragraph break";
inline constexpr UnicodeStringView _QBStopAtPunctuation = u"Stop at punctuation";
inline constexpr UnicodeStringView _QBStopAtSectionBrea = u"Stop at a section break";
inline constexpr UnicodeStringView _QBStopAtSentenceBre = u"Stop at a sentence break";
// Like _QBStoppingAtEOF below, it ends in "at" and expects the caller to add the rest after a
// blank.
inline constexpr UnicodeStringView _QBStoppingASAP = u"Stopping as soon as possible at";
inline constexpr UnicodeStringView _QBStoppingAtEOF = u"Stopping at the end of the current file at";
inline constexpr UnicodeStringView _QBSuffix = u"Suffix";
inline constexpr UnicodeStringView _QBSymbolsTreatedAsCharacters = u"Symbols treated as characters: %s";
inline constexpr UnicodeStringView _QBTagfileTags = u"tag-file tags";
// The faulty entry comes first and gets quotation marks, the thing it was meant for second,
// without them.
inline constexpr UnicodeStringView _QBTagFormatWrong = u"The entry \"%s\" is not in the right form for %s";
inline constexpr UnicodeStringView _QBTags = u"tags";
inline constexpr UnicodeStringView _QBTagsToExcludeHandled = u"%.0n tags to exclude handled";
inline constexpr UnicodeStringView _QBTagsToKeepHandled = u"%.0n tags to keep handled";
inline constexpr UnicodeStringView _QBTagsToTranslateHandled = u"%.0n tags to translate handled";
// Two descriptions with their patterns, so four parts between bars. The characters equal
// _QBTextFilesFilter, a bar and _QBAllFilesFilter, but nothing ties them together: a change to one
// has to be repeated here.
inline constexpr UnicodeStringView _QBTextAllFilesFilter = u"Text files (*.txt)|*.txt|All files (*)|*";
inline constexpr UnicodeStringView _QBTextFile = u"text file";
inline constexpr UnicodeStringView _QBTextFilesFilter = u"Text files (*.txt)|*.txt";
inline constexpr UnicodeStringView _QBTexts = u"Texts";
inline constexpr UnicodeStringView _QBTextsNString = u"Texts %s";
// There is no blank before the specifier, so the text put in decides: "s" gives "Texts" and " 3"
// gives "Text 3".
inline constexpr UnicodeStringView _QBTextX = u"Text%s";
inline constexpr UnicodeStringView _QBTheseFiles = u"files in %s";
inline constexpr UnicodeStringView _QBTimeLineData = u"timeline data";
inline constexpr UnicodeStringView _QBTimelines = u"Timelines";
// A count of 1 would read "1 texts without a date", as the wording is fixed for the plural.
inline constexpr UnicodeStringView _QBTimelineUndatedTexts = u"%.0n texts without a date, counted in no period of the timeline";
inline constexpr UnicodeStringView _QBToLeftAndRight = u"to the left and right";
// Whole milliseconds only: a measured 12.5 would show as "took [%d?12.5] ms", so round before
// passing it.
inline constexpr UnicodeStringView _QBTookNMs = u"took %d ms";
inline constexpr UnicodeStringView _QBTookNSeconds = u"took %d seconds";
// The singular partner of _QBTookNSeconds, which would write "took 1 seconds". The caller has to
// choose between them.
inline constexpr UnicodeStringView _QBTookOneSecond = u"took 1 second";
inline constexpr UnicodeStringView _QBTookX = u"took %s";
inline constexpr UnicodeStringView _QBToolTextFiles = u"%s text files";
inline constexpr UnicodeStringView _QBTotal = u"Total";
inline constexpr UnicodeStringView _QBTryAnAsterisk = u"Try an asterisk (*).";
// One description with two patterns: the semicolon parts patterns within a pair, the bar parts the
// pair itself.
inline constexpr UnicodeStringView _QBTXTorRTFFilter = u"Text or rich text (*.txt;*.rtf)|*.txt;*.rtf";
inline constexpr UnicodeStringView _QBTypeIn = u"Type-in";
inline constexpr UnicodeStringView _QBUndefinedTags = u"undefined tags";
inline constexpr UnicodeStringView _QBUndo = u"Undo %s";
inline constexpr UnicodeStringView _QBUnicode = u"Unicode";
inline constexpr UnicodeStringView _QBUseDirForAllResults = u"Use %s for all the results?";
inline constexpr UnicodeStringView _QBUseTempDir = u"Use %s as the temporary folder?";
inline constexpr UnicodeStringView _QBUTF8 = u"UTF-8";
inline constexpr UnicodeStringView _QBValues = u"values = %s";
inline constexpr UnicodeStringView _QBVariants = u"Variants";
inline constexpr UnicodeStringView _QBVideoLanPlayerNeeded =
    u"Playing %s files needs the video player library.";
// The version is a text, so one with several dots fits; "%f" could not write it.
inline constexpr UnicodeStringView _QBVideoLANPlayerVersionError =
    u"The video player library must be version %s or later.";
inline constexpr UnicodeStringView _QBViewFileNow = u"View the file now?";
inline constexpr UnicodeStringView _QBWaitingForZip = u"Waiting for the zip file to be finished...";
inline constexpr UnicodeStringView _QBWanted = u"Wanted";
inline constexpr UnicodeStringView _QBWarning = u"Warning";
inline constexpr UnicodeStringView _QBWith = u"With";
inline constexpr UnicodeStringView _QBWord = u"Word";
inline constexpr UnicodeStringView _QBWordLength = u"Word length";
inline constexpr UnicodeStringView _QBWordLengths = u"Word lengths";
inline constexpr UnicodeStringView _QBWordList = u"Word list";
inline constexpr UnicodeStringView _QBWordListMustMatchCorpus =
    u"The word list must be made from the same corpus.";
// The number labels the word, so it is not grouped: 3 and "cat" give "word 3 = cat".
inline constexpr UnicodeStringView _QBWordNIs = u"word %d = %s";
inline constexpr UnicodeStringView _QBWords = u"Words";
inline constexpr UnicodeStringView _QBWordsCanBeIgnoredforConsistency =
    u"%.0n words can be ignored for consistency.";
inline constexpr UnicodeStringView _QBXcontinued = u"%s continued";
// The same characters as _QBMainFiles, trailing blank included, but an entry of its own: new
// wording for one leaves the other as it was.
inline constexpr UnicodeStringView _QBXFiles = u"%s files ";
inline constexpr UnicodeStringView _QBXIncludedTF = u"%s included: %s";
inline constexpr UnicodeStringView _QBXKWsInDatabase = u"%.0n key words in the database";
inline constexpr UnicodeStringView _QBXLength = u"length of %s";
inline constexpr UnicodeStringView _QBXMLData = u"data";
inline constexpr UnicodeStringView _QBXMLFilter = u"XML files (*.xml)|*.xml";
inline constexpr UnicodeStringView _QBXMLRow = u"row";
inline constexpr UnicodeStringView _QBXNotFound = u"%s not found in %s";
inline constexpr UnicodeStringView _QBXNotWanted = u"%s not wanted: %s";
inline constexpr UnicodeStringView _QBXORYNotFoundOrFaulty = u"%s or %s is missing or faulty";
inline constexpr UnicodeStringView _QBXSavedOK = u"%s saved OK";
inline constexpr UnicodeStringView _QBXToolMainControllerSettings = u"%s settings";
inline constexpr UnicodeStringView _QBXtoYWordClusters = u"%d to %d word clusters";
inline constexpr UnicodeStringView _QBXWanted = u"%s wanted";
inline constexpr UnicodeStringView _QBXWontWork = u"%s won't work";
// Repeats the text of _QBXtoYWordClusters. The smaller size must be passed first, since Format
// puts numbers in as they come and does not sort them.
inline constexpr UnicodeStringView _QBXWordClusters = u"%d to %d word clusters";
inline constexpr UnicodeStringView _QBYOucanMake = u"You can make one %s per text";
inline constexpr UnicodeStringView _QBYouHaveNTextsChosen = u"You have %.0n texts chosen";
inline constexpr UnicodeStringView _QBZap = u"Zap";
inline constexpr UnicodeStringView _QBZippedText = u"zipped text";
inline constexpr UnicodeStringView _QBZipping = u"Zipping";

// ---- Messages of the platform layer's own file, folder and archive services -------------------
inline constexpr UnicodeStringView _QBCantReadFileBecause = u"Can't read %s: %s";
// The reason comes after the colon. Fragments such as _QBIsADirectory are made to fit there, in
// lower case and without a full stop: "Cannot write to /tmp: it is a folder".
inline constexpr UnicodeStringView _QBCannotWriteToXBecause = u"Cannot write to %s: %s";
// The actual size comes before the limit: 3000000000 and 2000000000 give "3,000,000,000 bytes; the
// limit is 2,000,000,000 bytes". Both pass through double, which holds whole numbers up to 2^53
// exactly.
inline constexpr UnicodeStringView _QBFileTooLargeToRead =
    u"%s is too large to read (%.0n bytes; the limit is %.0n bytes)";
inline constexpr UnicodeStringView _QBFolderNotSafe = u"The folder %s can't be used: %s";
// A reason, not a message: "it" refers to the folder named by _QBFolderNotSafe, so it makes no
// sense alone.
inline constexpr UnicodeStringView _QBFolderIsALink = u"it is a symbolic link";
inline constexpr UnicodeStringView _QBCacheNotTrusted =
    u"the pre-parsed file belongs to another user or others may write it; not used, the text is read";
inline constexpr UnicodeStringView _QBLinkNotTrusted =
    u"it is a symbolic link of another user, or in a folder that others may write in, and is not followed";
// Can follow the colon of _QBFolderNotSafe: "The folder /data can't be used: it belongs to another
// user".
inline constexpr UnicodeStringView _QBFolderOwnedByOtherUser = u"it belongs to another user";
// Asks a question, so it needs a box that can return an answer; the file is the single argument.
inline constexpr UnicodeStringView _QBReplaceFileOfOtherUser =
    u"%s belongs to another user. Replace it with a file of your own?";
inline constexpr UnicodeStringView _QBFolderNotAFolder = u"it is not a folder";
inline constexpr UnicodeStringView _QBNoHomeFolder =
    u"there is no usable home folder (HOME is not an absolute path)";
inline constexpr UnicodeStringView _QBIsADirectory = u"it is a folder";
inline constexpr UnicodeStringView _QBNotARegularFile = u"it is not a regular file";
inline constexpr UnicodeStringView _QBCantOpenZipFile = u"Can't open the zip file %s: %s";
inline constexpr UnicodeStringView _QBCantSaveZipFile = u"Can't save the zip file %s: %s";
inline constexpr UnicodeStringView _QBZipFileNotOpen = u"No zip file is open";
// The entry comes first, the archive second, as in the other messages on zip entries. Both are
// texts, so Format can't notice a swap.
inline constexpr UnicodeStringView _QBZipEntryNotFound = u"There is no entry %s in the zip file %s";
// For an entry known by its position. The number is written as given, so whether counting starts
// at 0 or 1 is up to the caller.
inline constexpr UnicodeStringView _QBZipEntryNumberNotFound =
    u"There is no entry number %d in the zip file %s";
// Entry, archive, unpacked size, limit: "a.txt", "b.zip", 3000000 and 2000000 end in "(3,000,000
// bytes; the limit is 2,000,000 bytes)".
inline constexpr UnicodeStringView _QBZipEntryTooLarge =
    u"The entry %s of the zip file %s is too large (%.0n bytes; the limit is %.0n bytes)";
inline constexpr UnicodeStringView _QBCantReadZipEntry = u"Can't read the entry %s of the zip file %s: %s";
// %s entry, %s archive, %d unpacked bytes, %d packed bytes, %d the largest ratio.
inline constexpr UnicodeStringView _QBZipEntryPackedTooTightly =
    u"The entry %s of the zip file %s is not read: it unpacks to %.0n bytes from %.0n, more than %d times "
    u"its packed size";
// Three texts: the thing added, the archive, the reason. With _QBZipFileReadOnly as the reason it
// reads "Can't add a.txt to the zip file b.zip: the zip file was opened for reading only".
inline constexpr UnicodeStringView _QBCantAddToZip = u"Can't add %s to the zip file %s: %s";
inline constexpr UnicodeStringView _QBCantDeleteFromZip =
    u"Can't delete the entry %s from the zip file %s: %s";
inline constexpr UnicodeStringView _QBZipEntryNameUnsafe =
    u"The entry name %s is not allowed: it leaves its folder or is absolute";
inline constexpr UnicodeStringView _QBZipFileReadOnly = u"the zip file was opened for reading only";
// Fills the place of a reason if nothing better is known, so that a message does not end at its
// colon.
inline constexpr UnicodeStringView _QBUnknownError = u"unknown error";
inline constexpr UnicodeStringView _QBOutOfMemory = u"out of memory";
inline constexpr UnicodeStringView _QBUnexpectedFailure = u"unexpected failure";
// A place (a file, a routine) and what went wrong there.
inline constexpr UnicodeStringView _QBPlaceAndProblem = u"%s: %s";

// ---- Messages of the named dialog boxes -------------------------------------------------------
inline constexpr UnicodeStringView _QBAreYouSureYouWantToX = u"Are you sure you want to %s?";
// The text names what was being worked on, not why the work stopped.
inline constexpr UnicodeStringView _QBStoppedWhenProcessingX = u"Stopped when processing %s";
inline constexpr UnicodeStringView _QBCantPlayMediaX = u"Cannot play the media file %s";
// A column number, then a ready-made list of the columns that can be edited, put together by the
// caller: 2 and "1, 4" give "Column 2 cannot be edited. Columns you can edit: 1, 4".
inline constexpr UnicodeStringView _QBCantEditThisColumnOfData =
    u"Column %d cannot be edited. Columns you can edit: %s";
inline constexpr UnicodeStringView _QBProvideAFilenameOrCancel = u"Please type a file name, or Cancel.";
// A yes promises a backup. If that can't be made, _QBCannotKeepBackupX tells the user that the
// file was left alone.
inline constexpr UnicodeStringView _QBOKToOverwriteWithBackupX =
    u"%s exists already. Overwrite it, keeping a backup of the old file?";
inline constexpr UnicodeStringView _QBUnMatchedBracketInX = u"The brackets in %s do not match.";
inline constexpr UnicodeStringView _QBNoColumnSelected = u"No column is selected.";
inline constexpr UnicodeStringView _QBOKtoSaveXInUnicode = u"OK to save %s in Unicode?";
// The save-as dialog: a rows or columns text it cannot use, and a backup it could not make.
inline constexpr UnicodeStringView _QBBadNumberListX =
    u"%s to save: \"%s\" is not a list of numbers and ranges from %d to %d.";
// Fills the first place of _QBBadNumberListX, hence the capital: "Rows to save: "2-x" is not a
// list of numbers and ranges from 1 to 20."
inline constexpr UnicodeStringView _QBRowsWord = u"Rows";
// The hint of a dispersion plot's heading.
inline constexpr UnicodeStringView _QBPlotMarksHint =
    u"Each mark is a hit at its place in the text; red marks stand for several hits together. The "
    u"overall row plots every hit on the scale of the longest text.";
// The scale of a timeline chart: %d the most hits of any of its periods (the top line).
inline constexpr UnicodeStringView _QBTimelineMostHitsN = u"%d hits";
// Under a header or footer being edited: %s the text as it prints on the first page.
inline constexpr UnicodeStringView _QBOnPageOneThisPrintsX = u"On page 1 this prints: %s";
// Under the Delete If dialog's text, which starts as "#".
inline constexpr UnicodeStringView _QBHashStandsForANumber = u"# stands for any number";
// What the save-as dialog's row numbers stand for: %s a range of grid rows, %d the heading row.
inline constexpr UnicodeStringView _QBRowsOfTitleLinesX = u"%s title lines";
// A single row, so a number does; the lines before and after take a text because they speak of a
// range such as "1-3".
inline constexpr UnicodeStringView _QBRowOfHeadingsN = u"%d headings";
inline constexpr UnicodeStringView _QBRowsOfEntriesX = u"%s entries";
// The partner of _QBRowsWord in the same template, for the columns.
inline constexpr UnicodeStringView _QBColumnsWord = u"Columns";
// The output helpers: a clipboard that stays held, a file the desktop could not open.
inline constexpr UnicodeStringView _QBCannotSetClipboard = u"Cannot set clipboard";
// Has "the" in front of the second place and a full stop at the end, so the names below come bare:
// "a.txt" with _QBTextEditorWord gives "Cannot open a.txt with the text editor."
inline constexpr UnicodeStringView _QBCannotOpenXWithY = u"Cannot open %s with the %s.";
inline constexpr UnicodeStringView _QBBrowserWord = u"browser";
inline constexpr UnicodeStringView _QBTextEditorWord = u"text editor";
// The old file, the backup's name and, in brackets, the reason. It also states that nothing was
// overwritten, so it fits only where the save was given up.
inline constexpr UnicodeStringView _QBCannotKeepBackupX =
    u"Cannot keep the old %s as the backup %s (%s), so it was not overwritten.";
// The columns dialog: a threshold that is no number, the brackets it proposes, renaming a heading.
inline constexpr UnicodeStringView _QBThresholdNotANumberX =
    u"\"%s\" is not a number, so the threshold stays as it was.";
// The times and division signs are written as escapes, which do not depend on the encoding of the
// source file. The formula goes on a line of its own after a lone carriage return, so whatever
// shows the text must take that as a line break.
inline constexpr UnicodeStringView _QBInsertBracketsX =
    u"Formulas are worked out from left to right. Use brackets so that \u00D7 and \u00F7 come first?\r%s";
inline constexpr UnicodeStringView _QBChangeHeading = u"Change Heading";
inline constexpr UnicodeStringView _QBHeadingPrompt = u"heading";

// ---- Messages of the lemma, stop and match list loader and of the user's list files -----------
inline constexpr UnicodeStringView _QBListUnknownKind = u"%s: there is no list of kind %d";
// A complete sentence that begins with the list's name, so the name should not end with
// punctuation.
inline constexpr UnicodeStringView _QBListHoldsNoEntries = u"%s holds no entries";
inline constexpr UnicodeStringView _QBListLoadCancelled = u"Loading %s was cancelled";
inline constexpr UnicodeStringView _QBListLoadFailed = u"%s could not be loaded: %s";
inline constexpr UnicodeStringView _QBListLineProblem = u"%s, line %d: %s";
// The arrow stands in quotation marks because it is what has to be typed, not part of the
// sentence.
inline constexpr UnicodeStringView _QBNoLemmaSeparator = u"no \"->\" or tab between the head and its forms";
inline constexpr UnicodeStringView _QBTwoLemmaArrows = u"more than one \"->\"";
inline constexpr UnicodeStringView _QBNoLemmaHead = u"no head before the forms";
inline constexpr UnicodeStringView _QBNoLemmaForms = u"no forms after the head";
// Has to go through Format once for the head and then again as the last argument of
// _QBListLineProblem.
inline constexpr UnicodeStringView _QBCommaInLemmaHeadX = u"a comma in the head \"%s\"";
inline constexpr UnicodeStringView _QBControlCharacterInX = u"a control character in \"%s\"";
inline constexpr UnicodeStringView _QBUndecodedCharacterInX =
    u"a character that could not be decoded in \"%s\"";
// The head on the line at hand comes first, the head that already has it as a form second.
// Swapped, the message would send the user to the wrong word.
inline constexpr UnicodeStringView _QBHeadXIsAFormOfY = u"the head \"%s\" is already a form of \"%s\"";
// Here the form comes first and its earlier owner second, so the argument order matches that of
// _QBHeadXIsAFormOfY.
inline constexpr UnicodeStringView _QBFormXBelongsToY = u"the form \"%s\" already belongs to \"%s\"";
inline constexpr UnicodeStringView _QBFormXIsTheHeadY = u"the form \"%s\" is already the head \"%s\"";
inline constexpr UnicodeStringView _QBListFileIsEmpty = u"the list file is empty";

// ---- Tool link and crash reports ----
// A tool's program could not be started: %s the program file (after a line break).
inline constexpr UnicodeStringView _QBCantStartX = u"Can't start \r%s";
inline constexpr UnicodeStringView _QBFatalErrorCaption = u"Fatal Error";
// Written to standard error by the crash handler (in UTF-8): %s the signal, %s the report file.
inline constexpr UnicodeStringView _QBCrashReportSavedX = u"The program stopped (%s). A report was saved in %s";
// Takes the signal and the file in the same order as _QBCrashReportSavedX, so the outcome of the
// save can choose the template while the arguments stay the same.
inline constexpr UnicodeStringView _QBCrashReportNotSavedX = u"The program stopped (%s). No report could be saved in %s";

// ---- Command line and inter-tool request files ----
// Raised when a set of texts built from another tool's request fails.
inline constexpr UnicodeStringView _QBTextFilenameHandlingError = u"Text filename handling error";
// The same words as _QBNotARegularFile, kept separately for request files.
inline constexpr UnicodeStringView _QBRequestNotRegularFile = u"it is not a regular file";
// The limit is spelled out in the words, not filled in, so this text has to be changed by hand if
// the limit changes.
inline constexpr UnicodeStringView _QBRequestTooLarge = u"it is larger than a request can be (1 GiB)";
inline constexpr UnicodeStringView _QBRequestOutOfMemory = u"there is not enough memory to read it";

// ---- tool_document ----
inline constexpr UnicodeStringView _QBBooleanTrue = u"True";
// Format has no word for a truth value: false passed to "%s" gives "[%s?0]". Pass this text or its
// partner instead.
inline constexpr UnicodeStringView _QBBooleanFalse = u"False";
inline constexpr UnicodeStringView _QBLemmaListX = u"Lemma list: %s";
inline constexpr UnicodeStringView _QBMatchListX = u"Match list: %s";
inline constexpr UnicodeStringView _QBStopListX = u"Stop list: %s";
inline constexpr UnicodeStringView _QBSecondStopListX = u"Second stop list: %s";
// The count goes in as text, unlike in _QBNmanyTexts, so a bare 12 would give "[%s?12] texts
// without entries". FormatThousands makes a fitting text.
inline constexpr UnicodeStringView _QBNTextsNotFound = u"%s texts without entries";
inline constexpr UnicodeStringView _QBNTextsNotWanted = u"%s texts not wanted";
// What was to be saved, then the reason after the colon: "a.lst" and _QBOutOfMemory give "Could
// not save a.lst: out of memory".
inline constexpr UnicodeStringView _QBCouldNotSaveXY = u"Could not save %s: %s";
inline constexpr UnicodeStringView _QBExportStoppedX = u"The export was stopped: %s was not written";
inline constexpr UnicodeStringView _QBCouldNotReadXY = u"Could not read %s: %s";
// A reason to follow a file's name, as in _QBCouldNotReadXY; "it" is that file.
inline constexpr UnicodeStringView _QBNotAResultsFileOfThisTool = u"it is not a results file of this tool";
inline constexpr UnicodeStringView _QBNotAConcordanceFileX = u"it holds a list of type %s, not a concordance";
inline constexpr UnicodeStringView _QBNoFileName = u"no file name";

// ---- wordlist_document ----
// A part of a word-list file: %s its name.
inline constexpr UnicodeStringView _QBWordlistPartNotRead = u"its %s is cut short or corrupt";
// Filled with one of the part names below: _QBPartNotes gives "its notes could not be written". As
// it begins with "its", it needs a file's name in front, and so ends up as the reason in a longer
// message.
inline constexpr UnicodeStringView _QBWordlistPartNotWritten = u"its %s could not be written";
// The part names are in lower case and without an article because they come right after "its". A
// new one should keep to that form.
inline constexpr UnicodeStringView _QBPartWordlistSettings = u"word-list settings";
inline constexpr UnicodeStringView _QBPartNotes = u"notes";
inline constexpr UnicodeStringView _QBPartTextSettings = u"text settings";
inline constexpr UnicodeStringView _QBPartWordList = u"word list";
inline constexpr UnicodeStringView _QBPartStatistics = u"statistics";
inline constexpr UnicodeStringView _QBPartKeyWords = u"key-words list";
inline constexpr UnicodeStringView _QBPartDetailedConsistency = u"detailed-consistency list";
inline constexpr UnicodeStringView _QBPartKeyWordsSettings = u"key-words settings";
inline constexpr UnicodeStringView _QBPartColours = u"colours";
// %s the list type's name.
inline constexpr UnicodeStringView _QBListNeedsCorpusIndex =
    u"a %s needs its corpus index, which this program can't open yet";
inline constexpr UnicodeStringView _QBMovingWindowNeedsIndex =
    u"the moving window needs a corpus index loaded for analysis";
// Tells the user what to do and why in one sentence: the results go beside the list's file, so
// there has to be one.
inline constexpr UnicodeStringView _QBMovingWindowNeedsSavedList =
    u"save the word list first: the moving window is saved beside it";
// Shows the bare number of the type, since an unknown type has no name to show.
inline constexpr UnicodeStringView _QBNoSuchListInWordlistFile = u"a word-list file can't hold a list of type %d";
inline constexpr UnicodeStringView _QBNoReferenceWordlistReader = u"no reader of word-list files is installed";

// ---- keywords_document ----
inline constexpr UnicodeStringView _QBPartKeyWordsDatabase = u"key-words database";
// Follows the pattern of the other part names, so it also fits after "its" in the messages on
// unreadable and unwritten parts.
inline constexpr UnicodeStringView _QBPartKeyWordClusters = u"key-word clusters";
inline constexpr UnicodeStringView _QBPartKeyWordPlots = u"key-word plots";
inline constexpr UnicodeStringView _QBPartKeyWordLinks = u"key-word links";
// %s the missing files, separated by line breaks.
inline constexpr UnicodeStringView _QBFilesNotFoundX = u"These files were not found:\n%s";
// %s the file, %s the reason.
inline constexpr UnicodeStringView _QBWorkbookNotWrittenXY = u"The workbook %s was not written: %s";
// Can serve as the reason in _QBWorkbookNotWrittenXY; it starts in lower case and has no full
// stop.
inline constexpr UnicodeStringView _QBNeedsSavedDocument =
    u"the word-list document has not been saved, so there is no folder to write into";
inline constexpr UnicodeStringView _QBNotAKeyWordsFileX = u"%s is not a key-words file";
inline constexpr UnicodeStringView _QBStoppedBeforeTheEnd = u"stopped before the end";

// ---- text_statistics ----
inline constexpr UnicodeStringView _QBStatsListNotWritten = u"the statistics list could not be written";
// A complete clause that names what it speaks of, so unlike the fragments that begin with "it" it
// can be understood alone.
inline constexpr UnicodeStringView _QBStatsListCutShortOrCorrupt =
    u"the statistics list is cut short or corrupt";

// ---- conc_entry ----
inline constexpr UnicodeStringView _QBConcordanceEntryReadProblem = u"concordance entry read problem!";
inline constexpr UnicodeStringView _QBConcordanceEntrySentinelProblem =
    u"concordance entry sentinel problem!";
// A concordance entry that could not be read or written: %s the part, %s the reason.
inline constexpr UnicodeStringView _QBConcordanceEntryStreamProblem = u"concordance entry: %s (%s)";
// %d the line's search-word number, %d the number of search words the document declares.
inline constexpr UnicodeStringView _QBSearchWordNumberOutOfRange =
    u"concordance entry: search-word number %d is not below the %d search words of the document";

// ---- file_processor ----
inline constexpr UnicodeStringView _QBUserFilterUnusable =
    u"The user filter library %s can't be used (%s); the run goes on without a filter.";
inline constexpr UnicodeStringView _QBStopLevel = u"stop level";

// ---- conc_document ----
// The collocate barrier "none": collocates are counted up to the horizons.
inline constexpr UnicodeStringView _QBStopAtNoBarrier = u"No stop before the horizons";
// A run ended by a stop: %d texts read of %d chosen.
inline constexpr UnicodeStringView _QBRunStoppedAfterNOfM = u"Stopped after %d of %d texts";
inline constexpr UnicodeStringView _QBFirstSearchWordX = u"First search-word: \"%s\"";
// The lines wanted come last: 50 and 200 give "50 of 200 wanted per search-word". Neither number
// is grouped.
inline constexpr UnicodeStringView _QBNOfNWantedPerSearchWord = u"%d of %d wanted per search-word";
// A search word that reached the limit of lines: its typed text, the limit, the hits left out.
inline constexpr UnicodeStringView _QBSearchWordReachedItsLimit =
    u"\"%s\" reached the limit of %.0n lines per search-word: %.0n more hits were left out";
// The run stopped because its lines would need more memory than a run may take.
inline constexpr UnicodeStringView _QBRunMemoryLimitReached =
    u"The lines found would need more than %.0n MB of memory, so the run stopped after %.0n lines. Search "
    u"for fewer words, or set a limit of lines per search-word.";

// ---- Search words ----
inline constexpr UnicodeStringView _QBTooManyAlternatives =
    u"\"%s\" has %d different alternatives; at most %d can be searched for at once";

// ---- Reading texts ----
inline constexpr UnicodeStringView _QBTextIsEnciphered =
    u"%s is an enciphered text; this program cannot decipher texts";
// For a text whose mark and contents disagree, as opposed to _QBTextIsEnciphered, where the form
// is right but can't be read.
inline constexpr UnicodeStringView _QBTextNotEncipheredForm =
    u"%s is marked as enciphered, but it does not begin as an enciphered text does";
inline constexpr UnicodeStringView _QBCantDecipherText = u"Can't decipher %s";
// The position is grouped, so 1234567 appears as "byte 1,234,567".
inline constexpr UnicodeStringView _QBNothingToReadAt = u"%s has no text at byte %.0n";
// Files under /proc on Linux behave like this: they report a size of 0 and yet give bytes when
// read. A size of 0 by itself therefore does not show that a text is empty.
inline constexpr UnicodeStringView _QBTextSizeSaysNothing =
    u"%s gives bytes although its size is 0 (the system makes it as it is read), so it can't be read as a "
    u"text";
// The short form of _QBBugReport for a known place without a detail; _QBBugReportNoStep serves if
// the place is not known either.
inline constexpr UnicodeStringView _QBBugReportInStep = u"A problem arose in %s";
inline constexpr UnicodeStringView _QBBugReportNoStep = u"An unexpected problem arose";
// %s the text, %.0n the bytes asked for, %.0n where from, %.0n the bytes there were.
inline constexpr UnicodeStringView _QBTextChangedWhileRead =
    u"%s changed while it was read: %.0n bytes were expected from byte %.0n, only %.0n were there";
inline constexpr UnicodeStringView _QBCantComputeKinds = u"Can't work out the kinds of the characters of %s";
// The file and then the reason, both texts; the name of the encoding is fixed in the words.
inline constexpr UnicodeStringView _QBCantConvertToUTF16 = u"Can't convert %s to UTF-16: %s";
inline constexpr UnicodeStringView _QBBackupExists = u"its backup %s exists already";

// ---- Source-text modification ----
inline constexpr UnicodeStringView _QBNotChangedBecause = u"%s was not changed: %s";
// Fits after the colon of _QBNotChangedBecause, as do the reasons that follow.
inline constexpr UnicodeStringView _QBTextIsReadOnly = u"it is read-only";
inline constexpr UnicodeStringView _QBTextIsMissing = u"it is missing";
inline constexpr UnicodeStringView _QBCantBackUpText = u"its original could not be kept: %s";
// The same words as _QBFolderIsALink, here for a text file; the two can be changed apart from each
// other.
inline constexpr UnicodeStringView _QBIsASymbolicLink = u"it is a symbolic link";
// Positions are bytes, not characters. In UTF-8 a character may take several, so a position inside
// one has no character beginning at it.
inline constexpr UnicodeStringView _QBNoCharacterAtByte = u"no character begins at byte %.0n";
inline constexpr UnicodeStringView _QBFieldHoldsTabOrBreak = u"the log can't hold a TAB or a line break in %s";
// Says plainly that the text has been changed, so it must not be used where the change itself
// failed; _QBNotChangedBecause is for that.
inline constexpr UnicodeStringView _QBChangesNotLogged = u"The changes to %s were made but could not be logged: %s";
inline constexpr UnicodeStringView _QBEncipheredNotChanged = u"enciphered texts are not changed";
// The number is what is left over, not the total: with 10 of 25 names listed, pass 15.
inline constexpr UnicodeStringView _QBAndNMore = u"... and %d more";

// ---- Tag handler ----
inline constexpr UnicodeStringView _QBTooManyTagsToKeep =
    u"The list of tags to keep holds %d tags. Only the first %d are used: no more can be marked in a text.";

// ---- Formulas ----
inline constexpr UnicodeStringView _QBFormulaTooLong = u"the formula is longer than 255 characters";
inline constexpr UnicodeStringView _QBNoColumnHasThisName = u"no column has this name";
// Stands where a result would be, so it is short and begins with a sign that no number begins
// with.
inline constexpr UnicodeStringView _QBFormulaErrorMarker = u"#error";

// ---- Message boxes: the captions of the box types and the ready-made messages ----
inline constexpr UnicodeStringView _QBConfirm = u"Confirm";
inline constexpr UnicodeStringView _QBInformation = u"Information";
inline constexpr UnicodeStringView _QBWillNotOpenProgramX =
    u"%s was not opened: it is a program or a launcher, not a document.";
// The file, the present try and the number of tries: "a.txt", 2 and 5 give "Can't find a.txt (try
// 2 of 5). Look again?".
inline constexpr UnicodeStringView _QBCantFindOneOfTheFiles = u"Can't find %s (try %d of %d). Look again?";
inline constexpr UnicodeStringView _QBCantMergeWithSameFile =
    u"%s is the file that is open: a file can't be merged with itself.";
inline constexpr UnicodeStringView _QBCantSortOnContextWord =
    u"There are no context words to sort on: type context words before the run.";
// Explains what No does, so the box must offer a No button and the caller must put the marks in
// quotes on that answer.
inline constexpr UnicodeStringView _QBChangeTagOpenMarks =
    u"%s holds a mark that starts a tag. Keep it as the start of a tag? (No puts the marks in quotes.)";
inline constexpr UnicodeStringView _QBCollocateAssociationNotComputed =
    u"The association statistics of the collocates have not been computed.";
inline constexpr UnicodeStringView _QBConvertFileTo32BitFirst =
    u"%s is in an old format: convert it to the current format first.";
inline constexpr UnicodeStringView _QBDataPartlyObscured =
    u"Some of the data do not fit in the cell: widen the column to see them all.";
// The question mark directly follows the name, so pass the name without punctuation.
inline constexpr UnicodeStringView _QBDoYouWantToSave = u"Save the changes to %s?";
inline constexpr UnicodeStringView _QBIsntACurrentQBenchFile =
    u"%s was made by an older version of the program and can't be read.";
inline constexpr UnicodeStringView _QBIsntQBenchFile = u"%s is not a results file of this program.";
inline constexpr UnicodeStringView _QBLimitOfConcordanceEntriesReached =
    u"The limit of %.0n lines per search word was reached.";
// The keys, the command they were meant for, the command that has them: "Ctrl+K", "Sort" and
// "Clear" give "Ctrl+K can't be the shortcut of Sort: it is already the shortcut of "Clear"."
inline constexpr UnicodeStringView _QBMenuShortcutAlreadyInUse =
    u"%s can't be the shortcut of %s: it is already the shortcut of \"%s\".";
inline constexpr UnicodeStringView _QBNModificationsMade = u"%.0n modifications made.";
inline constexpr UnicodeStringView _QBN_DuplicatesFound = u"%.0n duplicates found.";
// Four whole numbers in a row, so a wrong order goes unnoticed: smallest size, largest size, least
// frequency, longest found. 3, 5, 10 and 2 give "No clusters of 3 to 5 words with a frequency of
// at least 10 were found; the longest has 2 words."
inline constexpr UnicodeStringView _QBNoPhraselClustersOfSize =
    u"No clusters of %d to %d words with a frequency of at least %d were found; the longest has %d words.";
inline constexpr UnicodeStringView _QBNoConcordanceEntriesFound = u"No concordance lines were found.";
inline constexpr UnicodeStringView _QBNoLemmaList = u"No lemma list is loaded.";
inline constexpr UnicodeStringView _QBNoMatchList = u"No match list is loaded.";
inline constexpr UnicodeStringView _QBNoMatchListAction =
    u"No action is chosen for the matches of the match list.";
inline constexpr UnicodeStringView _QBNoMatchTemplate = u"The match template is empty.";
inline constexpr UnicodeStringView _QBNotImplemented = u"This is not available yet.";
// The collocate, a note on it in brackets, and the concordance. A yes covers two actions,
// highlighting and sorting.
inline constexpr UnicodeStringView _QBOKToHighlightCollocateInConcordance =
    u"Highlight %s (%s) in the lines of %s and sort the lines by it?";
inline constexpr UnicodeStringView _QBOKtoSaveAgainAs = u"Save %s again?";
// No is not a refusal here but opens the file another way, so leaving it closed would take a third
// answer.
inline constexpr UnicodeStringView _QBOpenFileInBrowserOrNotepad =
    u"Open %s in the web browser? (No opens it as plain text.)";
// The number to keep comes first, the present number second: 500 and 2000 give "Keep 500 of the
// 2,000 entries, chosen at random?".
inline constexpr UnicodeStringView _QBReduceDataOK = u"Keep %.0n of the %.0n entries, chosen at random?";
// Words found, words in all, the name of the list. Yes stops the work, the opposite of
// _QBOnlyNmanyOfNSourceTextsFound, where yes goes on.
inline constexpr UnicodeStringView _QBRefCorpusAndKWMismatch =
    u"Only %.0n of the %.0n words of %s were found in the reference corpus. Stop?";
inline constexpr UnicodeStringView _QBSomeSettingsAreGreyedOut =
    u"Some settings are greyed out while the simple settings are in use.";
inline constexpr UnicodeStringView _QBSourceTextFileNotFound = u"The source text %s was not found.";
inline constexpr UnicodeStringView _QBStartNewToolInstance =
    u"A result is open. Open the file in another window of the program?";
inline constexpr UnicodeStringView _QBUndefinedTimeLineBasis = u"The period of the timeline is not set.";
// The file comes first, the tool it belongs to second; the word "tool" is in the template, so the
// name comes without it.
inline constexpr UnicodeStringView _QBWrongToolForFile = u"%s is a file of the %s tool.";
// Collocate association.
// The cell of an association that could not be computed.
inline constexpr UnicodeStringView _QBNotComputable = u"n/a";
// %s the search word.
inline constexpr UnicodeStringView _QBNodeNotInReferenceCorpusX =
    u"%s is not in the reference word list, so no association could be computed.";
// A complete sentence with its full stop, so it is not suited to follow another text's colon.
inline constexpr UnicodeStringView _QBReferenceWordlistNotFoundX = u"The reference word list %s was not found.";

// The set-column editor.
// %s the history file; it existed but could not be read, so it is not written over.
inline constexpr UnicodeStringView _QBSetHistoryNotLoadedX =
    u"The earlier set values in %s could not be read, so the new ones are not saved there.";
// Printing, the clipboard picture and reading a cell aloud.
// %s the printer (or the file printed to), %s the reason.
inline constexpr UnicodeStringView _QBCannotPrintOnX = u"Cannot print on %s: %s";
// Gives the reason after the colon of _QBCannotPrintOnX: "Cannot print on Office: the print job
// could not start".
inline constexpr UnicodeStringView _QBPrintJobDidNotStart = u"the print job could not start";
inline constexpr UnicodeStringView _QBPrinterReportedError = u"the printer reported an error";
// %.0n the number of columns left out, %s their headings.
inline constexpr UnicodeStringView _QBColumnsBeyondPageWidth =
    u"%.0n columns do not fit the width of the page and will not be printed: %s. Print the rest?";
// Says what is lacking and what follows from it, and takes no arguments.
inline constexpr UnicodeStringView _QBNoSpeechEngine =
    u"No speech engine is installed, so the cell cannot be read aloud.";

// The word cloud's printing: no printer to print on.
inline constexpr UnicodeStringView _QBNoPrinterInstalled = u"No printer is installed, so nothing was printed.";

// The batch set-up's checks of its folder, and the batch chooser's refusals.
inline constexpr UnicodeStringView _QBCantCreateFolder = u"Can't create the folder %s: %s";
// %s folder, %n bytes free, %n bytes the batch may need.
inline constexpr UnicodeStringView _QBLittleDiskSpace =
    u"The folder %s has %.0n bytes free, and the batch may need %.0n bytes. Go on anyway?";
// Here the free space itself can't be found, so there are no numbers to give; _QBLittleDiskSpace
// is for a known amount. The second text is the reason.
inline constexpr UnicodeStringView _QBCantFindFreeSpace = u"Can't find the free space of %s: %s";
inline constexpr UnicodeStringView _QBEntryNotAResult = u"%s is not a result of this program";
// Begins with the entry's name and has no full stop, so it can stand alone or follow a colon.
inline constexpr UnicodeStringView _QBEntryEmpty = u"%s is empty";

} // namespace phrasel
