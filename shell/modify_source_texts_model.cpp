// The "Modify Source Texts" dialog's choices, its undo list and the undo of logged changes.

#include "shell/modify_source_texts_model.h"

#include <algorithm>

#include "framework/result_list.h"
#include "platform/casing.h"
#include "text/modify_source_texts.h"

namespace phrasel {

namespace {

// Upper-casing uses this fixed locale, so the same name gives the same initials whatever locale
// the user works in.
constexpr uint32_t kEnglishLocale = 0x0409;
// The lines at the log's end whose stamp the Undo page shows.
constexpr size_t kLatestLines = 5;

bool IsNameSeparator(char16_t c) {
    return c == u' ' || c == u'.' || c == u'_' || c == u'-';
}

UnicodeString Displayed(UnicodeStringView line) {
    UnicodeString shown(line);
    std::replace(shown.begin(), shown.end(), u'\t', u',');
    return shown;
}

} // namespace

// A separator arms at_start and the next other character is taken, so a run of separators adds
// nothing: "anna-maria van_dyk" gives A, M, V and D, hence "AMVD". An apostrophe is no separator,
// so "o'neil" gives "O". An empty name gives empty initials.
UnicodeString InitialsOfName(UnicodeStringView name) {
    UnicodeString initials;
    bool at_start = true;
    for (const char16_t c : name) {
        if (IsNameSeparator(c)) {
            at_start = true;
            continue;
        }
        if (at_start)
            initials.push_back(c);
        at_start = false;
    }
    return WinUpperCased(kEnglishLocale, initials);
}

// The undo list is not read here; fItems stays empty until FillUndoList runs, and the stamp shows
// the present time until that call finds a recent entry.
TModifySourceTextsModel::TModifySourceTextsModel(UnicodeStringView log_name)
    : fLogName(log_name.empty() ? ModificationLogFileName() : UnicodeString(log_name)) {
    initials_set = initials_sw = undo_initials = InitialsOfName(CurrentUserName());
    stamp = NowAsDateStamp();
}

TModifySourceTexts TModifySourceTextsModel::KindOfCommand(int32_t command) {
    switch (command) {
    case kCommandModifySet:
        return TModifySourceTexts::mst_set;
    case kCommandModifySearchPhrase:
        return TModifySourceTexts::mst_search_word;
    case kCommandModifyUndo:
        return TModifySourceTexts::mst_undo;
    default:
        return TModifySourceTexts::mst_none;
    }
}

// mst_none stores the kind but leaves the page that was showing.
void TModifySourceTextsModel::SetModification_Wanted(TModifySourceTexts kind) {
    fModification_Wanted = kind;
    switch (kind) {
    case TModifySourceTexts::mst_set:
        active_page = kModifyPageSet;
        break;
    case TModifySourceTexts::mst_search_word:
        active_page = kModifyPageSearchPhrase;
        break;
    case TModifySourceTexts::mst_undo:
        active_page = kModifyPageUndo;
        break;
    case TModifySourceTexts::mst_none:
        break;
    }
}

// The old items go first, so a failed load can't leave entries of an earlier log on the page.
bool TModifySourceTextsModel::FillUndoList(UnicodeString* error) {
    fItems.clear();
    TModificationLog log;
    if (fLogName.empty() || !log.Load(fLogName, error))
        return false;
    const std::vector<UnicodeString>& lines = log.Lines();
    for (const int32_t index : log.EntryLines()) {
        const UnicodeString& line = lines[static_cast<size_t>(index)];
        TUndoItem item;
        item.line = index;
        item.logged = line;
        item.display = Displayed(line);
        item.initials = NthDelimitedField(line, u'\t', 1);
        item.stamp = NthDelimitedField(line, u'\t', 2);
        // The sum avoids an unsigned subtraction that would wrap in a log of fewer than five
        // lines. With 12 lines, indices 7 to 11 pass (7 + 5 >= 12) and 6 does not. Later entries
        // overwrite earlier ones; if none passes, the stamp keeps its value.
        if (static_cast<size_t>(index) + kLatestLines >= lines.size())
            stamp = item.stamp;
        fItems.push_back(std::move(item));
    }
    return true;
}

void TModifySourceTextsModel::SetChecked(int32_t index, bool checked) {
    if (index >= 0 && index < static_cast<int32_t>(fItems.size()))
        fItems[static_cast<size_t>(index)].checked = checked;
}

// Overwrites all the check marks, those set by hand or by SelectByDate included; the two
// selections don't combine.
void TModifySourceTextsModel::SelectByInitials(bool checked) {
    undo_by_initials = checked;
    for (TUndoItem& item : fItems)
        item.checked = checked && item.initials == undo_initials;
}

void TModifySourceTextsModel::SelectByDate(bool checked, UnicodeStringView chosen_stamp) {
    undo_by_date = checked;
    // An empty chosen stamp keeps the shown stamp and unchecks the items.
    const bool chosen = checked && !chosen_stamp.empty();
    if (chosen)
        stamp = UnicodeString(chosen_stamp);
    for (TUndoItem& item : fItems)
        item.checked = chosen && item.stamp == stamp;
}

// Loads the log anew instead of relying on the list, since item.line is an index into the log as
// it stood when FillUndoList ran. The text at that index must still equal item.logged before the
// line is handed on.
int32_t TModifySourceTextsModel::Undo(uint16_t codepage) {
    undone = 0;
    fProblems.clear();
    TModificationLog log;
    UnicodeString why;
    if (!log.Load(fLogName, &why)) {
        fProblems.push_back(why);
    } else {
        std::vector<int32_t> lines;
        // Only lines that still read as they were listed: a log changed since is not misread.
        for (const TUndoItem& item : fItems)
            if (item.checked && static_cast<size_t>(item.line) < log.Lines().size() &&
                log.Lines()[static_cast<size_t>(item.line)] == item.logged)
                lines.push_back(item.line);
        undone = UndoModifications(log, lines, codepage, fProblems);
    }
    // The list's line indices belong to the log before the undo, so they are rebuilt before
    // another Undo can use them. Wanting mst_undo then makes Modifications answer the count just
    // stored in undone.
    FillUndoList();
    SetModification_Wanted(TModifySourceTexts::mst_undo);
    return undone;
}

int32_t TModifySourceTextsModel::Modifications(TQBBaseList& list) const {
    // An empty replacement is passed on as character 0; of a longer text just the first character
    // counts.
    const char16_t replacement = replace_spaces_with.empty() ? char16_t{0} : replace_spaces_with[0];
    int32_t n = 0;
    switch (fModification_Wanted) {
    case TModifySourceTexts::mst_set:
        n = list.ModifySourceTexts(TModifySourceTexts::mst_set, replacement, initials_set, dated_set);
        break;
    case TModifySourceTexts::mst_search_word:
        n = list.ModifySourceTexts(TModifySourceTexts::mst_search_word, replacement, initials_sw, dated_sw);
        break;
    case TModifySourceTexts::mst_undo:
        // Undo has done its work by now, so this kind reports the stored count and leaves the list
        // alone.
        n = undone;
        break;
    case TModifySourceTexts::mst_none:
        break;
    }
    // A negative answer from the list becomes 0, so callers can treat the result as a plain count.
    return std::max(n, 0);
}

} // namespace phrasel
