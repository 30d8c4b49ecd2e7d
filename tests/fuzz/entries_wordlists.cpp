// Fuzz entries of the word-list layer's readers: a whole word-list file (its word list, statistics
// and key words), the key-words stream on its own and the key-words database stream.

#include <memory>

#include "framework/headings.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keywords_database.h"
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

// ---- The key-words database stream ----

namespace {

// A database of four texts: cat in 1, 2 and 4, dog in 2 and 4, the cat in 3, with related clusters.
std::unique_ptr<TKWDBList> SampleDatabase() {
    auto db = std::make_unique<TKWDBList>(nullptr);
    db->BeganTheDatabase();
    db->fSettings.Setmin_texts_key_in(1);
    const std::vector<std::vector<UnicodeString>> texts = {{u"cat"}, {u"cat", u"dog"}, {u"the cat"}, {u"cat", u"dog"}};
    int32_t n = 0;
    for (const std::vector<UnicodeString>& words : texts) {
        TKeyWordList list(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
        list.SetUnicode(true);
        one_text_stats_rec r;
        r.filename = u"/corpus/t" + UTF8ToUnicode(std::to_string(++n)) + u".txt";
        r.Settokens(100);
        r.Setsttr_basis(1000);
        list.KWStats().Add(std::make_unique<TStatsEntry>(r, list.KWStats(), false));
        for (const UnicodeString& w : words)
            AddKeyWord(list, w, 3 * n, 10, 5.0f);
        db->AddToDatabase(list);
    }
    db->FinishedTheDatabase(n);
    db->ComputeRelatedClusters();
    return db;
}

} // namespace

void Fuzz_keywords_database(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWDBList>(
        "key-words database", data, [] { return std::make_unique<TKWDBList>(nullptr); },
        [](TKWDBList& db) {
            ShowEveryRow(db);
            for (int32_t r = 0; r < db.Count(); ++r) {
                (void)db.AssociatesCellText(db.KWDBEntry(r)->data);
                if (db.CopyAssociates(r) > 0)
                    ShowEveryRow(*db.fAssociatesList);
            }
            (void)db.ExportAsText(ScratchFile("export.txt", std::string_view{}));
            // What a key-words document does after merging: the read numbers computed with again.
            db.ComputeRelatedClusters();
            db.ComputeAssociates(db.TextsInDatabase());
        });
}

std::vector<std::string> Seeds_keywords_database() {
    std::vector<std::string> seeds = {SavedList(*SampleDatabase()), SavedList(*std::make_unique<TKWDBList>(nullptr))};
    // The older forms of the stream (versions 10 and 11).
    for (const char* version : {"10", "11"}) {
        std::string bytes;
        if (ReadWholeFile(UTF8ToUnicode(std::string(PHRASEL_SOURCE_DIR) + "/tests/fixtures/wordlists/kwdb_v" + version +
                                        ".bin"),
                          bytes))
            seeds.push_back(bytes);
    }
    return seeds;
}

} // namespace phrasel::fuzz
