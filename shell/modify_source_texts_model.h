#pragma once
// The "Modify Source Texts" dialog's model (TFormModifySourceTexts without its window): the
// modification wanted (Set value, search phrase, undo) with the page that shows it, the initials
// and date-stamp choices of the Set and Search-phrase pages, the space replacement, and the Undo
// page's list of logged changes with its selection by initials or by date stamp and the undo of
// the checked ones. The file work is text/modify_source_texts.h's; walking the concordance lines
// is the list's ModifySourceTexts.
//
// The undo list keeps, for each item, the log line it shows (TABs shown as commas): an item's
// initials, stamp and fields are read from its log line, never from the shown text, so a file
// name or a span that holds a comma is undone as it was logged.

#include <cstdint>
#include <vector>

#include "framework/result_list_parts.h"
#include "platform/types.h"

namespace phrasel {

class TQBBaseList;

inline constexpr int32_t kModifySourceTextsHelpTopic = 4920;
inline constexpr int32_t kModifyPageSet = 0;
inline constexpr int32_t kModifyPageSearchPhrase = 1;
inline constexpr int32_t kModifyPageUndo = 2;
// The grid commands that open the dialog.
inline constexpr int32_t kCommandModifySet = 141;
inline constexpr int32_t kCommandModifySearchPhrase = 142;
inline constexpr int32_t kCommandModifyUndo = 143;

// Initials of a user name: the first letter of each part (parts split at spaces, dots,
// underscores and hyphens), upper case.
UnicodeString InitialsOfName(UnicodeStringView name);

// One logged change in the undo list.
struct TUndoItem {
    int32_t line = 0;      // its line in the log
    UnicodeString logged;  // that line as read
    UnicodeString display; // the line with each TAB shown as a comma
    UnicodeString initials;
    UnicodeString stamp;
    bool checked = true;
};

class TModifySourceTextsModel {
public:
    // The initials edits hold the user's initials, both date boxes are checked, the stamp is
    // now's, the space replacement is "_", nothing is wanted yet; the log is the one in the
    // user's read/write folder unless log_name is given.
    explicit TModifySourceTextsModel(UnicodeStringView log_name = {});

    // Stores the kind; Set, Search-phrase and Undo make their page the active one.
    void SetModification_Wanted(TModifySourceTexts kind);
    TModifySourceTexts Modification_Wanted() const { return fModification_Wanted; }
    // The kind of a grid command (141 Set, 142 Search-phrase, 143 Undo); mst_none for others.
    static TModifySourceTexts KindOfCommand(int32_t command);
    int32_t active_page = kModifyPageSet;

    // The Set page, the Search-phrase page (at most one character replaces the spaces) and the
    // Undo page's choices.
    UnicodeString initials_set;
    bool dated_set = true;
    UnicodeString replace_spaces_with = u"_";
    UnicodeString initials_sw;
    bool dated_sw = true;
    UnicodeString undo_initials;
    bool undo_by_initials = false;
    bool undo_by_date = false;
    // The date stamp shown on the Undo page.
    UnicodeString stamp;

    // "OK" on the Set or Search-phrase page: the kind of that page is wanted.
    void OkSet() { SetModification_Wanted(TModifySourceTexts::mst_set); }
    void OkSearchPhrase() { SetModification_Wanted(TModifySourceTexts::mst_search_word); }

    const UnicodeString& LogName() const { return fLogName; }
    // Reads the log into the undo list (entries in file order, all checked); the stamp becomes
    // that of the latest entry among the log's last five lines. A log that can't be read leaves
    // the list empty, with *error naming it.
    bool FillUndoList(UnicodeString* error = nullptr);
    const std::vector<TUndoItem>& UndoItems() const { return fItems; }
    void SetChecked(int32_t index, bool checked);
    // "only by": every item unchecked, then, when checked, those whose initials are the Undo
    // page's exactly.
    void SelectByInitials(bool checked);
    // "at": every item unchecked, then, when checked with a chosen stamp, the stamp is shown and
    // the items of that stamp are checked (an empty chosen stamp: the user cancelled the calendar).
    void SelectByDate(bool checked, UnicodeStringView chosen_stamp);
    // "Undo": undoes the checked items, the latest first, then reads the list again and wants
    // mst_undo. Answers the number undone; problems get a text per text refused or failure.
    int32_t Undo(uint16_t codepage);
    int32_t undone = 0;
    const std::vector<UnicodeString>& Problems() const { return fProblems; }

    // The caller's work after OK: the list's ModifySourceTexts for Set or Search-phrase with that
    // page's date box and initials and the space replacement, or the count undone; never below 0.
    int32_t Modifications(TQBBaseList& list) const;

private:
    TModifySourceTexts fModification_Wanted = TModifySourceTexts::mst_none;
    UnicodeString fLogName;
    std::vector<TUndoItem> fItems;
    std::vector<UnicodeString> fProblems;
};

} // namespace phrasel
