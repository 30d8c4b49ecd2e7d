// The search statistics' count and the model of its window.

#include "shell/search_statistics.h"

#include <map>
#include <memory>

#include "framework/entry_matcher.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"

namespace phrasel {

namespace {

// A searches file is a short list typed by a user; anything far larger is not one.
constexpr int64_t kSearchesFileMaxBytes = 64 * 1024 * 1024;

bool Stopping() {
    return panic_mode() != 0;
}

} // namespace

TSummaryArrays ComputeSearchStatistics(TQBBaseList& Alist, bool aCumulative, bool Breakingdown,
                                       int32_t aMainColumn, int32_t aCumulativeColumn, int32_t aBreakdownColumn,
                                       const std::vector<UnicodeString>& searches) {
    TSummaryArrays result;
    const size_t n = searches.size();
    if (n == 0)
        return result;
    // All arrays get their full size before any counting, so a search that is skipped or never
    // reached keeps zeros at its own index and the arrays stay aligned with the searches.
    result.breakdown_totals.assign(n, 0);
    result.main_count.assign(n, 0);
    result.cumulative_count.assign(n, 0.0);
    result.breakdown_values.assign(n, {});

    // The distinct texts of the breakdown column, each with its entries.
    const bool breakdown = Breakingdown && aBreakdownColumn >= 0;
    // Tallied once for the whole list, not per search. Deleted rows are included, so the matches
    // compared with these numbers must include them too, or found and out_of would be counted over
    // different sets.
    std::map<UnicodeString, int32_t> values;
    if (breakdown)
        for (int32_t row = 0; row < Alist.Count(); ++row)
            ++values[Alist.GetCellAsString(row, aBreakdownColumn)];
    const bool sums = aCumulative && aCumulativeColumn >= 0;

    for (size_t i = 0; i < n && !Stopping(); ++i) {
        if (searches[i].empty() || !EntryPatternMatcherInstalled())
            continue;
        Alist.ShowProgressPercent(PercentOf(static_cast<int64_t>(i), static_cast<int64_t>(n)));
        MyYieldProcess();
        std::unique_ptr<TEntryPatternMatcher> matcher = MakeEntryPatternMatcher(searches[i], Alist.LCID());
        if (!matcher || matcher->Count() == 0)
            continue;
        // The last argument leaves deleted entries out here, while the breakdown asks for them.
        // The found numbers of a search can therefore add up to more than its main_count.
        const TQBLongintList matches = Alist.ItemsWhichMatch(*matcher, Alist.LCID(), aMainColumn, false);
        result.main_count[i] = matches.Count();
        if (breakdown) {
            // One walk over the matching entries, deleted ones included, tallies every value.
            std::map<UnicodeString, int32_t> found;
            const TQBLongintList all = Alist.ItemsWhichMatch(*matcher, Alist.LCID(), aMainColumn, true);
            for (int32_t k = 0; k < all.Count(); ++k)
                if (all.Items(k) >= 0 && all.Items(k) < Alist.Count())
                    ++found[Alist.GetCellAsString(all.Items(k), aBreakdownColumn)];
            std::vector<TBreakdownRec>& records = result.breakdown_values[i];
            records.reserve(values.size());
            // Walks the values of the whole list rather than those found, so each counted search
            // gets the same values in the same order, those without a hit as 0. With rows a, a, b
            // and a search matching only the first row, the records are a 1 of 2 and b 0 of 1, and
            // breakdown_totals becomes 1: it counts values, not entries.
            for (const auto& [text, entries] : values) {
                const auto hit = found.find(text);
                const int32_t hits = hit == found.end() ? 0 : hit->second;
                records.push_back({text, hits, entries});
                if (hits > 0)
                    ++result.breakdown_totals[i];
            }
        }
        if (sums) {
            double total = 0;
            for (int32_t k = 0; k < matches.Count(); ++k)
                if (matches.Items(k) >= 0 && matches.Items(k) < Alist.Count())
                    total += Alist.NumericalData(aCumulativeColumn, matches.Items(k));
            result.cumulative_count[i] = total;
        }
    }
    return result;
}

std::vector<UnicodeString> SearchLines(UnicodeStringView text) {
    std::vector<UnicodeString> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);
        if (end == UnicodeStringView::npos)
            end = text.size();
        // Empty lines are dropped here; a line of spaces is not empty and is kept as a search.
        if (end > start)
            lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Steps over the LF of a CR LF pair: in "a", CR, LF, "b" the end is 1 and start goes from
        // 2 to 3. The test of end comes first because end equals the size when the last line has
        // no break.
        if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n')
            ++start;
    }
    return lines;
}

