// The key-words computation of the key-words document (T_WholeKeywordsHolder::ComputeKWs): each
// studied word list (a word-list file, or every entry of a zip archive of them) is compared with
// one reference word list, word by word, and the words whose keyness passes the thresholds become
// the document's key words; batch runs save each result, gather them in an archive and keep a
// workbook of them.
//
// Order of one studied list: read it, hand its statistics to the key words, check its language
// against the reference, take the thresholds from the settings library, pass 1 over the studied
// words (and pass 2 over the reference words when both lists are handled), the Dice coefficient,
// the lemma and stop passes, the cut to max_wanted, the sort by keyness, then notes, plots or the
// batch save.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/casing.h"
#include "platform/dialogs.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "wordlists/keyness.h"
#include "wordlists/keywords_document.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// A studied list of fewer running words than this has its minimum frequency lowered.
constexpr int64_t kSmallStudyTokens = 600;
// A list of 450 running words with a minimum frequency of 3 is tested with 2 instead; a minimum
// already at 2 or below stays as it was set.
constexpr int16_t kSmallStudyMinFrequency = 2;
// The mismatch question is asked only of studied lists of at least this many entries.
constexpr int32_t kMismatchMinEntries = 100;
// A percentage of the tested words, compared with percent_found: with 40 of 100 tested words
// present in the reference, the value is 40 and the user is warned.
constexpr int32_t kPercentFoundWarning = 50;
// The time-table entries of the key words and of their plots.
constexpr size_t kKeyWordsTimeEntry = 1;
constexpr size_t kPlotsTimeEntry = 11;

// A word with its affixes, as a key of the look-up tables.
UnicodeString WordKey(UnicodeStringView w, UnicodeStringView prefix, UnicodeStringView suffix) {
    // The NUL between the parts keeps different splits apart: the word "in" with prefix "to" gives
    // "in\0to\0", while the plain word "into" gives "into\0\0". Joined without it, other word and
    // affix pairs could fall together and share one row.
    UnicodeString key(w);
    key += u'\0';
    key += prefix;
    key += u'\0';
    key += suffix;
    return key;
}

// The reference and the studied lists are both made here, so that they get the same stop-list and
// lemma switches and tag handlers from the key-words document.
std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(T_WholeKeywordsHolder& owner) {
    return std::make_unique<T_WholeWordlistHolder>(owner.OnGetCentreOfMainForm(), TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, kWordListType, owner.Using_Stoplist,
                                                   owner.Using_Lemmalist, owner.TextTagHandler,
                                                   owner.TextTranslateTagHandler);
}

// The token total of a word list: the sum of its entries' frequencies when the index settings ask
// for tokens to be recomputed, else the running words of its texts.
int64_t TokensOf(T_WholeWordlistHolder& doc, bool recompute) {
    const one_text_stats_rec& overall = doc.StatsList().Overall_stats;
    if (recompute) {
        // Has to run before the count below is read. In this case the figure comes from
        // tokens_used_stats, not from tokens() as in the other one.
        doc.Words().RecomputeTokens();
        return doc.StatsList().Overall_stats.tokens_used_stats().count;
    }
    return overall.tokens();
}

// A total of zero or less gives 0 instead of a division by zero, and a position past the total is
// held at 100. The division drops the fraction: 3 of 8 gives 37.
int32_t Percent(int64_t position, int64_t total) {
    return total <= 0 ? 0 : static_cast<int32_t>(std::clamp<int64_t>(position * 100 / total, 0, 100));
}

// Pins a total that does not fit 32 bits to the nearest limit, so that a huge corpus gives
// 2147483647 and not a negative count.
int32_t ClampedInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// The working state of one ComputeKWs call.
class TKeywordsComputation {
public:
    TKeywordsComputation(T_WholeKeywordsHolder& doc, TListType list_type, uint8_t handle_amount,
                         bool can_warn)
        : fDoc(doc), fListType(list_type), fHandleAmount(handle_amount), fCanWarn(can_warn) {}

