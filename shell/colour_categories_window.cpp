// The colour categories window's model: building searches, describing them, Find and Clear colours.

#include "shell/colour_categories_window.h"

#include <algorithm>
#include <array>

#include "framework/result_list_base.h"
#include "grid/result_grid.h"
#include "platform/casing.h"
#include "platform/dialogs.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_store.h"
#include "text/search_words.h"

namespace phrasel {

namespace {

// Replaces the first occurrence of marker (from position 0) by the first of " X ", " Y ", " Z "
// that text does not hold yet, trimmed to the marker's own blanks.
void ReplaceFirstMarker(UnicodeString& text, UnicodeStringView marker) {
    // The position is taken before a letter is chosen, and the replacement goes there even when a
    // letter already stands later in the text.
    const size_t at = text.find(marker);
    if (at == UnicodeString::npos)
        return;
    static constexpr std::array<UnicodeStringView, 3> kLetters = {u" X ", u" Y ", u" Z "};
    // A letter counts as used only with a blank on both sides. When all three are used, the marker
    // stays as it is.
    for (UnicodeStringView letter : kLetters) {
        if (text.find(letter) != UnicodeString::npos)
            continue;
        text.replace(at, marker.size(), letter);
        return;
    }
}

// Strips only the blank character, not tabs or other white space. For a text of blanks alone the
// first loop brings b up to e, and the result is empty.
UnicodeString TrimmedBlanks(UnicodeStringView s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return UnicodeString(s.substr(b, e - b));
}

// Changes only A to Z, one unit for one, so a position found in the result is also valid in the
// original text. ConditionListText depends on that.
UnicodeString Lowered(UnicodeStringView s) {
    UnicodeString r(s);
    for (char16_t& c : r)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return r;
}

} // namespace

TPreparedValue PrepareConditionValue(UnicodeStringView typed, uint32_t lcid) {
    TPreparedValue result;
    result.text = UnicodeString(typed);
    // Parsing the flags also strips their marks from result.text, so it has to come before the
    // upper-casing and the number reading, which work on the bare value.
    result.flags = ParseSearchWordFlags(result.text);
    if ((result.flags & kSearchCaseSensitive) == 0)
        result.text = Uppercase(result.text, lcid);
    // The number is kept as a float, so large integers lose precision: 16777217 becomes 16777216.
    // A value that reads as neither kind leaves number at 0.
    if (const std::optional<double> f = ParseFloatText(result.text))
        result.number = static_cast<float>(*f);
    else if (const std::optional<int64_t> i = ParseIntText(result.text))
        result.number = static_cast<float>(*i);
    return result;
}

UnicodeString ConditionKindMessage(uint8_t kind) {
    switch (kind) {
    case cct_none: return UnicodeString(_QBIgnore);
    case cct_contains: return UnicodeString(_QBFoundIn);
    case cct_around_neighbour: return UnicodeString(_QBFoundWithinNWordsOf);
    case cct_left_of_neighbour: return UnicodeString(_QBFoundWithinNWordsLeftOf);
    case cct_right_of_neighbour: return UnicodeString(_QBFoundWithinNWordsRightOf);
    case cct_ends_with: return UnicodeString(_QBEndsWith);
    case cct_begins_with: return UnicodeString(_QBStartsWith);
    case cct_greater: return UnicodeString(_QBGreaterThan);
    case cct_less: return UnicodeString(_QBLessThan);
    case cct_at_least: return UnicodeString(_QBGreaterOrEquals);
    case cct_at_most: return UnicodeString(_QBLessOrEquals);
    case cct_equals: return UnicodeString(_QBEquals);
    case cct_between: return UnicodeString(_QBAIsBetweenXandY);
    // The inner Format puts the letter X into the length phrase, and that phrase then becomes the
    // first operand of the comparison, with the letter Y as the second.
    case cct_length_equals: return Format(_QBEquals, {Format(_QBXLength, {u"X"}), u"Y"});
    case cct_length_greater: return Format(_QBGreaterThan, {Format(_QBXLength, {u"X"}), u"Y"});
    case cct_length_less: return Format(_QBLessThan, {Format(_QBXLength, {u"X"}), u"Y"});
    // An unknown kind gives an empty message, which SetTheColumns takes as a sign to add no list
    // item.
    default: return {};
    }
}

UnicodeString ConditionListText(UnicodeStringView message) {
    UnicodeString text(message);
    // " %d " in any case becomes " N ".
    for (;;) {
        // The lowered copy serves only for searching, so " %D " is found too. It is rebuilt on
        // each pass because every replacement shortens the text by one character. The loop ends
        // because " N " holds no marker.
        const UnicodeString lowered = Lowered(text);
        const size_t at = lowered.find(u" %d ");
        if (at == UnicodeString::npos)
            break;
        text.replace(at, 4, u" N ");
    }
    // The three passes cover a marker at the start, in the middle and at the end. For example, "%s
    // within %d words of %s" first has its number marker replaced, then becomes " X within N words
    // of %s", and the last pass gives " X within N words of Y ". The blanks added at the ends are
    // why SetTheColumns also keeps a trimmed form.
    ReplaceFirstMarker(text, u"%s ");
    ReplaceFirstMarker(text, u" %s ");
    ReplaceFirstMarker(text, u" %s");
    return text;
}

UnicodeString SingleQuoted(UnicodeStringView text) {
    UnicodeString r(u"'");
    for (char16_t c : text) {
        r += c;
        if (c == u'\'')
            r += c;
    }
    r += u'\'';
    return r;
}

bool ValueIsNumber(UnicodeStringView value) {
    return ParseIntText(value).has_value() || ParseFloatText(value).has_value();
}

// Whether the wording is numeric or alphabetic depends on the value alone, not on the column's
// type: with cct_greater, 12 uses _QBGreaterThan and abc uses _QBComesAfter.
UnicodeString DescribeCondition(uint8_t kind, UnicodeStringView column, UnicodeStringView value, int32_t span,
                                UnicodeStringView second_word, UnicodeStringView upper_value) {
    const UnicodeString v = SingleQuoted(value);
    const bool number = ValueIsNumber(value);
    const UnicodeString col(column);
    switch (kind) {
    // The value comes before the column here and in the neighbour kinds, while the other kinds
    // name the column first. The argument order has to follow the message templates.
    case cct_contains: return Format(_QBFoundIn, {v, col});
    case cct_around_neighbour:
    case cct_left_of_neighbour:
    case cct_right_of_neighbour:
        return Format(ConditionKindMessage(kind), {v, col, span, SingleQuoted(second_word)});
    case cct_ends_with: return Format(_QBEndsWith, {col, v});
    case cct_begins_with: return Format(_QBStartsWith, {col, v});
    case cct_greater: return Format(number ? _QBGreaterThan : _QBComesAfter, {col, v});
    case cct_less: return Format(number ? _QBLessThan : _QBComesBefore, {col, v});
    case cct_at_least: return Format(number ? _QBGreaterOrEquals : _QBComesWithOrAfter, {col, v});
    case cct_at_most: return Format(number ? _QBLessOrEquals : _QBComesWithOrBefore, {col, v});
    case cct_equals: return Format(_QBEquals, {col, v});
    case cct_between: return Format(_QBAIsBetweenXandY, {col, v, SingleQuoted(upper_value)});
    case cct_length_equals:
    case cct_length_greater:
    case cct_length_less: {
        const UnicodeString n = number ? UnicodeString(value) : UnicodeString(u"??");
        const UnicodeStringView templ = kind == cct_length_equals    ? _QBEquals
                                        : kind == cct_length_greater ? _QBGreaterThan
                                                                     : _QBLessThan;
        return Format(templ, {Format(_QBXLength, {col}), n});
    }
    default: return UnicodeString(_QBIgnore);
    }
}

UnicodeString JoinConditions(TColourCatLinkType link, UnicodeStringView first, UnicodeStringView second) {
    const UnicodeString a(first), b(second);
    switch (link) {
    case TColourCatLinkType::ccl_or: return Format(_QBIfXOrY, {a, b});
    case TColourCatLinkType::ccl_but_not: return Format(_QBIfXButNotY, {a, b});
    default: return Format(_QBIfXAndY, {a, b});
    }
}

int32_t CheckListItemHeight(int32_t text_height, int32_t text_width, int32_t available_width) {
    // With 10 pixels or fewer to write in there is nothing to wrap into: the text line and the
    // count line.
    const int32_t divisor = available_width - 10;
    if (divisor <= 0)
        return text_height * 2;
    // Integer division counts the extra wrapped lines. With a text height of 16, a text width of
    // 250 and 110 available, the divisor is 100, so 250 / 100 adds 2 lines and the height is 16 *
    // 4 = 64. A negative text width counts as 0.
    return text_height * (2 + std::max(0, text_width) / divisor);
}

// ---- The model ----

void TColourCategoriesModel::SetTheHeaders(TQBAdvStringGrid& grid) {
    std::vector<THeaderInfoHolder> headings;
    int32_t position = 0;
    // Column 0 holds the row numbers, so the headings start at 1.
    for (size_t i = 1; i < grid.grid_headers.size(); ++i) {
        const grid_head_type32& h = grid.grid_headers[i];
        if (!h.visible())
            continue;
        // Hidden columns are left out, so a position in headings differs from a grid column. The
        // size before the push is the index this heading is about to get: with column 2 hidden and
        // column 3 current, position becomes 1. If the current column is hidden, position stays 0.
        if (static_cast<int32_t>(i) == grid.Col())
            position = static_cast<int32_t>(headings.size());
        headings.push_back({h.caption, {h.numeric(), h.original_column()}});
    }
    ColourCatGrid = &grid;
    SetTheColumns(grid.CurrentQBList(), headings, position);
}

// Replaces the list, the columns and the condition texts but leaves items alone, so searches added
// earlier stay in the check list. ColourCatGrid is not touched either; SetTheHeaders sets it
// before calling here.
void TColourCategoriesModel::SetTheColumns(TQBBaseDataClass* list, const std::vector<THeaderInfoHolder>& headings,
                                           int32_t current_position) {
    CurrentList = list;
    fColumns = headings;
    // A position out of range falls back to 0, also when there are no columns at all, so users of
    // the position still need their own range check, as ColumnCaption and AddASearch have.
    fChosenColumn = current_position >= 0 && current_position < static_cast<int32_t>(fColumns.size())
                        ? current_position
                        : 0;
    for (std::vector<UnicodeString>& texts : fConditionTexts)
        texts.clear();
    // Kinds are added in ascending order, so an item's position equals its kind as long as no
    // message is empty.
    for (uint8_t kind = 0; kind < kConditionKindCount; ++kind) {
        const UnicodeString message = ConditionKindMessage(kind);
        if (message.empty())
            continue;
        const UnicodeString text = ConditionListText(message);
        fConditionTexts[0].push_back(TrimmedBlanks(text));
        fConditionTexts[1].push_back(text);
    }
}

// Drops only the pointers and the busy flag; the searches and columns remain. With CurrentList
// null, ProcessTheConditions returns at once.
void TColourCategoriesModel::Stop() {
    processing_data = false;
    ColourCatGrid = nullptr;
    CurrentList = nullptr;
}

UnicodeString TColourCategoriesModel::ColumnCaption(int32_t position) const {
    if (position < 0 || position >= static_cast<int32_t>(fColumns.size()))
        return {};
    return fColumns[static_cast<size_t>(position)].caption;
}

UnicodeString TColourCategoriesModel::Describe(const TConditionInputs& inputs) const {
    return DescribeCondition(inputs.kind, ColumnCaption(inputs.column), inputs.value, inputs.span,
                             inputs.second_word, inputs.upper_value);
}

// This preview looks only at the kinds, so a condition whose value is still empty is described as
// well, although AddASearch would not accept it.
UnicodeString TColourCategoriesModel::Goal(const TConditionInputs& first, const TConditionInputs& second,
                                           TColourCatLinkType link) const {
    if (first.kind == cct_none)
        return {};
    const UnicodeString text = Describe(first);
    if (second.kind == cct_none)
        return text;
    return JoinConditions(link, text, Describe(second));
}

void TColourCategoriesModel::FillRecord(const TConditionInputs& inputs, TColourCategoryRec& rec) const {
    // The column index is not checked here, so the caller must have done it, as AddASearch does
    // for both conditions. What is stored is the column's original number, not its position among
    // the visible ones.
    const THeaderInfoRec& column = fColumns[static_cast<size_t>(inputs.column)].data;
    const uint32_t lcid = CurrentList ? CurrentList->LCID() : 0;
    rec.Setdata_column(column.original_Col_num);
    rec.Setdata_numerical(column.is_numerical);
    rec.Sethow(inputs.kind);
    const TPreparedValue low = PrepareConditionValue(inputs.value, lcid);
    rec.s_seek_low = low.text;
    rec.Setseek_low_flags(low.flags);
    rec.Setn_seek_low(low.number);
    // The range test relies on the three neighbour kinds having consecutive values. Other kinds
    // leave the span and neighbour fields at their defaults, whatever was typed. A span of 80 is
    // stored as 50.
    if (inputs.kind >= cct_around_neighbour && inputs.kind <= cct_right_of_neighbour) {
        rec.Setword_span(std::clamp(inputs.span, kMinWordSpan, kMaxWordSpan));
        const TPreparedValue second = PrepareConditionValue(inputs.second_word, lcid);
        rec.neighbour_word = second.text;
        rec.Setneighbour_flags(second.flags);
    }
    if (inputs.kind == cct_between) {
        const TPreparedValue high = PrepareConditionValue(inputs.upper_value, lcid);
        rec.s_seek_high = high.text;
        rec.Setseek_high_flags(high.flags);
        rec.Setn_seek_high(high.number);
    }
}

// Checks the first condition, builds a fresh search from it and, where usable, from the second,
// then appends it checked. An unusable first condition brings up a message, whereas the later
// refusals return false silently.
bool TColourCategoriesModel::AddASearch(const TConditionInputs& first, const TConditionInputs& second,
                                        TColourCatLinkType link, int32_t colour) {
    const int32_t columns = static_cast<int32_t>(fColumns.size());
    if (first.column < 0 || first.column >= columns) {
        PleaseMakeAChoiceForX(nullptr, Format(_QBDataColumn, {1}));
        return false;
    }
    if (first.kind == cct_none || first.kind >= kConditionKindCount || first.value.empty()) {
        PleaseMakeAChoiceForX(nullptr, Format(_QBConditionD, {1}));
        return false;
    }
    TColourCategoryExtraRec search;
    TColourCategoryRec& a = search.recs[cct_FIRST];
    // The count stays at -1 until ProcessTheConditions copies a result over it.
    a.Setfound(-1);
    a.Setcolour(colour);
    a.Setlink_type(link);
    FillRecord(first, a);
    // An incomplete second condition is no error: the search is then added with the first
    // condition only, and its second record keeps its default contents.
    const bool two = second.kind > cct_none && second.kind < kConditionKindCount && !second.value.empty() &&
                     second.column >= 0 && second.column < columns;
    if (two) {
        TColourCategoryRec& b = search.recs[cct_SECOND];
        b.Setcolour(colour);
        b.Setlink_type(link);
        FillRecord(second, b);
        search.text_version = JoinConditions(link, Describe(first), Describe(second));
    } else {
        search.text_version = Format(_QBIfX, {Describe(first)});
    }
    if (search.text_version.empty())
        return false;
    for (const TColourCategoryItem& item : items)
        if (item.search.text_version == search.text_version && item.search.recs == search.recs)
            return false;
    items.push_back({search, true});
    return true;
}

// The question shows the position counted from 1. After the erase, later items move down by one,
// so indexes held by a caller have to be taken anew.
bool TColourCategoriesModel::DeleteSearch(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(items.size()))
        return false;
    if (!OKtoDelete(nullptr, Format(_QBConditionD, {index + 1})))
        return false;
    items.erase(items.begin() + index);
    return true;
}