bool ReadSearchesFile(UnicodeStringView file_name, uint16_t codepage, UnicodeString& text, UnicodeString* error) {
    std::string bytes;
    if (!ReadWholeFile(file_name, bytes, error, kSearchesFileMaxBytes))
        return false;
    const UnicodeString decoded = DecodeTextFileBytes(bytes, codepage);
    UnicodeString joined;
    joined.reserve(decoded.size());
    // Each CR becomes one LF and takes a directly following LF with it, so CR LF gives one line
    // end and CR CR LF gives two.
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] == u'\r') {
            joined.push_back(u'\n');
            if (i + 1 < decoded.size() && decoded[i + 1] == u'\n')
                ++i;
        } else {
            joined.push_back(decoded[i]);
        }
    }
    // Assigned only after the read succeeded, which LoadSearches relies on when it passes the memo
    // itself as text.
    text = std::move(joined);
    return true;
}

// ---- The window's model ----

void TSearchStatisticsModel::SetTheHeaders(int32_t aColumn, TQBBaseList* Alist, TSummaryStatsFunct AOnSummaryStats) {
    // Choices made for an earlier list are dropped first, because their indexes would point into
    // lists filled from other headings. With a null list the three lists stay empty and Count does
    // nothing.
    fSearchColumns.clear();
    fBreakdownColumns.clear();
    fCumulativeColumns.clear();
    search_index = breakdown_index = cumulative_index = -1;
    fOnSummaryStats = std::move(AOnSummaryStats);
    fDataColumn = aColumn;
    fDataList = Alist;
    if (!Alist)
        return;
    TGridHeaderList& headings = Alist->GridHeadings();
    if (aColumn >= 0 && aColumn < headings.Count())
        Alist->decimal_places_string = UnicodeString(headings.GetHeading(aColumn).decimals(), u'0');
    const int32_t last = headings.LastVisibleColumn();
    for (int32_t column = 1; column <= last && column < headings.Count(); ++column) {
        const grid_head_type32 heading = headings.GetHeading(column);
        if (!heading.visible())
            continue;
        // Keeps the real column number beside the caption, because positions shift when a heading
        // is hidden: with columns 1 and 3 visible and 2 hidden, column 3 is item 1.
        const TColumnChoice choice{headings.GetCaption(column), column};
        fSearchColumns.push_back(choice);
        fBreakdownColumns.push_back(choice);
        if (heading.numeric())
            fCumulativeColumns.push_back(choice);
        if (column == aColumn) {
            fSearchCaption = choice.caption;
            search_index = static_cast<int32_t>(fSearchColumns.size()) - 1;
        }
    }
}

void TSearchStatisticsModel::OfferSearchWords(const std::vector<UnicodeString>& words) {
    // Tests for real lines rather than an empty string, so a memo holding only line breaks counts
    // as empty and is replaced.
    if (!SearchLines(searches).empty())
        return;
    searches.clear();
    for (const UnicodeString& word : words) {
        if (!searches.empty())
            searches += u"\n";
        searches += word;
    }
}

void TSearchStatisticsModel::ChooseSearchColumn(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(fSearchColumns.size()))
        return;
    search_index = index;
    fSearchCaption = fSearchColumns[static_cast<size_t>(index)].caption;
    fDataColumn = fSearchColumns[static_cast<size_t>(index)].column;
}

