// Fuzz entries of the word-list layer's readers: a whole word-list file (its word list, statistics
// and key words), the key-words stream on its own, and the key-words plot, link and cluster lists.

#include <memory>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/keyword_links.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"
#include "wordlists/wordlist_document.h"

namespace phrasel::fuzz {

namespace {

std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(TListType type = kWordListType) {
    return std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, type, false, false, nullptr, nullptr);
}

std::unique_ptr<TKeyWordList> NewKeyWordList() {
    auto list = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKeyWordListType));
    return list;
}

void AddKeyWord(TKeyWordList& list, UnicodeString word, int32_t freq, int32_t ref_freq, float keyness,
                UnicodeString suffix = {}) {
    TKeyword_entry_rec rec;
    rec.w = std::move(word);
    rec.suffix = std::move(suffix);
    rec.numbers.Setfreq(freq);
    rec.numbers.Setref_freq(ref_freq);
    rec.numbers.Setkeyness(keyness);
    rec.numbers.Setn_texts(1);
    list.Add(std::make_unique<TKeyWordEntry>(&list, list.OperatingInUnicode(), std::move(rec)));
}

// Three key words (one with a suffix, one negative) with the totals they were computed from.
void FillKeyWords(TKeyWordList& keys) {
    AddKeyWord(keys, u"cat", 7, 100, 12.5f);
    AddKeyWord(keys, u"the", 50, 9000, -3.4f);
    AddKeyWord(keys, u"mat", 2, 1, 4.0f, u"s");
    keys.DoAlphabeticalAscendingSort();
    keys.Settings.Setstudy_tokens(69);
    keys.Settings.Setreference_tokens(1000000);
    keys.Settings.Setmax_wanted(500);
}

// The numbers and cells of every row, as the grid asks for them.
template <class TList> void ShowEveryRow(TList& list) {
    for (int32_t r = 0; r < list.Count(); ++r)
        for (int32_t c = 0; c < 12; ++c)
            (void)list.NumericalData(c, r);
}

std::string SavedDocument(T_WholeWordlistHolder& doc, const UnicodeString& name) {
    if (!doc.SaveToFile(name, 20, 100))
        throw EFuzzMismatch("a word-list file that was read could not be written again: " +
                            UnicodeToUTF8(doc.LastError()));
    std::string bytes;
    if (!ReadWholeFile(name, bytes))
        throw EFuzzMismatch("a written word-list file could not be read");
    return bytes;
}

} // namespace

// ---- The word-list file ----

void Fuzz_wordlist_file(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<T_WholeWordlistHolder> first = NewWordlistDocument();
    if (!first->ReadWholeFromFile(ScratchFile("in.wordlist", data), kWordlistTool))
        return;
    ShowEveryRow(first->Words());
    ShowEveryRow(first->KeywordsList());
    (void)first->ComputedRankOrdersOfWords();
    const UnicodeString saved = ScratchFile("saved.wordlist", std::string_view{});
    const std::string once = SavedDocument(*first, saved);
    std::unique_ptr<T_WholeWordlistHolder> second = NewWordlistDocument();
    ExpectSame("word-list file read back", second->ReadWholeFromFile(saved, kWordlistTool));
    ExpectSameBytes("word-list file", once, SavedDocument(*second, saved));
}

std::vector<std::string> Seeds_wordlist_file() {
    std::vector<std::string> seeds;
    const UnicodeString name = ScratchFile("seed.wordlist", std::string_view{});
    {
        std::unique_ptr<T_WholeWordlistHolder> doc = NewWordlistDocument();
        doc->Words().SetUnicode(true);
        testing_support::AddRows(doc->Words(), {{u"the", 50, 2},
                                                {u"cat", 7, 2},
                                                {u"Cat", 3, 1},
                                                {u"caf\u00e9", 7, 1},
                                                {u"mat", 2, 1, u"", u"s"}});
        doc->Words().DoAlphabeticalAscendingSort();
        doc->MainNotes().Add(u"Word list of two texts");
        for (const char16_t* text : {u"/corpus/b.txt", u"/corpus/a.txt"}) {
            one_text_stats_rec r;
            r.filename = text;
            r.Settokens(30);
            r.Setsttr_basis(1000);
            doc->StatsList().Add(std::make_unique<TStatsEntry>(r, doc->StatsList(), false));
        }
        doc->StatsList().Overall_stats.Settokens(60);
        doc->KeywordsList().SetUnicode(true);
        FillKeyWords(doc->KeywordsList());
        seeds.push_back(SavedDocument(*doc, name));
    }
    {
        std::unique_ptr<T_WholeWordlistHolder> keys = NewWordlistDocument(kKeyWordListType);
        keys->KeywordsList().SetUnicode(true);
        FillKeyWords(keys->KeywordsList());
        seeds.push_back(SavedDocument(*keys, name));
    }
    seeds.push_back(SavedDocument(*NewWordlistDocument(), name));
    return seeds;
}

// ---- The key-words stream ----

void Fuzz_keyword_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKeyWordList>("key words", data, [] { return NewKeyWordList(); },
                                [](TKeyWordList& list) { ShowEveryRow(list); });
}

