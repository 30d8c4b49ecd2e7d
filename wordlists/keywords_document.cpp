/*
 * Holds one key-words result or key-words database in memory, writes it to a stream and reads it
 * back, merges it with another, and collects the sheets of a batch workbook. Saving and reading go
 * through the same parts in the same order: the inherited part, settings, colours, notes, text
 * settings, then the lists that the document's type calls for. The settings sit inside the
 * key-words list, so even a database document needs that list to be saved. fQBBaseLists holds
 * plain pointers to the lists, so a step that replaces a list has to register them again. Plots
 * come from the key words, links and clusters from the plots.
 */
#include "wordlists/keywords_document.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "framework/headings.h"
#include "platform/association.h"
#include "platform/casing.h"
#include "platform/check_signature.h"
#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/zipfile.h"
#include "wordlists/keyword_plot_run.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// The language name in messages and the log is cut to this many characters.
constexpr size_t kLanguageShownChars = 51;
// The most characters of a workbook's sheet name.
constexpr size_t kSheetNameChars = 31;
// The language block of the key-words settings: the first bytes of the text settings.
constexpr size_t kLanguageBlockSize = 1040;
// A byte offset into the settings record. At two bytes a character the 51 characters shown end at
// byte 936 + 102 = 1038, still inside the 1040-byte language block.
constexpr size_t kLanguageNameOffset = 936;

UnicodeString LanguageNameOf(const QB_keywords_settings_type32& settings) {
    UnicodeString name = settings.GetWideText(kLanguageNameOffset, kLanguageShownChars);
    return name;
}

// A p value as the notes show it: the shortest form of six significant digits.
UnicodeString PValueText(double p) {
    return Format(u"%.6g", {p});
}

// Tells whether a UTF-16 unit is the first half of a pair. U+1F600, for example, is stored as D83D
// DE00, and D83D falls in this range. The name-cutting code asks this about the last unit it would
// keep.
bool IsLeadSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

std::unique_ptr<TGridHeaderList> Headings(TListType type) {
    return MakeGridHeaderList(type, GetTimeLinePlotBase(), GetTimeLinePlotBaseRounding());
}

// Adds the list's type to the set only when the list exists and has been modified. The type is
// checked for a negative value before the cast, which would otherwise turn it into a huge index. A
// modified list of type 24 sets bit 24.
void SetListTypeBit(TListTypeSet& set, TQBBaseList* list) {
    if (list && list->Modified() && list->ListType() >= 0 &&
        static_cast<size_t>(list->ListType()) < set.size())
        set.set(static_cast<size_t>(list->ListType()));
}

} // namespace

using namespace wordlist_documents;

// ---- Statistics hand-over and workbook sheets -----------------------------------------------------

void CopyStatsContents(TQBStatsList& into, const TQBStatsList& from) {
    // Without this test, copying a list onto itself would clear the rows before they were read.
    if (&into == &from)
        return;
    // The rows and the folder list are separate stores, so both are emptied before the copy.
    into.Clear();
    into.folderlist.Clear();
    for (int32_t i = 0; i < from.Count(); ++i) {
        // Each row is built anew with into as its owner, from the source row's formatted data. An
        // entry that is null or of another class is passed over.
        auto* entry = dynamic_cast<TStatsEntry*>(from.GetEntry(i));
        if (entry)
            into.Add(std::make_unique<TStatsEntry>(entry->DataFormatted(), into, false));
    }
    into.Overall_stats = from.Overall_stats;
    into.SetLCID(from.LCID());
}

// The rows are rebuilt in into by the copy and then dropped from the source, not handed across. A
// pointer to a source row is therefore of no use afterwards, while pointers to either list object
// stay good.
void MoveStatsContents(TQBStatsList& into, TQBStatsList& from) {
    if (&into == &from)
        return;
    // The copy has to come before the clearing below, which wipes the rows and the overall record
    // it reads.
    CopyStatsContents(into, from);
    from.Clear();
    from.folderlist.Clear();
    from.Overall_stats = one_text_stats_rec{};
}

