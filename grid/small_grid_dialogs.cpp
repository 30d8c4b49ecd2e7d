// The small grid dialogs' state and the list operations behind them.

#include "grid/small_grid_dialogs.h"

#include <algorithm>
#include <exception>

#include "framework/entry_matcher.h"
#include "framework/headings.h"
#include "framework/result_list.h"
#include "framework/result_list_parts.h"
#include "platform/compare.h"
#include "platform/runtime.h"

namespace phrasel {

// ---- Delete If ----

void TDeleteIfModel::SetTheHeaders(int32_t aColumn, TQBBaseDataClass* AList) {
    // The old entries and choice go first, so that without a list the model offers nothing, while
    // DataColumn still takes the given column.
    fEntries.Clear();
    fItemIndex = -1;
    DataColumn = aColumn;
    fDataList = AList;
    if (AList)
        fItemIndex = FillStringsWithVisibleHeadings(fEntries, AList->GridHeadings(), aColumn);
}

void TDeleteIfModel::ChooseEntry(int32_t index) {
    if (index < 0 || index >= fEntries.Count())
        return;
    fItemIndex = index;
    // The entry's object is its column number, which differs from index because the entries leave
    // out some columns.
    DataColumn = fEntries.Objects(index);
}

int32_t DeleteRowsWhichMatch(TQBBaseDataClass& list, UnicodeStringView text, int32_t column) {
    // Matching needs ItemsWhichMatch of TQBBaseList, so another kind of list answers 0. The
    // remaining tests come before a matcher is made, as MakeEntryPatternMatcher relies on an
    // installed one.
    auto* rows_list = dynamic_cast<TQBBaseList*>(&list);
    if (!rows_list || text.empty() || list.ListBusy() || !EntryPatternMatcherInstalled())
        return 0;
    std::unique_ptr<TEntryPatternMatcher> matcher = MakeEntryPatternMatcher(text, list.LCID());
    if (!matcher || matcher->Count() == 0)
        return 0;
    // The matching rows are collected completely before the first is marked, so marking does not
    // disturb the search.
    const TQBLongintList rows = rows_list->ItemsWhichMatch(*matcher, list.LCID(), column, false);
    int32_t deleted = 0;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        const int32_t row = rows.Items(i);
        // A yield while matching may have let rows go.
        if (row >= 0 && row < list.Count() && list.MarkDeletedWithUndo(row, true))
            ++deleted;
    }
    return deleted;
}

// ---- Change language ----

void TLanguageChangeModel::SetAlternatives(UnicodeStringView names, UnicodeStringView current_name) {
    fAlternatives.clear();
    fItemIndex = -1;
    size_t start = 0;
    // Empty names between TABs are skipped: "A\t\tB" gives "A" and "B". After a closing TAB start
    // equals names.size(), which adds nothing and then ends the loop.
    while (start <= names.size() && !names.empty()) {
        size_t end = names.find(u'\t', start);
        if (end == UnicodeStringView::npos)
            end = names.size();
        if (end > start)
            fAlternatives.emplace_back(names.substr(start, end - start));
        start = end + 1;
    }
    // The index refers to fAlternatives, not to the pieces of names, so the search runs after the
    // empty pieces are gone. The first of several equal names is taken.
    for (size_t i = 0; i < fAlternatives.size(); ++i)
        if (!current_name.empty() && fAlternatives[i] == current_name) {
            fItemIndex = static_cast<int32_t>(i);
            break;
        }
}

void TLanguageChangeModel::Choose(int32_t index) {
    // Unlike TDeleteIfModel::ChooseEntry, a bad index drops the earlier choice, and CanChange then
    // answers false.
    fItemIndex = index >= 0 && index < static_cast<int32_t>(fAlternatives.size()) ? index : -1;
}

// ---- Lemma forms ----

std::vector<TLemmaFormsHeader> DefaultLemmaFormsHeaders() {
    return {{u"Lemma", 150}, {u"Forms", 500}};
}

// With widths 150 and 500, a client width of 800 gives 150 and 650; a client width of 400 gives
// 150 and 500, which together are wider than the box.
std::vector<int32_t> LemmaFormsSectionWidths(const std::vector<TLemmaFormsHeader>& headers,
                                             int32_t client_width) {
    std::vector<int32_t> widths;
    int32_t used = 0;
    for (size_t i = 0; i < headers.size(); ++i) {
        // A negative width counts as 0, so it cannot enlarge the share left for the last section.
        const int32_t own = std::max(0, headers[i].width);
        if (i + 1 == headers.size())
            widths.push_back(std::max(own, client_width - used));
        else
            widths.push_back(own);
        used += own;
    }
    return widths;
}

