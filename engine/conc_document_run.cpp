// The concordance run's texts read on worker threads (engine/run_workers.h): which runs may use
// them, a text's job made on the main thread, and a done job taken into the document.

#include <algorithm>
#include <utility>

#include "engine/conc_document.h"
#include "engine/run_workers.h"
#include "platform/user_filter.h"
#include "platform/logging.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "text/chosen_text_records.h"
#include "text/tag_handler.h"

namespace phrasel {

namespace {

bool HasItems(const TBaseSearchItems* items) {
    return items && items->Count() > 0;
}

} // namespace

std::unique_ptr<TPhraselTextTagHandler> T_WholePhraselHolder::WorkerTagHandler() const {
    auto handler = std::make_unique<TPhraselTextTagHandler>(kToolConcordance, ftextsettings.LCID(),
                                                            ftextsettings.codepage());
    handler->LoadCurrentTextMarkers();
    return handler;
}

bool T_WholePhraselHolder::ParallelRunPossible(const TSearchWordItems& searchworditems,
                                               const TContextWordItems* ContextWordItems,
                                               const TExclusionWordItems* ExclusionWordItems,
                                               const TTagContextWordItems* TagContextWordItems,
                                               bool per_text_results) const {
    if (RunThreads() <= 1 || per_text_results || LoggingIsOn())
        return false;
    if (HasItems(ContextWordItems) || HasItems(ExclusionWordItems) || HasItems(TagContextWordItems))
        return false;
    for (int32_t i = 0; i < searchworditems.Count(); ++i)
        if (const new_search_word_format_rec* item = searchworditems.SearchWordPointer(i);
            item && item->has_context_word)
            return false;
    if (GetRandomising() || GetMaySaveQBBufferFile() || AcquireUserFilterFromSettings())
        return false;
    if (fPhraselTagHandler) {
        // The workers' handlers must do what the run's does: no tag lists, the same text markers,
        // select-within settings and unwanted tags.
        const std::unique_ptr<TPhraselTextTagHandler> fresh = WorkerTagHandler();
        const TPhraselTextTagHandler& main = *fPhraselTagHandler;
        if (main.PreProcessTagFoundHandler() || main.HasMediaTags() || main.HasSectionTags() ||
            main.MarkupFingerprint() != fresh->MarkupFingerprint())
            return false;
    }
    return true;
}

std::unique_ptr<TTextJob>
T_WholePhraselHolder::MakeTextJob(int32_t c, const TChosenFileDetailsFullRec& d,
                                  TSearchWordItems& searchworditems, bool aRequiringPrecomposedCharacters,
                                  bool engine_in_unicode, TPhraselTextTagHandler* handler, bool as_if_unicode,
                                  TConcReaderLibrarySettings* frozen,
                                  std::shared_ptr<const textsett_rec32>* made_before) {
    auto job = std::make_unique<TTextJob>();
    job->text = c;
    job->size = d.file_size();
    // A text read at given places is read here.
    if (FirstJumpToPosition(d) > 0) {
        job->needs_main = true;
        return job;
    }
    // The set-up asks for dozens of settings: the files are looked at once for all of them.
    const TSettingsSnapshotScope settings_once;
    // The library's settings every job's reader reads, read again only once they changed.
    if (frozen && !frozen->Current())
        frozen->Read();
    TConcordanceList& list = *fConcordanceList;
    const int32_t wanted = fSettings.entries_wanted();
    job->list_in_unicode = list.OperatingInUnicode() || as_if_unicode;
    textsett_rec32 text_settings = ftextsettings;
    // A text that reads as UTF-16 leaves the run's text settings so (and nothing else changed).
    if (as_if_unicode)
        text_settings.Setmust_use_unicode(true);
    if (made_before && *made_before && **made_before == text_settings) {
        job->text_settings = *made_before;
    } else {
        job->text_settings = std::make_shared<const textsett_rec32>(text_settings);
        if (made_before)
            *made_before = job->text_settings;
    }
    for (int32_t sw = 0; sw < searchworditems.Count(); ++sw)
        job->full.push_back(list.SearchWordIsFull(sw, wanted));

    job->document = std::make_unique<TRunWorkerDocument>(fSettings, *job->text_settings, *fSWs,
                                                         fReferenceCorpusWordlist.get(), Using_Lemmalist,
                                                         fCollocSpanCodes, handler, current_tool);
    TConcordanceList& own = job->document->ConcordanceList();
    own.SetSearchWordsToSeek(list.SearchWordsToSeek());
    own.StartSearchWordsFull(job->full, wanted);
    own.SetLinesAllowedByMemory(std::max(1, list.LinesAllowedByMemory() - list.Count()));
    if (job->list_in_unicode)
        own.ConvertToUnicode();

    job->engine = std::make_unique<TSearchAndDoEngine>(engine_in_unicode, true, searchworditems.TheLCID(), nullptr);
    job->engine->SetConcordanceSettings(fSettings);
    job->processor = std::make_unique<TPhraselBufferProcessor>(
        *job->document, c == 0, TPhraselShowIndividualProgress{}, &searchworditems, nullptr, nullptr, nullptr,
        job->engine.get(), kConcordanceListType, aRequiringPrecomposedCharacters, d, handler, frozen);
    job->processor->SetItemsShared(true);
    job->processor->PleaseConvertTheFileToUnicode = false;
    // The text's size is known from collecting it: the worker measures it again as it opens it
    // (a text found missing, empty or too large there is read here, as below).
    if (d.zip_entry() == 0 && d.file_size() > 0)
        job->processor->MeasureWhenRead();
    bool set_up = false;
    try {
        set_up = job->processor->SetupTheBuffer();
        if (set_up)
            job->processor->FreezeLibrarySettings();
        job->processor->ForgetLibrarySettings();
        job->full_name = job->processor->FullFilename();
    } catch (const std::exception&) {
        set_up = false;
    }
    if (!set_up) {
        // Reading it here gives the failure its report, or the empty text its findings.
        job->processor.reset();
        job->needs_main = true;
    }
    return job;
}

bool T_WholePhraselHolder::TakeTextJob(TTextJob& job) {
    if (job.needs_main || !job.ok || !job.document)
        return false;
    TConcordanceList& list = *fConcordanceList;
    TConcordanceList& own = job.document->ConcordanceList();
    // The run must be in the state the job was made under.
    job.stale = true;
    if (list.OperatingInUnicode() != job.list_in_unicode || !(ftextsettings == *job.text_settings))
        return false;
    const int32_t wanted = fSettings.entries_wanted();
    std::vector<int32_t> lines_of(job.full.size(), 0);
    for (int32_t row = 0; row < own.Count(); ++row) {
        const int32_t sw = own.Line(row)->data().sw_number;
        if (sw < 0 || static_cast<size_t>(sw) >= lines_of.size())
            return false;
        ++lines_of[static_cast<size_t>(sw)];
    }
    for (size_t sw = 0; sw < job.full.size(); ++sw) {
        const int32_t now = list.LinesOfSearchWord(static_cast<int32_t>(sw));
        const bool full = now >= wanted;
        if (full != job.full[sw])
            return false;
        // A search word that started empty went as it would here; another must stay below its
        // limit, since here it would have reached it sooner.
        if (!full && now > 0 && lines_of[sw] >= wanted - now)
            return false;
    }
    if (own.MemoryLimitReached() ||
        static_cast<int64_t>(list.Count()) + own.Count() >= static_cast<int64_t>(list.LinesAllowedByMemory()))
        return false;
    job.stale = false;

    // What reading found out, in the order reading here would have told it.
    for (const TRunWorkerDocument::TFileHandledEvent& event : job.document->FileHandledEvents())
        FileHandled(event.info, event.first_file);
    if (job.document->WentUnicode() && !list.OperatingInUnicode()) {
        list.ConvertToUnicode();
        ChangeAllToUnicode();
    }
    ftextsettings = job.document->TextSettings();

    const int32_t filename_num = SourceFileCount();
    for (int32_t row = 0; row < own.Count(); ++row)
        own.Line(row)->MutableData().filename_num = filename_num;
    // The lines pass to the run's list in one step, in their order; the worker's list is left empty.
    list.AppendLinesOf(own);
    for (size_t sw = 0; sw < job.full.size(); ++sw)
        list.AddHitsLeftOut(static_cast<int32_t>(sw), own.HitsLeftOut(static_cast<int32_t>(sw)));
    if (own.sw_limit_reached)
        list.sw_limit_reached = true;
    if (own.HasTagFileData() && !list.HasTagFileData())
        list.SetHasTagFileData(true);
    return true;
}

} // namespace phrasel
