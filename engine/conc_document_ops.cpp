// The concordance document's operations beyond the run: merging another concordance into this
// one, rebuilding the source-file list from the lines, copying the source files back into chosen
// texts, the saved tags, the display and hide switches with their check marks, the settings
// refresh and log line, switching to UTF-16 and the plain-text export of the lines.

#include <algorithm>
#include <exception>
#include <unordered_map>
#include <utility>

#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/logging.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "text/chosen_texts.h"
#include "text/tag_handler.h"

namespace phrasel {

// ---- Merging ---------------------------------------------------------------------------------

bool T_WholePhraselHolder::MergeWith(TQuillBenchholder& AnotherDocument, UnicodeStringView AnothersFilename) {
    // Lines refer to their source text and search word by number, and those numbers mean something
    // only within their own document. The merge therefore notes the texts behind Another's
    // numbers, joins the lists, and then looks each text up again in the joined lists. A document
    // that is not a concordance, or this document itself, is refused before anything changes.
    auto* another = dynamic_cast<T_WholePhraselHolder*>(&AnotherDocument);
    if (!another || another == this)
        return false;
    T_WholePhraselHolder& Another = *another;
    const int32_t lines_before = fConcordanceList->Count();

    // Each of Another's lines keeps the name of its text and the typed text of its search word.
    // The lines are found again by identity, since the list merge may sort both lists first.
    std::unordered_map<const TConcordanceEntry*, TConcEntryMergeRecHolder> merge_records;
    merge_records.reserve(static_cast<size_t>(Another.fConcordanceList->Count()));
    for (int32_t i = 0; i < Another.fConcordanceList->Count(); ++i) {
        const TConcordanceEntry* line = Another.fConcordanceList->Line(i);
        if (!line)
            continue;
        TConcEntryMergeRecHolder holder;
        holder.data.full_filename = Another.SourceFileName(line->data().filename_num);
        // A search word number that leads to no record leaves the noted text empty; the line is
        // still recorded, so its numbers are set again later.
        if (const new_search_word_format_rec* sw = Another.fSWs->SearchWordPointer(line->data().sw_number))
            holder.data.search_word = sw->typed_in_widestr;
        merge_records.emplace(line, std::move(holder));
    }

    // This has to follow the noting of names above, because it works on the same line objects that
    // serve as keys. If it fails, the source files, search words and totals are not touched.
    if (!fConcordanceList->MergeWith(*Another.fConcordanceList))
        return false;
    // A failure here is only remembered. The lines are already in this list with Another's
    // numbers, so the renumbering below still has to run.
    bool result = fFilenames->MergeWith(*Another.fFilenames);

    // Only typed texts not yet present are added, so a word searched for in both documents keeps
    // one number. This must come before the renumbering, which would otherwise find no index for
    // Another's new words.
    for (int32_t i = 0; i < Another.fSWs->Count(); ++i)
        if (const new_search_word_format_rec* sw = Another.fSWs->SearchWordPointer(i))
            if (fSWs->TypeInIndexOf(sw->typed_in_widestr) < 0)
                fSWs->AddASearchWord(sw->typed_in_widestr);

    // Only the rows past the old end are visited: with 100 lines before and 40 gained, rows 100 to
    // 139. A row whose line was not noted from Another keeps its numbers.
    for (int32_t row = lines_before; row < fConcordanceList->Count(); ++row) {
        MyYieldProcess();
        TConcordanceEntry* line = fConcordanceList->Line(row);
        const auto found = line ? merge_records.find(line) : merge_records.end();
        if (found == merge_records.end())
            continue;
        TPhraselEntryRec& rec = line->MutableData();
        rec.sw_number = fSWs->TypeInIndexOf(found->second.data.search_word);
        rec.filename_num = fFilenames->IndexOfAFilename(found->second.data.full_filename);
    }
    // The recount waits until the gained lines carry this document's search word numbers; earlier
    // it would have gone by Another's.
    fConcordanceList->RecountSearchWordLines();

    // The running totals of the two documents are added up, but the line total is taken from the
    // merged list, so it agrees with what that list really holds.
    fSettings.Setwords_processed(fSettings.words_processed() + Another.fSettings.words_processed());
    fSettings.Setmerged_total(fSettings.merged_total() + Another.fSettings.merged_total());
    fSettings.Setlines_total(fConcordanceList->Count());

    // The base document is merged last, and only if the source files were merged.
    if (result)
        result = TQuillBenchholder::MergeWith(AnotherDocument, AnothersFilename);
    return result;
}

// ---- Source files ----------------------------------------------------------------------------

bool T_WholePhraselHolder::RecomputeFilenames() {
    // Rebuilds the source-file list so that it holds just the files the lines refer to, in the
    // order the lines first mention them. The result tells whether the number of files changed, so
    // a list that was merely reordered gives false.
    TConcordanceList& list = *fConcordanceList;
    const int32_t old_count = fFilenames->Count();
    // The new numbering is worked out first and applied only when it is complete, so that a
    // failure part-way leaves every line pointing into the list as it was.
    std::vector<TPhraselFilenameEntryRecPlus> new_entries;
    // Maps old file numbers to new ones, both counted from 1. Lines numbered 5, 2, 5, 7 give 5 to
    // 1, 2 to 2 and 7 to 3.
    std::unordered_map<int32_t, int32_t> new_number_of;
    try {
        for (int32_t row = 0; row < list.Count(); ++row) {
            MyYieldProcess();
            const TConcordanceEntry* line = list.Line(row);
            if (!line)
                continue;
            const int32_t old_number = line->data().filename_num;
            if (new_number_of.count(old_number))
                continue;
            // File numbers start at 1 and list positions at 0, hence the subtraction. The entry is
            // added before its number is taken, so the size of the vector is already the new
            // number: the first entry gets 1.
            new_entries.push_back(fFilenames->GetFilenameEntryRecPlus(old_number - 1));
            new_number_of.emplace(old_number, static_cast<int32_t>(new_entries.size()));
        }
    } catch (...) {
        ProgressObject().ProgressShortMessage(u"");
        throw;
    }
    // Unlike the first pass, this one does not yield, so no other work is let in while the lines
    // have new numbers and the list still has its old order.
    for (int32_t row = 0; row < list.Count(); ++row)
        if (TConcordanceEntry* line = list.Line(row)) {
            TPhraselEntryRec& rec = line->MutableData();
            rec.filename_num = new_number_of[rec.filename_num];
            rec.spare_int = -1;
        }
    ProgressObject().ProgressShortMessage(u"");
    // The entries to keep were copied into new_entries, so emptying the list loses none of them.
    fFilenames->ClearButNotGridHeadings();
    for (const TPhraselFilenameEntryRecPlus& entry : new_entries)
        fFilenames->Add(TQBEntryRef(TPhraselFilenameEntry::CreateCopy(fFilenames.get(), entry)));
    return fFilenames->Count() != old_count;
}

bool T_WholePhraselHolder::CopyFilenamesToChosenTexts(TSharedChosenFilesClass& ChosenTexts) {
    // The previous choice is dropped even if no source file can be found afterwards.
    ChosenTexts.ClearThem();
    int32_t added = 0;
    for (int32_t i = 0; i < fFilenames->Count(); ++i) {
        MyYieldProcess();
        const UnicodeString name = fFilenames->GetFilenameEntryRecPlus(i).base.full_filename;
        // Names whose file is no longer on disk are passed over and do not count as a failure.
        if (DriveAndFileExist(name) && ChosenTexts.ToolAddAFile(name))
            ++added;
    }
    // True needs at least one text, and as many texts in the collection as were added here. Of ten
    // names with seven still on disk, seven successful additions give true; if none is left, the
    // result is false.
    return ChosenTexts.FileCount() > 0 && ChosenTexts.FileCount() == added;
}

// ---- Saved tags ------------------------------------------------------------------------------

void T_WholePhraselHolder::CopyTagFileTagsToArrayOfSavedTags() {
    // Replaces the saved tags with those of the tag handler; without a handler they end up empty.
    // A tag counts as coloured when either of its colours differs from the defaults, the same test
    // that ReadSavedTags applies to tags from a file.
    DataHasColourTags = false;
    fArrayOfSavedTags.clear();
    if (fPhraselTagHandler) {
        TColoursAndTypefacesRec colours;
        GetDefaultColoursAndTypefaces(colours);
        const auto foreground = static_cast<int32_t>(colours.tag_colour());
        const auto background = static_cast<int32_t>(colours.default_background());
        for (const TextTagRec& tag : fPhraselTagHandler->ArrayOfTagfileTags()) {
            fArrayOfSavedTags.push_back(TVisibleTagRec{tag.FromSwapFile, false});
            if (tag.FromSwapFile.foreground_colour() != foreground ||
                tag.FromSwapFile.background_colour() != background)
                DataHasColourTags = true;
        }
    }
    // Called with or without a handler, so that strings and flags from the former tags do not
    // linger.
    RefreshTagDisplayStrings();
}

// Works out again what depends on the saved tags, and so must follow each replacement of that
// array. Everything is reset first. If several tags of the same type qualify for the tag-string
// display, the last one wins; types other than on and off are ignored.
void T_WholePhraselHolder::RefreshTagDisplayStrings() {
    HasMediaTags = false;
    fConcordanceList->tag_string_only_on.clear();
    fConcordanceList->tag_string_only_off.clear();
    for (const TVisibleTagRec& saved : fArrayOfSavedTags) {
        if (saved.stored.isMediaTag())
            HasMediaTags = true;
        if (!saved.stored.isTagForTagStringOnlyDisplay())
            continue;
        if (saved.stored.tag_type() == on_tag)
            fConcordanceList->tag_string_only_on = saved.stored.tag;
        else if (saved.stored.tag_type() == off_tag)
            fConcordanceList->tag_string_only_off = saved.stored.tag;
    }
}

// Without a handler, or with one that has no tags, this returns before the copy, which would
// otherwise empty the saved tags that came with the document.
bool T_WholePhraselHolder::TryToUpdateTags() {
    if (!fPhraselTagHandler || fPhraselTagHandler->ArrayOfTagfileTags().empty())
        return false;
    CopyTagFileTagsToArrayOfSavedTags();
    std::vector<TStoredTagRec> tags;
    tags.reserve(fArrayOfSavedTags.size());
    for (const TVisibleTagRec& saved : fArrayOfSavedTags)
        tags.push_back(saved.stored);
    fConcordanceList->ChangeTagColours(tags);
    return true;
}

// ---- Switches --------------------------------------------------------------------------------

namespace {

// Returns the new state of the bit, not the old one. With options 8, flipping bit 3 gives 0 and
// false; flipping bit 0 instead gives 9 and true. The bit must be 0 to 7, as the options are a
// single byte.
bool FlipBit(uint8_t& options, int32_t bit) {
    options = static_cast<uint8_t>(options ^ (1u << bit));
    return (options >> bit & 1u) != 0;
}

bool BitOf(uint8_t options, int32_t bit) {
    return (options >> bit & 1u) != 0;
}

} // namespace

bool T_WholePhraselHolder::ToggleHidetags(int32_t ATag) {
    uint8_t display = fSettings.display_options();
    uint8_t hide = fSettings.hide_options();
    bool result = false;
    // Tags from the tag file are hidden through bit 0 of the display byte; the run of hide options
    // uses the hide byte, the first option being bit 0. Any other ATag leaves both bytes as they
    // were and gives false.
    if (ATag == kMenuHideTagFileTags)
        result = FlipBit(display, 0);
    else if (ATag >= kMenuFirstHideOption && ATag <= kMenuLastHideOption)
        result = FlipBit(hide, ATag - kMenuFirstHideOption);
    fSettings.Setdisplay_options(display);
    fSettings.Sethide_options(hide);
    SetMenuItemChecked(ATag, result);
    // The settings library gets the new bytes too. UpdateSettingsFromTextbuf takes the display and
    // hide options from there, so a switch kept only in this document would be undone at the next
    // settings change.
    SetConcSaveRecHideOptions(hide);
    SetConcSaveRecDisplayOptions(display);
    return result;
}

bool T_WholePhraselHolder::ToggleSentenceOnly(int32_t poss) {
    uint8_t display = fSettings.display_options();
    bool result = true;
    // A position outside the eight bits of the byte changes nothing and returns true. No menu item
    // is checked here, unlike in ToggleHidetags.
    if (poss >= 0 && poss <= 7)
        result = FlipBit(display, poss);
    fSettings.Setdisplay_options(display);
    SetConcSaveRecDisplayOptions(display);
    return result;
}

// Brings the check marks into line with the settings record, reading the same bits that the
// toggles flip.
void T_WholePhraselHolder::CheckMenuItemsAfterLoadFromFile() {
    const uint8_t display = fSettings.display_options();
    const uint8_t hide = fSettings.hide_options();
    SetMenuItemChecked(kMenuHideTagFileTags, BitOf(display, 0));
    SetMenuItemChecked(kMenuFirstHideOption, BitOf(hide, 0));
    SetMenuItemChecked(kMenuTagStringOnly, BitOf(display, 4));
    SetMenuItemChecked(kMenuSentencesOnly, BitOf(display, 3));
    SetMenuItemChecked(kMenuSWPadded, fSettings.SWPadded());
    SetMenuItemChecked(kMenuBlanking, fSettings.Blanking());
    // This mark is only ever added: saved tags switch it on, but having none does not clear a mark
    // already set.
    SetMenuItemChecked(kMenuColourTags, GetMenuItemChecked(kMenuColourTags) || !fArrayOfSavedTags.empty());
}

// ---- Settings --------------------------------------------------------------------------------

void T_WholePhraselHolder::UpdateSettingsFromTextbuf(int32_t ATag) {
    TQuillBenchholder::UpdateSettingsFromTextbuf(ATag);
    if (ATag == kSettingsChangedTag) {
        // The user's choices come from the settings library; what describes this document's data
        // (its typed words, run counters and the flags of what it holds) stays the document's.
        const TConcSettingsRec32 mine = fSettings;
        // The whole record is replaced and the document's own fields are then put back one by one.
        // A new field that describes the data has to join the list below, or a settings change
        // will overwrite it with the library's value.
        fSettings = [] {
            TConcSettingsRec32 current;
            GetConcSaveRec(current);
            return current;
        }();
        fSettings.Setsearch_words(mine.search_words());
        fSettings.Setexclusion_words(mine.exclusion_words());
        fSettings.Setcontext_words(mine.context_words());
        fSettings.Setentries_wanted(mine.entries_wanted());
        fSettings.Setlines_total(mine.lines_total());
        fSettings.Setmerged_total(mine.merged_total());
        fSettings.Setwords_processed(mine.words_processed());
        fSettings.Setplot_computed(mine.plot_computed());
        fSettings.Setclusters_computed(mine.clusters_computed());
        fSettings.Setpatterns_computed(mine.patterns_computed());
        fSettings.Setcollocates_computed(mine.collocates_computed());
        fSettings.Setassociation_computed(mine.association_computed());
        fSettings.Settimeline_computed(mine.timeline_computed());
        fSettings.Setsearch_words_stored(mine.search_words_stored());
        fSettings.Setentries_hold_tag_flag(mine.entries_hold_tag_flag());
        // The span codes must be worked out anew once the settings are replaced, just as they are
        // after the record is read from a file.
        RecomputeCollocSpanCodes();
        // Tags already saved are left alone; the handler is asked only when the lines have
        // tag-file data and no tags are held.
        if (fConcordanceList->HasTagFileData() && fArrayOfSavedTags.empty())
            TryToUpdateTags();
    }
    // From here on the steps run for every ATag, not only after a settings change.
    ApplyDefaultColumnVisibility(fConcordanceList->GridHeadings());
    TConcSettingsRec32 current;
    GetConcSaveRec(current);
    plot_options.Setoption_8(current.plot_option_8());
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    SetTextSettings_Language(text_settings.LanguageDetails());
}

void T_WholePhraselHolder::WriteSettingsToLog() {
    AddToLogFile(UnicodeString(_QBSettings) + u":");
}

void T_WholePhraselHolder::ChangeAllToUnicode() {
    TQuillBenchholder::ChangeAllToUnicode();
    for (TQBBaseList* list : ResultLists())
        list->SetUnicode(true);
}

// ---- Plain-text export -----------------------------------------------------------------------

bool T_WholePhraselHolder::SaveWholeListAsText(UnicodeStringView fname) {
    fLastError.clear();
    // The lines go to the temporary file in pieces of about kExportPieceBytes, so memory stays
    // flat whatever the number of lines; the target is replaced only when all were written.
    TAtomicFileWriter writer;
    UnicodeString error;
    // Each way of failing passes through here, so the temporary file is dropped and fLastError is
    // filled, with a general message where the writer gave none.
    auto failed = [&]() {
        writer.Abort();
        fLastError = error.empty() ? Format(_QBCouldNotSaveXY, {fname, _QBNoFileName}) : error;
        return false;
    };
    if (!writer.Open(fname, &error))
        return failed();
    // The two bytes mark the text as UTF-16 with the low byte first, matching what AppendUTF16LE
    // adds.
    std::string piece("\xFF\xFE");
    // The extra 4096 bytes leave room for the line that takes the piece past its limit, which
    // usually spares a reallocation.
    piece.reserve(kExportPieceBytes + 4096);
    try {
        TConcordanceList& list = *fConcordanceList;
        // Grid rows count from 1, so the last one equals Count(). The call gets a copy of the row,
        // which keeps the loop counter out of its reach.
        for (int32_t row = 1; row <= list.Count(); ++row) {
            int32_t grid_row = row;
            AppendUTF16LE(piece, list.DrawgridDataRec(1, grid_row, 0, true).text);
            AppendUTF16LE(piece, u"\r\n");
            if (piece.size() >= kExportPieceBytes) {
                if (!writer.Write(piece, &error))
                    return failed();
                piece.clear();
            }
        }
    } catch (const std::exception& e) {
        error = Format(_QBCouldNotSaveXY, {fname, UTF8ToUnicode(e.what())});
        return failed();
    }
    // Writes what is left since the last full piece; for an empty list that is just the two-byte
    // mark. Commit is not tried if this write fails.
    if (!writer.Write(piece, &error) || !writer.Commit(&error))
        return failed();
    return true;
}

// ---- The reference word list -------------------------------------------------------------------

TReferenceWordlistRequest T_WholePhraselHolder::ReferenceWordlistRequest(UnicodeStringView fname,
                                                                        bool with_lists) const {
    TReferenceWordlistRequest request;
    request.filename = UnicodeString(fname);
    // with_lists can only switch the stop list and lemma list off; when it is true, the document's
    // own switches still decide.
    request.using_stoplist = with_lists && Using_Stoplist;
    request.using_lemmalist = with_lists && Using_Lemmalist;
    request.tag_handler = TextTagHandler;
    request.tags_to_translate = TextTranslateTagHandler;
    request.on_centre_of_main_form = fOnGetCentreOfMainForm;
    return request;
}

bool T_WholePhraselHolder::LoadedAReferenceCorpusWordlist(UnicodeStringView AFilename) {
    // The former list is released before the new one loads, so the two are not held together, and
    // a failed load leaves the document without a reference list.
    fReferenceCorpusWordlist.reset();
    const TReferenceWordlistRequest request = ReferenceWordlistRequest(AFilename, false);
    UnicodeString error;
    fReferenceCorpusWordlist = LoadReferenceWordlist(request, error);
    // A word-list document that goes (the former reference, or one whose file failed) marks the
    // data busy as every document does when it is freed; this document's lists are still shown.
    Global_Busy_Dont_Show_Data() = 0;
    if (!fReferenceCorpusWordlist) {
        fLastError = error;
        return false;
    }
    // The name is recorded only once a list has loaded.
    ReferenceCorpusWordlistFilename = request.filename;
    return true;
}

} // namespace phrasel
