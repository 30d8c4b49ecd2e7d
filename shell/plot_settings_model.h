#pragma once
// The plot settings dialog's model (TConcPlottingDlg without its window): the texts and the
// search words of a concordance grouped into sets before the dispersion plot is computed. Each
// side (texts, search words) has a list of what is available, items "01 name" (the 1-based number
// padded to the digits of count + 1) with a mark once they are in a set, and a list of sets, each
// shown as its 1-based numbers with ranges ("1-3,5") and stored in PlotOptions 0-based.
//
// The caller's steps: Prepare with the document's items and plot choices (a document other than
// the last one, or one whose texts or search words changed, refills the available lists and
// clears options_selected); Show; the user drags, splits, clears; Ok answers whether the dialog
// may close (at least one set of each kind) and fills PlotOptions, which the caller copies into
// the document only then.

#include <cstdint>
#include <vector>

#include "engine/conc_plot.h"
#include "platform/types.h"

namespace phrasel {

class T_WholePhraselHolder;

inline constexpr int32_t kPlotSettingsHelpTopic = 2015;

// A set's text from its 0-based numbers ({0, 1, 2, 4}: "1-3,5"), and back.
UnicodeString PlotSetText(const std::vector<int32_t>& zero_based);
std::vector<int32_t> PlotSetNumbers(UnicodeStringView text);

// An item of an available list.
struct TPlotAvailableItem {
    UnicodeString text;
    bool marked = false;   // already in a set (the red stripe)
    bool selected = false; // selected in the list
};

// One group box of the dialog: the available list and the list of sets.
class TPlotSetsSide {
public:
    std::vector<TPlotAvailableItem> available;
    std::vector<UnicodeString> sets;

    // The available items made from the names in order, none marked or selected; the sets emptied.
    void Fill(const std::vector<UnicodeString>& names);
    // The 1-based number of an item: its text up to the first blank; 0 for an item without one.
    int32_t ItemNumber(int32_t index) const;
    // What a drag from the available list carries: the numbers of its selected items with ranges.
    UnicodeString DragString() const;
    // A drop of dragstring on the list of sets: added as a new set, and the selected items marked,
    // unless it is empty or already a set. True when a set was added.
    bool Drop(UnicodeStringView dragstring);
    // The splitter's button: a drag and drop of the selection.
    bool AddSelection() { return Drop(DragString()); }
    // "all into 1 set": the sets emptied, every item selected and the selection made one set.
    void AllIntoOneSet();
    // "into separate sets": cleared, then every item a set of its own, marked.
    void IntoSeparateSets();
    // Clear: every item unmarked and the sets emptied.
    void Clear();
    // The sets rebuilt from 0-based numbers: each number marks its item; a set holds only numbers
    // that name an item, and a set left with none adds nothing.
    void RebuildFrom(const std::vector<std::vector<int32_t>>& number_sets);
    // Every set's numbers, 0-based.
    std::vector<std::vector<int32_t>> NumberSets() const;

private:
    int32_t IndexOfNumber(int32_t one_based) const;
};

// What the dialog needs of a concordance document.
struct TPlotDocumentItems {
    uint64_t document_serial = 0;
    // File names without their folders, in the order of the document's file list.
    std::vector<UnicodeString> file_names;
    // The search words in the document's order (a line's search-word number indexes them).
    std::vector<UnicodeString> search_words;
    TConcplotChoices choices;
};
TPlotDocumentItems PlotItemsOfDocument(T_WholePhraselHolder& document);

class TPlotSettingsModel {
public:
    // More than one text or more than one search word: otherwise there is nothing to group.
    static bool DialogWanted(const TPlotDocumentItems& items);

    // PlotOptions := the document's choices; the available lists refilled (options_selected
    // cleared) when the document is not the one last prepared or its items differ.
    void Prepare(const TPlotDocumentItems& items);
    // With options_selected both lists of sets are rebuilt from PlotOptions; without, both sides
    // go into separate sets. "Files first" takes PlotOptions' value.
    void Show();
    // PlotOptions takes the sets and "Files first"; true (options_selected set) when there is at
    // least one set of texts and one of search words, else false (the dialog stays open).
    bool Ok();

    TPlotSetsSide files;
    TPlotSetsSide search_words;
    bool files_first = true;
    TConcplotChoices PlotOptions;
    bool options_selected = false;

private:
    uint64_t fDocumentSerial = 0;
    std::vector<UnicodeString> fFileNames;
    std::vector<UnicodeString> fSearchWords;
};

} // namespace phrasel
