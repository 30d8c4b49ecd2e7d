// Fuzz entries of the engine's readers: the concordance-line list and the source-file list of a
// concordance file, a whole concordance run over a fuzzed text in several code pages, and the
// streams of the lists derived from the lines (collocates, the concordance plot, the timeline).

#include <filesystem>
#include <memory>

#include "engine/collocate_script.h"
#include "engine/collocates.h"
#include "engine/conc_plot.h"
#include "engine/conc_lines.h"
#include "engine/conc_document.h"
#include "engine/conc_entry.h"
#include "engine/source_files.h"
#include "engine/timeline.h"
#include "framework/plot_data_list.h"
#include "framework/headings.h"
#include "platform/association.h"
#include "platform/batch_procs.h"
#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "platform/codepage.h"
#include "platform/text_settings_rec.h"
#include "platform/settings_library.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "text/chosen_texts.h"
#include "text/search_words.h"

namespace phrasel::fuzz {

namespace {

// The document the lists of a concordance file are read for: two texts, one search word.
testing::TFakeConcDocument& FuzzConcDocument() {
    static testing::TFakeConcDocument document = [] {
        testing::TFakeConcDocument d;
        d.files = {u"/texts/a/first.txt", u"/texts/b/second.txt"};
        d.words = {1000, 400};
        d.sw_tag_flags = {false};
        return d;
    }();
    return document;
}

std::unique_ptr<TPhraselFilenamelist> NewFilenameList() {
    return std::make_unique<TPhraselFilenamelist>(EntriesClassOf<TPhraselFilenameEntry>(), 7, true, 1252, 0x0409);
}

} // namespace

// ---- The concordance-line list ----

void Fuzz_concordance_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TConcordanceList>("concordance lines", data,
                                    [] { return testing::MakeConcList(FuzzConcDocument()); });
}

std::vector<std::string> Seeds_concordance_list() {
    std::unique_ptr<TConcordanceList> list = testing::MakeConcList(FuzzConcDocument());
    list->AddLine(testing::MakeLine(*list, u"one two three four five six seven", 3, 1, 7));
    list->AddLine(testing::MakeLine(*list, u"a bank of the river and the bank", 1, 2, 9));
    list->AddLine(testing::MakeLine(*list, u"the bank is closed", 1, 1, 120));
    std::unique_ptr<TConcordanceList> empty = testing::MakeConcList(FuzzConcDocument());
    return {SavedList(*list), SavedList(*empty)};
}

// ---- The source-file list ----

void Fuzz_source_file_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TPhraselFilenamelist>("source files", data, [] { return NewFilenameList(); });
}

std::vector<std::string> Seeds_source_file_list() {
    std::unique_ptr<TPhraselFilenamelist> list = NewFilenameList();
    for (const char16_t* name : {u"/texts/a/first.txt", u"/texts/b/second text.txt", u"/texts/c.zip/inner/t.txt"}) {
        TPhraselFilenameEntryRecPlus rec;
        rec.base.full_filename = name;
        rec.base.status = TQBFilestatus::fs_exists;
        rec.base.words_in_source_file = 321;
        list->Add(TQBEntryRef(TPhraselFilenameEntry::CreateCopy(list.get(), rec)));
    }
    return {SavedList(*list), SavedList(*NewFilenameList())};
}

// ---- A whole concordance run over a fuzzed text ----

namespace {

struct TLanguage {
    uint32_t lcid;
    uint16_t codepage;
};
// The code pages a text may be in (8-bit texts are decoded in the language's page; texts with a
// mark or valid UTF-8 are read as such whatever it is).
constexpr TLanguage kLanguages[] = {{0x0409, 1252}, {0x0419, 1251}, {0x0408, 1253}, {0x0411, 932},
                                    {0x0804, 936},  {0x041F, 1254}, {0x040D, 1255}, {0x0401, 1256}};
constexpr const char16_t* kSearchWords[] = {u"the", u"a*", u"*", u"==The==", u"<*>", u"#", u"b?nk", u"in * of"};

} // namespace

