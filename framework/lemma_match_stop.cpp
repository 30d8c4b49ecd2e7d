#include "framework/lemma_match_stop.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/entry_matcher.h"
#include "framework/result_list.h"
#include "framework/undo.h"
#include "platform/lemmatiser.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"

namespace phrasel {

namespace {

// The lists and choices of this tool.
constexpr TToolType kThisTool = kToolConcordance;

// Match actions.
constexpr int32_t kMatchFlag = 0;
constexpr int32_t kMatchDelete = 1;
constexpr int32_t kMatchDeleteOthers = 2;
constexpr int32_t kMatchUnflag = 3;
constexpr int32_t kMatchNothing = 4;

constexpr int32_t kMatchByPattern = 1;

TQBLongintList ListOf(const std::vector<int32_t>& rows) {
    TQBLongintList list;
    list.Reserve(static_cast<int32_t>(rows.size()));
    for (int32_t row : rows)
        list.Add(row);
    return list;
}

// Rows in ascending order, each once, only those still in the list.
std::vector<int32_t> UniqueRows(std::vector<int32_t> rows, int32_t count) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [count](int32_t r) { return r < 0 || r >= count; }),
               rows.end());
    return rows;
}

uint64_t Mix(uint64_t h, uint64_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

bool Marked(const TQBBaseListObject* entry) {
    return entry && entry->privateobj && entry->privateobj->Marcacao() != 0;
}

// Joins the form row into the head row; with joins given, a join that is made is noted there for
// the pass's undo action.
void JoinLemmaForm(TQBBaseList& list, int32_t head_row, int32_t form_row, std::vector<TJoinUndoData>* joins) {
    if (!joins) {
        list.Join(head_row, form_row, false);
        return;
    }
    TJoinUndoData record;
    if (JoinRecorded(list, head_row, form_row, record))
        joins->push_back(std::move(record));
}

// One pair of the lemma walk: a form that is a row goes under its head when the head is a row,
// else it is noted under the head in TempLemmaAddList.
void ApplyLemmaPairTo(TQBBaseList& list, UnicodeStringView form, UnicodeStringView head, int32_t total,
                      int32_t index, std::unordered_map<UnicodeString, int32_t>& head_index,
                      std::vector<TJoinUndoData>* joins) {
    list.ShowProgressPercent(PercentOf(index, total));
    const int32_t form_row = list.Find_WordStr(form, false);
    if (form_row < 0 || form_row >= list.Count())
        return;
    const int32_t head_row = list.Find_WordStr(head, false);
    if (head_row >= 0 && head_row < list.Count()) {
        JoinLemmaForm(list, head_row, form_row, joins);
        return;
    }
    UnicodeString key(head);
    auto found = head_index.find(key);
    if (found == head_index.end()) {
        const int32_t at = list.TempLemmaAddList.Add(key, std::make_unique<TIntegerList>());
        found = head_index.emplace(std::move(key), at).first;
    }
    list.TempLemmaAddList.Objects(found->second)->Add(form_row);
}

} // namespace

TMatchListWord ParseMatchListWord(UnicodeStringView word) {
    TMatchListWord result;
    const bool leading_star = word.starts_with(u'*');
    const bool trailing_star = word.ends_with(u'*');
    const bool number = word.starts_with(u'#');
    result.exact = !leading_star && !trailing_star && !number;
    if (result.exact) {
        result.word = UnicodeString(word);
        return result;
    }
    if (leading_star)
        word.remove_prefix(1);
    if (trailing_star && !word.empty())
        word.remove_suffix(1);
    result.word = UnicodeString(word);
    result.at_start = !leading_star;
    result.at_end = !trailing_star;
    result.is_number = number;
    return result;
}

// ---- Lemmas ------------------------------------------------------------------------------------