// Works in four steps: filter and replace characters, strip leading apostrophes, cut to length,
// strip the end. "a/b:c" gives "a_b_c", and a text of spaces alone is stripped to nothing and
// gives "_".
UnicodeString ValidSheetName(UnicodeStringView text) {
    UnicodeString name;
    for (char16_t c : text) {
        // A control character vanishes and leaves no mark, so a tab between two words joins them.
        if (c < u' ')
            continue;
        if (c == u'[' || c == u']' || c == u':' || c == u'*' || c == u'?' || c == u'/' || c == u'\\')
            c = u'_';
        name += c;
    }
    while (!name.empty() && name.front() == u'\'')
        name.erase(0, 1);
    if (name.size() > kSheetNameChars) {
        size_t cut = kSheetNameChars;
        // The last unit kept has index 30. If it is the first half of a surrogate pair, its
        // partner at index 31 is about to go, so the cut moves back to 30 units.
        if (IsLeadSurrogate(name[cut - 1]))
            --cut;
        name.resize(cut);
    }
    // Runs after the cut because the cut can leave a space or an apostrophe at the end. A
    // 40-character name whose 31st character is a space ends up with 30 characters.
    while (!name.empty() && (name.back() == u'\'' || name.back() == u' '))
        name.pop_back();
    return name.empty() ? UnicodeString(u"_") : name;
}

// Tries the valid form of the name first, then numbered forms from (2) upwards until one is free.
// Three calls with "Results" give "Results", "Results(2)" and "Results(3)". The index returned
// counts from 0.
int32_t TKeywordsWorkbook::AddSheet(UnicodeStringView name) {
    const UnicodeString base = ValidSheetName(name);
    const auto taken = [this](const UnicodeString& candidate) {
        // Both names are put in upper case under one fixed locale, so the outcome does not depend
        // on the user's language. Under Turkish rules, for instance, "i" has a different capital.
        // "Results" and "RESULTS" count as the same name.
        const UnicodeString upper = Uppercase(candidate, 0x0409);
        return std::any_of(fSheets.begin(), fSheets.end(),
                           [&](const TKeywordsSheet& s) { return Uppercase(s.name, 0x0409) == upper; });
    };
    UnicodeString unique = base;
    for (int32_t n = 2; taken(unique); ++n) {
        const UnicodeString suffix = Format(u"(%d)", {n});
        // Each attempt starts again from the base, so suffixes do not pile up as "(2)(3)".
        UnicodeString stem = base;
        if (stem.size() + suffix.size() > kSheetNameChars) {
            // The stem gives way so that the suffix fits within 31 characters. With a full-length
            // base, "(2)" leaves 28 characters of stem and "(10)" leaves 27. As above, a surrogate
            // pair is not split.
            size_t cut = kSheetNameChars - suffix.size();
            if (cut > 0 && IsLeadSurrogate(stem[cut - 1]))
                --cut;
            stem.resize(cut);
        }
        unique = stem + suffix;
    }
    fSheets.push_back(TKeywordsSheet{unique, {}});
    return SheetCount() - 1;
}

// Appends a cell to the sheet and does not look for an earlier one at the same position. The sheet
// index must come from AddSheet, since Sheet() throws for an index out of range.
void TKeywordsWorkbook::SetText(int32_t sheet, int32_t row, int32_t column, UnicodeStringView text,
                                bool bold) {
    Sheet(sheet).cells.push_back(TKeywordsSheetCell{row, column, UnicodeString(text), 0, false, bold});
}

void TKeywordsWorkbook::SetNumber(int32_t sheet, int32_t row, int32_t column, double value) {
    Sheet(sheet).cells.push_back(TKeywordsSheetCell{row, column, {}, value, true, false});
}

// ---- Construction ------------------------------------------------------------------------------