bool TSearchStatisticsModel::LoadSearches(UnicodeStringView file_name, uint16_t codepage, UnicodeString* error) {
    return ReadSearchesFile(file_name, codepage, searches, error);
}

void TSearchStatisticsModel::Progress(int32_t percent) const {
    if (OnProgress)
        OnProgress(percent);
}

void TSearchStatisticsModel::Count() {
    if (!fOnSummaryStats || !fDataList)
        return;
    // Long work: a stop of an earlier count is cleared, so it does not empty this one.
    const TLongWorkScope work;

    const std::vector<UnicodeString> lines = SearchLines(searches);
    std::vector<UnicodeString> wanted;
    wanted.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        Progress(PercentOf(static_cast<int64_t>(i), static_cast<int64_t>(lines.size())));
        MyYieldProcess();
        // After a stop the remaining lines are left out, but the counting function is still called
        // with the shorter list. WriteResults then breaks at its first check while the level is
        // not 0, and fResults was cleared before, so a stop ahead of the writing leaves no
        // results.
        if (!Stopping())
            wanted.push_back(lines[i]);
    }
    fResults.clear();
    const auto chosen = [](const std::vector<TColumnChoice>& list, int32_t index) {
        return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].column
                                                                        : -1;
    };
    const int32_t breakdown_column = breakdown_activated ? chosen(fBreakdownColumns, breakdown_index) : -1;
    const int32_t cumulative_column = cumulative_activated ? chosen(fCumulativeColumns, cumulative_index) : -1;
    // An activated box without a chosen column counts as switched off, because both flags follow
    // from the column and not from the box.
    const bool breakdown = breakdown_column >= 0;
    const bool cumulative = cumulative_column >= 0;
    const TSummaryArrays arrays = fOnSummaryStats(*fDataList, cumulative, breakdown, fDataColumn,
                                                  cumulative_column, breakdown_column, wanted);
    WriteResults(arrays, wanted, breakdown, cumulative, breakdown_column);
    Progress(0);
}

void TSearchStatisticsModel::WriteResults(const TSummaryArrays& arrays, const std::vector<UnicodeString>& searches_counted,
                                          bool breakdown, bool cumulative, int32_t breakdown_column) {
    // A counting function that answers fewer elements than searches leaves the rest out.
    const size_t n = std::min(searches_counted.size(), arrays.main_count.size());
    for (size_t i = 0; i < n; ++i) {
        Progress(PercentOf(static_cast<int64_t>(i), static_cast<int64_t>(n)));
        MyYieldProcess();
        if (Stopping())
            break;
        const int64_t count = arrays.main_count[i];
        // With a breakdown the search is named, since its value lines follow: "cat" with 12
        // matches gives "cat: 12", without a breakdown just "12".
        UnicodeString line = breakdown ? Format(u"%s: %0.n", {searches_counted[i], count}) : Format(u"%0.n", {count});
        if (cumulative && i < arrays.cumulative_count.size())
            line += Format(u" (%0.n)", {arrays.cumulative_count[i]});
        fResults.push_back(std::move(line));
        if (!breakdown)
            continue;
        if (breakdown_column == kSearchStatisticsFileColumn && i < arrays.breakdown_totals.size())
            fResults.push_back(Format(_QBNmanyFiles, {static_cast<int64_t>(arrays.breakdown_totals[i])}));
        // Values without a hit are written too, as found/out_of, so 1 of 2 reads 1/2. The size is
        // tested because the counting function is supplied from outside and may fill fewer
        // elements.
        if (i < arrays.breakdown_values.size())
            for (const TBreakdownRec& value : arrays.breakdown_values[i])
                fResults.push_back(Format(u"%s: %0.n/%0.n", {value.sw, static_cast<int64_t>(value.found),
                                                             static_cast<int64_t>(value.out_of)}));
    }
}

// Only sets the level and returns; the loops end at their own next check.
void TSearchStatisticsModel::Stop() {
    SetPanicMode(2);
}

} // namespace phrasel
