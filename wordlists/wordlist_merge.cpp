// Word-list merging, import and index exchange: TQBWordList::MergeWith, ImportDataFromStringList,
// JoinClusters and CopyLemmasToIndex, and the word-list document's merge
// (T_WholeWordlistHolder::MergeWith).

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "documents/text_statistics.h"
#include "platform/casing.h"
#include "platform/codepage.h"
#include "platform/dates.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "text/modify_source_texts.h"
#include "wordlists/wordlist.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {

namespace {

// The entries of a list by word, prefix and suffix (upper-cased unless case matters).
class TEntryKeys {
public:
    TEntryKeys(bool case_sensitive, uint32_t lcid) : fCaseSensitive(case_sensitive), fLCID(lcid) {}

    // The null characters keep the three parts apart: "ab" with prefix "c" and "a" with prefix
    // "bc" give different keys. Add and Find both build their keys here, so one case rule holds
    // for both.
    UnicodeString KeyOf(const TWordlist_entry_rec& e) const {
        UnicodeString key = e.w;
        key.push_back(u'\0');
        key += e.prefix;
        key.push_back(u'\0');
        key += e.suffix;
        return fCaseSensitive ? key : Uppercase(key, fLCID);
    }
    // emplace leaves an existing row alone, so of several entries with the same key the first one
    // added is found. The map holds plain pointers and owns nothing: the entries must outlive it.
    void Add(const TWordlist_entry_rec& e, TWordlistEntry* entry) { fRows.emplace(KeyOf(e), entry); }
    // The entry of e's word, prefix and suffix; nullptr when there is none.
    TWordlistEntry* Find(const TWordlist_entry_rec& e) const {
        const auto it = fRows.find(KeyOf(e));
        return it == fRows.end() ? nullptr : it->second;
    }

private:
    bool fCaseSensitive;
    uint32_t fLCID;
    std::unordered_map<UnicodeString, TWordlistEntry*> fRows;
};

void AddCounts(TWordlist_entry_rec& to, const TWordlist_entry_rec& from) {
    // The sum is made in 64 bits before it is clamped, as a 32-bit sum could overflow first:
    // 2147483000 + 1000 stops at 2147483647.
    to.f = static_cast<int32_t>(std::clamp<int64_t>(int64_t{to.f} + from.f, INT32_MIN, INT32_MAX));
    to.n_files =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t{to.n_files} + from.n_files, INT32_MIN, INT32_MAX));
}

TWordlistEntry* AsWordEntry(const TQBEntryRef& ref) {
    return dynamic_cast<TWordlistEntry*>(ref.get());
}

// Whether the words of small make a whole-word run inside large (both end with a space).
bool ContainsWholeWords(const UnicodeString& large, const UnicodeString& small) {
    // Both are bounded by a space on the left as well, so "at the " is not found in "that the ".
    return (u" " + large).find(u" " + small) != UnicodeString::npos;
}

} // namespace

// ---- TQBWordList ----------------------------------------------------------------------------------

bool TQBWordList::MergeWith(TQBBaseList& Another) {
    // The checks come before any change: nothing is merged into itself or from another kind of list.
    auto* other = dynamic_cast<TQBWordList*>(&Another);
    if (other == nullptr || other == this)
        return false;
    BaseGridKind = kWordlistGridKind;
    other->BaseGridKind = kWordlistGridKind;
    if (!DonePreMergeChecks(Another))
        return false;
    const bool case_sensitive = GetWordlistCaseSensitive();
    const int32_t n = Count();
    // The keys are collected once, before anything is added, and are not extended later. Lookups
    // below therefore match this list's entries as they stood before the merge, not those that
    // have just moved in.
    TEntryKeys keys(case_sensitive, LCID());
    for (int32_t i = 0; i < n; ++i)
        if (TWordlistEntry* e = WordEntry(i))
            keys.Add(e->Data(), e);
    try {
        const int32_t total = other->Count();
        for (int32_t i = 0; i < total; ++i) {
            MyYieldProcess();
            TWordlistEntry* e = other->WordEntry(i);
            if (!e)
                continue;
            TWordlistEntry* d = keys.Find(e->Data());
            // The joined entries are swapped out of e first, so that each can be placed on its own
            // and e, if it moves, takes an empty join list with it.
            TJoinlist joined;
            if (e->privateobj)
                joined.swap(e->privateobj->joinlist);
            // A joined entry whose word this list holds adds its counts to that entry.
            const auto added_to_entry_here = [&keys](TWordlistEntry* j) {
                TWordlistEntry* found = keys.Find(j->Data());
                if (found)
                    AddCounts(found->Data(), j->Data());
                return found != nullptr;
            };
            if (!d) {
                // The entry moves here; what was joined to it goes to this list's entries.
                for (TQBEntryRef& ref : joined) {
                    TWordlistEntry* j = AsWordEntry(ref);
                    if (!j || added_to_entry_here(j))
                        continue;
                    j->SetParentAs(this);
                    if (j->privateobj)
                        j->privateobj->SetJoinedElsewhere(false);
                    Add(std::move(ref));
                }
                e->SetParentAs(this);
                Add(TQBEntryRef(e));
                // The slot is emptied because the entry now belongs to this list. It is not
                // removed yet, since i and total count the other list's original positions; Pack
                // follows after the loop.
                other->PutEntry(i, nullptr);
                continue;
            }
            AddCounts(d->Data(), e->Data());
            for (TQBEntryRef& ref : joined) {
                TWordlistEntry* j = AsWordEntry(ref);
                if (!j || added_to_entry_here(j))
                    continue;
                // keys holds nothing of what is joined to d, so d's own join list is searched too.
                // Otherwise a variant joined to the same word in both lists would end up under d
                // twice.
                TWordlistEntry* same = nullptr;
                if (d->privateobj)
                    for (const TQBEntryRef& mine : d->privateobj->joinlist)
                        if (TWordlistEntry* m = AsWordEntry(mine); m && CompareAlphabetically(*m, *j) == 0) {
                            same = m;
                            break;
                        }
                if (same) {
                    AddCounts(same->Data(), j->Data());
                    continue;
                }
                j->SetParentAs(this);
                d->EnsurePrivateObjExists();
                d->AddPrivateJoinInstance(std::move(ref));
            }
        }
    } catch (...) {
        // An error part way leaves some entries already moved. Both lists are put in order before
        // the error goes on to the caller, but what was merged so far is not undone.
        other->Pack();
        EntriesChanged();
        EnsureAlphabeticalAscendingSort();
        throw;
    }
    other->Pack();
    EntriesChanged();
    SetModified(true);
    other->SetModified(true);
    SetSortLevel(0, wordlist_alphabetical);
    // Entries that moved in were added without regard to order, so the list is sorted afresh. The
    // bounds are the first and last index.
    if (Count() > 1)
        DoASort(-1, 0, Count() - 1, false);
    return true;
}