std::vector<std::string> Seeds_keyword_list() {
    std::unique_ptr<TKeyWordList> list = NewKeyWordList();
    FillKeyWords(*list);
    return {SavedList(*list), SavedList(*NewKeyWordList())};
}

// ---- The key-words plot, link and cluster lists ----

namespace {

class TFuzzPlotOwner : public TPlottingListOwner {
public:
    TPlotSettingsRec& PlotSettings() override { return settings; }
    TPlotSettingsRec settings;
};

TFuzzPlotOwner& PlotOwner() {
    static TFuzzPlotOwner owner;
    return owner;
}

std::unique_ptr<TKWPlotList> NewKWPlotList() {
    auto list = std::make_unique<TKWPlotList>(&PlotOwner(), 1252, 0x0409);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKWPlotListType));
    return list;
}

void AddKWPlotRow(TKWPlotList& list, UnicodeString w, float keyness, std::initializer_list<int32_t> positions);

// The plot rows the links of a fuzzed link list name.
TKWPlotList& LinkedPlots() {
    static std::unique_ptr<TKWPlotList> plots = [] {
        std::unique_ptr<TKWPlotList> made = NewKWPlotList();
        AddKWPlotRow(*made, u"cat", 3, {1});
        AddKWPlotRow(*made, u"mat", 2, {2});
        return made;
    }();
    return *plots;
}

std::unique_ptr<TKWLinkList> NewKWLinkList() {
    auto list = std::make_unique<TKWLinkList>(&LinkedPlots(), 1252, 0x0409);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKWLinkListType));
    return list;
}

std::unique_ptr<TKWClusterList> NewKWClusterList() {
    auto list = std::make_unique<TKWClusterList>(1252, 0x0409);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKWClusterListType));
    return list;
}

void AddKWPlotRow(TKWPlotList& list, UnicodeString w, float keyness, std::initializer_list<int32_t> positions) {
    TKWPlot_entry_rec r;
    r.w = std::move(w);
    r.keyness = keyness;
    r.divisions = 8;
    r.words_in_file = 200;
    r.plot_positions = std::make_unique<TGeneralPlotDataList>(200, 8);
    for (int32_t p : positions)
        r.plot_positions->Add(p);
    r.hits = static_cast<int32_t>(positions.size());
    list.Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&list, std::move(r), true, false)));
}

template <class TList> void ShowKWRows(TList& list) {
    for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
        for (int32_t c = 0; c < 10; ++c) {
            (void)list.NumericalData(c, r);
            int32_t row = r;
            (void)list.DrawgridDataRec(c, row, list.BaseGridKind, true);
        }
}

} // namespace

void Fuzz_keyword_plot_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWPlotList>("key-words plot", data, [] { return NewKWPlotList(); },
                               [](TKWPlotList& list) {
                                   ShowKWRows(list);
                                   for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
                                       (void)list.PlotListOfRow(r);
                               });
}

std::vector<std::string> Seeds_keyword_plot_list() {
    std::unique_ptr<TKWPlotList> list = NewKWPlotList();
    AddKWPlotRow(*list, u"cat", 12.5f, {3, 40, 199});
    AddKWPlotRow(*list, u"\u00e9t\u00e9", 4.0f, {7});
    list->ComputeOverallEntry(8);
    list->SetShowingOverallLine(true);
    return {SavedList(*list), SavedList(*NewKWPlotList())};
}

void Fuzz_keyword_link_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWLinkList>("key-word links", data, [] { return NewKWLinkList(); },
                               [](TKWLinkList& list) {
                                   ShowKWRows(list);
                                   for (int32_t r = 0; r < list.Count(); ++r)
                                       (void)list.LinkedWordsText(list.LinkData(r));
                               });
}

std::vector<std::string> Seeds_keyword_link_list() {
    std::unique_ptr<TKWLinkList> list = NewKWLinkList();
    list->Add(TQBEntryRef(std::make_unique<TKWLinkEntry>(list.get(), true, TKWLink_entry_rec{5, u"cat", {1, 2}, {3, 1}})));
    list->Add(TQBEntryRef(std::make_unique<TKWLinkEntry>(list.get(), true, TKWLink_entry_rec{2, u"mat", {}, {}})));
    return {SavedList(*list), SavedList(*NewKWLinkList())};
}

void Fuzz_keyword_cluster_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWClusterList>("key-word clusters", data, [] { return NewKWClusterList(); },
                                  [](TKWClusterList& list) { ShowKWRows(list); });
}

std::vector<std::string> Seeds_keyword_cluster_list() {
    std::unique_ptr<TKWClusterList> list = NewKWClusterList();
    list->Add(TQBEntryRef(
        std::make_unique<TKWLinkClusterEntry>(list.get(), true, TKWLinkClusterRec{u"cat [..] mat", 4})));
    list->Add(TQBEntryRef(std::make_unique<TKWLinkClusterEntry>(list.get(), true, TKWLinkClusterRec{u"cat sat", 1})));
    return {SavedList(*list), SavedList(*NewKWClusterList())};
}

} // namespace phrasel::fuzz
