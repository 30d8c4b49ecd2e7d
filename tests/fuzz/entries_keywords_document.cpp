// Fuzz entry of the key-words file: a whole key-words document (its key words with their
// statistics, clusters, plots and links, or its key-words database) read, shown, written, read
// back and written again.

#include <memory>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/keywords_document.h"

namespace phrasel::fuzz {

namespace {

std::unique_ptr<T_WholeKeywordsHolder> NewKeywordsDocument(TListType type = kKeyWordListType) {
    return std::make_unique<T_WholeKeywordsHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, type, false, false, nullptr, nullptr);
}

std::string SavedKeywordsDocument(T_WholeKeywordsHolder& doc, const UnicodeString& name) {
    if (!doc.SaveToFile(name, 20, 100))
        throw EFuzzMismatch("a key-words file that was read could not be written again: " +
                            UnicodeToUTF8(doc.LastError()));
    std::string bytes;
    if (!ReadWholeFile(name, bytes))
        throw EFuzzMismatch("a written key-words file could not be read");
    return bytes;
}

template <class TList> void ShowRows(TList& list) {
    for (int32_t r = 0; r < list.Count(); ++r)
        for (int32_t c = 0; c < 12; ++c)
            (void)list.NumericalData(c, r);
}

// What a user's viewing does to a document that was read: its rows shown and its notes made. The
// notes give the document's text settings the key words' language, so the file read back goes
// through the same steps before it is written again.
void ViewDocument(T_WholeKeywordsHolder& doc) {
    if (doc.HasKWs())
        ShowRows(doc.KWs());
    ShowRows(doc.KWDBList());
    TQBStringList<> notes;
    doc.AddTextSettingsNotes(notes);
}

} // namespace

void Fuzz_keywords_file(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<T_WholeKeywordsHolder> first = NewKeywordsDocument();
    if (!first->ReadWholeFromFile(ScratchFile("in.keywords", data), kKeyWordsTool))
        return;
    ViewDocument(*first);
    const UnicodeString saved = ScratchFile("saved.keywords", std::string_view{});
    const std::string once = SavedKeywordsDocument(*first, saved);
    std::unique_ptr<T_WholeKeywordsHolder> second = NewKeywordsDocument();
    ExpectSame("key-words file read back", second->ReadWholeFromFile(saved, kKeyWordsTool));
    ViewDocument(*second);
    ExpectSameBytes("key-words file", once, SavedKeywordsDocument(*second, saved));
}

std::vector<std::string> Seeds_keywords_file() {
    std::vector<std::string> seeds;
    const UnicodeString name = ScratchFile("seed.keywords", std::string_view{});
    {
        std::unique_ptr<T_WholeKeywordsHolder> doc = NewKeywordsDocument();
        TKeyWordList& kws = doc->KWs();
        kws.SetUnicode(true);
        testing_support::AddKeyWords(
            kws, {{u"cat", 7, 100, 12.5f, 2}, {u"the", 50, 9000, -3.4f, 2}, {u"mat", 2, 1, 4.0f, 1, u"", u"s"}});
        testing_support::AddTexts(kws.KWStats(), {{u"b.txt", 40}, {u"a.txt", 29}});
        kws.Settings.Setmax_wanted(500);
        TKWPlot_entry_rec r;
        r.w = u"cat";
        r.keyness = 12.5f;
        r.divisions = 8;
        r.words_in_file = 69;
        r.plot_positions = std::make_unique<TGeneralPlotDataList>(69, 8);
        r.plot_positions->Add(3);
        r.hits = 1;
        doc->KWPlots().Add(TQBEntryRef(std::make_unique<TKWPlotEntry>(&doc->KWPlots(), std::move(r), true, false)));
        doc->KWPlots().words_in_file = 69;
        doc->ClusterList().Add(TQBEntryRef(
            std::make_unique<TKWLinkClusterEntry>(&doc->ClusterList(), true, TKWLinkClusterRec{u"cat [.] mat", 2})));
        doc->MainNotes().Add(u"Key words of a.txt");
        seeds.push_back(SavedKeywordsDocument(*doc, name));
    }
    seeds.push_back(SavedKeywordsDocument(*NewKeywordsDocument(), name));
    seeds.push_back(SavedKeywordsDocument(*NewKeywordsDocument(kKWDBListType), name));
    return seeds;
}

} // namespace phrasel::fuzz
