/*
 * Builds, reads, writes and registers the lists a word-list document owns: its words, statistics,
 * key words, detailed consistency and, with an index, mutual information. New lists take their
 * language and headings from the settings in force, so the text settings must be in place before
 * they are made. Reading fills fresh lists and exchanges them for the old ones only on full
 * success, while saving writes the parts in the order the reader expects. The base class and the
 * views see the lists through registered plain pointers, so RegisterBaseLists or ListsChanged has
 * to follow whenever a list is replaced.
 */
#include "wordlists/wordlist_document.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "framework/headings.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "wordlists/index_handler.h"
#include "wordlists/mutual_info_list.h"

namespace phrasel {

namespace {

// The default chunk size of the standardised type/token ratio.
constexpr uint16_t kDefaultTokenLimit = 1000;
// The language name shown while a file is read is cut to this many characters.
constexpr size_t kLanguageMessageChars = 51;

} // namespace

namespace wordlist_documents {

// Returns the settings by value, so the constructor can pass them to the base class before the
// document has any members of its own.
textsett_rec32 CurrentTextSettings() {
    textsett_rec32 settings;
    GetTextSettings(settings);
    return settings;
}

UnicodeString Tabbed(UnicodeStringView text) {
    return u"\t" + UnicodeString(text);
}

// The exception's message is taken as UTF-8.
UnicodeString ErrorText(const std::exception& e) {
    return UTF8ToUnicode(e.what());
}

// Sets the flag to 0 rather than to its former value, on every way out of the scope. An outer
// section that still needs the flag has to set it again.
TBusyFlagClearer::~TBusyFlagClearer() {
    Global_Busy_Dont_Show_Data() = 0;
}

// Collects all lines in memory and writes them in one step, so an exception at some row leaves no
// half-written file. Each line holds the word, a tab and the frequency without decimals. Rows for
// which row_of returns false are left out, and an empty list still gives a file with only the
// byte-order mark.
bool SaveWordsAndFrequenciesAsText(UnicodeStringView fname, int32_t rows,
                                   const TWordAndFrequencyOfRow& row_of, UnicodeString& error) {
    error.clear();
    UnicodeString text;
    try {
        UnicodeString word;
        for (int32_t row = 0; row < rows; ++row) {
            MyYieldProcess();
            // Reset for each row, so a row_of that sets only one of the two values can't repeat
            // the other from the row before.
            double frequency = 0;
            word.clear();
            if (!row_of(row, word, frequency))
                continue;
            text += word;
            text += u'\t';
            text += Format(u"%.0n", {frequency});
            text += u"\r\n";
        }
    } catch (const std::exception& e) {
        error = Format(_QBCouldNotSaveXY, {fname, ErrorText(e)});
        return false;
    }
    if (!WriteFileAtomically(fname, EncodeUTF16LEWithBOM(text), &error)) {
        // The writer may fail without a message; callers are to find a reason whenever the result
        // is false.
        if (error.empty())
            error = Format(_QBCouldNotSaveXY, {fname, _QBNoFileName});
        return false;
    }
    return true;
}

} // namespace wordlist_documents

using namespace wordlist_documents;

// Copies the current settings into the record stored with the document. It runs when a document is
// made and again when the settings change; a file that is read replaces the record with its own.
void FillWordlistSettingsFromSettings(wordlist_settings_rec& record) {
    const int32_t limit = GetTokenLimit();
    // Only the low 16 bits fit the record: 2500 stays 2500, 70000 becomes 4464, and 65536 gives 0,
    // for which the default of 1000 is used.
    const auto low = static_cast<uint16_t>(limit & 0xFFFF);
    record.Settoken_limit(low == 0 ? kDefaultTokenLimit : low);
    record.Setmax_word_frequency(GetMaximumWordFrequency());
    record.Setcase_sensitive(GetWordlistCaseSensitive() ? 1 : 0);
    // The least frequency and both word lengths are stored in single bytes, so the settings must
    // lie between 0 and 255.
    record.Setmin_word_frequency(static_cast<uint8_t>(GetMinimumWordFrequency()));
    record.Setmin_word_length(static_cast<uint8_t>(GetMinimumWordLength()));
    record.Setmax_word_length(static_cast<uint8_t>(GetMaximumWordLength()));
}

// ---- Construction ------------------------------------------------------------------------------

T_WholeWordlistHolder::T_WholeWordlistHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, TListType AListType,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* ATextTagHandler,
                                             TTagsToTranslateList* TagsToTranslateList)
    : TQuillBenchholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                        CurrentTextSettings(), AUsingStoplist, AUsingLemmaList, ATextTagHandler,
                        TagsToTranslateList) {
    // Set before the lists are made, since NewStatsList takes the file signature of this tool and
    // the headings use its column width.
    current_tool = kWordlistTool;
    SetPanicMode(0);
    SetThisList(AListType);
    FillWordlistSettingsFromSettings(WordlistSettings);
    // After these four lines the lists exist for the life of the document. Other methods rely on
    // this and use them without a test for null, so code that replaces one must put another in its
    // place.
    fKeywordsList = NewKeyWordList();
    fDetailedConsistencyList = NewDetailedConsistencyList();
    fWords = NewWordList(AListType);
    fStats = NewStatsList();
    // Needs the list type set above and all four lists, as it gives each of them its headings.
    RemakeGridHeadings();
    RegisterBaseLists();
}

