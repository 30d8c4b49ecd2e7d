// Fuzz entries of the word-list layer's readers: a whole word-list file (its word list, statistics
// and key words, or its detailed-consistency list), the key-words stream and the
// detailed-consistency stream on their own.

#include <memory>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/wordlists/detailed_consistency_test_support.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/keyword_list.h"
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

std::unique_ptr<TDetailedConsistencyList> NewDetailedConsistencyList() {
    auto list = std::make_unique<TDetailedConsistencyList>(EntriesClassOf<TDetailedConsistencyEntry>(), nullptr,
                                                           kWordlistTool);
    list->SetUnicode(true);
    testing_support::GiveDetailedConsistencyHeadings(*list, 0);
    return list;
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
    ShowEveryRow(first->DetailedConsistencyList());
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
    {
        std::unique_ptr<T_WholeWordlistHolder> detailed = NewWordlistDocument(kDetailedConsistencyListType);
        testing_support::FillDetailedConsistency(detailed->DetailedConsistencyList(),
                                                 testing_support::ThreeTexts());
        seeds.push_back(SavedDocument(*detailed, name));
    }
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

// ---- The detailed-consistency stream ----

void Fuzz_detailed_consistency_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TDetailedConsistencyList>(
        "detailed consistency", data, [] { return NewDetailedConsistencyList(); },
        [](TDetailedConsistencyList& list) {
            ShowEveryRow(list);
            ShowEveryRow(list.DetailedConsistencyRelationsList());
            (void)list.FinalUpdate(list.Texts());
        });
}

std::vector<std::string> Seeds_detailed_consistency_list() {
    std::unique_ptr<TDetailedConsistencyList> list = NewDetailedConsistencyList();
    testing_support::FillDetailedConsistency(*list, testing_support::ThreeTexts());
    list->DetConsistSettings.Setas_percentages(true);
    std::unique_ptr<TDetailedConsistencyList> narrow = NewDetailedConsistencyList();
    narrow->SetUnicode(false);
    testing_support::FillDetailedConsistency(*narrow,
                                             {{u"a.txt", {{u"caf\u00e9", 2}}}, {u"b.txt", {{u"caf\u00e9", 1}}}});
    return {SavedList(*list), SavedList(*narrow), SavedList(*NewDetailedConsistencyList())};
}

} // namespace phrasel::fuzz