std::vector<UnicodeString> SortedLemmaFormLines(std::vector<UnicodeString> lines, bool ascending) {
    // Both directions use a strict comparison, which std::stable_sort requires. Equal lines
    // therefore keep their order when descending too, which reversing an ascending result would
    // not give.
    std::stable_sort(lines.begin(), lines.end(), [ascending](const UnicodeString& a, const UnicodeString& b) {
        const int32_t c = Compare2Strings(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return lines;
}

UnicodeString LemmaFormsAsText(const std::vector<UnicodeString>& lines) {
    UnicodeString text;
    for (const UnicodeString& line : lines) {
        text += line;
        text += u'\n';
    }
    return text;
}

// ---- Set-column editor ----

const std::vector<TWebColour>& WebColours() {
    // Values are $BBGGRR.
    static const std::vector<TWebColour> colours = {
        {u"Red", 0x0000FF},        {u"Crimson", 0x3C14DC},  {u"Orange", 0x00A5FF}, {u"Gold", 0x00D7FF},
        {u"Yellow", 0x00FFFF},     {u"Khaki", 0x8CE6F0},    {u"Lime", 0x00FF00},   {u"Light green", 0x90EE90},
        {u"Green", 0x008000},      {u"Olive", 0x008080},    {u"Teal", 0x808000},   {u"Aqua", 0xFFFF00},
        {u"Light blue", 0xE6D8AD}, {u"Sky blue", 0xEBCE87}, {u"Blue", 0xFF0000},   {u"Navy", 0x800000},
        {u"Violet", 0xEE82EE},     {u"Purple", 0x800080},   {u"Pink", 0xCBC0FF},   {u"Hot pink", 0xB469FF},
        {u"Brown", 0x2A2AA5},      {u"Tan", 0x8CB4D2},      {u"Silver", 0xC0C0C0}, {u"Grey", 0x808080},
    };
    return colours;
}

// Tries three sources in turn and takes the first that fits. A grid_column outside the headings is
// allowed and just skips the first.
int32_t SetColumnFor(TQBBaseDataClass& list, int32_t grid_column) {
    const TIntegerList& set_columns = list.ColumnSetnums();
    if (grid_column >= 0 && grid_column < list.GridHeadings().Count()) {
        // The set columns are held by the number Original_Column answers, so the grid's column
        // index must be translated before it is looked up.
        const int32_t original = list.Original_Column(grid_column);
        if (set_columns.IndexOf(original) >= 0)
            return original;
    }
    const int32_t predefined = PredefinedSetColumnNumber(list.ListType());
    if (predefined >= 0)
        return predefined;
    return set_columns.Count() > 0 ? set_columns.Items(0) : -1;
}

bool TSetColumnEditModel::LoadHistory(UnicodeStringView folder, UnicodeString* error) {
    if (fHistoryLoaded)
        return true;
    // Set before reading, so the file is tried once only. After a failed read, later calls answer
    // true, leave error alone and keep the empty history.
    fHistoryLoaded = true;
    return fHistory.Load(folder, error);
}

void TSetColumnEditModel::ClearColourChanged(TColor control_colour) {
    ColourChanged = false;
    Colour = control_colour;
}

void TSetColumnEditModel::DropColour(TColor colour) {
    ColourChanged = true;
    Colour = colour;
}

bool TSetColumnEditModel::Accept(UnicodeString* error) {
    // ColourChanged is tested first, so Text left in the combo does not enter the history when a
    // colour was dropped. An empty or repeated value changes nothing, needs no save and counts as
    // success.
    if (ColourChanged || !fHistory.Accept(Text))
        return true;
    return fHistory.Save(error);
}

int32_t TSetColumnEditModel::ApplyToRows(TQBBaseDataClass& list, const TQBLongintList& rows,
                                         int32_t column) const {
    if (column < 0)
        return 0;
    int32_t set = 0;
    for (int32_t i = 0; i < rows.Count(); ++i) {
        // The yield comes before the row is checked, so that the checks and the change below see
        // the list in the same state.
        MyYieldProcess();
        const int32_t row = rows.Items(i);
        // Count is read again each time: a yield may let rows go.
        if (row < 0 || row >= list.Count() || !list.GetEntry(row))
            continue;
        // Text and colour are set in one record here, so the present text has to be passed along
        // with the new colour.
        if (ColourChanged)
            // The row keeps its text; only its colour changes.
            list.SetACategoryAndColour(
                row, {column, static_cast<int32_t>(Colour), list.GetACategoryString(row, column)});
        else
            list.SetACategoryString(row, column, Text);
        // Only rows that passed the checks are counted, so the answer can be smaller than
        // rows.Count().
        ++set;
    }
    return set;
}

} // namespace phrasel