T_WholeWordlistHolder::~T_WholeWordlistHolder() {
    // The registered pointers go first, before the lists they point at are destroyed.
    fQBBaseLists.Clear();
    // The mutual-information list points at the index handler, which holds the statistics list;
    // the recorded clusters hold temporary entries.
    fMutualInfoList.reset();
    // The plain pointer is cleared before the handler it may point at is destroyed. The handler in
    // turn goes before the statistics list.
    fIndexHandler = nullptr;
    fOwnedIndexHandler.reset();
    fClusterTypeRecArrayList.Clear();
    temp_cluster_wordlists.clear();
    fStats.reset();
    fKeywordsList.reset();
    fDetailedConsistencyList.reset();
    fWords.reset();
}

void T_WholeWordlistHolder::UseCustomOrderInUse(TQBBaseList& list) const {
    // A custom order of letters in use: the lists sort their words by it, as a concordance's do.
    if (ftextsettings.custom_sort_entries() > 0)
        list.SetCustomSorting(GetCurrentCustomSortString());
}

// Makes an empty list owned by this document, with the code page and language of ftextsettings at
// the moment of the call. A reader must therefore have read the file's text settings before
// calling this.
std::unique_ptr<TQBWordList> T_WholeWordlistHolder::NewWordList(TListType type) {
    auto list = std::make_unique<TQBWordList>(EntriesClassOf<TWordlistEntry>(), this, kWordlistTool, type,
                                              ftextsettings.codepage(), ftextsettings.LCID());
    list->SetGridHeadings(MakeGridHeaderList(type, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    UseCustomOrderInUse(*list);
    return list;
}

std::unique_ptr<TKeyWordList> T_WholeWordlistHolder::NewKeyWordList() {
    // The key-words tool's file signature: its statistics list writes it into the files it saves.
    auto list =
        std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), CurrentSignature(kKeyWordsTool),
                                       ftextsettings.codepage(), ftextsettings.LCID());
    list->SetGridHeadings(
        MakeGridHeaderList(kKeyWordListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    // The key-word list carries a statistics list of its own, which needs headings apart from
    // those of the document's statistics.
    list->KWStats().SetGridHeadings(
        MakeGridHeaderList(kStatsListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    UseCustomOrderInUse(*list);
    return list;
}

// The list of pair relations lives inside this one, so both get their headings here.
std::unique_ptr<TDetailedConsistencyList> T_WholeWordlistHolder::NewDetailedConsistencyList() {
    auto list = std::make_unique<TDetailedConsistencyList>(EntriesClassOf<TDetailedConsistencyEntry>(), this,
                                                           kWordlistTool, kDetailedConsistencyListType);
    const uint8_t date_basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding();
    list->SetGridHeadings(MakeGridHeaderList(kDetailedConsistencyListType, date_basis, rounded));
    list->DetailedConsistencyRelationsList().SetGridHeadings(
        MakeGridHeaderList(kDetailedConsistencyRelationsType, date_basis, rounded));
    UseCustomOrderInUse(*list);
    return list;
}

std::unique_ptr<TQBStatsList> T_WholeWordlistHolder::NewStatsList() {
    auto list = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(current_tool));
    list->SetLCID(ftextsettings.LCID());
    // The chunk size a reader gives an overall record without one, so that a file written
    // before any making reads back as it was written.
    list->Overall_stats.Setsttr_basis(static_cast<int16_t>(GetTokenLimit()));
    list->SetGridHeadings(
        MakeGridHeaderList(kStatsListType, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding()));
    return list;
}

// Works only with an index handler in use; both callers test for it first.
std::unique_ptr<TMutualInfoList> T_WholeWordlistHolder::NewMutualInfoList() {
    // The index's name without the extension of its type file.
    UnicodeString source = fIndexHandler->TypeOrderFilename();
    // Cuts at the last dot only: corpus.v2.types becomes corpus.v2. A name without a dot is used
    // whole.
    if (const size_t dot = source.rfind(u'.'); dot != UnicodeString::npos)
        source.resize(dot);
    return std::make_unique<TMutualInfoList>(fIndexHandler, source,
                                             MutualInfoSettingsOf(fIndexHandler->IndexSettings),
                                             ftextsettings.codepage(), ftextsettings.LCID());
}

// Makes the list on first use and keeps it. When another handler has come into use, the list is
// made anew, since its pairs belong to the former index. Null means that no index is open.
TMutualInfoList* T_WholeWordlistHolder::MutualInfoList() {
    if (!fIndexHandler)
        return nullptr;
    if (!fMutualInfoList || fMutualInfoList->TheIndexHandler() != fIndexHandler) {
        fMutualInfoList = NewMutualInfoList();
        // The new list has another address than the old one, and the first one was not registered
        // at all.
        RegisterBaseLists();
    }
    return fMutualInfoList.get();
}

// To be called after fWords, fStats or another owned list was replaced from outside this class's
// own reading, for instance after the swaps made while saving cluster lists.
void T_WholeWordlistHolder::ListsChanged() {
    RegisterBaseLists();
}

// ---- Overrides ---------------------------------------------------------------------------------

void T_WholeWordlistHolder::AddTextSettingsNotes(TQBStringList<>& notes) {
    TQuillBenchholder::AddTextSettingsNotes(notes);
    // The counts of removed types and tokens are noted only with a stop list in use; without one
    // they would read as if a list had been applied and found nothing.
    if (Using_Stoplist) {
        const one_text_stats_rec& overall = fStats->Overall_stats;
        notes.Add(
            Tabbed(Format(_QBNStoplistTypesRemov, {static_cast<double>(overall.stoplist_types_removed())})));
        notes.Add(
            Tabbed(Format(_QBNStoplistTokensRemo, {static_cast<double>(overall.stoplist_tokens_removed())})));
    }
    notes.Add(Tabbed(fWords->OperatingInUnicode() ? _QBUnicode : _QBSingleByteFormat));
}

// Collects the types of the lists with unsaved changes, one bit for each type. The relations of
// detailed consistency are not asked separately.
TListTypeSet T_WholeWordlistHolder::GetModifiedLists() {
    TListTypeSet modified;
    // A key-words document's main list is its key words.
    TQBBaseList* main = ThisList() == kKeyWordListType ? static_cast<TQBBaseList*>(fKeywordsList.get())
                                                       : static_cast<TQBBaseList*>(fWords.get());
    // The mutual-information list counts only while it belongs to the handler in use.
    TQBBaseList* pairs =
        fIndexHandler && fMutualInfoList && fMutualInfoList->TheIndexHandler() == fIndexHandler
            ? static_cast<TQBBaseList*>(fMutualInfoList.get())
            : nullptr;
    // The type is checked against the size of the set because setting a bit outside it would
    // throw. Null lists, such as pairs without an index, are passed over.
    for (TQBBaseList* list : {main, static_cast<TQBBaseList*>(fDetailedConsistencyList.get()),
                              static_cast<TQBBaseList*>(fStats.get()), pairs})
        if (list && list->Modified() && list->ListType() >= 0 &&
            static_cast<size_t>(list->ListType()) < modified.size())
            modified.set(static_cast<size_t>(list->ListType()));
    return modified;
}

// Gives every list fresh headings for the present list type and date settings. The base class
// comes last, when all the new headings are in place.
void T_WholeWordlistHolder::RemakeGridHeadings() {
    const uint8_t date_basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding();
    fWords->ClearGridHeadings();
    if (ThisList() == kCorpusIndexListType)
        MyYieldProcess();
    fWords->SetGridHeadings(MakeGridHeaderList(ThisList(), date_basis, rounded));
    TGridHeaderList& headings = fWords->GridHeadings();
    // Headings the user has customised keep their columns and widths, and an index keeps those
    // just made.
    if (ThisList() != kCorpusIndexListType && !headings.custom_list_read) {
        ApplyDefaultColumnVisibility(headings);
        TQBPrinter_rec printer;
        GetPrinterInfo(printer);
        const double width = GetBaseHeadingsWidth(current_tool);
        // Unit 1 is converted by 2.54 to inches, other units are taken as inches already. A width
        // of 5.08 in unit 1 gives 2 inches, which is 192 pixels at 96 pixels per inch.
        const double inches = printer.measurement_unit() == 1 ? width / 2.54 : width;
        headings.SetColumnWidth(
            1, static_cast<int32_t>(std::lround(inches * CurrentDisplayMetrics().PixelsPerInch)));
    }
    fStats->SetGridHeadings(MakeGridHeaderList(kStatsListType, date_basis, rounded));
    fKeywordsList->SetGridHeadings(MakeGridHeaderList(kKeyWordListType, date_basis, rounded));
    // One text column per text of the detailed-consistency list.
    SetDetailedConsistencyColumnCount(fDetailedConsistencyList->Texts());
    fDetailedConsistencyList->SetGridHeadings(
        MakeGridHeaderList(kDetailedConsistencyListType, date_basis, rounded));
    fDetailedConsistencyList->DetailedConsistencyRelationsList().SetGridHeadings(
        MakeGridHeaderList(kDetailedConsistencyRelationsType, date_basis, rounded));
    TQuillBenchholder::RemakeGridHeadings();
}

// Rebuilds the register from nothing, so no pointer to a replaced list can stay behind. It holds
// plain pointers and owns nothing, which is why each exchange of a list must be followed by this
// call.
void T_WholeWordlistHolder::RegisterBaseLists() {
    fQBBaseLists.Clear();
    fQBBaseLists.Add(fWords.get(), fOnGetCentreOfMainForm);
    fQBBaseLists.Add(fKeywordsList.get(), fOnGetCentreOfMainForm);
    fQBBaseLists.Add(fStats.get(), fOnGetCentreOfMainForm);
    fQBBaseLists.Add(fDetailedConsistencyList.get(), fOnGetCentreOfMainForm);
    // The relations are part of the detailed-consistency list, so their address changes whenever
    // that list is replaced.
    fQBBaseLists.Add(&fDetailedConsistencyList->DetailedConsistencyRelationsList(), fOnGetCentreOfMainForm);
    // Exists only after an index's pairs were asked for or read from a file.
    if (fMutualInfoList)
        fQBBaseLists.Add(fMutualInfoList.get(), fOnGetCentreOfMainForm);
    TQuillBenchholder::RegisterBaseLists();
}

void T_WholeWordlistHolder::ChangeAllToUnicode() {
    TQuillBenchholder::ChangeAllToUnicode();
    fDetailedConsistencyList->SetUnicode(true);
    fWords->SetUnicode(true);
}

// Sets the error text, with the detail in brackets if there is one, and returns false, so that a
// caller can report and fail in a single statement.
bool T_WholeWordlistHolder::PartFailed(UnicodeStringView message, UnicodeStringView detail) {
    fLastError = UnicodeString(message);
    if (!detail.empty())
        fLastError += u" (" + UnicodeString(detail) + u")";
    return false;
}

// Reads the list, its settings and the colours in the order SaveKeyWordParts writes them. The
// colours need the version from the settings read just before. They go straight into the document
// and not into the list passed in, so the caller must restore them after a failure.
bool T_WholeWordlistHolder::ReadKeyWordParts(TQBStream& Stream, TKeyWordList& keywords) {
    if (!keywords.ReadFromStream(Stream))
        return PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWords}), keywords.LastReadError());
    if (!KWSettingsRead(Stream, keywords.Settings))
        return PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordsSettings}));
    if (!ReadColours(Stream, keywords.Settings.settings_version()))
        return PartFailed(Format(_QBWordlistPartNotRead, {_QBPartColours}));
    return true;
}