T_WholeKeywordsHolder::T_WholeKeywordsHolder(TOnGetCentreOfMainForm AOnCentreOfMainForm,
                                             TOnMainListEntriesKnown AOnMainEntriesKnown,
                                             TOnFileInformation AOnDudFile, TListType AListType,
                                             bool AUsingStoplist, bool AUsingLemmaList,
                                             TTextTagHandler* aTextTagHandler,
                                             TTagsToTranslateList* TagsToTranslateList)
    : TQuillBenchholder(std::move(AOnCentreOfMainForm), std::move(AOnMainEntriesKnown), std::move(AOnDudFile),
                        CurrentTextSettings(), AUsingStoplist, AUsingLemmaList, aTextTagHandler,
                        TagsToTranslateList) {
    current_tool = kKeyWordsTool;
    SetPanicMode(0);
    // The type is set from the argument before the lists exist. Later it decides which lists
    // SaveToStream writes and which lines the notes hold.
    SetThisList(AListType);
    const uint16_t cp = ftextsettings.codepage();
    const uint32_t lcid = ftextsettings.LCID();
    fPlots = std::make_unique<TKWPlotList>(this, cp, lcid);
    // The link list keeps a pointer to the plot list, so the plots have to be created first.
    fKWLinks = std::make_unique<TKWLinkList>(fPlots.get(), cp, lcid);
    fClusterList = std::make_unique<TKWClusterList>(cp, lcid);
    fKWList = NewKeyWordList();
    // The document keeps its own copies of the two link spans. They are taken again from the
    // settings wherever this code reads a file or picks up changed settings.
    fmax_link_span = fKWList->Settings.max_link_span();
    fmin_link_span = fKWList->Settings.min_link_span();
    fKWDBList = std::make_unique<TKWDBList>(this, cp, lcid);
    const uint8_t date_basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding();
    fPlots->SetGridHeadings(MakeGridHeaderList(kKWPlotListType, date_basis, rounded));
    fKWLinks->SetGridHeadings(MakeGridHeaderList(kKWLinkListType, date_basis, rounded));
    fClusterList->SetGridHeadings(MakeGridHeaderList(kKWClusterListType, date_basis, rounded));
    fKWDBList->SetGridHeadings(MakeGridHeaderList(kKWDBListType, date_basis, rounded));
    // Only the database and the clusters get the custom order here; NewKeyWordList has already
    // given it to the key words.
    if (ftextsettings.custom_sort_entries() > 0) {
        const UnicodeString order = GetCurrentCustomSortString();
        fKWDBList->SetCustomSorting(order);
        fClusterList->SetCustomSorting(order);
    }
    // Comes last because it collects the addresses of the lists made above.
    RegisterBaseLists();
}

T_WholeKeywordsHolder::~T_WholeKeywordsHolder() {
    // The registered pointers go first, so that none outlives its list. The links are then freed
    // before the plots, which they point to.
    fQBBaseLists.Clear();
    fClusterList.reset();
    fKWLinks.reset();
    fPlots.reset();
    fKWDBList.reset();
    fKWList.reset();
}

// Builds an empty list that is ready for use, with headings, settings and sort order, but does not
// install it. The code page and locale come from ftextsettings at the time of the call, so a
// caller reading a file must have loaded the file's text settings before.
std::unique_ptr<TKeyWordList> T_WholeKeywordsHolder::NewKeyWordList() const {
    auto list =
        std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), CurrentSignature(kKeyWordsTool),
                                       ftextsettings.codepage(), ftextsettings.LCID());
    const uint8_t date_basis = GetTimeLinePlotBase();
    const bool rounded = GetTimeLinePlotBaseRounding();
    list->SetGridHeadings(MakeGridHeaderList(kKeyWordListType, date_basis, rounded));
    list->KWStats().SetGridHeadings(MakeGridHeaderList(kStatsListType, date_basis, rounded));
    GetKeywordsSettings(list->Settings);
    // Has to follow GetKeywordsSettings, which fills the record from the settings library. The
    // first 1040 bytes are then replaced by the document's own language block, so the list agrees
    // with its document.
    std::memcpy(list->Settings.Bytes(), ftextsettings.Bytes(), kLanguageBlockSize);
    if (ftextsettings.custom_sort_entries() > 0)
        list->SetCustomSorting(GetCurrentCustomSortString());
    return list;
}

void T_WholeKeywordsHolder::ListsChanged() {
    RegisterBaseLists();
}

// Stores the text for LastError() and returns false in every case, so that a caller can write
// "return PartFailed(...)" or "ok = PartFailed(...)". A message M with detail D is stored as "M
// (D)"; without a detail it is M alone.
bool T_WholeKeywordsHolder::PartFailed(UnicodeStringView message, UnicodeStringView detail) {
    fLastError = UnicodeString(message);
    if (!detail.empty())
        fLastError += u" (" + UnicodeString(detail) + u")";
    return false;
}

// ---- Lists -------------------------------------------------------------------------------------

std::unique_ptr<TKeyWordList> T_WholeKeywordsHolder::SetKWsToNil() {
    std::unique_ptr<TKeyWordList> taken = std::move(fKWList);
    // The registry still holds the address of the list just taken and of its statistics.
    // Registering again drops both, because fKWList is now null.
    RegisterBaseLists();
    return taken;
}

void T_WholeKeywordsHolder::SetKWsToThis(std::unique_ptr<TKeyWordList> aKWList) {
    fKWList = std::move(aKWList);
    RegisterBaseLists();
}

// Returns a copy, so changes to it do not reach the document. Without a key-words list the caller
// gets a default record, which lets WriteSettingsToLog run in that state too.
QB_keywords_settings_type32 T_WholeKeywordsHolder::KWSettings() const {
    return fKWList ? fKWList->Settings : QB_keywords_settings_type32{};
}

