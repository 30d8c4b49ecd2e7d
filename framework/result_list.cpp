/*
 * Connects the base list to the progress object, the default colours and the saved-list stream,
 * mostly by handing calls on. A sort sets the progress to 0 and then runs the base's sort. Reading
 * and saving pass the address of a counter member, so the list itself shows which entry the stream
 * has reached.
 */
#include "framework/result_list.h"

#include "framework/undo.h"
#include "platform/custom_sort.h"
#include "platform/progress.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"

namespace phrasel {

TQBBaseList::TQBBaseList(TQBBaseListObjectClass TheEntriesClass, int32_t ASignature, bool in_unicode,
                         uint16_t codepg, uint32_t anLCID, TListType AlistType,
                         grid_alternatives AbaseGridKind)
    : TQBBaseDataClass(std::move(TheEntriesClass), AbaseGridKind, AlistType, in_unicode, codepg, anLCID,
                       ASignature) {
    fList_type = AlistType;
    TColoursAndTypefacesRec colours;
    GetDefaultColoursAndTypefaces(colours);
    // Replaces the font list that the base constructor made without any colours.
    fMainExtraFontList = std::make_unique<TExtraFontList>(
        colours.default_text(), colours.default_background(), colours.highlight_text(),
        colours.highlight_background(), colours.default_typeface());
}

// ReleaseAllRows leaves the row count at 0, so the base destructor, which runs after this one,
// finds no rows left to detach.
TQBBaseList::~TQBBaseList() {
    TempLemmaAddList.Clear();
    UndoList.reset();
    // No yield while the list is torn down: the program's events must not reach a half-destroyed
    // list (Clear yields after every row).
    ReleaseAllRows();
    ClearGridHeadings();
}

void TQBBaseList::ShowProgressPercent(int32_t percent) {
    ProgressObject().ThisPercent(percent);
}

void TQBBaseList::ShowProgressMessage(UnicodeStringView text) {
    ProgressObject().ProgressShortMessage(text);
}

void TQBBaseList::DoASort(int32_t ACol, int32_t start, int32_t finish, bool with_undo) {
    ShowProgressPercent(0);
    TQBBaseDataClass::DoASort(ACol, start, finish, with_undo);
}

bool TQBBaseList::ReadFromStream(TQBStream& Stream) {
    return ReadSavedList(Stream, &current_entry_loading);
}

bool TQBBaseList::SaveToStream(TQBStream& Stream) {
    return WriteSavedList(Stream, &current_entry_saving);
}

// A zero of another script, such as the Arabic-Indic one, answers false.
bool IsCharZero(char16_t ch) {
    return ch == u'0';
}

void TQBBaseList::SetCustomSorting(UnicodeStringView basis) {
    if (!basis.empty())
        CustomSortStringList = CustomSortPreparedStringlist(basis);
}

} // namespace phrasel