// Reads the base part, the word-list settings, notes and text settings, and then the lists that
// belong to the file's type. Each step runs only while ok holds, as the stream has no use once a
// part was misread. The lists, notes and word-list settings are exchanged at the end; what is
// overwritten earlier is restored from the copies below.
bool T_WholeWordlistHolder::ReadWholeFromStream(TQBStream& Stream) {
    const TBusyFlagClearer busy;
    fLastError.clear();
    // What a failed read must leave as it was.
    const TListType old_type = ThisList();
    const TQuillBenchHolderExtraStuffHolder old_extra = QuillBenchExtraStuff;
    const textsett_rec32 old_text_settings = ftextsettings;
    const TColoursAndTypefacesRec old_colours = fcolours;

    bool ok = false;
    try {
        ok = TQuillBenchholder::ReadWholeFromStream(Stream);
        // From here on the type is that of the file: the base class has read it and set it in the
        // document.
        const TListType type = ThisList();
        // A mutual-information list is the list of an index: read only with its handler.
        const bool pairs_of_index = type == kMutualInformationListType && fIndexHandler;
        // Refused before any list is made. The message tells a list that needs an open index from
        // a type this document doesn't know.
        if (ok && type != kWordListType && type != kKeyWordListType && type != kDetailedConsistencyListType &&
            !pairs_of_index) {
            if (type == kCorpusIndexListType || type == kMutualInformationListType)
                ok = PartFailed(Format(_QBListNeedsCorpusIndex, {list_type_as_string(type)}));
            else
                ok = PartFailed(Format(_QBNoSuchListInWordlistFile, {type}));
        }
        // Read into locals, so neither needs restoring when a later part fails.
        wordlist_settings_rec settings;
        TQuillBenchStringlist notes;
        if (ok && Stream.Read(settings.Bytes(), kWordlistSettingsSize) != kWordlistSettingsSize)
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartWordlistSettings}));
        if (ok && !notes.ReadFromStream(Stream))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartNotes}));
        // Has to come before the new lists, which take their code page and language from these
        // settings.
        if (ok && !ReadTextSettings(Stream))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartTextSettings}));
        if (ok) {
            UnicodeString language = ftextsettings.language_name();
            if (language.size() > kLanguageMessageChars)
                language.resize(kLanguageMessageChars);
            ProgressObject().ProgressShortMessage(language);
        }
        // The lists are read into new lists in the file's locale, which replace the document's
        // only when the whole body was read.
        std::unique_ptr<TQBWordList> words = ok ? NewWordList(type) : nullptr;
        // These stay null once ok is false, so each later use is guarded by ok.
        std::unique_ptr<TQBStatsList> stats = ok ? NewStatsList() : nullptr;
        std::unique_ptr<TKeyWordList> keywords = ok ? NewKeyWordList() : nullptr;
        std::unique_ptr<TDetailedConsistencyList> detailed = ok ? NewDetailedConsistencyList() : nullptr;
        std::unique_ptr<TMutualInfoList> pairs = ok && pairs_of_index ? NewMutualInfoList() : nullptr;
        if (ok && pairs_of_index) {
            if (!pairs->ReadFromStream(Stream))
                ok = PartFailed(
                    Format(_QBWordlistPartNotRead, {list_type_as_string(kMutualInformationListType)}));
        } else if (ok && (type == kWordListType || type == kDetailedConsistencyListType)) {
            if (type == kWordListType && !words->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartWordList}), words->LastReadError());
            if (type == kDetailedConsistencyListType) {
                // A consistency file has no word list of its own. The empty one takes the same
                // encoding, so that the document's lists agree.
                if (detailed->ReadFromStream(Stream))
                    words->SetUnicode(detailed->OperatingInUnicode());
                else
                    ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartDetailedConsistency}),
                                    detailed->LastReadError());
            }
            if (ok && !stats->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartStatistics}));
            if (ok) {
                // Puts the statistics rows in file-name order over their whole range, whatever
                // order the file had them in.
                stats->SetSortToFNameSort();
                stats->DoASort(-1, 0, stats->Count() - 1, false);
            }
            // The key-words parts follow the word list of this file from its first version on; a
            // detailed-consistency file has none, whatever lists the document held before.
            if (ok && type == kWordListType && words->VersionNumber() >= 1)
                ok = ReadKeyWordParts(Stream, *keywords);
        } else if (ok) {
            // Only a key-words file gets here: the other accepted types were dealt with above. Its
            // word list, statistics and consistency list stay empty.
            ok = ReadKeyWordParts(Stream, *keywords);
        }
        if (ok) {
            WordlistSettings = settings;
            // The old notes are dropped only now, when all parts of the file have been read.
            fNotes.Clear();
            fNotes.AddStrings(notes);
        }
        if (ok && pairs_of_index) {
            // The index's own lists (its types as the word list, its statistics) stay.
            fMutualInfoList = std::move(pairs);
            ListsChanged();
        } else if (ok) {
            // The old lists are destroyed by these assignments, so ListsChanged must follow before
            // the registered pointers are used again.
            fWords = std::move(words);
            fStats = std::move(stats);
            fKeywordsList = std::move(keywords);
            fDetailedConsistencyList = std::move(detailed);
            ListsChanged();
        }
    } catch (const std::exception& e) {
        ok = PartFailed(ErrorText(e));
    }
    // Puts back the four things that the reading steps write straight into the document. The lists
    // themselves were not touched.
    if (!ok) {
        SetThisList(old_type);
        QuillBenchExtraStuff = old_extra;
        ftextsettings = old_text_settings;
        fcolours = old_colours;
    }
    SetAllListsModified(false);
    ProgressObject().ProgressShortMessage(u"");
    if (LoggingIsOn())
        WriteSettingsToLog();
    return ok;
}