void TQBBaseList::CheckLemmas(bool /*adjusting_frequencies_and_zapping*/) {
    ShowProgressPercent(0);
    TempLemmaAddList.Clear();
    DoAlphabeticalAscendingSort();
    lemma_entries_added = 0;

    // The heads added and the joins made, as entries, so that the pass is one undo action.
    TLemmaUndoData record;
    // Heads not yet rows, by their text, to their place in TempLemmaAddList.
    std::unordered_map<UnicodeString, int32_t> head_index;
    // The lemmatiser hands over UTF-16 texts whatever the flag says, so no decoding is needed here.
    TraverseLemmasDoing(kThisTool, [&](UnicodeStringView form, bool /*unicode*/, UnicodeStringView head,
                                       int32_t total, int32_t index) {
        ApplyLemmaPairTo(*this, form, head, total, index, head_index, &record.joins);
    });

    // New rows are appended, so the noted form rows keep their numbers.
    for (int32_t h = 0; h < TempLemmaAddList.Count(); ++h) {
        MyYieldProcess();
        const int32_t head_row = AddWordEntry(TempLemmaAddList.Strings(h));
        record.added.emplace_back(GetEntry(head_row));
        const std::unique_ptr<TIntegerList>& forms = TempLemmaAddList.Objects(h);
        if (!forms)
            continue;
        for (int32_t form_row : *forms)
            if (form_row >= 0 && form_row < Count())
                JoinLemmaForm(*this, head_row, form_row, &record.joins);
    }
    TempLemmaAddList.Clear();

    if (lemma_entries_added > 0) {
        ShowProgressPercent(0);
        DoAlphabeticalAscendingSort();
    }
    if ((!record.added.empty() || !record.joins.empty()) && UndoList)
        UndoList->InsertOne(TUndoActions::a_lemmatising, std::move(record));
}

void TQBBaseList::ApplyLemmaPair(UnicodeStringView form, UnicodeStringView head, int32_t total, int32_t index,
                                 std::unordered_map<UnicodeString, int32_t>& head_index) {
    ApplyLemmaPairTo(*this, form, head, total, index, head_index, nullptr);
}

// ---- Matches -----------------------------------------------------------------------------------

int32_t TQBBaseList::CheckMatches() {
    ShowProgressPercent(0);
    DoAlphabeticalAscendingSort();
    fmatch_words_found = 0;
    const int32_t action = GetMatchActionWanted(kThisTool);
    fmatch_action = static_cast<match_action_wanted_type>(action);
    if (action < kMatchFlag || action >= kMatchNothing)
        return 0;

    const int32_t column = FirstEntryMainWordColumn();
    fmatch_basis = static_cast<match_basis_type>(GetMatchBasis(kThisTool));
    if (fmatch_basis == kMatchByPattern) {
        MatchByPattern(column);
        return fmatch_words_found;
    }

    // The rows are gathered first and changed together, so that the whole pass is one undo action
    // (action 2 two at most) instead of one action per row.
    std::vector<int32_t> hits;
    const int32_t words =
        TraverseMatchesDoing(kThisTool, [&](UnicodeStringView word, bool /*unicode*/, int32_t total,
                                            int32_t index) { ApplyMatchWord(word, total, index, hits); });
    // No match list (or an empty one) says nothing about any row: action 2 must not delete them all.
    if (words > 0)
        ApplyMatchAction(std::move(hits));
    return fmatch_words_found;
}

void TQBBaseList::ApplyMatchWord(UnicodeStringView word, int32_t total, int32_t index,
                                 std::vector<int32_t>& hits) {
    ShowProgressPercent(PercentOf(index, total));
    const TMatchListWord parsed = ParseMatchListWord(word);
    if (parsed.exact) {
        NoteMatchHit(Find_WordStr(parsed.word, false), hits);
        return;
    }
    if (parsed.word.empty())
        return;
    int32_t from = 0;
    for (;;) {
        const int32_t row =
            Find_PosWordStr(parsed.word, true, parsed.at_start, parsed.at_end, parsed.is_number, from);
        if (row < 0 || row >= Count())
            break;
        NoteMatchHit(row, hits);
        MyYieldProcess();
        from = row + 1;
    }
}

void TQBBaseList::NoteMatchHit(int32_t row, std::vector<int32_t>& hits) {
    if (row < 0 || row >= Count())
        return;
    ++fmatch_words_found;
    hits.push_back(row);
}