one_text_stats_rec T_WholeKeywordsHolder::Overall_stats() const {
    return fKWList ? fKWList->KWStats().Overall_stats : one_text_stats_rec{};
}

// Can be called again at any time: the registry is emptied before it is filled, so no list is
// entered twice. Lists that are null are left out, and the key words' statistics and the
// database's associates depend on their owners being there.
void T_WholeKeywordsHolder::RegisterBaseLists() {
    TQuillBenchholder::RegisterBaseLists();
    fQBBaseLists.Clear();
    for (TQBBaseList* list :
         {static_cast<TQBBaseList*>(fKWList.get()), static_cast<TQBBaseList*>(fPlots.get()),
          static_cast<TQBBaseList*>(fKWLinks.get()), static_cast<TQBBaseList*>(fClusterList.get()),
          static_cast<TQBBaseList*>(fKWDBList.get()),
          fKWDBList ? static_cast<TQBBaseList*>(fKWDBList->fAssociatesList.get()) : nullptr,
          fKWList ? static_cast<TQBBaseList*>(&fKWList->KWStats()) : nullptr})
        if (list)
            fQBBaseLists.Add(list, fOnGetCentreOfMainForm);
}

// Unlike RegisterBaseLists, this does not look at the database's associates.
TListTypeSet T_WholeKeywordsHolder::GetModifiedLists() {
    TListTypeSet modified;
    // The plots are in the set: edits of the plot list must be saved like the others.
    for (TQBBaseList* list :
         {static_cast<TQBBaseList*>(fKWList.get()), static_cast<TQBBaseList*>(fClusterList.get()),
          static_cast<TQBBaseList*>(fKWDBList.get()), static_cast<TQBBaseList*>(fKWLinks.get()),
          static_cast<TQBBaseList*>(fPlots.get()),
          fKWList ? static_cast<TQBBaseList*>(&fKWList->KWStats()) : nullptr})
        SetListTypeBit(modified, list);
    return modified;
}

// ---- Notes and log -----------------------------------------------------------------------------

void T_WholeKeywordsHolder::AddTextSettingsNotes(TQBStringList<>& notes) {
    if (!fKWList) {
        TQuillBenchholder::AddTextSettingsNotes(notes);
        return;
    }
    const QB_keywords_settings_type32& s = fKWList->Settings;
    fixed_lang_details_rec32 language;
    // The notes inherited from the base describe the text settings, so the language of this result
    // is put there first. The copy is limited to the smaller of the two sizes, so it overruns
    // neither the local record nor the language block.
    std::memcpy(language.Bytes(), s.Bytes(), std::min(sizeof(language), kLanguageBlockSize));
    SetTextSettings_Language(language);
    TQuillBenchholder::AddTextSettingsNotes(notes);
    const bool database = ThisList() == kKWDBListType;
    if (database) {
        notes.Add(Tabbed(
            Format(_QBDatabaseNTotalFiles, {static_cast<double>(fKWDBList->fSettings.texts_added())})));
        notes.Add(Tabbed(Format(_QBSettingsThenForX, {_QBKeywords})));
    } else {
        notes.Add(Tabbed(Format(_QBCurrentSettingsForX, {_QBKeywords})));
    }
    notes.Add(Tabbed(UnicodeString(_QBReferenceCorpus) + u"=" + s.reference_corpus_name()));
    notes.Add(Tabbed(Format(_QBPValueIs, {PValueText(s.max_p_value())})));
    notes.Add(Tabbed(Format(_QBMinimumXIs, {_QBFrequency, static_cast<double>(s.min_frequency())})));
    notes.Add(Tabbed(Format(_QBMaxWantedIs, {static_cast<double>(s.max_wanted())})));
    notes.Add(Tabbed(Format(_QBNegativeKWsExcludedIs, {s.exclude_negative() ? u"True" : u"False"})));
    if (ThisList() == kKeyWordListType && !s.several_texts()) {
        UnicodeString line =
            Format(_QBPercentWordsFoundInRefCorpus, {static_cast<double>(s.percent_found())});
        // A share below 50 per cent is marked as a warning: 49 gets the mark, 50 does not.
        if (s.percent_found() < 50)
            line += u"***!";
        notes.Add(Tabbed(line));
    }
    if (ThisList() == kKeyWordListType) {
        if (s.several_texts())
            notes.Add(Tabbed(Format(_QBNmanyKWsIgnoredforConstency,
                                    {static_cast<double>(temp_words_ignored_by_consistency),
                                     static_cast<double>(s.min_text_percent())})));
        notes.Add(Tabbed(fKWList->OperatingInUnicode() ? _QBUnicode : _QBSingleByteFormat));
        // With minimal processing a single line takes the place of all the counts of key words,
        // stop-list items, links, clusters and plots.
        if (GetFastMinimalProcessing(current_tool)) {
            notes.Add(Tabbed(_QBMinimalProcessing));
        } else {
            notes.Add(
                Tabbed(Format(_QBFunctionNFound, {_QBKeywords, static_cast<double>(fKWList->Count())})));
            if (Using_Stoplist)
                notes.Add(Tabbed(
                    Format(_QBNmanyStopListItemsFound, {static_cast<double>(fKWList->stoplist_types)})));
            notes.Add(
                Tabbed(Format(_QBFunctionNFound, {_QBKeywordLinks, static_cast<double>(fKWLinks->Count())})));
            notes.Add(
                Tabbed(Format(_QBFunctionNFound, {_QBClusters, static_cast<double>(fClusterList->Count())})));
            notes.Add(Tabbed(Format(_QBFunctionNFound, {_QBPlots, static_cast<double>(fPlots->Count())})));
        }
    }
    if (database) {
        const TKeywordsDatabaseSettingsRec& d = fKWDBList->fSettings;
        notes.Add(Tabbed(Format(_QBMinimumTextsForDatabase, {static_cast<double>(d.min_texts_key_in())})));
        // The stored statistic is limited to 5 before it is turned into an enumeration value, so a
        // byte of 9 from a file is treated as 5.
        notes.Add(Tabbed(
            Format(_QBAssociateProcedure, {MutualInfoChoices(MeasureOfScore(static_cast<TAssociationScore>(
                                              std::min<uint8_t>(d.association_statistic(), 5))))})));
        notes.Add(Tabbed(Format(_QBMinimumAssociateStrength, {static_cast<double>(d.min_strength())})));
        notes.Add(
            Tabbed(Format(_QBMinimumAssociateTextsForDatabase, {static_cast<double>(d.min_shared_texts())})));
        notes.Add(
            Tabbed(Format(_QBMinimumKWSPerTextForDatabase, {static_cast<double>(d.min_keywords_in_list())})));
    }
}

