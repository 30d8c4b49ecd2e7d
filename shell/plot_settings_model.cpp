// The plot settings dialog's sets of texts and search words.

#include "shell/plot_settings_model.h"

#include <algorithm>
#include <cstdint>

#include "engine/conc_document.h"
#include "platform/filenames.h"
#include "platform/messages.h"
#include "platform/output_formatting.h"

namespace phrasel {

// The 1 is the offset between stored and shown numbers. PlotSetNumbers passes the same offset, so
// a set survives the trip to text and back; the two must change together.
UnicodeString PlotSetText(const std::vector<int32_t>& zero_based) {
    return HumanAbbreviatedNumberListString(zero_based, 1);
}

std::vector<int32_t> PlotSetNumbers(UnicodeStringView text) {
    return HumanAbbreviatedNumberListStringAsIntegers(text, 1);
}

// ---- One side ----------------------------------------------------------------------------------

void TPlotSetsSide::Fill(const std::vector<UnicodeString>& names) {
    available.clear();
    sets.clear();
    const int32_t count = static_cast<int32_t>(names.size());
    // The width comes from count + 1: 8 names give "9" and one digit, 9 names give "10" and two,
    // so the items run from "01" to "09". ItemNumber reads this prefix back, so the blank after it
    // is part of the format.
    const int32_t digits = static_cast<int32_t>(Format(u"%d", {count + 1}).size());
    available.reserve(names.size());
    for (int32_t i = 0; i < count; ++i)
        available.push_back({Format(u"%.*d", {digits, i + 1}) + u" " + names[static_cast<size_t>(i)]});
}

// Only the first blank matters, so names with blanks of their own do no harm. The offset is 0
// because the prefix is 1-based already. An index outside the list throws from at().
int32_t TPlotSetsSide::ItemNumber(int32_t index) const {
    const UnicodeString& text = available.at(static_cast<size_t>(index)).text;
    const size_t blank = text.find(u' ');
    if (blank == UnicodeString::npos)
        return 0;
    const std::vector<int32_t> numbers =
        HumanAbbreviatedNumberListStringAsIntegers(UnicodeStringView(text).substr(0, blank), 0);
    // A prefix that doesn't read as exactly one number counts as no number, which callers skip.
    return numbers.size() == 1 ? numbers.front() : 0;
}

// The numbers are 1-based already, so the list is made without the offset that PlotSetText adds.
UnicodeString TPlotSetsSide::DragString() const {
    std::vector<int32_t> numbers;
    for (int32_t i = 0; i < static_cast<int32_t>(available.size()); ++i)
        if (available[static_cast<size_t>(i)].selected)
            if (const int32_t n = ItemNumber(i); n > 0)
                numbers.push_back(n);
    return HumanAbbreviatedNumberListString(numbers);
}

bool TPlotSetsSide::Drop(UnicodeStringView dragstring) {
    // Sets are compared as texts: a second "1-3" is refused, while "1-2" beside "1-3" is accepted,
    // so an item may belong to several sets.
    if (dragstring.empty() || std::find(sets.begin(), sets.end(), dragstring) != sets.end())
        return false;
    // Marks follow the current selection, not the numbers in dragstring, so the string must come
    // from DragString with the selection unchanged since.
    for (TPlotAvailableItem& item : available)
        if (item.selected)
            item.marked = true;
    sets.emplace_back(dragstring);
    return true;
}

void TPlotSetsSide::AllIntoOneSet() {
    // Emptied before AddSelection, or Drop would refuse the full set when it is already listed.
    // The items stay selected afterwards.
    sets.clear();
    for (TPlotAvailableItem& item : available)
        item.selected = true;
    AddSelection();
}

void TPlotSetsSide::IntoSeparateSets() {
    Clear();
    for (int32_t i = 0; i < static_cast<int32_t>(available.size()); ++i) {
        const int32_t n = ItemNumber(i);
        if (n <= 0)
            continue;
        const UnicodeString set = HumanAbbreviatedNumberListString({n});
        if (std::find(sets.begin(), sets.end(), set) == sets.end())
            sets.push_back(set);
        // The mark is set directly because the selection plays no part here, unlike in Drop.
        available[static_cast<size_t>(i)].marked = true;
    }
}

void TPlotSetsSide::Clear() {
    for (TPlotAvailableItem& item : available)
        item.marked = false;
    sets.clear();
}

int32_t TPlotSetsSide::IndexOfNumber(int32_t one_based) const {
    // Filled lists hold number n at index n - 1.
    const int32_t guess = one_based - 1;
    // The guess is confirmed against the item's own text; if it fails, the whole list is searched,
    // and -1 means no item has the number.
    if (guess >= 0 && guess < static_cast<int32_t>(available.size()) && ItemNumber(guess) == one_based)
        return guess;
    for (int32_t i = 0; i < static_cast<int32_t>(available.size()); ++i)
        if (ItemNumber(i) == one_based)
            return i;
    return -1;
}

// Takes the form NumberSets gives. With three items, {{0, 2}, {9}} becomes one set holding items 1
// and 3: number 9 would need an item 10, so it is dropped and its set with it.
void TPlotSetsSide::RebuildFrom(const std::vector<std::vector<int32_t>>& number_sets) {
    Clear();
    for (const std::vector<int32_t>& set : number_sets) {
        std::vector<int32_t> kept;
        for (const int32_t n : set) {
            // The bounds come first because n + 1 would overflow at INT32_MAX.
            const int32_t index = n >= 0 && n < INT32_MAX ? IndexOfNumber(n + 1) : -1;
            if (index < 0)
                continue;
            available[static_cast<size_t>(index)].marked = true;
            // The 0-based number is kept, since PlotSetText adds the 1 itself.
            kept.push_back(n);
        }
        if (!kept.empty())
            sets.push_back(PlotSetText(kept));
    }
}

std::vector<std::vector<int32_t>> TPlotSetsSide::NumberSets() const {
    std::vector<std::vector<int32_t>> out;
    out.reserve(sets.size());
    for (const UnicodeString& set : sets)
        out.push_back(PlotSetNumbers(set));
    return out;
}

// ---- The document's items ------------------------------------------------------------------------

TPlotDocumentItems PlotItemsOfDocument(T_WholePhraselHolder& document) {
    TPlotDocumentItems items;
    items.document_serial = document.document_serial;
    const int32_t files = document.SourceFileCount();
    // A negative count would turn into a huge size_t, so it is raised to 0.
    items.file_names.reserve(static_cast<size_t>(std::max(0, files)));
    // The document numbers its files from 1, the vector from 0: file 1 lands at index 0, which is
    // the number the sets store for it.
    for (int32_t i = 1; i <= files; ++i)
        items.file_names.push_back(ExtractFileName(document.SourceFileName(i)));
    const TSearchWordItems& sws = document.DocumentSearchWords();
    for (int32_t j = 0; j < sws.Count(); ++j)
        items.search_words.push_back(sws.PlainSearchWord(j));
    items.choices = document.plot_options;
    return items;
}

// ---- The dialog ----------------------------------------------------------------------------------

bool TPlotSettingsModel::DialogWanted(const TPlotDocumentItems& items) {
    return items.file_names.size() > 1 || items.search_words.size() > 1;
}

void TPlotSettingsModel::Prepare(const TPlotDocumentItems& items) {
    // Taken over before the early return below, so the document's choices count even when the
    // lists are kept.
    PlotOptions = items.choices;
    // A new document, or one whose texts or search words changed (a merge), gets fresh lists even
    // when it has as many texts and search words as the last one.
    if (items.document_serial == fDocumentSerial && items.file_names == fFileNames &&
        items.search_words == fSearchWords)
        return;
    fDocumentSerial = items.document_serial;
    fFileNames = items.file_names;
    fSearchWords = items.search_words;
    // Sets chosen earlier name items by position and would point at the wrong ones in the new
    // lists; with this false, Show starts from separate sets.
    options_selected = false;
    files.Fill(fFileNames);
    search_words.Fill(fSearchWords);
}

// Needs Prepare first, which fills the available lists that both branches work on.
void TPlotSettingsModel::Show() {
    files_first = PlotOptions.files_first;
    if (options_selected) {
        files.RebuildFrom(PlotOptions.file_sets);
        search_words.RebuildFrom(PlotOptions.search_word_sets);
    } else {
        files.IntoSeparateSets();
        search_words.IntoSeparateSets();
    }
}

bool TPlotSettingsModel::Ok() {
    // PlotOptions is filled even when the answer is false, so the caller should go by the result
    // before using it.
    PlotOptions.file_sets = files.NumberSets();
    PlotOptions.search_word_sets = search_words.NumberSets();
    PlotOptions.files_first = files_first;
    options_selected = !files.sets.empty() && !search_words.sets.empty();
    return options_selected;
}

} // namespace phrasel