void TQBBaseList::ApplyMatchAction(std::vector<int32_t> hits) {
    const std::vector<int32_t> rows = UniqueRows(std::move(hits), Count());
    switch (fmatch_action) {
    case kMatchFlag:
        if (!rows.empty())
            MatchARange(ListOf(rows), true, true);
        break;
    case kMatchDelete:
        if (!rows.empty())
            DeleteARange(ListOf(rows), true, true);
        break;
    case kMatchDeleteOthers: {
        // Every row that does not match is deleted; the matching rows end undeleted.
        std::vector<bool> is_hit(static_cast<size_t>(Count()), false);
        for (int32_t row : rows)
            is_hit[static_cast<size_t>(row)] = true;
        std::vector<int32_t> to_delete;
        std::vector<int32_t> to_restore;
        for (int32_t row = 0; row < Count(); ++row) {
            const bool deleted = GetDeleted(row);
            if (!is_hit[static_cast<size_t>(row)] && !deleted)
                to_delete.push_back(row);
            else if (is_hit[static_cast<size_t>(row)] && deleted)
                to_restore.push_back(row);
        }
        if (!to_delete.empty())
            DeleteARange(ListOf(to_delete), true, true);
        if (!to_restore.empty())
            DeleteARange(ListOf(to_restore), true, false);
        break;
    }
    case kMatchUnflag:
        if (!rows.empty())
            MatchARange(ListOf(rows), true, false);
        break;
    default:
        break;
    }
}

void TQBBaseList::MatchByPattern(int32_t column) {
    if (fmatch_action == kMatchUnflag) {
        // Every row's matched flag is cleared; the rows that had it are counted.
        std::vector<int32_t> flagged;
        for (int32_t row = 0; row < Count(); ++row) {
            MyYieldProcess();
            if (row >= Count())
                break;
            if (GetMatched(row))
                flagged.push_back(row);
        }
        fmatch_words_found = static_cast<int32_t>(flagged.size());
        if (!flagged.empty())
            MatchARange(ListOf(flagged), true, false);
        return;
    }
    std::unique_ptr<TEntryPatternMatcher> matcher =
        MakeEntryPatternMatcher(GetMatchFiftyWidechar(kThisTool), LCID());
    // A blank pattern says nothing about any row: action 2 must not delete them all.
    if (matcher->Count() == 0)
        return;
    const TQBLongintList rows = ItemsWhichMatch(*matcher, LCID(), column, true);
    fmatch_words_found = rows.Count();
    ApplyMatchAction(rows.Values());
}

// ---- Stop words --------------------------------------------------------------------------------

void TQBBaseList::CheckStops() {
    ShowProgressPercent(0);
    DoAlphabeticalAscendingSort();
    stoplist_types = 0;
    stoplist_tokens = 0;
    stoplist_wordlengths.fill(0);
    fStopRows.clear();
    TraverseStopsDoing(kThisTool, [this](UnicodeStringView word, bool unicode, int32_t total, int32_t index) {
        ApplyStopListWord(word, unicode, total, index);
    });
    // The deletion is recorded before the zap, so that undoing both gives the rows back with the
    // flags they had.
    const std::vector<int32_t> rows = UniqueRows(std::move(fStopRows), Count());
    fStopRows.clear();
    if (!rows.empty())
        DeleteARange(ListOf(rows), true, true);
    Zap(true);
}

void TQBBaseList::ApplyStopListWord(UnicodeStringView word, bool /*unicode*/, int32_t total, int32_t index) {
    ShowProgressPercent(PercentOf(index, total));
    const int32_t row = Find_WordStr(word, false);
    if (row < 0 || row >= Count())
        return;
    TQBBaseListObject* entry = GetEntry(row);
    ++stoplist_types;
    AdjustStopListWordLengths(entry);
    stoplist_tokens += static_cast<int32_t>(entry ? entry->WordFrequency() : 0);
    fStopRows.push_back(row);
}

// ---- Rows that match search words ----------------------------------------------------------------

TQBLongintList TQBBaseList::ItemsWhichMatch(TEntryPatternMatcher& sw, uint32_t fLCID, int32_t Column,
                                            bool including_deleted) {
    TQBLongintList result;
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        if (row >= Count())
            break;
        if (!including_deleted && GetDeleted(row))
            continue;
        if (row % 1024 == 0)
            ShowProgressPercent(PercentOf(row, Count()));
        if (sw.AnyFoundIn(GetCellAsString(row, Column), fLCID))
            result.Add(row);
    }
    return result;
}

TQBLongintList TQBBaseList::ItemsWhichMatchBreakdown(TEntryPatternMatcher& sw, uint32_t fLCID,
                                                     int32_t MainColumn, int32_t BreakdownColumn,
                                                     UnicodeStringView BreakdownMustMatch) {
    TQBLongintList result;
    for (int32_t row = 0; row < Count(); ++row) {
        MyYieldProcess();
        if (row >= Count())
            break;
        if (row % 1024 == 0)
            ShowProgressPercent(PercentOf(row, Count()));
        if (GetCellAsString(row, BreakdownColumn) != BreakdownMustMatch)
            continue;
        if (sw.AnyFoundIn(GetCellAsString(row, MainColumn), fLCID))
            result.Add(row);
    }
    return result;
}