void T_WholeKeywordsHolder::WriteSettingsToLog() {
    const QB_keywords_settings_type32 s = KWSettings();
    AddToLogFile(UnicodeString(_QBSettings) + u":");
    AddToLogFile(UnicodeString(_QBLanguage) + u": " + LanguageNameOf(s));
    AddToLogFile(UnicodeString(_QBReferenceCorpus) + u": " + s.reference_corpus_name());
    AddToLogFile(UnicodeString(_QBSourceText) + u": " + s.source_text_name());
}

// The base and the database see every tag. The rest runs only for kSettingsChangedTag and copies
// chosen parts of the library's settings into the key words' record, leaving its other fields as
// they were.
void T_WholeKeywordsHolder::UpdateSettingsFromTextbuf(int32_t Atag) {
    TQuillBenchholder::UpdateSettingsFromTextbuf(Atag);
    if (fKWDBList)
        fKWDBList->UpdateSettingsFromTextbuf(Atag);
    if (Atag != kSettingsChangedTag || !fKWList)
        return;
    // Read into a record of its own, because loading the library straight into the list's settings
    // would also overwrite fields that describe the result.
    QB_keywords_settings_type32 library;
    GetKeywordsSettings(library);
    QB_keywords_settings_type32& s = fKWList->Settings;
    // The link settings, bytes 1060 to 1083.
    std::memcpy(s.Bytes() + 1060, library.Bytes() + 1060, 24);
    // These copies have to follow the block copy above, or they would keep the old spans.
    fmax_link_span = s.max_link_span();
    fmin_link_span = s.min_link_span();
    const textsett_rec32 text = CurrentTextSettings();
    // Covers bytes 0 to 1039 and so does not touch the link settings copied above, which start at
    // byte 1060.
    std::memcpy(s.Bytes(), text.Bytes(), kLanguageBlockSize);
    s.Setmax_p_value(library.max_p_value());
    s.Setmin_frequency(library.min_frequency());
    s.Setmax_wanted(library.max_wanted());
    s.Setkeyness_procedure(library.keyness_procedure());
    s.Setexclude_negative(library.exclude_negative());
}

// ---- The file ----------------------------------------------------------------------------------