namespace {

// The lines of one run of the search word over the chosen text, as the list writes them; every
// line is shown (its cells asked for) and must point inside the text.
std::string RunOnce(const char16_t* search_word, int64_t text_bytes) {
    TQBFileDetails chosen(false, kToolConcordance);
    if (!chosen.ToolAddAFile(UTF8ToUnicode(FuzzHome() + "scratch/text.txt")))
        return {};
    T_WholePhraselHolder doc(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                             kConcordanceListType, false, false, nullptr, nullptr);
    TSearchWordItems items;
    items.AddASearchWord(search_word);
    int32_t converted = 0;
    (void)doc.MakeConcordance({}, {}, chosen, items, nullptr, nullptr, nullptr, 0, converted,
                              kConcordanceListType, bm_no_batch, false);
    TConcordanceList& lines = doc.ConcordanceList();
    for (int32_t r = 0; r < lines.Count(); ++r) {
        if (lines.Line(r)->data().byte_position >= static_cast<uint64_t>(text_bytes))
            throw EFuzzMismatch("concordance run: a line's hit lies beyond the end of its text");
        for (int32_t c = 0; c < 8; ++c)
            (void)lines.GetEntry(r)->GetAWordAsString(r, c, true);
    }
    // The lines are saved and read back as a concordance file holds them.
    const std::string once = SavedList(lines);
    auto read = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), &doc, 1);
    read->SetGridHeadings(MakeDefaultGridHeaderList(kConcordanceListType));
    TQBMemoryStream again(once);
    ExpectSame("concordance lines of a run read back", read->ReadFromStream(again));
    ExpectSameBytes("concordance lines of a run", once, SavedList(*read));
    return once;
}

// The pre-parsed cache switch of the settings, written only when it changes.
void AllowPreparsedCache(bool on) {
    static bool current = false;
    if (on == current)
        return;
    SettingsLibrary().Settings().SetValue("run", "may_save_preparsed_files", on ? u"true" : u"false");
    current = on;
}

} // namespace

// Input: a byte choosing the language (low 3 bits), the search word (next 3 bits) and whether the
// text is read a second time from the pre-parsed cache the first run wrote (bit 6; both runs must
// give the same lines), then the text's bytes.
void Fuzz_concordance_run(TFuzzInput data) {
    ResetFuzzState();
    if (data.size() < 2)
        return;
    const TLanguage language = kLanguages[data[0] & 7];
    const char16_t* search_word = kSearchWords[(data[0] >> 3) & 7];
    const bool cached = (data[0] & 0x40) != 0;
    textsett_rec32 text_settings;
    GetTextSettings(text_settings);
    if (text_settings.LCID() != language.lcid || text_settings.codepage() != language.codepage) {
        text_settings.SetLCID(language.lcid);
        text_settings.Setcodepage(language.codepage);
        SetTextSettings(text_settings);
    }
    AllowPreparsedCache(cached);
    std::error_code ignored;
    std::filesystem::remove(FuzzHome() + "scratch/text.txt.QBpreparsed", ignored);
    ScratchFile("text.txt", data.subspan(1));
    const int64_t text_bytes = static_cast<int64_t>(data.size() - 1);
    const std::string fresh = RunOnce(search_word, text_bytes);
    if (cached)
        ExpectSameBytes("lines of a run over the pre-parsed cache", fresh, RunOnce(search_word, text_bytes));
}

std::vector<std::string> Seeds_concordance_run() {
    const std::string english = "The bank of the river. A bank, banks and banking.\r\nIn spite of the rain, "
                                "the <b>bank</b> opened.\r\n\r\nA new paragraph: the end.";
    return {std::string(1, '\x00') + english,
            std::string(1, '\x09') + "\xD0\xE5\xEA\xE0 \xE8 \xE1\xE5\xF0\xE5\xE3. a \xE1\xE0\xED\xEA.",
            std::string(1, '\x03') + "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC the \x95\xB6\x8F\xCD\x81\x42",
            std::string(1, '\x0D') + "\xEF\xBB\xBF" "A b\xC3\xA1nk, the caf\xC3\xA9 and a \xF0\x9F\x98\x80 day.",
            std::string(1, '\x30') + "\xFF\xFE" + std::string("T\0h\0e\0 \0b\0a\0n\0k\0.\0", 18),
            std::string(1, '\x40') + english,
            std::string(1, '\x4D') + "\xEF\xBB\xBF" "A b\xC3\xA1nk, the caf\xC3\xA9 and a \xF0\x9F\x98\x80 day.",
            std::string(1, '\x05') + "Bu bir metin: \xFD\xF0\xFE\xE7 the ISTANBUL \xDD" "stanbul."};
}

// ---- The lists derived from the lines ----