    bool Run(const std::vector<UnicodeString>& fnames, UnicodeStringView ref_corpus_name);

private:
    bool ReadReference(UnicodeStringView ref_corpus_name);
    bool ZipRun(UnicodeStringView archive);
    // The per-list computation of the studied document now read.
    bool ComputeOne(UnicodeStringView name, int32_t number);
    // Answers true also when no word turned out to be key; the callers look at the count of the
    // key words for that.
    bool TwoPasses();
    // Tests the rows of tested against other; pass 2 skips the words pass 1 made key.
    void TestWords(TQBWordList& tested, TQBWordList& other, int32_t tested_texts, bool second_pass);
    void CutAndSort();
    void PlotsAfterKeyWords();
    void WriteSheet();
    bool Failed(UnicodeStringView message);

    T_WholeKeywordsHolder& fDoc;
    TListType fListType;
    uint8_t fHandleAmount;
    bool fCanWarn;
    // Taken from the index settings once, with the reference list, so that the studied totals are
    // counted by the same method as the reference total they are compared with.
    bool fRecomputeTokens = false;
    // Set when a mismatch between a studied list and the reference ends the run; it stops the loop
    // over the files and the loop over the entries of an archive.
    bool fStopAll = false;
    // Set when a batch result could not be saved. The loops go on with the remaining lists, and
    // Run turns the flag into a final answer of false.
    bool fSaveFailed = false;
    // The number of studied lists read so far, counted on across archives. It is the number handed
    // to the notes and the batch save, and the position for the overall percentage.
    int32_t fFilesRead = 0;
    // The number of result sheets in the current workbook. Sheet 0 is the overall sheet, so the
    // latest result is on the sheet of this very number.
    int32_t fSheets = 0;
    std::unique_ptr<T_WholeWordlistHolder> fReference;
    std::unique_ptr<T_WholeWordlistHolder> fStudied;
    // The look-up tables give row numbers, so they hold only as long as the rows of their word
    // list keep their order. This one serves the whole run; fStudiedRows is filled again for each
    // list that gets a second pass.
    std::unordered_map<UnicodeString, int32_t> fReferenceRows;
    std::unordered_map<UnicodeString, int32_t> fStudiedRows;
    std::unordered_set<UnicodeString> fPass1KeyWords;
    uint32_t fReferenceLCID = 0;
    int32_t fStudiedTexts = 1;
    // The thresholds as the settings library has them, read again for each studied list. The
    // lowered minimum for a small list is written to the key words' own settings, so it does not
    // carry over to the next list.
    QB_keywords_settings_type32 fThresholds;
};

// Stores the message or shows it, depending on whether messages are off. The answer is always
// false, so that a caller can return it directly or put it in its own result.
bool TKeywordsComputation::Failed(UnicodeStringView message) {
    if (Global_run_without_error_messages())
        Global_FailureMessage() = UnicodeString(message);
    else
        ProgressObject().ShowError(message);
    return false;
}

bool TKeywordsComputation::ReadReference(UnicodeStringView ref_corpus_name) {
    fReference = NewWordlistDocument(fDoc);
    ProgressObject().ProgressLongMessage(ref_corpus_name);
    if (!fReference->ReadWholeFromFile(ref_corpus_name, kWordlistTool)) {
        // Copied before the document that holds the text is released by the next statement.
        const UnicodeString problem = fReference->LastError();
        fReference.reset();
        if (Global_run_without_error_messages())
            Global_FailureMessage() = problem.empty() ? Format(_QBFailedToReadX, {ref_corpus_name}) : problem;
        else if (!DriveAndFileExist(ref_corpus_name))
            FailedToFind(nullptr, ref_corpus_name);
        else
            FailedToRead(nullptr, ref_corpus_name);
        return false;
    }
    std::memcpy(fDoc.ftextsettings.Bytes(), fReference->TextSettings().Bytes(), textsett_rec32::kSize);
    fReferenceLCID = fReference->TextSettings().LCID();
    fDoc.fKWList->SetUnicode(fReference->Words().OperatingInUnicode());
    wordlist_index_settings_rec index;
    GetWordlistIndexSettings(index);
    fRecomputeTokens = index.recompute_tokens();
    fDoc.fKWList->Settings.Setreference_tokens(ClampedInt32(TokensOf(*fReference, fRecomputeTokens)));
    fDoc.fKWList->Settings.Setreference_corpus_name(ref_corpus_name);
    TQBWordList& words = fReference->Words();
    fReferenceRows.clear();
    fReferenceRows.reserve(static_cast<size_t>(words.Count()));
    for (int32_t row = 0; row < words.Count(); ++row) {
        const TWordlist_entry_rec& e = words.WordEntry(row)->Data();
        // emplace leaves a key that is already there alone, so of two entries with the same word
        // and affixes the first row is the one looked up.
        fReferenceRows.emplace(WordKey(e.w, e.prefix, e.suffix), row);
    }
    return true;
}

