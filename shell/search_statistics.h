#pragma once
// The search statistics: the count (ComputeSearchStatistics) of the entries of a list whose text
// in one column matches each of a list of searches, with the total of a numerical column over
// the matching entries and a breakdown by the values of another column; and the model of the
// "Search Statistics" window (TFormSummaryStats without its window), which collects the searches,
// hands them to the counting function it is given and writes one result line per search.
//
// Stopping: "stop" sets the process-wide stop level to 2; the count and the writing of the
// results pass over what remains while it is not 0 (both yield at each step, so a press of "stop"
// is seen). Count is long work (TLongWorkScope): it puts the level back to 0 when it starts, so a
// stopped count does not empty every later one.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

namespace phrasel {

class TQBBaseList;

inline constexpr int32_t kSearchStatisticsHelpTopic = 5460;
// The file column of the concordance lines: a breakdown by it says in how many texts hits fell.
inline constexpr int32_t kSearchStatisticsFileColumn = 13;

// One value of the breakdown column: the value, the entries with it that match the search, and
// all the entries with it.
struct TBreakdownRec {
    UnicodeString sw;
    int32_t found = 0;
    int32_t out_of = 0;
};

// The result of a count, each array one element per search, in the order of the searches.
struct TSummaryArrays {
    std::vector<int32_t> breakdown_totals;                // the values of the breakdown with a hit
    std::vector<int32_t> main_count;                      // the entries that match
    std::vector<double> cumulative_count;                 // the total of the cumulative column
    std::vector<std::vector<TBreakdownRec>> breakdown_values; // one record per breakdown value
};

using TSummaryStatsFunct = std::function<TSummaryArrays(
    TQBBaseList& Alist, bool aCumulative, bool Breakingdown, int32_t aMainColumn, int32_t aCumulativeColumn,
    int32_t aBreakdownColumn, const std::vector<UnicodeString>& searches)>;

// The count itself. Each search (a typed search word, matched through the list's pattern
// matcher under its locale) is tried on aMainColumn of the entries that are not deleted; with
// Breakingdown and a column >= 0, the distinct texts of aBreakdownColumn over all entries, in
// ordinal order, each get their entries and, per search, those that match (deleted entries
// included); with aCumulative and a column >= 0, the list's numbers of aCumulativeColumn are
// summed over the matching entries. Searches are counted while the stop level is 0; an empty
// search, or one met after a stop, counts nothing.
TSummaryArrays ComputeSearchStatistics(TQBBaseList& Alist, bool aCumulative, bool Breakingdown,
                                       int32_t aMainColumn, int32_t aCumulativeColumn, int32_t aBreakdownColumn,
                                       const std::vector<UnicodeString>& searches);

// The non-empty lines of a text (lines end CR LF, LF or CR), in order.
std::vector<UnicodeString> SearchLines(UnicodeStringView text);
// Reads a text file of searches (UTF-16 either way round, UTF-8, or 8-bit text in codepage) into
// text, its line ends made LF. False with *error naming the file; text is then unchanged.
bool ReadSearchesFile(UnicodeStringView file_name, uint16_t codepage, UnicodeString& text,
                      UnicodeString* error = nullptr);

// A column offered by one of the window's column lists.
struct TColumnChoice {
    UnicodeString caption;
    int32_t column = 0;
};

class TSearchStatisticsModel {
public:
    // Points the window at a list and its searched column: the three column lists are filled
    // from the visible headings from column 1 on (the cumulative list with the numerical ones),
    // the searched column is chosen and names the searches' group, and the list's decimals
    // string gets one "0" per decimal of that column's heading. The searches are kept.
    void SetTheHeaders(int32_t aColumn, TQBBaseList* Alist, TSummaryStatsFunct AOnSummaryStats);
    // Fills the searches with these words, one a line, when there are none yet.
    void OfferSearchWords(const std::vector<UnicodeString>& words);

    const std::vector<TColumnChoice>& SearchColumns() const { return fSearchColumns; }
    const std::vector<TColumnChoice>& BreakdownColumns() const { return fBreakdownColumns; }
    const std::vector<TColumnChoice>& CumulativeColumns() const { return fCumulativeColumns; }
    // The chosen item of each list (-1 none) and the two "activated" boxes.
    int32_t search_index = -1;
    int32_t breakdown_index = -1;
    int32_t cumulative_index = -1;
    bool breakdown_activated = false;
    bool cumulative_activated = false;

    // The searches' memo, one search a line.
    UnicodeString searches;
    // The results' memo, one line per search (and its breakdown lines).
    const std::vector<UnicodeString>& Results() const { return fResults; }
    // The caption of the searches' group: "searches", then the searched column's caption.
    const UnicodeString& SearchGroupCaption() const { return fSearchCaption; }
    int32_t DataColumn() const { return fDataColumn; }
    TQBBaseList* DataList() const { return fDataList; }

    // Choosing a search column: it names the searches' group and becomes the column searched.
    void ChooseSearchColumn(int32_t index);
    // Load: the file's lines replace the searches; a file that can't be read leaves them.
    bool LoadSearches(UnicodeStringView file_name, uint16_t codepage, UnicodeString* error = nullptr);
    // Count: nothing without a counting function and a list; otherwise the searches are counted
    // and the results written (see the head comment for stopping).
    void Count();
    // "stop": stop as soon as possible.
    static void Stop();

    // The progress bar (0 to 100).
    std::function<void(int32_t percent)> OnProgress;

private:
    void Progress(int32_t percent) const;
    void WriteResults(const TSummaryArrays& arrays, const std::vector<UnicodeString>& searches, bool breakdown,
                      bool cumulative, int32_t breakdown_column);

    TQBBaseList* fDataList = nullptr;
    int32_t fDataColumn = 0;
    TSummaryStatsFunct fOnSummaryStats;
    std::vector<TColumnChoice> fSearchColumns;
    std::vector<TColumnChoice> fBreakdownColumns;
    std::vector<TColumnChoice> fCumulativeColumns;
    std::vector<UnicodeString> fResults;
    UnicodeString fSearchCaption = u"searches";
};

} // namespace phrasel