// Writes the key words, their settings and the colours, the same three parts in the same order as
// ReadKeyWordParts takes them.
bool T_WholeWordlistHolder::SaveKeyWordParts(TQBStream& Stream) {
    if (!fKeywordsList->SaveToStream(Stream))
        return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWords}));
    // The record is written in its stored form (max_wanted negated); the list keeps its own value,
    // so that its limit is still the setting after a save.
    QB_keywords_settings_type32 stored = fKeywordsList->Settings;
    if (!KWSettingsSaved(Stream, stored))
        return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordsSettings}));
    // The version comes back from the written copy, while the other settings changed for storage,
    // such as the limit, stay out of the list.
    fKeywordsList->Settings.Setsettings_version(stored.settings_version());
    fKeywordsList->Settings.Set<uint8_t>(2, 1);
    if (!SavedColours(Stream))
        return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartColours}));
    return true;
}

// Writes the parts in the order ReadWholeFromStream reads them, so a change to one of the two
// needs the same change in the other. A refused type fails before the first byte goes out; a later
// failure leaves the stream partly written.
bool T_WholeWordlistHolder::SaveToStream(TQBStream& Stream) {
    fLastError.clear();
    const TListType type = ThisList();
    // Nothing is written for a list this document does not hold: a file without its list would
    // read as something it is not.
    TMutualInfoList* pairs = type == kMutualInformationListType ? MutualInfoList() : nullptr;
    if (type == kCorpusIndexListType || (type == kMutualInformationListType && !pairs))
        return PartFailed(Format(_QBListNeedsCorpusIndex, {list_type_as_string(type)}));
    // With a pairs list the type is mutual information, the one further type that is accepted.
    if (type != kWordListType && type != kKeyWordListType && type != kDetailedConsistencyListType && !pairs)
        return PartFailed(Format(_QBNoSuchListInWordlistFile, {type}));
    try {
        // The count goes in before the base class writes its part. It is that of the main list of
        // the type being saved; the last branch is the key words, the only type left.
        SetQuillBenchHolderMainListCount(type == kWordListType ? fWords->Count()
                                         : type == kDetailedConsistencyListType
                                             ? fDetailedConsistencyList->Count()
                                         : pairs ? pairs->Count()
                                                 : fKeywordsList->Count());
        if (!TQuillBenchholder::SaveToStream(Stream))
            return false;
        if (Stream.Write(WordlistSettings.Bytes(), kWordlistSettingsSize) != kWordlistSettingsSize)
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartWordlistSettings}));
        if (!fNotes.SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartNotes}));
        if (!SavedTextSettings(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartTextSettings}));
        // Raises the version to the one for the present form of the entries but never lowers it.
        // It must happen before the words are written, and the reader looks at this number to
        // decide whether key-word parts follow the word list.
        fWords->SetVersionNumber(std::max(fWords->VersionNumber(), kWordlistEntryAffixVersion));
        if (pairs) {
            if (!pairs->SaveToStream(Stream))
                return PartFailed(
                    Format(_QBWordlistPartNotWritten, {list_type_as_string(kMutualInformationListType)}));
            // A mutual-information file ends with its pairs: the reader keeps the words and
            // statistics of the open index instead.
            return true;
        }
        if (type == kWordListType) {
            if (!fWords->SaveToStream(Stream))
                return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartWordList}));
            if (!fStats->SaveToStream(Stream))
                return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartStatistics}));
        }
        if (type == kDetailedConsistencyListType) {
            if (!fDetailedConsistencyList->SaveToStream(Stream))
                return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartDetailedConsistency}));
            if (!fStats->SaveToStream(Stream))
                return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartStatistics}));
            // Ends here because the reader expects no key-word parts after the statistics of a
            // consistency list.
            return true;
        }
        // Reached by two types: after a word list and its statistics, and for a key-words
        // document, whose lists consist of these parts alone.
        return SaveKeyWordParts(Stream);
    } catch (const std::exception& e) {
        return PartFailed(ErrorText(e));
    }
}