bool TKeywordsComputation::Run(const std::vector<UnicodeString>& fnames, UnicodeStringView ref_corpus_name) {
    // Every missing file is named in one message before anything is read.
    UnicodeString missing;
    for (const UnicodeString& name : fnames)
        if (!DriveAndFileExist(name))
            missing += (missing.empty() ? u"" : u"\n") + name;
    if (!ref_corpus_name.empty() && !DriveAndFileExist(ref_corpus_name))
        missing += (missing.empty() ? u"" : u"\n") + UnicodeString(ref_corpus_name);
    // Comes before the report of missing files: without a studied list or a reference name the
    // answer is a plain false with no message.
    if (fnames.empty() || ref_corpus_name.empty())
        return false;
    if (!missing.empty())
        return Failed(Format(_QBFilesNotFoundX, {missing}));

    Global_Busy_Dont_Show_Data() = 1;
    // The destructor clears the busy flag on every way out of Run from here on, the early return
    // below and exceptions included.
    struct TBusyEnd {
        ~TBusyEnd() { Global_Busy_Dont_Show_Data() = 0; }
    } busy_end;

    if (!ReadReference(ref_corpus_name) || panic_mode() >= 2)
        return false;

    fDoc.fKWList->SetGridHeadings(
        MakeGridHeaderList(kKeyWordListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    TGridHeaderList& headings = fDoc.fKWList->GridHeadings();
    if (!headings.custom_list_read)
        fDoc.ApplyDefaultColumnVisibility(headings);
    fDoc.fKWList->KWStats().Clear();

    bool ok = true;
    // Any panic mode but 0 keeps the next list from being started, while TestWords breaks off only
    // at 2 or more. At 1 the list in hand is therefore tested to its end before the run stops.
    for (size_t i = 0; i < fnames.size() && ok && panic_mode() == 0 && !fStopAll; ++i) {
        const UnicodeString& name = fnames[i];
        if (IsAZipFile(name)) {
            // Each archive gets a workbook of its own, starting with the overall sheet and with
            // the sheet count back at 0. Without this the sheets of one archive would run on into
            // the file of the next.
            if (fDoc.fExcelFile) {
                fDoc.fExcelFile = std::make_unique<TKeywordsWorkbook>();
                fDoc.fExcelFile->AddSheet(_QBOverall);
                fSheets = 0;
                fDoc.ResultsToExcelFilenameSuffix = AcceptableFilename(ChangeFileExt(ExtractFileName(name), u""));
            }
            ok = ZipRun(name);
            // The archive's workbook is written once, with every sheet of the archive's results.
            if (ok && fDoc.fExcelFile && fDoc.fExcelFile->SheetCount() > 1 && !fDoc.ResultsToExcelFilename.empty())
                ok = WriteKeywordsWorkbook(*fDoc.fExcelFile, fDoc.WorkbookFilename(), &Global_FailureMessage());
            // Batch mode 2 or higher packs the saved results archive by archive, under the name of
            // the source archive. Mode 1 makes a single archive after the last list instead.
            if (ok && fDoc.fBatchMode >= 2 && fListType == kKeyWordListType && BatchProcedures().Zip_Too)
                ok = fDoc.BatchZipFromTempDir(AcceptableFilename(ChangeFileExt(ExtractFileName(name), u"")), false,
                                              fDoc.SavedResults);
            continue;
        }
        if (!fDoc.batch_mode)
            ProgressObject().OverallPercent(
                Percent(fFilesRead, std::max(1, fDoc.fTotalTextsToProcess)));
        MyYieldProcess();
        fStudied = NewWordlistDocument(fDoc);
        ProgressObject().ProgressLongMessage(name);
        if (!fStudied->ReadWholeFromFile(name, kWordlistTool)) {
            ok = Failed(fStudied->LastError());
            break;
        }
        ++fFilesRead;
        // A false answer does not end the loop by itself: a list in another language is passed
        // over and the next one is tried. The cases that must count for the whole run are carried
        // by fStopAll and fSaveFailed.
        if (ComputeOne(name, fFilesRead)) {
            if (!fDoc.batch_mode && !fStopAll && fHandleAmount == kKWHandleStudiedOnly &&
                fDoc.fKWList->Settings.percent_found() < kPercentFoundWarning &&
                !Global_run_without_error_messages())
                KeyWordsFoundLessThanNPercentMatches(nullptr, fDoc.fKWList->Settings.percent_found());
        }
        fStudied.reset();
    }
    fStudied.reset();
    fReference.reset();
    ok = ok && !fStopAll && !fSaveFailed;
    if (fListType == kKeyWordListType && panic_mode() <= 1 && fDoc.fBatchMode == 1 && BatchProcedures().Zip_Too)
        ok = ok && fDoc.BatchZipFromTempDir(BatchProcedures().ZipShortFilename, false, fDoc.SavedResults);
    return ok && panic_mode() == 0;
}

// Reads the entries into memory one at a time and runs each through ComputeOne. An archive without
// entries answers false, and so does one with an entry that cannot be read or is no word list; the
// entries after it are not tried.
bool TKeywordsComputation::ZipRun(UnicodeStringView archive) {
    TZipFile zip;
    UnicodeString error;
    if (!zip.Open(archive, TZipFile::TOpenMode::zomRead, &error))
        return Failed(error);
    const int64_t entries = zip.EntryCount();
    fDoc.fTotalTextsToProcess += ClampedInt32(entries);
    if (fDoc.batch_mode && BatchProcedures().OnBatchFileNameAndMaxN)
        BatchProcedures().OnBatchFileNameAndMaxN(BatchProcedures().ZipShortFilename, _QBCreating,
                                                 fDoc.fTotalTextsToProcess);
    bool ok = entries > 0;
    for (int64_t i = 0; i < entries && ok && !fStopAll && panic_mode() == 0; ++i) {
        ProgressObject().OverallPercent(
            Percent(fFilesRead, std::max(1, fDoc.fTotalTextsToProcess)));
        MyYieldProcess();
        const UnicodeString entry = zip.EntryName(i);
        ProgressObject().ProgressLongMessage(entry);
        std::string bytes;
        if (!zip.ReadEntry(i, bytes, &error)) {
            ok = Failed(error);
            break;
        }
        // An entry of no bytes, such as a folder in a zip archive, is passed over without being
        // counted as a studied list.
        if (bytes.empty())
            continue;
        fStudied = NewWordlistDocument(fDoc);
        TQBMemoryStream stream(std::move(bytes));
        if (!fStudied->StartReadFromStream(stream) || !fStudied->ReadWholeFromStream(stream)) {
            ok = Failed(Format(_QBCouldNotReadXY, {UnicodeString(archive) + u"/" + entry,
                                                   fStudied->LastError().empty() ? UnicodeString(_QBNotAResultsFileOfThisTool)
                                                                                 : fStudied->LastError()}));
            fStudied.reset();
            break;
        }
        ++fFilesRead;
        ComputeOne(entry, fFilesRead);
        fStudied.reset();
    }
    return ok;
}

// The key words and their statistics are cleared again after a language mismatch, a stop or a
// failed save, and also after a batch result was saved, so that the next list starts empty. In
// batch mode 0 the result stays in the document.
bool TKeywordsComputation::ComputeOne(UnicodeStringView name, int32_t number) {
    TKeyWordList& kws = *fDoc.fKWList;
    QB_keywords_settings_type32& s = kws.Settings;
    TQBWordList& studied = fStudied->Words();
    // Taken before the statistics are handed over below, since TokensOf reads them from the
    // studied document.
    s.Setstudy_tokens(ClampedInt32(TokensOf(*fStudied, fRecomputeTokens)));
    // When just one of the two lists is in Unicode, the key words must be too, as they can hold
    // words from either list. When both agree, the setting made from the reference stands.
    if (studied.OperatingInUnicode() != fReference->Words().OperatingInUnicode())
        kws.SetUnicode(true);

    // The studied texts' statistics become the key words' (the list object stays the same).
    TQBStatsList& stats = fStudied->StatsList();
    fStudiedTexts = std::max(1, stats.Count());
    MoveStatsContents(kws.KWStats(), stats);
    TQBStatsList& kw_stats = kws.KWStats();
    kw_stats.SetGridHeadings(MakeGridHeaderList(kStatsListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    const auto first_name = [&kw_stats]() {
        auto* e = dynamic_cast<TStatsEntry*>(kw_stats.GetEntry(0));
        return e ? e->FullFileName() : UnicodeString();
    };
    if (kw_stats.Count() >= 2) {
        s.Setseveral_texts(true);
        if (fCanWarn && !Global_run_without_error_messages()) {
            ProgressObject().Hide();
            WordsCanBeIgnoredforConsistency(nullptr, static_cast<int64_t>(s.min_text_percent()));
            ProgressObject().Show(ProgressObject().AtShellOrTool);
        }
        // With several texts there is no single source file, so the name is built from the first:
        // "a.txt" becomes "a_ETC".
        s.Setsource_text_name(ChangeFileExt(first_name(), u"") + u"_ETC");
    } else {
        s.Setseveral_texts(false);
        s.Setsource_text_name(kw_stats.Count() == 1 ? first_name() : kw_stats.Overall_stats.filename);
    }
    kws.n_texts_identified = kw_stats.Count() > 0;

    std::memcpy(s.Bytes(), fStudied->TextSettings().Bytes(), 1040);
    // Only the primary language counts, so British English (0x0809) can be compared with American
    // English (0x0409).
    if (PrimaryLanguageOfLCID(fStudied->TextSettings().LCID()) != PrimaryLanguageOfLCID(fReferenceLCID)) {
        if (Global_run_without_error_messages())
            Global_FailureMessage() = UnicodeString(_QBCanNtComputeKeyW);
        else
            CantComputeKWSIfDifferentLanguages(nullptr);
        kw_stats.Clear();
        kws.ClearButNotGridHeadings();
        return false;
    }

    GetKeywordsSettings(fThresholds);
    s.Setmin_text_percent(fThresholds.min_text_percent());
    s.Setmax_p_value(fThresholds.max_p_value());
    s.Setmin_frequency(fThresholds.min_frequency());
    s.Setmax_wanted(fThresholds.max_wanted());
    s.Setkeyness_procedure(fThresholds.keyness_procedure());
    s.Setexclude_negative(fThresholds.exclude_negative());
    if (s.study_tokens() < kSmallStudyTokens && s.min_frequency() > kSmallStudyMinFrequency)
        s.Setmin_frequency(kSmallStudyMinFrequency);
    s.Sethandling_amount(fHandleAmount);
    // The passes only add rows, so the key words of the list before have to be gone by now.
    kws.ClearButNotGridHeadings();

    bool result = TwoPasses();
    // After two passes the count of words found is that of the second pass. With messages off, a
    // mismatch ends the whole run; with messages on, it does so only if the user answers Yes, and
    // otherwise this list is finished as usual.
    if (result && fDoc.temp_wds_found_this_file == 0 && studied.Count() >= kMismatchMinEntries) {
        ++fDoc.ref_corpus_and_KW_mismatch;
        if (Global_run_without_error_messages()) {
            fStopAll = true;
            result = false;
        } else if (RefCorpusAndKWMismatch(nullptr, name, static_cast<float>(fDoc.temp_wds_found_this_file),
                                          static_cast<float>(studied.Count())) == TModalResult::Yes) {
            fStopAll = true;
            result = false;
        }
    }
    if (result) {
        fDoc.AddNotes(number, name, Format(_QBSourceFilename, {s.source_text_name()}));
        if (fDoc.fBatchMode == 0) {
            if (kws.Count() > 0)
                PlotsAfterKeyWords();
            fDoc.AddATimingNote(kKeyWordListType);
            if (!GetFastMinimalProcessing(fDoc.current_tool))
                fDoc.AddATimingNote(kKWPlotListType);
        } else if (fDoc.fBatchMode <= 2) {
            if (fListType == kKeyWordListType && kws.Count() > 0) {
                PlotsAfterKeyWords();
                result = fDoc.BatchSaveToTempDir(s.source_text_name(), number, fDoc.fTotalTextsToProcess);
                if (result) {
                    fDoc.SavedResults.push_back(fDoc.BatchSavednames.Count() > 0
                                                    ? fDoc.BatchSavednames[fDoc.BatchSavednames.Count() - 1]
                                                    : fDoc.SavedFilename());
                    // Comes after the save because WriteSheet leaves the rows in alphabetical
                    // order, while the saved result should keep the order by keyness.
                    if (fDoc.fExcelFile)
                        WriteSheet();
                } else {
                    // A result that was not saved is lost: the run must not answer success.
                    fSaveFailed = true;
                    Failed(fDoc.LastError());
                }
            }
            kw_stats.Clear();
            kws.ClearButNotGridHeadings();
        }
    } else {
        kw_stats.Clear();
        kws.ClearButNotGridHeadings();
    }
    return result;
}

bool TKeywordsComputation::TwoPasses() {
    TKeyWordList& kws = *fDoc.fKWList;
    QB_keywords_settings_type32& s = kws.Settings;
    TQBWordList& studied = fStudied->Words();
    TQBWordList& reference = fReference->Words();
    fPass1KeyWords.clear();
    fDoc.temp_wds_found_this_file = 0;
    fDoc.temp_wds_not_found_this_file = 0;
    fDoc.temp_words_ignored_by_consistency = 0;
    if (fHandleAmount == kKWHandleBothLists)
        ProgressObject().ProgressLongMessage(_QBFirstPass);
    TestWords(studied, reference, fStudiedTexts, false);
    const int64_t considered = static_cast<int64_t>(fDoc.temp_wds_found_this_file) + fDoc.temp_wds_not_found_this_file;
    // Found words as a share of the words that got as far as the look-up: 45 found and 15 not
    // found give 75. Without any such word the divisor is 1 and the result 0.
    s.Setpercent_found(static_cast<int32_t>(
        std::nearbyint(static_cast<double>(fDoc.temp_wds_found_this_file) * 100.0 / std::max<int64_t>(1, considered))));
    if (fHandleAmount == kKWHandleBothLists) {
        ProgressObject().ProgressLongMessage(_QBSecondPass);
        kws.wds_considered_for_Dice[0] = ClampedInt32(considered);
        fDoc.temp_wds_found_this_file = 0;
        fDoc.temp_wds_not_found_this_file = 0;
        fStudiedRows.clear();
        for (int32_t row = 0; row < studied.Count(); ++row) {
            const TWordlist_entry_rec& e = studied.WordEntry(row)->Data();
            fStudiedRows.emplace(WordKey(e.w, e.prefix, e.suffix), row);
        }
        // The 0 for the number of texts makes the minimum number of texts 0 in TestWords, so no
        // reference word is dropped for occurring in too few texts.
        TestWords(reference, studied, 0, true);
        kws.wds_considered_for_Dice[1] =
            fDoc.temp_wds_found_this_file + fDoc.temp_wds_not_found_this_file;
    } else {
        // After a single pass the same count stands for both sides, so the Dice coefficient comes
        // down to the share found: 45 of 60 gives 2 × 45 / (60 + 60) = 0.75.
        kws.wds_considered_for_Dice[0] = ClampedInt32(considered);
        kws.wds_considered_for_Dice[1] = ClampedInt32(considered);
    }
    kws.DiceCoefficient = static_cast<float>(DiceCoefficient(fDoc.temp_wds_found_this_file,
                                                             kws.wds_considered_for_Dice[0],
                                                             kws.wds_considered_for_Dice[1]));
    // Noted before the lemma and stop passes and the cut, so it can be higher than the number of
    // rows that remain.
    kws.n_actually_obtained = kws.Count();
    if (kws.Count() > 0) {
        if (fDoc.Using_Lemmalist)
            kws.CheckLemmas(false);
        if (fDoc.Using_Stoplist)
            kws.CheckStops();
        CutAndSort();
    }
    return true;
}

void TKeywordsComputation::TestWords(TQBWordList& tested, TQBWordList& other, int32_t tested_texts,
                                     bool second_pass) {
    TKeyWordList& kws = *fDoc.fKWList;
    const QB_keywords_settings_type32& s = kws.Settings;
    const bool lemmas = s.lemma_processing();
    const auto& other_rows = second_pass ? fStudiedRows : fReferenceRows;
    const int64_t study_total = s.study_tokens();
    const int64_t reference_total = s.reference_tokens();
    // Truncated, so the demand is rounded down: 50 percent of 7 texts asks for 3, and a small
    // percentage of a few texts asks for none.
    const int32_t min_texts =
        static_cast<int32_t>(std::trunc(static_cast<double>(tested_texts) * s.min_text_percent() / 100.0));
    const int32_t count = tested.Count();
    for (int32_t row = 0; row < count; ++row) {
        ProgressObject().ThisPercent(Percent(row, count));
        MyYieldProcess();
        if (panic_mode() >= 2)
            return;
        if (lemmas && tested.GetJoinedElsewhere(row))
            continue;
        const TWordlist_entry_rec& e = tested.WordEntry(row)->Data();
        // A word left out here, or by the minimum frequency below, counts neither as found nor as
        // not found, so it has no part in percent_found or the Dice coefficient.
        if (e.n_files < min_texts) {
            ++fDoc.temp_words_ignored_by_consistency;
            continue;
        }
        const int32_t f = tested.CorrectFreq(row, lemmas);
        if (f < s.min_frequency())
            continue;
        const UnicodeString key = WordKey(e.w, e.prefix, e.suffix);
        // A word missing from the other list is still scored, with a frequency of 0 there.
        int32_t other_f = 0;
        if (const auto found = other_rows.find(key); found != other_rows.end()) {
            ++fDoc.temp_wds_found_this_file;
            other_f = other.CorrectFreq(found->second, lemmas);
        } else {
            ++fDoc.temp_wds_not_found_this_file;
        }
        // Both passes score in the studied list's orientation: studied frequency and total first.
        const int32_t studied_f = second_pass ? other_f : f;
        const int32_t reference_f = second_pass ? f : other_f;
        const double k = KeynessValue(studied_f, reference_f, study_total, reference_total, s.keyness_procedure());
        if (!KeynessPasses(k, s.max_p_value(), s.exclude_negative()))
            continue;
        // The look-up above has already counted the word, so the Dice figures include it. Only the
        // second row is avoided: both passes work out the same keyness for a word, and it would
        // otherwise be listed twice.
        if (second_pass && fPass1KeyWords.count(key) > 0)
            continue;
        TKeyword_entry_rec rec;
        rec.numbers.Setfreq(studied_f);
        rec.numbers.Setref_freq(reference_f);
        rec.numbers.Setkeyness(static_cast<float>(k));
        rec.numbers.Setn_texts(e.n_files);
        rec.w = e.w;
        rec.prefix = e.prefix;
        rec.suffix = e.suffix;
        kws.Add(std::make_unique<TKeyWordEntry>(&kws, kws.OperatingInUnicode(), std::move(rec)));
        if (!second_pass)
            fPass1KeyWords.insert(key);
    }
}

void TKeywordsComputation::CutAndSort() {
    TKeyWordList& kws = *fDoc.fKWList;
    const int32_t wanted = std::max(0, kws.Settings.max_wanted());
    bool by_keyness = false;
    if (kws.Count() > wanted) {
        // The word-list and key-words tools keep the most positive words; others the largest |k|.
        by_keyness = fDoc.current_tool == kWordlistTool || fDoc.current_tool == kKeyWordsTool;
        kws.SetSortLevel(0, by_keyness ? keyword_keyness : keyword_positive_keyness);
        kws.SortSettings.ascending_orders[0] = false;
        kws.DoASort(-1, 0, kws.Count() - 1, false);
        // Removed from the end upwards, so that the numbers of the rows still to go do not shift.
        // A max_wanted of 0 or less leaves no rows at all.
        for (int32_t i = kws.Count() - 1; i >= wanted; --i)
            kws.Remove(i);
        kws.Pack();
    }
    // Skipped when the cut has already left the rows in falling order of keyness.
    if (!by_keyness && kws.Count() >= 2) {
        kws.SetSortLevel(0, keyword_keyness);
        kws.SortSettings.ascending_orders[0] = false;
        kws.DoASort(-1, 0, kws.Count() - 1, false);
    }
}

void TKeywordsComputation::PlotsAfterKeyWords() {
    TProcessTimes& times = Global_process_times();
    times.fill(0);
    times[kKeyWordsTimeEntry] = fDoc.ElapsedTime(true);
    if (GetFastMinimalProcessing(fDoc.current_tool))
        return;
    QB_keywords_settings_type32& s = fDoc.fKWList->Settings;
    // Outside batch runs the source text must exist as a file before plots are tried; in a batch
    // ComputePlots is asked in any case. If no plots come of it, a note says so and the key words
    // are kept.
    const bool computed = (DriveAndFileExist(s.source_text_name()) || fDoc.fBatchMode != 0) && fDoc.ComputePlots();
    s.Setplots_computed(computed);
    if (computed)
        times[kPlotsTimeEntry] = fDoc.ElapsedTime(false);
    else
        fDoc.fNotes.Add(UnicodeString(_QBSourceTextNotFound));
}

// Puts one result on a sheet of its own and its words in one column of the overall sheet. The
// third result goes to sheet 3 and to column 2 of sheet 0. Row 0 holds the name and row 1 the
// captions, so key word 0 is on row 2; heading column 0 is left out, which moves the others one to
// the left.
void TKeywordsComputation::WriteSheet() {
    TKeywordsWorkbook& book = *fDoc.fExcelFile;
    TKeyWordList& kws = *fDoc.fKWList;
    ++fSheets;
    const UnicodeString sheet_name =
        Uppercase(ChangeFileExt(ExtractFileName(kws.Settings.source_text_name()), u""), kws.LCID());
    while (book.SheetCount() <= fSheets)
        book.AddSheet(sheet_name);
    const int32_t sheet = fSheets;
    book.SetText(0, 0, fSheets - 1, sheet_name, true);
    book.SetText(sheet, 0, 0, sheet_name, true);
    TGridHeaderList& headings = kws.GridHeadings();
    const int32_t columns = headings.Count();
    for (int32_t c = 1; c < columns; ++c)
        book.SetText(sheet, 1, c - 1, headings.GetCaption(c), true);
    for (int32_t row = 0; row < kws.Count(); ++row) {
        for (int32_t c = 1; c < columns; ++c) {
            // DrawgridDataRec takes the row by reference and may change it, so it gets a copy and
            // the loop counter is left alone.
            int32_t r = row;
            const drawgrid_data_rec d = kws.DrawgridDataRec(c, r, kKeyWordGridKind, true);
            if (d.kind == kCellNumber || d.kind == kCellDecimals)
                book.SetNumber(sheet, row + 2, c - 1, d.value);
            else
                book.SetText(sheet, row + 2, c - 1, d.prefix + d.text + d.suffix);
        }
    }
    // For the overall sheet only, after the result's own sheet was written in order of keyness.
    kws.DoAlphabeticalAscendingSort();
    for (int32_t row = 0; row < kws.Count(); ++row)
        book.SetText(0, row + 1, fSheets - 1, kws.KeyWordEntry(row)->Data().w);
}

bool T_WholeKeywordsHolder::ComputeKWs(const std::vector<UnicodeString>& fnames, UnicodeStringView ref_corpus_name,
                                       UnicodeStringView /*batch_filename*/, int32_t ABatchMode,
                                       uint8_t Ahandle_amount, TListType AListType,
                                       bool can_warn_about_consistency) {
    Global_FailureMessage().clear();
    StartTiming();
    // A stop left over from an earlier run would otherwise end this one before its first list.
    SetPanicMode(0);
    batch_mode = ABatchMode != 0;
    fBatchMode = ABatchMode;
    ResultsToExcelFilenameSuffix.clear();
    BatchSavednames.Clear();
    SavedResults.clear();
    fTotalTextsToProcess = static_cast<int32_t>(fnames.size());
    ref_corpus_and_KW_mismatch = 0;
    if (!fKWList)
        fKWList = NewKeyWordList();
    TKeywordsComputation computation(*this, AListType, Ahandle_amount, can_warn_about_consistency);
    const bool ok = computation.Run(fnames, ref_corpus_name);
    // Done whatever the outcome, as a failed run may also have created or emptied the key-words
    // list.
    RegisterBaseLists();
    return ok;
}

} // namespace phrasel