namespace {

// The document of a derived list read from a file: the two texts of the concordance document, two
// typed search words, the default settings.
class TFuzzDerivedDocument : public testing::TFakeConcDocument,
                             public TCollocateDocumentFace,
                             public TConcPlotDocumentFace,
                             public TTimelineDocumentFace {
public:
    TFuzzDerivedDocument() {
        files = {u"/texts/a/first.txt", u"/texts/b/second.txt"};
        words = {1000, 400};
        sw_tag_flags = {false, false};
        typed_words.AddASearchWord(u"bank");
        typed_words.AddASearchWord(u"river*");
    }
    TConcSettingsRec32& Settings() override { return settings; }
    TSearchWordItems& DocumentSearchWords() override { return typed_words; }
    bool UsingLemmaList() const override { return false; }
    bool UsingStopList() const override { return false; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }
    int32_t SourceFileCount() const override { return TFakeConcDocument::SourceFileCount(); }
    UnicodeString SourceFileName(int32_t n) const override { return TFakeConcDocument::SourceFileName(n); }
    int32_t SourceFileWords(int32_t n) const override { return TFakeConcDocument::SourceFileWords(n); }
    const TConcplotChoices& PlotOptions() const override { return choices; }
    TPlotSettingsRec& PlotSettings() override { return plot_settings; }
    double SourceFileDate(int32_t n) const override { return n == 1 ? 2451545.0 : 0; }
    int32_t UnusedTextCount() const override { return 0; }
    double UnusedTextDate(int32_t /*k*/) const override { return 0; }
    int32_t UnusedTextWords(int32_t /*k*/) const override { return 0; }

    TSearchWordItems typed_words;
    TConcplotChoices choices;
    TPlotSettingsRec plot_settings = DefaultPlotSettings();
};

TFuzzDerivedDocument& DerivedDocument() {
    static TFuzzDerivedDocument document;
    return document;
}

// A plot list read stores its plot settings in the document: each input starts from the defaults,
// so that it runs the same whatever ran before it.
void ResetDerivedDocument() {
    ResetFuzzState();
    DerivedDocument().plot_settings = DefaultPlotSettings();
}

// The numbers of every row and column, as the grid and the charts ask for them.
template <class TList> void ShowNumbers(TList& list) {
    for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
        for (int32_t c = 0; c < 16; ++c)
            (void)list.NumericalData(c, r);
}

std::unique_ptr<TCollocateList> NewCollocateList() {
    return std::make_unique<TCollocateList>(EntriesClassOf<TCollocateEntry>(), &DerivedDocument(), 1);
}
std::unique_ptr<TConcPlotList> NewConcPlotList() {
    return std::make_unique<TConcPlotList>(EntriesClassOf<TConcordancePlotEntry>(), &DerivedDocument(), 1);
}
std::unique_ptr<TTimelineList> NewTimelineList() {
    return std::make_unique<TTimelineList>(EntriesClassOf<TTimeLineEntry>(), &DerivedDocument(), 1);
}

} // namespace

void Fuzz_collocate_list(TFuzzInput data) {
    ResetDerivedDocument();
    ListRoundTrip<TCollocateList>("collocates", data, [] { return NewCollocateList(); },
                                  [](TCollocateList& list) { ShowNumbers(list); });
}

std::vector<std::string> Seeds_collocate_list() {
    ResetDerivedDocument();
    std::unique_ptr<TCollocateList> list = NewCollocateList();
    TCollocateEntryRec32 r;
    r.association = 2.5f;
    r.max_position_freq = 3;
    r.total = 7;
    r.total_left = 3;
    r.total_right = 2;
    r.texts = 2;
    r.sw_number = 1;
    r.freqs = {1, 3, 2, 0, 1};
    r.w = u"caf\u00e9";
    r.search_word = u"river*";
    r.lemma_total = 9;
    r.lemma_freqs = {2, 4, 2, 0, 1};
    r.is_lemmatised = true;
    r.reserved80[0] = 0x11;
    list->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(list.get(), r, false)));
    TCollocateEntryRec32 second;
    second.total = 2;
    second.total_left = 1;
    second.total_right = 1;
    second.texts = 1;
    second.freqs = {1, 0, 0, 0, 1};
    second.w = u"the";
    second.prefix = u"(";
    second.suffix = u")";
    second.search_word = u"bank";
    list->Add(TQBEntryRef(std::make_unique<TCollocateEntry>(list.get(), second, false)));
    return {SavedList(*list), SavedList(*NewCollocateList())};
}

void Fuzz_conc_plot_list(TFuzzInput data) {
    ResetDerivedDocument();
    ListRoundTrip<TConcPlotList>("concordance plot", data, [] { return NewConcPlotList(); },
                                 [](TConcPlotList& list) {
                                     ShowNumbers(list);
                                     for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r) {
                                         const TVersion21PlotEntryRec& d = list.CPlotDatum(r);
                                         (void)list.FilenameWithSW(d);
                                         (void)list.FullFilenameFromPlot(d);
                                     }
                                 });
}