// ---- Duplicates ----------------------------------------------------------------------------------

uint64_t TQBBaseList::DuplicatesHash(TQBBaseListObject& entry) {
    const uint64_t word = std::hash<UnicodeStringView>{}(entry.ThisListsMainWord());
    return Mix(word, static_cast<uint64_t>(static_cast<uint32_t>(entry.ThisListsConcordanceMidpoint())));
}

int32_t TQBBaseList::RemoveDuplicates(const TProgressPercent& AProgress) {
    // Each row that is not deleted when it is reached keeps its place; every later row that
    // duplicates it is marked deleted (also one already deleted). Rows are bucketed by the hash
    // of what Duplicates compares, so each row is compared only with the kept rows of its bucket:
    // close to linear in the number of rows, the same marks as comparing every pair.
    std::vector<int32_t> marked;
    {
        TListBusyScope busy(*this);
        const int32_t n = Count();
        const int32_t step = n / 100;
        const bool unicode = OperatingInUnicode();
        std::unordered_map<uint64_t, std::vector<int32_t>> kept;
        kept.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n && panic_mode() == 0; ++i) {
            MyYieldProcess();
            if (i >= Count())
                break;
            if (AProgress) {
                if (step > 0 && i % step == 0)
                    AProgress(PercentOf(i, n), true);
                if (i % 256 == 0)
                    AProgress(PercentOf(i, n), false);
            }
            TQBBaseListObject* entry = GetEntry(i);
            if (!entry)
                continue;
            std::vector<int32_t>& bucket = kept[DuplicatesHash(*entry)];
            bool duplicate = false;
            for (int32_t k : bucket) {
                TQBBaseListObject* survivor = k < Count() ? GetEntry(k) : nullptr;
                if (survivor && entry->Duplicates(*survivor, unicode)) {
                    duplicate = true;
                    break;
                }
            }
            if (duplicate)
                marked.push_back(i);
            else if (!GetDeleted(i))
                bucket.push_back(i);
        }
    }
    if (!marked.empty())
        DeleteARange(ListOf(marked), true, true);
    return static_cast<int32_t>(marked.size());
}

// ---- Merging -------------------------------------------------------------------------------------

bool TQBBaseList::DonePreMergeChecks(TQBBaseDataClass& Another) {
    SetCapacity(std::max(Capacity(), Count() + Another.Count()));
    if (OperatingInUnicode() != Another.OperatingInUnicode()) {
        if (OperatingInUnicode())
            Another.ConvertToUnicode();
        else
            ConvertToUnicode();
    }
    if (ListType() != 2 && ListType() != 19) {
        const TSortSettings& mine = SortSettings;
        const TSortSettings& theirs = Another.SortSettings;
        const bool same_main_sort =
            mine.ThreeWaysortItemIndexes[0] == theirs.ThreeWaysortItemIndexes[0] &&
            static_cast<bool>(mine.mainsorts[0]) == static_cast<bool>(theirs.mainsorts[0]);
        if (!mine.knows_whether_alph_ascending || !mine.sort_is_alph_ascending || !same_main_sort ||
            mine.ascending_orders[0] != theirs.ascending_orders[0]) {
            DoAlphabeticalAscendingSort();
            Another.DoAlphabeticalAscendingSort();
        }
    }
    return true;
}

bool TQBBaseList::MergeWith(TQBBaseList& Another) {
    if (&Another == this)
        return false;
    const bool result = DonePreMergeChecks(Another);
    for (int32_t i = 0; i < Another.Count(); ++i) {
        MyYieldProcess();
        if (i >= Another.Count())
            break;
        TQBBaseListObject* entry = Another.GetEntry(i);
        if (!entry)
            continue;
        entry->SetParentAs(this);
        if (entry->privateobj)
            for (const TQBEntryRef& joined : entry->privateobj->joinlist)
                if (joined)
                    joined->SetParentAs(this);
        // The marks move with their rows.
        if (Marked(entry)) {
            ++MarcacoesExistentes;
            --Another.MarcacoesExistentes;
        }
        Add(TQBEntryRef(entry));
        Another.PutEntry(i, nullptr);
    }
    Another.Pack();
    SetModified(true);
    Another.SetModified(true);
    return result;
}

} // namespace phrasel