bool T_WholeKeywordsHolder::SaveToStream(TQBStream& Stream) {
    fLastError.clear();
    const TListType type = ThisList();
    if (type != kKeyWordListType && type != kKWDBListType)
        return PartFailed(Format(_QBNoSuchListInWordlistFile, {type}));
    // Needed for a database as well, since the settings record written below belongs to the
    // key-words list.
    if (!fKWList)
        return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWords}));
    try {
        // The count has to be set before the inherited save runs. It is the number of database
        // entries or of key words, depending on the type.
        SetQuillBenchHolderMainListCount(type == kKWDBListType ? fKWDBList->Count() : fKWList->Count());
        if (!TQuillBenchholder::SaveToStream(Stream))
            return false;
        // The record is written in its stored form (max_wanted negated); the document keeps its
        // own value, so that a later run or save does not take the stored form for the setting.
        QB_keywords_settings_type32 stored = fKWList->Settings;
        if (!KWSettingsSaved(Stream, stored))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordsSettings}));
        // Of the changes made to the stored copy, the version is the one brought back to the
        // document.
        fKWList->Settings.Setsettings_version(stored.settings_version());
        fKWList->Settings.Set<uint8_t>(2, 1);
        if (!SavedColours(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartColours}));
        if (!fNotes.SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartNotes}));
        if (!SavedTextSettings(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartTextSettings}));
        // A database file ends after the database; key words, clusters, plots and links are not
        // written for it.
        if (type == kKWDBListType) {
            if (!fKWDBList->SaveToStream(Stream))
                return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordsDatabase}));
            return true;
        }
        if (!fKWList->SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWords}));
        if (!fClusterList->SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordClusters}));
        if (!fPlots->SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordPlots}));
        if (!fKWLinks->SaveToStream(Stream))
            return PartFailed(Format(_QBWordlistPartNotWritten, {_QBPartKeyWordLinks}));
        Stream.WriteInt32(fPlots->words_in_file);
        return true;
    } catch (const std::exception& e) {
        return PartFailed(ErrorText(e));
    }
}