std::vector<std::string> Seeds_conc_plot_list() {
    ResetDerivedDocument();
    std::unique_ptr<TConcPlotList> list = NewConcPlotList();
    for (int32_t file = 1; file <= 2; ++file) {
        TVersion21PlotEntryRec r;
        r.divisions = 8;
        r.words_in_file = file == 1 ? 1000 : 400;
        r.plot_file_number = file;
        r.plot_search_word_number = file - 1;
        r.plot_filename = file == 1 ? u"first.txt" : u"second.txt";
        r.plot_sw_string = file == 1 ? u"bank" : u"river*";
        r.general_PlotEntryList = std::make_unique<TGeneralPlotDataList>(r.words_in_file, r.divisions);
        for (int32_t position : {7, 120, 121, 390}) {
            r.general_PlotEntryList->Add(TV2GeneralPlotDataRec{position * file / 2 + 1, u"the bank of"});
            ++r.hits;
        }
        list->Add(TQBEntryRef(std::make_unique<TConcordancePlotEntry>(list.get(), std::move(r), false)));
    }
    list->RecomputeOverallEntry();
    return {SavedList(*list), SavedList(*NewConcPlotList())};
}

void Fuzz_timeline_list(TFuzzInput data) {
    ResetDerivedDocument();
    ListRoundTrip<TTimelineList>("timeline", data, [] { return NewTimelineList(); },
                                 [](TTimelineList& list) {
                                     ShowNumbers(list);
                                     for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
                                         (void)list.TimeLineData(r);
                                 });
}

std::vector<std::string> Seeds_timeline_list() {
    ResetDerivedDocument();
    std::unique_ptr<TTimelineList> list = NewTimelineList();
    for (const char16_t* word : {u"bank", u"river*"}) {
        TTimeLineDataRec r;
        r.period_unit = 2;
        r.start_date = 2451545.0;
        r.end_date = 2452275.0;
        r.periods = 3;
        r.period_counts = {{2, 300}, {0, 500}, {5, 200}};
        for (const THitsAndWordCounts& p : r.period_counts) {
            r.hits += p.hits;
            r.words += p.words;
        }
        r.per_1000 = static_cast<float>(r.hits) * 1000.0f / static_cast<float>(r.words);
        r.search_word = word;
        list->Add(TQBEntryRef(std::make_unique<TTimeLineEntry>(list.get(), std::move(r), false)));
    }
    list->ComputeDispersion();
    return {SavedList(*list), SavedList(*NewTimelineList())};
}

// ---- The collocate-script limits and association thresholds of a settings file ----

namespace {

// The settings file of a library that holds script and checks.
std::string ScriptSettingsFile(const TCollocateScriptRec& script, const TConcgramMutualChecks& checks) {
    const UnicodeString settings = ScratchFile("seed-script.ini", std::string_view{});
    const UnicodeString handover = ScratchFile("seed-script-handover.ini", std::string_view{});
    std::unique_ptr<TSettingsLibrary> before =
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
    SetCollocateScriptSettings(script);
    SetConcgramMutualChecks(checks);
    std::string bytes;
    ReadWholeFile(settings, bytes);
    InstallSettingsLibrary(std::move(before));
    return bytes;
}

} // namespace

// The input is a settings file: the export's limits and thresholds read from it, then words and
// values tested against them; a word that passes lies within every limit read.
void Fuzz_collocate_script(TFuzzInput data) {
    ResetFuzzState();
    const UnicodeString settings = ScratchFile("settings.ini", data);
    const UnicodeString handover = ScratchFile("handover.ini", std::string_view{});
    std::unique_ptr<TSettingsLibrary> before =
        InstallSettingsLibrary(std::make_unique<TSettingsLibrary>(settings, handover));
    TCollocateScriptRec script;
    GetCollocateScriptSettings(script);
    TConcgramMutualChecks checks;
    GetConcgramMutualChecks(checks);
    InstallSettingsLibrary(std::move(before));
    for (const char16_t* word : {u"", u"a", u"cat", u"\U0001F600", u"extraordinarily"}) {
        for (int32_t n : {-1, 0, 1, 7, 1000000}) {
            if (!PassesCollocateScriptFilter(script, word, n, n))
                continue;
            ExpectSame("frequency within its limits", n >= script.Smallest(TCollocateScriptRec::Frequency) &&
                                                          n <= script.Largest(TCollocateScriptRec::Frequency));
        }
    }
    for (float v : {kAssociationNotComputable, -1.0f, 0.0f, 3.5f, 1e30f}) {
        TRelationshipArray values;
        values.fill(v);
        (void)PassesRelationshipThresholdTests(checks, values);
    }
}