int32_t TQBWordList::ImportDataFromStringList(const TQBStringList<int32_t>& AQBLIst, int32_t aTotal) {
    ClearButNotGridHeadings();
    Codepage = 0;
    SetUnicode(true);
    auto* doc = dynamic_cast<T_WholeWordlistHolder*>(fpatrao);
    one_text_stats_rec* overall = doc ? &doc->StatsList().Overall_stats : nullptr;
    // The overall word lengths are those of the words imported.
    TWordLengthStats lengths{};
    const int32_t n = AQBLIst.Count();
    int64_t sum = 0;
    // The letters of all the words imported: each word's length as often as it occurs.
    int64_t length_sum = 0;
    TProgressClass& progress = ProgressObject();
    for (int32_t i = 0; i < n; ++i) {
        // The percentage runs down, as it measures what is left: of 1000 words it gives 100 at the
        // start and 74 at word 256.
        if (i % 256 == 0)
            progress.ThisPercent(static_cast<int32_t>(int64_t{n - i} * 100 / n));
        MyYieldProcess();
        const UnicodeString& word = AQBLIst.Strings(i);
        if (word.empty())
            continue;
        TWordlist_entry_rec rec;
        rec.w = word;
        rec.f = AQBLIst.Objects(i);
        rec.n_files = 0;
        const int32_t length = static_cast<int32_t>(word.size());
        // Words longer than the table count in its last element.
        const size_t slot = static_cast<size_t>(std::min<int32_t>(length, kStatsMaxWordLength));
        lengths[slot] += rec.f;
        sum += rec.f;
        length_sum += int64_t{length} * rec.f;
        Add(std::make_unique<TWordlistEntry>(this, true, std::move(rec)));
    }
    // A total given by the caller takes precedence over the sum of the counts; zero means none was
    // given. When the result is zero or no word was added, statistics, notes and sort are skipped,
    // which also keeps the mean below from being divided by zero.
    const int64_t total = aTotal != 0 ? aTotal : sum;
    if (total != 0 && Count() != 0) {
        if (doc) {
            overall->SetWordLengths(lengths);
            // used is a copy, so it has to be stored back once its count and mean are set. With
            // "the" twice, "house" once and no total given, the mean is (3 * 2 + 5 * 1) / 3, about
            // 3.67.
            text_stats_rec used = overall->tokens_used_stats();
            used.count = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
            // The mean word length of the tokens.
            used.mean = static_cast<float>(static_cast<double>(length_sum) / static_cast<double>(total));
            overall->Settokens_used_stats(used);
            overall->Settypes(Count());
            doc->WordlistSettings.Set<int32_t>(8, Count());
            doc->WordlistSettings.Set<int32_t>(12, Count());
            overall->filename = UnicodeString(_QBimported);
            FinaliseStandardDeviations(*overall);
            if (doc->Using_Stoplist)
                CheckStops();
            doc->StatsList().SetStopListInfo(stoplist_types, stoplist_tokens, stoplist_wordlengths);
            if (doc->Using_Lemmalist)
                CheckLemmas(true);
            TQuillBenchStringlist& notes = doc->MainNotes();
            notes.Clear();
            notes.Add(
                Format(_QBImportedByUser, {_QBWordList, CurrentUserName() + u" " + DateTimeToStr(Now())}));
            notes.Add(Format(_QBLanguageUsed, {doc->LanguageName()}));
        }
        SetSortLevel(0, wordlist_alphabetical);
        if (Count() > 1)
            DoASort(-1, 0, Count() - 1, false);
    }
    EntriesChanged();
    return static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void TQBWordList::JoinClusters(bool small_to_large) {
    SetPanicMode(0);
    TProgressClass& progress = ProgressObject();
    progress.ClearBarsOnly();
    bool joined_any = false;
    const int32_t count = Count();
    // Each pair of entries is compared once, as s starts after d, so the work grows with the
    // square of the list's length. Panic mode is tested only here: an inner pass that has begun is
    // finished first.
    for (int32_t d = 0; d < count && panic_mode() == 0; ++d) {
        MyYieldProcess();
        TWordlistEntry* de = WordEntry(d);
        if (!de)
            continue;
        // The added space closes the last word, so "the " is not found in "then ". An empty word
        // leaves just the space and is passed over below.
        const UnicodeString t1 = de->Data().w + u" ";
        if (t1.size() <= 1)
            continue;
        if (d % 64 == 0) {
            progress.ProgressLongMessage(t1);
            progress.OverallPercent(static_cast<int32_t>(int64_t{d} * 100 / count));
        }
        for (int32_t s = d + 1; s < count; ++s) {
            TWordlistEntry* se = WordEntry(s);
            if (!se)
                continue;
            const UnicodeString t2 = se->Data().w + u" ";
            if (s % 4096 == 0)
                progress.ThisPercent(static_cast<int32_t>(int64_t{s} * 100 / count));
            if (ContainsWholeWords(t2, t1)) {
                // Join gets the larger cluster first with small_to_large and the smaller first
                // without it: for "at the" at d and "at the end" at s, Join(s, d) or Join(d, s).
                // The |= calls Join for each match, where || would stop calling it after the first
                // success.
                joined_any |= small_to_large ? Join(s, d, false) : Join(d, s, false);
            } else if (ContainsWholeWords(t1, t2)) {
                joined_any |= small_to_large ? Join(d, s, false) : Join(s, d, false);
            }
        }
    }
    if (joined_any)
        DoPostJoinOrUnjoiningOperation();
}

void TQBWordList::CopyLemmasToIndex(TIndexLemmaExtras& anIndex) {
    for (int32_t i = 0; i < Count(); ++i) {
        TWordlistEntry* e = WordEntry(i);
        if (!e || !e->privateobj || e->privateobj->joinlist.empty())
            continue;
        anIndex.AddHeadWordToExtras(e->Data().w, int64_t{e->Data().f} + JoinedFrequency(i));
        for (const TQBEntryRef& ref : e->privateobj->joinlist)
            if (TWordlistEntry* j = AsWordEntry(ref)) {
                // Variants are passed on with a negative count whatever the sign stored here: 12
                // and -12 both give -12. In 64 bits even the smallest 32-bit value can change
                // sign.
                const int64_t f = j->Data().f;
                anIndex.AddVariantToExtras(e->Data().w, j->Data().w, -(f < 0 ? -f : f));
            }
    }
}

// ---- T_WholeWordlistHolder ------------------------------------------------------------------------

bool T_WholeWordlistHolder::MergeWith(TQuillBenchholder& AnotherDocument,
                                      UnicodeStringView AnothersFilename) {
    auto* another = dynamic_cast<T_WholeWordlistHolder*>(&AnotherDocument);
    // Mutual-information lists merge through a corpus index, which this document does not hold.
    if (another == nullptr || another == this || ThisList() == kMutualInformationListType)
        return false;
    // Nothing is changed when the word lists can't be merged.
    if (!fWords->MergeWith(*another->fWords))
        return false;
    // The statistics are merged only if this succeeds, while the result of the keywords merge is
    // not looked at. fStats is given the word count after merging, so fWords has to come first.
    const bool consistency = fDetailedConsistencyList->MergeWith(*another->fDetailedConsistencyList);
    fKeywordsList->MergeWith(*another->fKeywordsList);
    if (consistency)
        fStats->MergeWith(*another->fStats, fWords->Count(),
                          static_cast<int16_t>(WordlistSettings.token_limit()),
                          static_cast<int16_t>(another->WordlistSettings.token_limit()));
    WordlistSettings.Set<int32_t>(
        4, static_cast<int32_t>(std::clamp<int64_t>(int64_t{WordlistSettings.Get<int32_t>(4)} +
                                                        another->WordlistSettings.Get<int32_t>(4),
                                                    0, INT32_MAX)));
    WordlistSettings.Set<int32_t>(8, WordlistSettings.Get<int32_t>(8) +
                                         another->WordlistSettings.Get<int32_t>(8));
    // Taken from the merged list and not added up, since a shared word is one entry there: lists
    // of 100 and 80 words with 30 in common give 150.
    WordlistSettings.Set<int32_t>(12, fWords->Count());
    // The base class comes last and its answer is the result, so the lists and settings above are
    // already merged even when it returns false.
    return TQuillBenchholder::MergeWith(AnotherDocument, AnothersFilename);
}

} // namespace phrasel
