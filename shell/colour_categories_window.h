#pragma once
// The colour categories window's model: searches of one or two conditions on a grid's visible
// columns, each with a colour, kept in a check list; Find colours the rows of the grid's list
// that meet the checked searches and fills in their counts and percentages; Clear colours takes
// every colour off. The widgets (app/colour_categories_form.h) are a thin layer over it.

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/colour_categories.h"
#include "platform/types.h"

namespace phrasel {

class TQBAdvStringGrid;
class TQBBaseDataClass;

// The help topic of the window and of its Clear colours question.
inline constexpr int32_t kColourCategoriesHelpTopic = 5610;
// The condition kinds 0 (ignore) to 15.
inline constexpr uint8_t kConditionKindCount = 16;
// The span "within" of kinds 2 to 4.
inline constexpr int32_t kMinWordSpan = 1;
inline constexpr int32_t kMaxWordSpan = 50;

// What a data-column item stands for.
struct THeaderInfoRec {
    bool is_numerical = false;
    int16_t original_Col_num = 0;
};
struct THeaderInfoHolder {
    UnicodeString caption;
    THeaderInfoRec data;
};

// One search: its two condition records and the sentence describing it.
struct TColourCategoryExtraRec {
    TColourCategoryRecArray recs{};
    UnicodeString text_version;
};

// One item of the check list.
struct TColourCategoryItem {
    TColourCategoryExtraRec search;
    bool checked = true;
};

// What is typed for one condition: the chosen data column (an index into the column list, -1 for
// none), the kind, the value, the upper value (kind 12), the span and the second word (kinds 2-4).
struct TConditionInputs {
    int32_t column = -1;
    uint8_t kind = cct_none;
    UnicodeString value;
    UnicodeString upper_value;
    int32_t span = kMinWordSpan;
    UnicodeString second_word;
};

// A typed value made ready for a condition record.
struct TPreparedValue {
    UnicodeString text;
    TSearchFlags flags = 0;
    float number = 0;
};

// "==" at either end: case-sensitive, removed; a leading or trailing "*": anchored, removed; a value
// that is not case-sensitive is upper-cased; the number is the value read as a floating-point
// number, or else as an integer, else 0.
TPreparedValue PrepareConditionValue(UnicodeStringView typed, uint32_t lcid = 0);
// The message of a kind's item in the condition lists (before its markers become letters).
UnicodeString ConditionKindMessage(uint8_t kind);
// A condition list's item text: " %d " becomes " N ", then the first "%s ", " %s " and " %s" each
// become the first of " X ", " Y ", " Z " the text does not yet hold.
UnicodeString ConditionListText(UnicodeStringView message);
// The text between single quotes, single quotes inside doubled.
UnicodeString SingleQuoted(UnicodeStringView text);
// Whether a value reads as an integer or a floating-point number.
bool ValueIsNumber(UnicodeStringView value);
// The description of one condition; the value, upper value and second word are as typed.
UnicodeString DescribeCondition(uint8_t kind, UnicodeStringView column, UnicodeStringView value, int32_t span,
                                UnicodeStringView second_word, UnicodeStringView upper_value);
// Two descriptions joined as the link says (ccl_spare joins with "and").
UnicodeString JoinConditions(TColourCatLinkType link, UnicodeStringView first, UnicodeStringView second);
// The height of a check-list item: the text height times 2 plus the times (available width - 10)
// goes into the text's width. With an available width of 10 or less it is two text lines (the
// rule would divide by zero).
int32_t CheckListItemHeight(int32_t text_height, int32_t text_width, int32_t available_width);

class TColourCategoriesModel {
public:
    // Points the window at a grid: its list, its visible columns, its current column.
    void SetTheHeaders(TQBAdvStringGrid& grid);
    // The same from a list and headings (column 0 is the row-number column and is skipped).
    void SetTheColumns(TQBBaseDataClass* list, const std::vector<THeaderInfoHolder>& headings,
                       int32_t current_position);
    // Forgets the grid.
    void Stop();

    // The data-column lists' items and the position the lists select.
    const std::vector<THeaderInfoHolder>& Columns() const { return fColumns; }
    int32_t ChosenColumnPosition() const { return fChosenColumn; }
    // The condition lists' items, kind by kind (the second list's texts untrimmed).
    const std::vector<UnicodeString>& ConditionTexts(int32_t which) const { return fConditionTexts[which == 2 ? 1 : 0]; }

    // LabelGoal's text for what is typed.
    UnicodeString Goal(const TConditionInputs& first, const TConditionInputs& second, TColourCatLinkType link) const;
    // "Add a search": false when refused (the error box shown) or nothing added.
    bool AddASearch(const TConditionInputs& first, const TConditionInputs& second, TColourCatLinkType link,
                    int32_t colour);
    // "Delete": asks first; true when the item went.
    bool DeleteSearch(int32_t index);
    // "Find": applies the checked searches to the list.
    void ProcessTheConditions();
    // "Clear colours": asks first; true when the colours went.
    bool ClearColours();
    bool FindEnabled() const;

    std::vector<TColourCategoryItem> items;
    TQBAdvStringGrid* ColourCatGrid = nullptr;
    TQBBaseDataClass* CurrentList = nullptr;
    bool processing_data = false;
    // Asked to redraw the grid after Find or Clear colours.
    std::function<void()> OnRedrawGrid;

private:
    // Fills a record from one condition's inputs; the colour and link are set by the caller.
    void FillRecord(const TConditionInputs& inputs, TColourCategoryRec& rec) const;
    UnicodeString Describe(const TConditionInputs& inputs) const;
    UnicodeString ColumnCaption(int32_t position) const;

    std::vector<THeaderInfoHolder> fColumns;
    int32_t fChosenColumn = 0;
    std::vector<UnicodeString> fConditionTexts[2];
};

} // namespace phrasel