std::vector<std::string> Seeds_collocate_script() {
    TCollocateScriptRec script = DefaultCollocateScriptSettings();
    script.SetSmallest(TCollocateScriptRec::WordLength, 3);
    script.SetLargest(TCollocateScriptRec::Frequency, 1000);
    script.SetSmallest(TCollocateScriptRec::CollocateTotal, 2);
    TConcgramMutualChecks checks = DefaultConcgramMutualChecks();
    checks.Settested(1, true);
    checks.Setthreshold(1, 3.0f);
    checks.Settested(4, true);
    checks.Setthreshold(4, 6.63f);
    checks.Setany_passes(true);
    return {ScriptSettingsFile(script, checks),
            ScriptSettingsFile(DefaultCollocateScriptSettings(), DefaultConcgramMutualChecks()),
            "[collocate script]\nword_length = 0, -5\nword_frequency = 2147483647, -2147483648\n"
            "[concgram checks]\nthresholds = nan, inf, -inf, 1e39, 0, 1\ntested = true, true, true, true, "
            "true, true\n"};
}

} // namespace phrasel::fuzz

// ---- The whole concordance file ----

namespace phrasel::fuzz {

namespace {

std::unique_ptr<T_WholePhraselHolder> NewConcordanceDocument() {
    return std::make_unique<T_WholePhraselHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                  TOnFileInformation{}, kConcordanceListType, false, false,
                                                  nullptr, nullptr);
}

// Reads a whole concordance file (header first) into doc.
bool ReadConcordanceFile(T_WholePhraselHolder& doc, const std::string& bytes) {
    TQBMemoryStream in(bytes);
    return doc.StartReadFromStream(in) && doc.ReadWholeFromStream(in);
}

std::string WriteConcordanceFile(T_WholePhraselHolder& doc) {
    TQBMemoryStream out;
    if (!doc.StartSaveToFile(out, 20, 100) || !doc.SaveToStream(out))
        throw EFuzzMismatch("concordance file: a document read could not be written");
    return out.TakeBytes();
}

} // namespace

// Input: a whole concordance results file. What reads is written, read back and written again to
// the same bytes.
void Fuzz_concordance_file(TFuzzInput data) {
    ResetFuzzState();
    std::unique_ptr<T_WholePhraselHolder> first = NewConcordanceDocument();
    if (!ReadConcordanceFile(*first, Bytes(data)))
        return;
    const std::string once = WriteConcordanceFile(*first);
    std::unique_ptr<T_WholePhraselHolder> second = NewConcordanceDocument();
    ExpectSame("concordance file read back", ReadConcordanceFile(*second, once));
    ExpectSameBytes("concordance file", once, WriteConcordanceFile(*second));
}

// Seeds: files of runs over a small text, with and without the derived lists.
std::vector<std::string> Seeds_concordance_file() {
    ResetFuzzState();
    ScratchFile("text.txt", "The bank of the river. A bank, banks and banking.\r\nIn spite of the rain, the "
                                    "bank opened.\r\n\r\nThe river bank: the end of the bank.");
    std::vector<std::string> seeds;
    for (bool with_lists : {false, true}) {
        TQBFileDetails chosen(false, kToolConcordance);
        if (!chosen.ToolAddAFile(UTF8ToUnicode(FuzzHome() + "scratch/text.txt")))
            return seeds;
        std::unique_ptr<T_WholePhraselHolder> doc = NewConcordanceDocument();
        TSearchWordItems items;
        items.AddASearchWord(u"bank");
        items.AddASearchWord(u"river");
        int32_t converted = 0;
        (void)doc->MakeConcordance({}, {}, chosen, items, nullptr, nullptr, nullptr, 0, converted,
                                   kConcordanceListType, bm_no_batch, false);
        if (with_lists) {
            doc->ComputeCollocates();
            doc->ComputeClusters(false);
            doc->ComputePatterns();
            doc->ComputePlot(false);
            doc->ComputeTimeline();
        } else {
            doc->work_done = {};
        }
        seeds.push_back(WriteConcordanceFile(*doc));
    }
    return seeds;
}

} // namespace phrasel::fuzz