// Refuses a list that needs an open index before the base class begins with the file. SaveToStream
// makes the same test, but here the message can name the file too.
bool T_WholeWordlistHolder::SaveToFile(UnicodeStringView fname, int32_t cheight, int32_t cwidth) {
    const TListType type = ThisList();
    if (type == kCorpusIndexListType || (type == kMutualInformationListType && !fIndexHandler)) {
        fLastError =
            Format(_QBCouldNotSaveXY, {fname, Format(_QBListNeedsCorpusIndex, {list_type_as_string(type)})});
        return false;
    }
    return TQuillBenchholder::SaveToFile(fname, cheight, cwidth);
}

// Exports the words even when the document shows another of its lists. The row function returns
// true throughout, so each row gets a line, and a failure leaves its reason in fLastError.
bool T_WholeWordlistHolder::SaveWholeListAsText(UnicodeStringView fname) {
    fLastError.clear();
    return SaveWordsAndFrequenciesAsText(
        fname, fWords->Count(),
        [this](int32_t row, UnicodeString& word, double& frequency) {
            const TWordlist_entry_rec& e = fWords->WordEntry(row)->Data();
            word = e.w;
            frequency = e.f;
            return true;
        },
        fLastError);
}

void T_WholeWordlistHolder::UpdateSettingsFromTextbuf(int32_t ATag) {
    TQuillBenchholder::UpdateSettingsFromTextbuf(ATag);
    // Other tags leave the record alone; only a change of settings refreshes it, after the base
    // class has taken in its own share.
    if (ATag == kSettingsChangedTag)
        FillWordlistSettingsFromSettings(WordlistSettings);
}

void T_WholeWordlistHolder::WriteSettingsToLog() {
    AddToLogFile(UnicodeString(_QBSettings) + u":");
}

// ---- The word list's owner ---------------------------------------------------------------------

int64_t T_WholeWordlistHolder::RunningTokens() const {
    return fStats->Overall_stats.tokens();
}

int32_t T_WholeWordlistHolder::TextCount() const {
    return fStats->Count();
}

// Changes only the count of the tokens used: the record is copied, altered and written back, so
// its other values survive.
void T_WholeWordlistHolder::SetWordlistTokens(int64_t tokens) {
    text_stats_rec used = fStats->Overall_stats.tokens_used_stats();
    // Held between 0 and INT32_MAX: a total of 3,000,000,000 is stored as 2,147,483,647, a
    // negative one as 0.
    used.count = static_cast<int32_t>(std::clamp<int64_t>(tokens, 0, INT32_MAX));
    fStats->Overall_stats.Settokens_used_stats(used);
}

UnicodeString T_WholeWordlistHolder::LanguageName() const {
    return ftextsettings.language_name();
}

bool T_WholeWordlistHolder::ComputedRankOrdersOfWords() {
    return fWords->ComputedRankOrdersOfWords();
}

} // namespace phrasel
