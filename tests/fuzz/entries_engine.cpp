// Fuzz entries of the engine's readers: the concordance-line list and the source-file list of a
// concordance file, and a whole concordance run over a fuzzed text in several code pages.

#include <filesystem>
#include <memory>

#include "engine/collocate_script.h"
#include "engine/phrasel_base.h"
#include "engine/phrasel_document.h"
#include "engine/phrasel_entry.h"
#include "engine/phrasel_filenames.h"
#include "framework/headings.h"
#include "platform/batch_procs.h"
#include "platform/association.h"
#include "platform/conc_settings_rec.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "platform/codepage.h"
#include "platform/textsett_rec32.h"
#include "platform/tokbuf.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "text/chosenfilesbaseU_new.h"
#include "text/search_words.h"

namespace phrasel::fuzz {

namespace {

template <class TList> std::string SavedList(TList& list) {
    TQBMemoryStream s;
    if (!list.SaveToStream(s))
        throw EFuzzMismatch("a list that was read could not be written again");
    return s.TakeBytes();
}

// Reads into a fresh list; when that works, writes it, reads that into another and writes again.
template <class TList, class TMake> void ListRoundTrip(std::string_view what, TFuzzInput data, TMake make) {
    std::unique_ptr<TList> first = make();
    TQBMemoryStream in(Bytes(data));
    if (!first->ReadFromStream(in))
        return;
    for (int32_t r = 0; r < first->Count(); ++r)
        for (int32_t c = 0; c < 8; ++c)
            if (TQBBaseListObject* e = first->GetEntry(r))
                (void)e->GetAWordAsString(r, c, true);
    const std::string once = SavedList(*first);
    std::unique_ptr<TList> second = make();
    TQBMemoryStream again(once);
    ExpectSame(std::string(what) + " read back", second->ReadFromStream(again));
    ExpectSameBytes(what, once, SavedList(*second));
}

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
