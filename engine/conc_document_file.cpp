// The concordance document's results file: after the header and block of the document base, the
// concordance settings, the source files, notes, text settings, saved tags, search words, lines,
// texts without hits and the derived lists that were computed. The byte forms are in
// docs/formats.md ("Concordance file").

#include <algorithm>
#include <exception>
#include <string>

#include "engine/conc_document.h"
#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "platform/stream_pieces.h"

namespace phrasel {

namespace {

// The fewest bytes a saved tag takes: its head, two empty counted strings and its colour switch.
constexpr int64_t MinimumSavedTagBytes(std::size_t head_size) {
    return static_cast<int64_t>(head_size) + 4 + 4 + 1;
}

// The work-done flags into the settings record and back.
void PutWorkDone(const TConcordanceWorkDoneRec& done, TConcSettingsRec32& settings) {
    settings.Setassociation_computed(done.Association_computed);
    settings.Setcollocates_computed(done.Collocates_computed);
    settings.Setpatterns_computed(done.Patterns_computed);
    settings.Setplot_computed(done.Plot_computed);
    settings.Settimeline_computed(done.Timeline_computed);
    settings.Setclusters_computed(done.Clusters_computed);
}

TConcordanceWorkDoneRec WorkDoneOf(const TConcSettingsRec32& settings) {
    TConcordanceWorkDoneRec done;
    done.Association_computed = settings.association_computed();
    done.Clusters_computed = settings.clusters_computed();
    done.Collocates_computed = settings.collocates_computed();
    done.Patterns_computed = settings.patterns_computed();
    done.Plot_computed = settings.plot_computed();
    done.Timeline_computed = settings.timeline_computed();
    return done;
}

} // namespace

// ---- Texts without hits ----------------------------------------------------------------------

void TUnusedFileList::SaveToStream(TQBStream& Stream) const {
    Stream.WriteInt32(Count());
    for (const TUnusedFileRec& item : fItems) {
        Stream.WriteDouble(item.date);
        Stream.WriteInt32(item.words);
    }
}

void TUnusedFileList::ReadFromStream(TQBStream& Stream) {
    const int32_t n = Stream.ReadInt32();
    Stream.CheckCountFits(n, 8 + 4, "texts without hits");
    std::vector<TUnusedFileRec> items(static_cast<size_t>(n));
    for (TUnusedFileRec& item : items) {
        item.date = Stream.ReadDouble();
        item.words = Stream.ReadInt32();
    }
    fItems = std::move(items);
}

// ---- Settings record -------------------------------------------------------------------------

void ReadInConcSettRec(TQBStream& Stream, TConcSettingsRec32& record, int32_t /*document_version*/) {
    TConcSettingsRec32 read;
    Stream.ReadBuffer(read.Bytes(), kConcSettingsSize);
    record = read;
}

// ---- Saved tags ------------------------------------------------------------------------------

bool T_WholePhraselHolder::WriteSavedTags(TQBStream& Stream) {
    try {
        fTagFileTagsVersion = std::max(fTagFileTagsVersion, 1);
        Stream.WriteInt32(kSavedTagsMarker);
        Stream.WriteInt32(static_cast<int32_t>(fArrayOfSavedTags.size()));
        Stream.WriteInt32(fTagFileTagsVersion);
        for (const TVisibleTagRec& saved : fArrayOfSavedTags) {
            WriteStoredTagRec(Stream, saved.stored);
            Stream.WriteBoolean(saved.sem_colorir);
        }
        return true;
    } catch (const std::exception& e) {
        fLastError = UTF8ToUnicode(e.what());
        return false;
    }
}

bool T_WholePhraselHolder::ReadSavedTags(TQBStream& Stream) {
    // A block that can't be read leaves no colour tags claimed.
    DataHasColourTags = false;
    try {
        int32_t n = Stream.ReadInt32();
        int32_t version = fTagFileTagsVersion;
        if (n == kSavedTagsMarker) {
            n = Stream.ReadInt32();
            version = Stream.ReadInt32();
        }
        const std::size_t head = version <= 0 ? kOldSavedTagHeadSize : kStoredTagRecHeadSize;
        Stream.CheckCountFits(n, MinimumSavedTagBytes(head), "saved tags");
        TColoursAndTypefacesRec colours;
        GetDefaultColoursAndTypefaces(colours);
        const auto foreground = static_cast<int32_t>(colours.tag_colour());
        const auto background = static_cast<int32_t>(colours.default_background());
        TarrayOfSavedTags tags(static_cast<size_t>(n));
        bool colour_tags = false;
        for (TVisibleTagRec& saved : tags) {
            ReadStoredTagRec(Stream, saved.stored, head);
            saved.sem_colorir = Stream.ReadUInt8() != 0;
            if (saved.stored.foreground_colour() != foreground || saved.stored.background_colour() != background)
                colour_tags = true;
        }
        fArrayOfSavedTags = std::move(tags);
        fTagFileTagsVersion = version;
        DataHasColourTags = colour_tags;
        RefreshTagDisplayStrings();
        return true;
    } catch (const std::exception& e) {
        fLastError = UTF8ToUnicode(e.what());
        return false;
    }
}

void T_WholePhraselHolder::MakeSearchWordTagFlags() {
    fSearchWordTagFlags.assign(static_cast<size_t>(fSWs->Count()), false);
    for (int32_t i = 0; i < fSWs->Count(); ++i)
        if (const new_search_word_format_rec* rec = fSWs->SearchWordPointer(i))
            fSearchWordTagFlags[static_cast<size_t>(i)] = rec->contains_a_tag;
}

// ---- Writing ---------------------------------------------------------------------------------

bool T_WholePhraselHolder::SaveToStream(TQBStream& Stream) {
    try {
        SetQuillBenchHolderMainListCount(fConcordanceList->Count());
        if (!TQuillBenchholder::SaveToStream(Stream))
            return false;
        fSettings.Setsearch_words_stored(3);
        fSettings.Setentries_hold_tag_flag(1);
        PutWorkDone(work_done, fSettings);
        Stream.WriteBuffer(fSettings.Bytes(), kConcSettingsSize);
        bool ok = fFilenames->SaveToStream(Stream) && fNotes.SaveToStream(Stream) && SavedTextSettings(Stream) &&
                  WriteSavedTags(Stream) && fSWs->SaveToStream(Stream) && fConcordanceList->SaveToStream(Stream);
        if (ok)
            UnusedFiles.SaveToStream(Stream);
        if (ok && work_done.Clusters_computed)
            ok = fClusterList->SaveToStream(Stream);
        if (ok && work_done.Collocates_computed)
            ok = fCollocateList->SaveToStream(Stream);
        if (ok && work_done.Plot_computed)
            ok = fConcPlotList->SaveToStream(Stream);
        if (ok && work_done.Patterns_computed)
            ok = fPatternsList->SaveToStream(Stream);
        if (ok && work_done.Timeline_computed)
            ok = fTimeLineList->SaveToStream(Stream);
        if (!ok && fLastError.empty())
            fLastError = UTF8ToUnicode("a list could not be written");
        return ok;
    } catch (const std::exception& e) {
        fLastError = UTF8ToUnicode(e.what());
        return false;
    }
}

// ---- Reading ---------------------------------------------------------------------------------

bool T_WholePhraselHolder::ReadWholeFromStream(TQBStream& Stream) {
    // However the read ends, the grids may draw again.
    struct TBusyFlagClearer {
        ~TBusyFlagClearer() { Global_Busy_Dont_Show_Data() = 0; }
    } clear_busy_flag;
    bool ok = false;
    try {
        ok = ReadWholeFromStreamPieces(Stream);
    } catch (const std::exception& e) {
        fLastError = UTF8ToUnicode(e.what());
        ok = false;
    }
    if (ThisList() == kConcordanceListType)
        SetAllListsModified(false);
    return ok;
}

bool T_WholePhraselHolder::ReadWholeFromStreamPieces(TQBStream& Stream) {
    if (!TQuillBenchholder::ReadWholeFromStream(Stream))
        return false;
    if (ThisList() != kConcordanceListType) {
        fLastError = Format(_QBNotAConcordanceFileX, {UTF8ToUnicode(std::to_string(ThisList()))});
        return false;
    }
    auto fail = [this](const char* piece) {
        if (fLastError.empty())
            fLastError = UTF8ToUnicode(std::string("the ") + piece + " are short or corrupt");
        return false;
    };
    ReadInConcSettRec(Stream, fSettings, QuillBenchHolderVersionNumber());
    work_done = WorkDoneOf(fSettings);
    RecomputeCollocSpanCodes();
    if (!fFilenames->ReadFromStream(Stream))
        return fail("source files");
    // The source-file list checked its texts as it was read.
    SetAtLeastOneTextFileInPlace(static_cast<TTriBoolean>(fFilenames->fTextFilesStillInPlace));
    MyYieldProcess();
    if (!fNotes.ReadFromStream(Stream))
        return fail("notes");
    MyYieldProcess();
    if (!ReadTextSettings(Stream))
        return fail("text settings");
    MyYieldProcess();
    if (!ReadSavedTags(Stream))
        return fail("saved tags");
    SetQBBaseListsLCIDToTextSettingsLCID();

    // The search words are parsed with the file's tag delimiters, so that whether each holds a
    // tag is worked out as when the file was made.
    fSWs = std::make_unique<TSearchWordItems>(IgnoreTagsOfTextSettings(ftextsettings), fSWs->TheLCID(),
                                              fSWs->SplittingAtSlashes());
    fSearchWordTagFlags.clear();
    if (fSettings.search_words_stored() > 0) {
        if (!fSWs->ReadFromStream(Stream))
            return fail("search words");
    } else {
        // Older files kept only the typed text of the settings; their lines do not hold whether
        // the search word has a tag, so that is worked out from the text.
        fSettings.Setentries_hold_tag_flag(0);
        fSWs->Clear();
        fSWs->AddASearchWord(fSettings.search_words());
    }
    if (fSettings.entries_hold_tag_flag() == 0)
        MakeSearchWordTagFlags();

    if (!fConcordanceList->ReadFromStream(Stream))
        return fail("concordance lines");
    UnusedFiles.Clear();
    if (fConcordanceList->VersionNumber() >= kFirstListVersionWithUnusedFiles)
        UnusedFiles.ReadFromStream(Stream);

    if (work_done.Clusters_computed && !fClusterList->ReadFromStream(Stream))
        return fail("clusters");
    if (work_done.Collocates_computed) {
        if (!fCollocateList->ReadFromStream(Stream))
            return fail("collocates");
        fCollocateList->DetectSetColumn();
    }
    if (work_done.Plot_computed) {
        if (!fConcPlotList->ReadFromStream(Stream))
            return fail("plot rows");
        // Lists that stored their overall row keep it as computed (rebuilding it from the rows
        // would count a text once per search word); older lists get it rebuilt.
        if (fConcPlotList->Count() > 0 && fConcPlotList->VersionNumber() < kConcPlotOverallRowVersion)
            fConcPlotList->RecomputeOverallEntry();
    }
    if (work_done.Patterns_computed && !fPatternsList->ReadFromStream(Stream))
        return fail("patterns");
    if (work_done.Timeline_computed && !fTimeLineList->ReadFromStream(Stream))
        return fail("timeline rows");

    // Only a file read whole changes the user's settings.
    SetConcSaveRec(fSettings);
    ProgressObject().ProgressShortMessage(ftextsettings.LanguageDetails().language_name());
    return true;
}

} // namespace phrasel
