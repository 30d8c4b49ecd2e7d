// Lists derived from saved word lists by the word-list document (T_WholeWordlistHolder): the
// detailed-consistency list of many word-list files or zip archives of them, with the Dice
// relations of every pair of lists (MakeDetailedConsistencyList), and the key words of one word
// list against another taken over from a key-words document (ComparedWordlists).

#include <algorithm>
#include <string>
#include <vector>

#include "framework/headings.h"
#include "platform/casing.h"
#include "platform/dates.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "wordlists/detailed_consistency_tree.h"
#include "wordlists/keyness.h"
#include "wordlists/keywords_document.h"
#include "wordlists/moving_window.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// The first heading of the text columns of a detailed-consistency list.
constexpr int32_t kFirstTextHeading = 6;

// One word copied out of a list, so that the document it came from can be emptied before the next
// is read. freq includes the joined lemmas and lemma_count is their share of it.
struct TListWord {
    UnicodeString w;
    int32_t n_files = 0;
    int32_t lemma_count = 0;
    int32_t freq = 0;
};

// What is kept of a list once its document is gone. The place in the vector of lists is also the
// list's column number in the result.
struct TReadList {
    UnicodeString name;
    int32_t entries = 0;
    std::vector<TListWord> words;
};

// A scratch document for reading one word list. It shares the owner's tag handlers and list
// switches but gets empty events, so reading it doesn't call the owner's listeners.
std::unique_ptr<T_WholeWordlistHolder> TemporaryDocument(T_WholeWordlistHolder& owner) {
    return std::make_unique<T_WholeWordlistHolder>(
        owner.OnGetCentreOfMainForm(), TOnMainListEntriesKnown{}, TOnFileInformation{}, kWordListType,
        owner.Using_Stoplist, owner.Using_Lemmalist, owner.TextTagHandler, owner.TextTranslateTagHandler);
}

// Restores the fast-minimal-processing switch of a tool when the comparison ends.
class TFastMinimalProcessingScope {
public:
    // The old value is read in the initialisers, before the body switches it on. Scopes may nest:
    // the inner one remembers true and restores true, the outer one then restores the user's
    // value.
    explicit TFastMinimalProcessingScope(TToolType tool) : fTool(tool), fWas(GetFastMinimalProcessing(tool)) {
        SetFastMinimalProcessing(tool, true);
    }
    ~TFastMinimalProcessingScope() { SetFastMinimalProcessing(fTool, fWas); }
    TFastMinimalProcessingScope(const TFastMinimalProcessingScope&) = delete;
    TFastMinimalProcessingScope& operator=(const TFastMinimalProcessingScope&) = delete;

private:
    TToolType fTool;
    bool fWas;
};

} // namespace

// Nothing is left to work out here: the tree gathers the matches of each pair, and
// MakeDetailedConsistencyList turns them into relations after this call.
bool T_WholeWordlistHolder::ComputedDetConsistRelations() {
    return true;
}