bool TColourCategoriesModel::FindEnabled() const {
    return std::any_of(items.begin(), items.end(), [](const TColourCategoryItem& i) { return i.checked; });
}

// Runs the checked searches on copies of their records, then brings the counts back into the
// items. Sentences, colours and check states are not changed.
void TColourCategoriesModel::ProcessTheConditions() {
    if (!CurrentList)
        return;
    TColourCategoryRecArrayArray pairs;
    // Remembers which item each pair came from, since unchecked items leave gaps: with items 0 and
    // 2 checked, from holds 0 and 2, and the second pair's counts go to item 2.
    std::vector<size_t> from;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i].checked)
            continue;
        TColourCategoryRecArray pair = items[i].search.recs;
        // Counting starts from 0 in the copy, so the -1 of a search not yet run does not enter the
        // total.
        pair[cct_FIRST].Setfound(0);
        pairs.push_back(pair);
        from.push_back(i);
    }
    // With nothing checked the list is left as it is. Going on would pass an empty array, which is
    // how ClearColours takes the colours off.
    if (pairs.empty())
        return;
    SetPanicMode(0);
    // Set only around the call, so code that runs during it can tell that the list is being
    // processed.
    processing_data = true;
    CurrentList->ColourCategorise(pairs);
    processing_data = false;
    for (size_t k = 0; k < pairs.size(); ++k) {
        // Results are read from the first record of each pair, even for two conditions. The
        // matching by index needs ColourCategorise to keep the number and order of the pairs.
        TColourCategoryRec& first = items[from[k]].search.recs[cct_FIRST];
        first.Setfound(pairs[k][cct_FIRST].found());
        first.Setfound_percent(pairs[k][cct_FIRST].found_percent());
    }
    if (OnRedrawGrid)
        OnRedrawGrid();
}

bool TColourCategoriesModel::ClearColours() {
    if (!OKToDoXQ(nullptr, _QBClearColours, kColourCategoriesHelpTopic))
        return false;
    if (CurrentList) {
        // An empty array of searches asks the list to drop its colours. The items and the counts
        // they hold are kept, so Find can apply them again.
        TColourCategoryRecArrayArray none;
        CurrentList->ColourCategorise(none);
    }
    // The redraw is requested even when there is no list, provided the question was accepted.
    if (OnRedrawGrid)
        OnRedrawGrid();
    return true;
}

} // namespace phrasel
