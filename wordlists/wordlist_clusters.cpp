// Clusters and phrase frames in the word-list document: temporary word lists per text, their
// saving, and opening a corpus index as a word list.

#include "wordlists/wordlist_clusters.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/messages.h"
#include "platform/progress.h"
#include "platform/runtime.h"
#include "wordlists/index_handler.h"
#include "wordlists/wordlist_document.h"

namespace phrasel {

namespace {

// The archive the saved cluster lists go into.
constexpr UnicodeStringView kClusterListsZipName = u"cluster lists";
// Goes on after BareName has stripped the folder and the extension, so C:\texts\play.txt is saved
// as play_clusters.lst.
constexpr UnicodeStringView kClusterListSuffix = u"_clusters.lst";

// Saturates instead of wrapping: a summed frequency of 3,000,000,000 becomes 2,147,483,647, where
// a plain cast would give a negative count.
int32_t ClampedToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The name without folder and extension.
UnicodeString BareName(UnicodeStringView name) {
    const UnicodeString short_name = ExtractFileName(name);
    return ChangeFileExt(short_name, u"");
}

} // namespace

// The text is rebuilt from empty on each call. With "the" for type 5 and "of" for type 9, the
// sequence 5, open slot, 9 gives "the * of". The blank goes in before the next word is looked up,
// so a failure at the second place leaves "the " behind; callers must drop the text when the
// result is false.
bool IndexTypeRecArrayToString(TIndexHandler& handler, const TTypeRecArray& types, UnicodeString& text) {
    text.clear();
    MyYieldProcess();
    for (size_t i = 0; i < types.size(); ++i) {
        if (i > 0)
            text += u' ';
        // The open slot is tested before the lookup because it marks a gap in a phrase frame and
        // has no word of its own to fetch.
        if (types[i] == kOpenSlot) {
            text += u'*';
            continue;
        }
        const TIndexTypeRec* rec = handler.PointerFromWordType(types[i]);
        if (!rec)
            return false;
        text += rec->w;
    }
    return true;
}

// Slides over the text and at each start offers the runs of every allowed length, each as a record
// of its own. Five types with sizes 2 to 3 give four pairs and three triples, so seven records.
// Nothing is offered when the largest size is below the smallest. Counting equal runs together is
// left to the tree.
void AddTextClusters(TNeighbourTree& tree, std::span<const uint32_t> types, int32_t file_number) {
    // Both sizes are raised to at least 1 and 0 before the cast, since a negative number turned
    // into size_t would be huge and let the runs grow to the end of the text. A run of no words
    // can't arise either.
    const auto shortest = static_cast<size_t>(std::max(tree.fcluster_size_min, 1));
    const auto longest = static_cast<size_t>(std::max(tree.fcluster_size_max, 0));
    for (size_t s = 0; s < types.size(); ++s) {
        MyYieldProcess();
        // The second test ends the runs at the last type: with five types and s = 3, a run of two
        // still fits and a run of three does not.
        for (size_t n = shortest; n <= longest && s + n <= types.size(); ++n) {
            auto rec = std::make_unique<TNeighbourRec>();
            rec->file_number = file_number;
            // The record gets its own copy of the run, so it doesn't depend on the caller's array
            // once the tree owns it.
            rec->neighbours.assign(types.begin() + static_cast<std::ptrdiff_t>(s),
                                   types.begin() + static_cast<std::ptrdiff_t>(s + n));
            tree.AddNeighbourRec(std::move(rec));
        }
    }
}

// ---- The document's operations -----------------------------------------------------------------

bool T_WholeWordlistHolder::TypeRecArrayToString(TIndexHandler* handler, const TTypeRecArray& types,
                                                 UnicodeString& text) const {
    // A connected event takes precedence over any handler, and its answer is final. Without the
    // event a handler is required; with neither the result is false and the text is left as it
    // came.
    if (OnTypeRecArrayToString)
        return OnTypeRecArrayToString(types, text);
    if (!handler)
        return false;
    return IndexTypeRecArrayToString(*handler, types, text);
}

// The type is a plain word list whatever list the document itself shows, as each temporary list is
// later saved as a word list. The encoding comes from the caller because the index may differ from
// the document's own words.
std::unique_ptr<TQBWordList> T_WholeWordlistHolder::NewTempClusterWordlist(bool in_unicode) {
    std::unique_ptr<TQBWordList> list = NewWordList(kWordListType);
    list->SetUnicode(in_unicode);
    return list;
}

// Must run before the clusters arrive: ClusterAddToWordlist drops a cluster when there is no list
// for it. The recorded clusters are cleared before the lists, since they refer to entries whose
// Parent is one of those lists.
void T_WholeWordlistHolder::SetupTempWordlists() {
    fClusterTypeRecArrayList.Clear();
    temp_cluster_wordlists.clear();
    bool per_text = false;
    // Without an index handler the document's own words decide the encoding and there is a single
    // list; with one, the index settings decide both.
    bool in_unicode = fWords->OperatingInUnicode();
    if (fIndexHandler) {
        per_text = fIndexHandler->IndexSettings.clusters_per_text();
        in_unicode = fIndexHandler->IndexSettings.tail_strings_unicode();
    }
    // At least one list is made in either case. Three texts counted per text give three lists, no
    // statistics rows still give one, and without per-text clusters the number is 1.
    const int32_t lists = per_text ? std::max(fStats->Count(), 1) : 1;
    temp_cluster_wordlists.reserve(static_cast<size_t>(lists));
    for (int32_t i = 0; i < lists; ++i)
        temp_cluster_wordlists.push_back(NewTempClusterWordlist(in_unicode));
}

// Receives one finished cluster: turns its types into text, filters it, picks the list by text
// number, adds an entry there and, if frames are wanted, records the types together with that
// entry for ClustersDoneFindPhrases.
void T_WholeWordlistHolder::ClusterAddToWordlist(TIndexHandler* Sender, const TIndexTypeRec* /*base*/,
                                                 float /*percent*/, const TNeighbourRec& WordInfo,
                                                 int32_t /*number*/, int32_t /*out_of*/, int32_t file_number,
                                                 int32_t n_files) {
    try {
        MyYieldProcess();
        UnicodeString text;
        if (!TypeRecArrayToString(Sender, WordInfo.neighbours, text) || text.empty())
            return;
        // The whole cluster text is searched, so a single word with "#" in it drops the cluster,
        // not only that word.
        if (Sender && Sender->IndexSettings.mi_omit_numbers() && text.find(u'#') != UnicodeString::npos)
            return;
        // Texts are counted from 1, the lists from 0: text k's clusters go to list k - 1.
        const int32_t list_number = n_files > 1 ? file_number - 1 : 0;
        // With several texts a file number of 0 gives list -1, and a number above the count of
        // lists runs past the end. Both are dropped here, as is a slot whose list has been taken
        // out.
        if (list_number < 0 || static_cast<size_t>(list_number) >= temp_cluster_wordlists.size() ||
            !temp_cluster_wordlists[static_cast<size_t>(list_number)])
            return;
        TQBWordList& list = *temp_cluster_wordlists[static_cast<size_t>(list_number)];
        TWordlist_entry_rec rec;
        rec.n_files = WordInfo.neighbour_n_files;
        rec.f = WordInfo.freq;
        // The text is moved away here, so the tests that read it have to come first.
        rec.w = std::move(text);
        TQBEntryRef entry(std::make_unique<TWordlistEntry>(&list, list.OperatingInUnicode(), std::move(rec)));
        // Into the list first: a recorded cluster is always an entry of its list.
        list.Add(entry);
        // The entry is given the cluster only as text, while the frame search compares types. They
        // are therefore kept separately, and only on request.
        if (phrase_frames_wanted)
            fClusterTypeRecArrayList.AddANeighbourRec(std::move(entry), WordInfo);
    } catch (const std::exception&) {
        // A cluster that can't be taken is dropped; the run goes on.
    }
}

// Runs after the last cluster was added. For each temporary list it gathers the recorded clusters
// belonging to it, builds a pattern tree from them and lets the tree report its frames to
// PhraseFramesAddToWordList, which puts them into the same list.
void T_WholeWordlistHolder::ClustersDoneFindPhrases(TIndexHandler* Sender) {
    if (Sender) {
        const wordlist_index_settings_rec& s = Sender->IndexSettings;
        // The lower limit wins: a load minimum of 5 and a cluster minimum of 3 give 3. Without a
        // sender the limit set earlier stays in force.
        fClusterTypeRecArrayList.min_freq =
            std::min(s.minimum_load_frequency(), s.minimum_cluster_frequency());
    }
    TProgressClass& progress = ProgressObject();
    progress.ProgressLongMessage(_QBPhraseFrames);
    // The frames of each list come from that list's clusters only, so that the frames of one text
    // never take in the clusters of another.
    for (size_t k = 0; k < temp_cluster_wordlists.size(); ++k) {
        TQBWordList* list = temp_cluster_wordlists[k].get();
        if (!list)
            continue;
        TNeighbourRecList own;
        own.min_freq = fClusterTypeRecArrayList.min_freq;
        for (const auto& holder : fClusterTypeRecArrayList) {
            const TNeighbourPatternRec* cluster = holder ? holder->data.get() : nullptr;
            // The Parent of the first linked entry tells which list a cluster belongs to. All
            // recorded clusters are scanned once for each list, so the work grows with lists times
            // clusters.
            if (!cluster || cluster->linked_WL_entries.empty() || !cluster->linked_WL_entries.front() ||
                cluster->linked_WL_entries.front()->Parent != list)
                continue;
            TNeighbourRec rec;
            rec.freq = ClampedToInt32(cluster->frequency);
            rec.neighbours = cluster->neighbour_pattern;
            // The same entry is passed on, not a copy, so that a frame later joins the very
            // entries that stand in the list.
            own.AddANeighbourRec(cluster->linked_WL_entries.front(), rec);
        }
        if (own.empty())
            continue;
        // The callback receives nothing but the frame, so the list number and the handler reach it
        // through these two members. They must be set before the tree is built and reports.
        fFramingList = static_cast<int32_t>(k);
        fFramingHandler = Sender;
        std::unique_ptr<TNeighbourPatternTree> tree =
            own.PhraseFrames([this](const TNeighbourPatternRec& frame) { PhraseFramesAddToWordList(frame); },
                             [&progress](int32_t percent) { progress.ThisPercent(percent); });
        tree->ReportFrames();
        // Done once per list, after its last frame has joined its clusters. A list without
        // recorded clusters was skipped above and does not get here.
        list->DoPostJoinOrUnjoiningOperation();
    }
    // The handler belongs to the caller, so the pointer isn't kept beyond this run; a later frame
    // would fall back on the document's own handler.
    fFramingHandler = nullptr;
    fFramingList = 0;
}

// Adds one frame as an entry, such as "the * of", and joins to it the entries of the clusters it
// covers. It relies on fFramingList and fFramingHandler, which ClustersDoneFindPhrases sets; a
// frame whose types have no text is left out.
void T_WholeWordlistHolder::PhraseFramesAddToWordList(const TNeighbourPatternRec& frame) {
    if (fFramingList < 0 || static_cast<size_t>(fFramingList) >= temp_cluster_wordlists.size() ||
        !temp_cluster_wordlists[static_cast<size_t>(fFramingList)])
        return;
    UnicodeString text;
    if (!TypeRecArrayToString(fFramingHandler ? fFramingHandler : fIndexHandler,
                              frame.neighbour_pattern, text) ||
        text.empty())
        return;
    TQBWordList& list = *temp_cluster_wordlists[static_cast<size_t>(fFramingList)];
    TWordlist_entry_rec rec;
    rec.n_files = 0;
    rec.f = ClampedToInt32(frame.frequency);
    rec.w = std::move(text);
    auto owned = std::make_unique<TWordlistEntry>(&list, list.OperatingInUnicode(), std::move(rec));
    // Taken before the move, because owned is empty afterwards and the joining below still needs
    // the entry.
    TWordlistEntry* entry = owned.get();
    list.Add(TQBEntryRef(std::move(owned)));
    for (const TQBEntryRef& cluster : frame.linked_WL_entries)
        if (cluster && cluster.get() != entry)
            entry->JoinFrom(cluster.get());
}

// Lends each temporary list in turn to a scratch document, which sorts, annotates and saves it,
// and then takes it back. The first failed save ends the loop with its message in fLastError. When
// no list has entries, nothing is written and the result is still true.
bool T_WholeWordlistHolder::SaveTempClusterWordlists() {
    fLastError.clear();
    auto temp = std::make_unique<T_WholeWordlistHolder>(
        TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{}, kWordListType,
        Using_Stoplist, Using_Lemmalist, TextTagHandler, TextTranslateTagHandler);
    temp->adding_cluster_wordlist_notes = true;
    temp->batch_mode = true;
    BatchSavednames.Clear();
    const auto lists = static_cast<int32_t>(temp_cluster_wordlists.size());
    bool ok = true;
    for (int32_t i = 0; i < lists && ok; ++i) {
        std::unique_ptr<TQBWordList>& list = temp_cluster_wordlists[static_cast<size_t>(i)];
        // An empty list is skipped but the numbering isn't closed up: if text 2 has no clusters,
        // text 3 is still saved as number 3.
        if (!list || list->Count() == 0)
            continue;
        // The scratch document serves for all the lists, so the row of the previous text has to go
        // before the next is added.
        temp->fStats->ClearButNotGridHeadings();
        // The scratch document's own list waits in the slot until the swap back. ListsChanged must
        // follow each swap, as the registered base lists are plain pointers to the lists held
        // before.
        std::swap(temp->fWords, list);
        temp->ListsChanged();
        temp->fWords->SetSortLevel(0, wordlist_alphabetical);
        temp->fWords->DoASort(-1, 0, temp->fWords->Count() - 1, false);
        UnicodeString name;
        if (i < fStats->Count()) {
            const auto* row = static_cast<const TStatsEntry*>(fStats->GetEntry(i));
            const one_text_stats_rec data = row->DataFormatted();
            temp->fStats->Overall_stats = data;
            temp->fStats->Add(std::make_unique<TStatsEntry>(data, *temp->fStats, true));
            name = BareName(data.filename);
        }
        // Without a statistics row the list is named after the index.
        if (name.empty())
            name = BareName(fSavedFilename.empty() ? UnicodeString(u"index") : fSavedFilename);
        temp->AddNotes(i + 1, name, Format(_QBBasedOnNmanyFiles, {lists}));
        // The name keeps its own extension: "<text>_clusters.lst".
        ok = temp->BatchSaveToTempDir(name + UnicodeString(kClusterListSuffix), i + 1, lists, true);
        if (!ok)
            fLastError = temp->LastError();
        // Swapped back after a failed save too, so the temporary lists stay with this document and
        // don't go down with the scratch one.
        std::swap(temp->fWords, list);
        temp->ListsChanged();
    }
    // An archive is made only if every save succeeded and at least one file was written.
    if (ok && BatchProcedures().Zip_Too && temp->BatchSavednames.Count() > 0) {
        std::vector<UnicodeString> names;
        for (int32_t i = 0; i < temp->BatchSavednames.Count(); ++i)
            names.push_back(temp->BatchSavednames[i]);
        ok = temp->BatchZipFromTempDir(kClusterListsZipName, false, names);
        if (!ok)
            fLastError = temp->LastError();
    }
    // The names are handed over even after a failure, so the caller learns of the files that were
    // already saved.
    for (int32_t i = 0; i < temp->BatchSavednames.Count(); ++i)
        BatchSavednames.Add(temp->BatchSavednames[i]);
    return ok;
}

// Puts a word list set aside earlier back as the document's own. On success old_wordlist is left
// empty; without a list to go back to, the result is false and nothing changes.
bool T_WholeWordlistHolder::RevertToIndex(std::unique_ptr<TQBWordList>& old_wordlist) {
    try {
        if (!old_wordlist)
            return false;
        // An empty first slot receives the list now in fWords. This must precede the assignment
        // below, which destroys whatever fWords still holds.
        if (!temp_cluster_wordlists.empty() && !temp_cluster_wordlists.front())
            temp_cluster_wordlists.front() = std::move(fWords);
        fWords = std::move(old_wordlist);
        fWords->SetModified(false);
        fWords->SetListBusy(false);
        ListsChanged();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Drops the old handler first and then makes one that uses the document's own statistics list.
// True says only that the handler was made; whether the index could be read has to be asked of the
// handler.
bool T_WholeWordlistHolder::StartAnIndexHandler(UnicodeStringView AFilename, uint8_t AnIndexMode) {
    fIndexHandler = nullptr;
    // Assigning alone would build the new handler while the old one still existed. The plain
    // pointer is cleared before that, so it never points at a destroyed handler if the
    // construction throws.
    fOwnedIndexHandler.reset();
    fOwnedIndexHandler = std::make_unique<TIndexHandler>(static_cast<TIndexFileOpeningMode>(AnIndexMode),
                                                         AFilename, fStats.get(), current_tool);
    fIndexHandler = fOwnedIndexHandler.get();
    return true;
}

// Reads an index through a handler of its own, copies its types into a new sorted word list, and
// only then exchanges handler, statistics, words and notes in one go. On failure fLastError names
// the file and the reason.
bool T_WholeWordlistHolder::OpenAnIndexAndLoadWords(UnicodeStringView AFilename) {
    fLastError.clear();
    // The index reads its statistics into a list of its own, which becomes the document's only
    // once the whole index was read: a failed open leaves the document as it was.
    std::unique_ptr<TQBStatsList> stats = NewStatsList();
    // The handler keeps using the statistics list passed here. As it is declared after that list,
    // it is destroyed first when the function leaves early.
    auto handler =
        std::make_unique<TIndexHandler>(ifo_read_for_analysis, AFilename, stats.get(), current_tool);
    if (!handler->Ok() || !handler->LoadedTheFiles()) {
        const UnicodeString why =
            handler->LastError().empty() ? UnicodeString(_QBNoFileName) : handler->LastError();
        fLastError = Format(_QBCouldNotReadXY, {AFilename, why});
        return false;
    }
    try {
        const bool in_unicode = handler->IndexSettings.tail_strings_unicode();
        std::unique_ptr<TQBWordList> words = NewWordList(kWordListType);
        words->SetUnicode(in_unicode);
        words->SetLCID(ftextsettings.LCID());
        for (const std::unique_ptr<TIndexTypeRec>& type : handler->TypeIndexTree.Records()) {
            // Types that don't occur, with a frequency of 0 or less, get no entry.
            if (!type || type->freq <= 0)
                continue;
            TWordlist_entry_rec rec;
            rec.n_files = type->n_texts;
            rec.f = type->freq;
            rec.w = type->w;
            words->Add(
                TQBEntryRef(std::make_unique<TWordlistEntry>(words.get(), in_unicode, std::move(rec))));
        }
        TQuillBenchStringlist notes;
        // Without a type file the notes stay empty and the list keeps the default headings from
        // NewWordList.
        if (TTypeFileStream* types = handler->TypeFile()) {
            for (int32_t i = 0; i < types->Notes().Count(); ++i)
                notes.Add(types->Notes()[i]);
            words->GridHeadings().CopyFrom(types->GridHeadings());
        }
        words->SetSortLevel(0, wordlist_alphabetical);
        words->DoASort(-1, 0, words->Count() - 1, false);
        // Everything was read: the document takes it over.
        fQBBaseLists.Clear();
        // The old handler goes here, before the statistics list it may point at is replaced two
        // lines further on.
        fOwnedIndexHandler = std::move(handler);
        fIndexHandler = fOwnedIndexHandler.get();
        fStats = std::move(stats);
        fWords = std::move(words);
        fNotes = std::move(notes);
        fSavedFilename = UnicodeString(AFilename);
        // The registered pointers were cleared before the exchange and are set anew now that all
        // lists are in place.
        ListsChanged();
        fWords->SetModified(false);
        return true;
    } catch (const std::exception& e) {
        fLastError = Format(_QBCouldNotReadXY, {AFilename, UTF8ToUnicode(e.what())});
        return false;
    }
}

UnicodeString T_WholeWordlistHolder::StatsFilenames() const {
    UnicodeString names;
    for (int32_t i = 0; i < fStats->Count(); ++i)
        names += fStats->GetStatsFilenameRec(i).fullname;
    return names;
}

} // namespace phrasel