// Reads every list into memory first, since the number of columns is known only then, and
// afterwards builds the rows, the relations of the pairs, the headings, notes and statistics.
// Files that are missing or can't be read are passed over; the result is false when not one list
// remains.
bool T_WholeWordlistHolder::MakeDetailedConsistencyList(const std::vector<UnicodeString>& files) {
    Global_Busy_Dont_Show_Data() = 1;
    // A local guard, so the flag goes back to 0 on the early returns as well as at the end.
    struct TBusyEnd {
        ~TBusyEnd() { Global_Busy_Dont_Show_Data() = 0; }
    } busy_end;
    Global_FailureMessage().clear();
    StartTiming();
    const bool case_insensitive = !GetWordlistCaseSensitive();
    fDetailedConsistencyList->dudfiles.Clear();
    SetPanicMode(0);

    // Counting pass: an archive counts its entries.
    int32_t total = 0;
    for (const UnicodeString& name : files) {
        if (!DriveAndFileExist(name))
            continue;
        if (IsAZipFile(name)) {
            TZipFile zip;
            // The addition is limited to the room left below INT32_MAX, so the total can't
            // overflow. An archive that doesn't open adds nothing.
            if (zip.Open(name, TZipFile::TOpenMode::zomRead))
                total += static_cast<int32_t>(std::min<int64_t>(zip.EntryCount(), INT32_MAX - total));
        } else {
            ++total;
        }
    }
    if (!files.empty())
        SetSuggestedFilename(
            ExtractFilePath(files.front()) +
            AcceptableFilename(Format(u"%s(%d_%s)%s", {_QBConsistency, static_cast<int32_t>(files.size()),
                                                       _QBFiles, FormatDateTime(u"ddmmhhnn", Now())})));

    std::vector<TReadList> lists;
    uint32_t first_lcid = 0;
    bool first_unicode = false;
    textsett_rec32 first_settings;
    int64_t type_sum = 0;
    // Reads one word list; nothing at stop level 2 or above.
    const auto take = [&](T_WholeWordlistHolder& doc, UnicodeStringView name) {
        const bool unicode = doc.Words().OperatingInUnicode();
        const uint32_t lcid = doc.TextSettings().LCID();
        // The first list taken sets the standard, and a later one of another encoding or language
        // goes to the dud files. Only the primary language counts, so British and American English
        // lists can be mixed.
        if (!lists.empty() &&
            (unicode != first_unicode || PrimaryLanguageOfLCID(lcid) != PrimaryLanguageOfLCID(first_lcid))) {
            fDetailedConsistencyList->dudfiles.Add(UnicodeString(name));
            return;
        }
        ProgressObject().ProgressLongMessage(name);
        // Counts the lists taken so far plus this one: the first of four shows 25. Refused lists
        // don't move the bar, and the test avoids a division by zero.
        ProgressObject().OverallPercent(total > 0 ? static_cast<int32_t>((lists.size() + 1) * 100 / total)
                                                  : 0);
        if (lists.empty()) {
            first_unicode = unicode;
            first_lcid = lcid;
            first_settings = doc.TextSettings();
        }
        // Added up in 64 bits, as many large lists can pass the 32-bit range; the sum is cut to
        // that range only when stored.
        type_sum += doc.StatsList().Overall_stats.types();
        TReadList read;
        read.name = ExtractFileName(name);
        TQBWordList& words = doc.Words();
        read.entries = words.Count();
        read.words.reserve(static_cast<size_t>(words.Count()));
        for (int32_t row = 0; row < words.Count(); ++row) {
            // True for rows 0, 1024, 2048 and so on, which keeps the program responsive without a
            // call for each word.
            if ((row & 1023) == 0)
                MyYieldProcess();
            const TWordlist_entry_rec& e = words.WordEntry(row)->Data();
            // An entry with 10 occurrences of its own and 4 from joined lemmas gives 14 here, so
            // the lemma count stored below is 4.
            const int32_t with_lemmas = words.CorrectFreq(row, true);
            // All lists are put in upper case by the rules of the first list's language. Without
            // this "The" in one list and "the" in another would not meet in one row; in
            // case-sensitive work the words stay as they are.
            read.words.push_back(TListWord{case_insensitive ? Uppercase(e.w, first_lcid) : e.w, e.n_files,
                                           with_lemmas - e.f, with_lemmas});
        }
        lists.push_back(std::move(read));
        // The words were copied above, so the document's entries are released now and MergeWith is
        // given a document with an empty word list.
        doc.Words().Clear();
        MergeWith(doc, name);
    };

    for (const UnicodeString& name : files) {
        // Any stop request ends the run between files. Inside an archive only level 2 or above
        // does, so at level 1 the archive in hand is still read to its end.
        if (panic_mode() != 0)
            break;
        if (!DriveAndFileExist(name))
            continue;
        if (IsAZipFile(name)) {
            TZipFile zip;
            if (!zip.Open(name, TZipFile::TOpenMode::zomRead))
                continue;
            // Sorting by name makes the order of the columns independent of the order in which the
            // archive was packed. The index travels with the name because it is what ReadEntry
            // needs.
            std::vector<std::pair<UnicodeString, int64_t>> entries;
            for (int64_t i = 0; i < zip.EntryCount(); ++i)
                entries.emplace_back(zip.EntryName(i), i);
            std::sort(entries.begin(), entries.end());
            for (const auto& [entry, index] : entries) {
                if (panic_mode() >= 2)
                    break;
                std::string bytes;
                // An entry that can't be read or is empty is skipped without being noted among the
                // dud files.
                if (!zip.ReadEntry(index, bytes) || bytes.empty())
                    continue;
                auto doc = TemporaryDocument(*this);
                TQBMemoryStream stream(std::move(bytes));
                // The stream has to be started before its body is read; if the start fails, the
                // second step isn't tried.
                if (doc->StartReadFromStream(stream) && doc->ReadWholeFromStream(stream))
                    take(*doc, entry);
            }
            continue;
        }
        auto doc = TemporaryDocument(*this);
        if (doc->ReadWholeFromFile(name, kWordlistTool))
            take(*doc, name);
    }
    // Left before the consistency list is cleared, so its former rows survive a run that found
    // nothing to read.
    if (lists.empty())
        return false;

    const auto n = static_cast<int32_t>(lists.size());
    TDetailedConsistencyList& list = *fDetailedConsistencyList;
    list.Clear();
    list.SetUnicode(first_unicode);
    list.DetConsistSettings = TDetConsistSettings{};
    GetDetailedConsistencySettings(list.DetConsistSettings);
    // The first field counts the lists read, from 0 whatever the settings held.
    list.DetConsistSettings.Settexts(n);
    // Must precede the headings, which need one column for each text and are not told the number
    // in the call.
    SetDetailedConsistencyColumnCount(n);
    list.SetGridHeadings(MakeGridHeaderList(kDetailedConsistencyListType, GetTimeLinePlotBase(),
                                            GetTimeLinePlotBaseRounding()));
    list.DetailedConsistencyRelationsList().SetGridHeadings(MakeGridHeaderList(
        kDetailedConsistencyRelationsType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    // Names and totals stand in the order of the lists, so index i means the same list in both, in
    // the tree and in the relations.
    std::vector<UnicodeString> names;
    std::vector<int32_t> totals;
    for (const TReadList& r : lists) {
        names.push_back(r.name);
        totals.push_back(r.entries);
    }
    TDetailedConsistencyRelationsList& relations = list.DetailedConsistencyRelationsList();
    relations.SetTexts(names, totals);
    {
        // The tree is needed only until its rows are made, and the block ends its life there. List
        // i is entered as text i, and MakeRows must wait until the words of all lists are in, as a
        // row combines them.
        TDetailedConsistencyTree tree(list, n, &relations);
        tree.SetCompare(first_unicode);
        for (int32_t i = 0; i < n; ++i)
            for (const TListWord& w : lists[static_cast<size_t>(i)].words)
                tree.AddWord(w.w, i, w.freq, w.n_files, w.lemma_count);
        tree.MakeRows();
    }
    if (!ComputedDetConsistRelations())
        return false;
    // Each pair is visited once with the lower number first: four lists give six pairs, a single
    // list none. A pair without an entry is passed over.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j)
            if (TDetailedConsistencyRelationsEntry* pair = relations.PairEntry(i, j)) {
                TInterFileRelation& r = pair->dcr_data();
                r.file1_Total = totals[static_cast<size_t>(i)];
                r.file2_total = totals[static_cast<size_t>(j)];
                r.file1_name = names[static_cast<size_t>(i)];
                r.file2_name = names[static_cast<size_t>(j)];
                // The number of matching types isn't set in this loop, which therefore has to come
                // after the tree. The totals are the lists' entry counts, taken before their
                // documents were emptied.
                r.relation =
                    static_cast<float>(DiceCoefficient(r.word_type_matches, r.file1_Total, r.file2_total));
            }
    list.Column_totals.assign(static_cast<size_t>(n), 0);
    TGridHeaderList& headings = list.GridHeadings();
    // List i has heading 6 + i, so the third list is at heading 8. The second test stops the loop
    // if there are fewer headings than lists.
    for (int32_t i = 0; i < n && kFirstTextHeading + i < headings.Count(); ++i) {
        headings.SetHeadingCaption(kFirstTextHeading + i, ChangeFileExt(names[static_cast<size_t>(i)], u""));
    }
    fTotalTextsToProcess = static_cast<int32_t>(files.size());
    SetThisList(kDetailedConsistencyListType);
    UnicodeString based_on;
    // Names the files as they were asked for, including those skipped, separated by a comma and a
    // blank.
    for (const UnicodeString& f : files)
        based_on += (based_on.empty() ? u"" : u", ") + f;
    fNotes.Add(Format(_QBBasedOnStr, {based_on}));
    // The sum of the lists' own type counts, so a word found in three lists counts three times. It
    // is held at INT32_MAX.
    fStats->Overall_stats.Settypes(static_cast<int32_t>(std::min<int64_t>(type_sum, INT32_MAX)));
    list.DoAlphabeticalAscendingSort();
    // Lemmas and stop-list words as a made word list has them; the stop-listed types, tokens and
    // word lengths go to the statistics (all 0 when no stop list is in use).
    if (Using_Lemmalist)
        list.CheckLemmas(false);
    if (Using_Stoplist)
        list.CheckStops();
    fStats->SetStopListInfo(list.stoplist_types, list.stoplist_tokens, list.stoplist_wordlengths);
    RegisterBaseLists();
    return true;
}

// Lets a temporary key-words document do the work and takes over its colours and list. If the
// computation fails, this document's key words stay as they were.
bool T_WholeWordlistHolder::ComparedWordlists(UnicodeStringView Wordlist1Filename,
                                              UnicodeStringView WordList2Filename, bool Ahandle_amount) {
    T_WholeKeywordsHolder keywords(fOnGetCentreOfMainForm, TOnMainListEntriesKnown{}, fOnDudFile,
                                   kKeyWordListType, Using_Stoplist, Using_Lemmalist, TextTagHandler,
                                   TextTranslateTagHandler);
    bool ok = false;
    {
        // No plots for a comparison; the user's own switch is back in force afterwards.
        const TFastMinimalProcessingScope minimal(current_tool);
        // The second scope ends first. Should both documents have the same tool, the first one
        // still restores the original value.
        const TFastMinimalProcessingScope minimal_keywords(keywords.current_tool);
        ok = keywords.ComputeKWs({UnicodeString(Wordlist1Filename)}, WordList2Filename, u"", 0,
                                 Ahandle_amount ? kKWHandleBothLists : kKWHandleStudiedOnly, kKeyWordListType,
                                 false);
    }
    if (ok) {
        fcolours = keywords.Colours();
        // The temporary document gives up its list here; otherwise the list would be destroyed
        // with it when the function returns.
        fKeywordsList = keywords.SetKWsToNil();
        const TKeyWordList& kws = *fKeywordsList;
        fNotes.Add(DateTimeToStr(Now()) + u"\t" +
                   Format(_QBDiceCoefficientIs, {static_cast<double>(kws.wds_considered_for_Dice[0]),
                                                 static_cast<double>(kws.wds_considered_for_Dice[1]),
                                                 static_cast<double>(kws.Settings.min_frequency()),
                                                 static_cast<double>(kws.DiceCoefficient)}));
        TGridHeaderList& headings = fKeywordsList->GridHeadings();
        const auto caption = [&headings](int32_t column, UnicodeStringView file) {
            // A heading that doesn't exist is left alone, so a shorter set of columns does no
            // harm.
            if (column >= headings.Count())
                return;
            headings.SetHeadingCaption(column,
                                       Format(_QBFreqInX, {ChangeFileExt(ExtractFileName(file), u"")}));
        };
        caption(2, Wordlist1Filename);
        caption(5, WordList2Filename);
        // The old key-word list was destroyed by the assignment above, so the registered pointers
        // have to be renewed.
        RegisterBaseLists();
    }
    Global_Busy_Dont_Show_Data() = 0;
    return ok;
}

// Computes the moving window over the index in use and saves it as two files. The result is
// emptied first and filled only when both files were written. True with empty names means there
// was nothing to save, so callers must look at the names too.
bool T_WholeWordlistHolder::MakeAndSaveMovingWindow(int32_t AWindowSize, int32_t APlannedRuns,
                                                    TMovingWindowFNamesRec& result) {
    result = {};
    fLastError.clear();
    if (!fIndexHandler) {
        fLastError = UnicodeString(_QBMovingWindowNeedsIndex);
        return false;
    }
    // The files go beside the document's own file: a document never saved has no place for them.
    if (SavedFilename().empty()) {
        fLastError = UnicodeString(_QBMovingWindowNeedsSavedList);
        return false;
    }
    TMovingWindowSettingsRec settings;
    GetMovingWindowSettings(settings);
    // A setting of 100 with 40 words in the list gives 40, a negative one gives 0, so the loop
    // below never reads past the last row.
    const int32_t n = std::clamp(settings.grammar_words(), 0, fWords->Count());
    std::vector<UnicodeString> grammar_words;
    grammar_words.reserve(static_cast<size_t>(n));
    // Takes the top rows in the list's present order, so how the list is sorted decides which
    // words are used.
    for (int32_t i = 0; i < n; ++i)
        grammar_words.push_back(fWords->WordEntry(i)->Data().w);
    UnicodeString error;
    const std::unique_ptr<TMovingWindow> window =
        ComputeMovingWindow(*fIndexHandler, AWindowSize, APlannedRuns, grammar_words, {}, &error);
    if (!window || window->NumberOfWindows() == 0) {
        fLastError = error;
        return false;
    }
    const auto& runs = window->PlotDataHolder().Windows;
    // With at most one point in the first run there is no curve to draw. That isn't an error, but
    // no file is written.
    if (runs.front().size() <= 1)
        return true;
    // C:\lists\play.lst leads to play_moving_window.txt and play_moving_window.plotdata in the
    // same folder.
    const UnicodeString base = ChangeFileExt(SavedFilename(), u"") + u"_moving_window";
    TMovingWindowFNamesRec names{base + u".txt", base + u".plotdata"};
    if (!window->SaveToFiles(names, &error)) {
        fLastError = error;
        return false;
    }
    result = std::move(names);
    return true;
}

} // namespace phrasel