// Reads into local objects first and installs them in one block at the end. A part that fails sets
// ok to false, and each later part tests ok, so nothing more is read after the first failure and
// the first message is the one kept.
bool T_WholeKeywordsHolder::ReadWholeFromStream(TQBStream& Stream) {
    const TBusyFlagClearer busy;
    fLastError.clear();
    // These members are overwritten while reading goes on, before it is known whether the file is
    // whole. The copies serve to put them back on failure.
    const TListType old_type = ThisList();
    const TQuillBenchHolderExtraStuffHolder old_extra = QuillBenchExtraStuff;
    const textsett_rec32 old_text_settings = ftextsettings;
    const TColoursAndTypefacesRec old_colours = fcolours;
    const uint32_t old_lcid = ftextsettings.LCID();

    bool ok = false;
    try {
        ok = TQuillBenchholder::ReadWholeFromStream(Stream);
        const TListType type = ThisList();
        if (ok && type != kKeyWordListType && type != kKWDBListType)
            ok = PartFailed(Format(_QBNoSuchListInWordlistFile, {type}));
        QB_keywords_settings_type32 settings;
        TQuillBenchStringlist notes;
        if (ok && !KWSettingsRead(Stream, settings))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordsSettings}));
        // The version decides how the colours are read, so the settings record has to be read
        // before them.
        if (ok && !ReadColours(Stream, settings.settings_version()))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartColours}));
        if (ok && !notes.ReadFromStream(Stream))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartNotes}));
        if (ok && !ReadTextSettings(Stream))
            ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartTextSettings}));
        // Only the primary language counts: a change from British to American English (0809 to
        // 0409, both primary language 09) shows no message, a change from English to French does.
        if (ok && PrimaryLanguageOfLCID(old_lcid) != PrimaryLanguageOfLCID(ftextsettings.LCID())) {
            UnicodeString language = ftextsettings.language_name();
            if (language.size() > kLanguageShownChars)
                language.resize(kLanguageShownChars);
            ProgressObject().ProgressShortMessage(language);
        }
        // New lists in the file's locale replace the document's only when the whole body was read.
        const uint16_t cp = ftextsettings.codepage();
        const uint32_t lcid = ftextsettings.LCID();
        std::unique_ptr<TKeyWordList> keywords;
        std::unique_ptr<TKWClusterList> clusters;
        std::unique_ptr<TKWPlotList> plots;
        std::unique_ptr<TKWLinkList> links;
        std::unique_ptr<TKWDBList> database;
        int32_t words_in_file = 0;
        if (ok && type == kKWDBListType) {
            database = std::make_unique<TKWDBList>(this, cp, lcid);
            database->SetGridHeadings(Headings(kKWDBListType));
            if (!database->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordsDatabase}),
                                database->LastReadError());
        } else if (ok) {
            keywords = NewKeyWordList();
            clusters = std::make_unique<TKWClusterList>(cp, lcid);
            plots = std::make_unique<TKWPlotList>(this, cp, lcid);
            // The link list keeps the address of the new plot list. Moving the unique_ptr into
            // fPlots later does not move the object, so that address stays right.
            links = std::make_unique<TKWLinkList>(plots.get(), cp, lcid);
            clusters->SetGridHeadings(Headings(kKWClusterListType));
            plots->SetGridHeadings(Headings(kKWPlotListType));
            links->SetGridHeadings(Headings(kKWLinkListType));
            if (!keywords->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWords}), keywords->LastReadError());
            if (ok && !clusters->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordClusters}));
            if (ok && !plots->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordPlots}));
            if (ok && !links->ReadFromStream(Stream))
                ok = PartFailed(Format(_QBWordlistPartNotRead, {_QBPartKeyWordLinks}));
            // A file that ends before the plot list's word count is still whole: older writers
            // left it out.
            if (ok) {
                int32_t value = 0;
                // The value is taken only when all four bytes arrive; otherwise the count stays 0
                // and the read still succeeds.
                if (Stream.Read(&value, sizeof value) == sizeof value)
                    words_in_file = value;
            }
        }
        if (ok) {
            fNotes.Clear();
            fNotes.AddStrings(notes);
            if (type == kKWDBListType) {
                fKWDBList = std::move(database);
                // The list can be missing after SetKWsToNil. A new one is made because the
                // settings have no other place to live.
                if (!fKWList)
                    fKWList = NewKeyWordList();
                // The key words keep their lists; the settings are the file's.
                fKWList->Settings = settings;
            } else {
                plots->words_in_file = words_in_file;
                // Replaces the library settings that NewKeyWordList put in, so the result carries
                // the settings it was computed with.
                keywords->Settings = settings;
                // Both flags follow from what was actually read, not from the stored record. A
                // file with no links but three clusters still counts as having its links computed.
                keywords->Settings.Setplots_computed(plots->Count() > 0);
                keywords->Settings.Setlinks_computed(links->Count() > 0 || clusters->Count() > 0);
                keywords->KWStats().SetSortToFNameSort();
                // Sorts all the rows by file name; with ten rows the range is 0 to 9.
                keywords->KWStats().DoASort(-1, 0, keywords->KWStats().Count() - 1, false);
                // The old links are freed before the old plots they point to, so these two lines
                // must keep their order.
                fKWLinks = std::move(links);
                fPlots = std::move(plots);
                fClusterList = std::move(clusters);
                fKWList = std::move(keywords);
            }
            fmax_link_span = fKWList->Settings.max_link_span();
            fmin_link_span = fKWList->Settings.min_link_span();
            // The lists now have new addresses, so the registry has to be rebuilt before the
            // locale is passed on to the registered lists.
            ListsChanged();
            SetQBBaseListsLCIDToTextSettingsLCID();
        }
    } catch (const std::exception& e) {
        ok = PartFailed(ErrorText(e));
    }
    // Also reached after an exception, which the handler above turns into ok being false. Lists
    // and notes need no such step, as they were read into locals.
    if (!ok) {
        SetThisList(old_type);
        QuillBenchExtraStuff = old_extra;
        ftextsettings = old_text_settings;
        fcolours = old_colours;
    }
    if (LoggingIsOn())
        WriteSettingsToLog();
    SetAllListsModified(false);
    ProgressObject().ProgressShortMessage(u"");
    return ok;
}

bool T_WholeKeywordsHolder::AddToZipFile(TZipFile& AZip, UnicodeStringView fname) {
    fLastError.clear();
    // The entry is a whole file of the document's own list type: a database stays a database.
    TQBMemoryStream stream;
    // The header is written first, then the body, and the body is not tried if the header fails.
    // All of it goes to memory, so a failed save adds nothing to the archive.
    if (!StartSaveToFile(stream, CheckHeight(), CheckWidth()) || !SaveToStream(stream)) {
        // The text of the inner failure is read before the assignment, so the new message contains
        // both the entry name and the reason.
        fLastError = Format(_QBCouldNotSaveXY, {fname, fLastError});
        return false;
    }
    UnicodeString error;
    if (AZip.AddFromMemory(AcceptableFilename(fname), stream.Bytes(), &error) < 0) {
        fLastError = Format(_QBCouldNotSaveXY, {fname, error});
        return false;
    }
    return AZip.EntryCount() > 0;
}

bool T_WholeKeywordsHolder::SaveWholeListAsText(UnicodeStringView fname) {
    fLastError.clear();
    // A database document is refused even though it may hold a key-words list, since that list is
    // not its content.
    if (!fKWList || ThisList() == kKWDBListType) {
        fLastError = Format(_QBCouldNotSaveXY, {fname, Format(_QBWordlistPartNotWritten, {_QBPartKeyWords})});
        return false;
    }
    return SaveWordsAndFrequenciesAsText(
        fname, fKWList->Count(),
        [this](int32_t row, UnicodeString& word, double& frequency) {
            TKeyWordEntry* e = fKWList->KeyWordEntry(row);
            if (!e)
                return false;
            word = e->Data().w;
            frequency = e->WordFrequency();
            return true;
        },
        fLastError);
}

bool T_WholeKeywordsHolder::MergeWith(TQuillBenchholder& Another, UnicodeStringView AnothersFilename) {
    auto* other = dynamic_cast<T_WholeKeywordsHolder*>(&Another);
    // Both documents need a key-words list and they must be two different objects; a document
    // can't be merged with itself.
    if (!other || other == this || !fKWList || !other->fKWList)
        return false;
    TQBStatsList& stats = fKWList->KWStats();
    TQBStatsList& other_stats = other->fKWList->KWStats();
    // Added up before the first merge, while both overall records still hold their own values.
    const int32_t entries = stats.Overall_stats.Get<int32_t>(76) + other_stats.Overall_stats.Get<int32_t>(76);
    bool ok = fKWList->MergeWith(*other->fKWList);
    ok = ok && stats.MergeWith(other_stats, entries, stats.Overall_stats.Get<int16_t>(80),
                               other_stats.Overall_stats.Get<int16_t>(80));
    ok = ok && fKWLinks->MergeWith(*other->fKWLinks);
    ok = ok && fClusterList->MergeWith(*other->fClusterList);
    ok = ok && fPlots->MergeWith(*other->fPlots);
    ok = ok && fKWDBList->MergeWith(*other->fKWDBList);
    if (!ok)
        return false;
    // Clusters and associates are derived from the database's entries, so they are computed again
    // once the merge has changed them. The count passed on is that of the merged statistics.
    fKWDBList->ComputeRelatedClusters();
    fKWDBList->ComputeAssociates(stats.Count());
    return TQuillBenchholder::MergeWith(Another, AnothersFilename);
}

// "results.xlsx" with the suffix "novels" gives "results_novels.xlsx", in the same folder. A name
// without an extension gets ".xlsx". Only the file name goes through AcceptableFilename, because
// the folder's separators have to stay.
UnicodeString T_WholeKeywordsHolder::WorkbookFilename() const {
    const UnicodeString ext = ExtractFileExt(ResultsToExcelFilename);
    const UnicodeString folder = ExtractFilePath(ResultsToExcelFilename);
    const UnicodeString stem = ExtractFileName(ChangeFileExt(ResultsToExcelFilename, u""));
    // The suffix comes from an archive's name: it must not lead out of the chosen folder.
    return folder +
           AcceptableFilename(stem + u"_" + ResultsToExcelFilenameSuffix + (ext.empty() ? u".xlsx" : ext));
}

// ---- Plots and links ---------------------------------------------------------------------------

bool T_WholeKeywordsHolder::ComputePlots() {
    if (!fKWList)
        return false;
    // The job borrows the document's lists and settings by pointer, so what the run changes in
    // them is changed in the document. FailedToFindAText is held by value and is therefore copied
    // in before the run and back after it.
    TKeywordPlotsJob job;
    job.key_words = fKWList.get();
    job.plots = fPlots.get();
    job.settings = &fKWList->Settings;
    job.source_text_name = fKWList->Settings.source_text_name();
    job.FailedToFindAText = FailedToFindAText;
    // The qualified name is needed: inside the class a plain ComputePlots would find this member,
    // which takes no arguments.
    const bool ok = ::phrasel::ComputePlots(job);
    FailedToFindAText = job.FailedToFindAText;
    return ok;
}

// Works on the plots as they stand, so ComputePlots has to run first when the key words have
// changed. Returns false when there is no key-words list, which holds the settings used here.
bool T_WholeKeywordsHolder::ComputeAllLinks() {
    if (!fKWList)
        return false;
    return ::phrasel::ComputeAllLinks(fKWList->Settings, *fPlots, *fKWLinks, *fClusterList);
}

} // namespace phrasel
