// Fuzz entries of the word-list layer's readers: a whole word-list file (its word list, statistics
// and key words, or its detailed-consistency list), the key-words stream and the
// detailed-consistency stream, the key-words database stream and the key-words plot, link and
// cluster lists on their own, the word-counting tree over a prepared buffer of any characters
// and kinds, word-list making over two texts of any bytes, and the four files of a corpus index
// (token file, type file, and the statistics and section-start files read with an index).

#include <memory>

#include "framework/headings.h"
#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/filenames.h"
#include "platform/files.h"
#include "platform/settings_records.h"
#include "tests/fuzz/fuzz_entries.h"
#include "tests/fuzz/fuzz_entries_list.h"
#include "tests/wordlists/detailed_consistency_test_support.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "text/chosen_texts.h"
#include "text/text_reader.h"
#include "wordlists/detailed_consistency.h"
#include "wordlists/index_files.h"
#include "wordlists/index_clusters.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_relationships.h"
#include "wordlists/index_lookups.h"
#include "wordlists/keyword_links.h"
#include "wordlists/keyword_list.h"
#include "wordlists/keyword_plot.h"
#include "wordlists/keywords_database.h"
#include "wordlists/moving_window.h"
#include "wordlists/mutual_info_list.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"
#include "wordlists/wordlist_making.h"
#include "wordlists/wordlist_tree.h"

namespace phrasel::fuzz {

namespace {

// Makes an empty document with no callbacks and null for both pointers, so loading or saving it
// runs no code of a host window. The type defaults to a plain word list; the seeds pass the
// key-word and detailed-consistency types to get files of those kinds. A reader starts from the
// default type whatever the input turns out to hold.
std::unique_ptr<T_WholeWordlistHolder> NewWordlistDocument(TListType type = kWordListType) {
    return std::make_unique<T_WholeWordlistHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, type, false, false, nullptr,
                                                   nullptr);
}

// Both the fuzz entry and its seeds get their lists here, so a seed is written and read with the
// same Unicode flag and the same grid headings. A change to this setup changes the stored seeds
// along with the reader's starting state.
std::unique_ptr<TKeyWordList> NewKeyWordList() {
    auto list = std::make_unique<TKeyWordList>(EntriesClassOf<TKeyWordEntry>(), kKeyWordsTool);
    list->SetUnicode(true);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKeyWordListType));
    return list;
}

// Builds the record first and then hands it over: the entry takes its character mode from the
// list, so the list's Unicode flag must be set before the first call. The text count is fixed at
// 1.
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
    // Rows go in as cat, the, mat and are put in order here, once the last one is added; a row
    // added after this line would stand outside the alphabetical order.
    keys.DoAlphabeticalAscendingSort();
    keys.Settings.Setstudy_tokens(69);
    keys.Settings.Setreference_tokens(1000000);
    keys.Settings.Setmax_wanted(500);
}

std::unique_ptr<TDetailedConsistencyList> NewDetailedConsistencyList() {
    auto list = std::make_unique<TDetailedConsistencyList>(EntriesClassOf<TDetailedConsistencyEntry>(),
                                                           nullptr, kWordlistTool);
    list->SetUnicode(true);
    testing_support::GiveDetailedConsistencyHeadings(*list, 0);
    return list;
}

// The numbers and cells of every row, as the grid asks for them.
template <class TList> void ShowEveryRow(TList& list) {
    // Asks for the same twelve columns whatever the list type, so NumericalData has to cope with a
    // column number the list may not use. The results are dropped: the walk is there to make the
    // list compute a value from whatever numbers were read. An empty list is left at once.
    for (int32_t r = 0; r < list.Count(); ++r)
        for (int32_t c = 0; c < 12; ++c)
            (void)list.NumericalData(c, r);
}

// Saves the document under the name and returns the file's bytes. A failure to save or to read
// back throws EFuzzMismatch, since a document that was accepted has to be storable; a refused
// input, by contrast, is no error and is handled by the caller before this point. The seeds go
// through here too, so a seed that can't be saved also throws.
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
    // The reset comes before any other work in every entry here, so that an input starts from the
    // same state whichever input ran before it and a failure can be repeated from its bytes alone.
    ResetFuzzState();
    std::unique_ptr<T_WholeWordlistHolder> first = NewWordlistDocument();
    // Refusing malformed bytes is a correct outcome, so the entry ends without a complaint. The
    // checks below apply to input the reader has accepted.
    if (!first->ReadWholeFromFile(ScratchFile("in.wordlist", data), kWordlistTool))
        return;
    // The three lists are walked though an input may fill just one of them; the others then have
    // no rows. The walks and the rank computation come before the save, so the bytes written are
    // those of the document after it has been shown.
    ShowEveryRow(first->Words());
    ShowEveryRow(first->KeywordsList());
    ShowEveryRow(first->DetailedConsistencyList());
    (void)first->ComputedRankOrdersOfWords();
    const UnicodeString saved = ScratchFile("saved.wordlist", std::string_view{});
    // The raw input is not compared with this output, because a reader may accept forms that the
    // writer stores differently. What must hold is that the written form is stable: reading it and
    // writing it again gives the same bytes.
    const std::string once = SavedDocument(*first, saved);
    std::unique_ptr<T_WholeWordlistHolder> second = NewWordlistDocument();
    ExpectSame("word-list file read back", second->ReadWholeFromFile(saved, kWordlistTool));
    // The second save goes to the same file name. That works because the second document has
    // finished reading the file and the first result is held in memory; moving this save before
    // the read would leave nothing independent to compare.
    ExpectSameBytes("word-list file", once, SavedDocument(*second, saved));
}

std::vector<std::string> Seeds_wordlist_file() {
    std::vector<std::string> seeds;
    // One scratch name serves every seed: SavedDocument returns the bytes before the next document
    // overwrites the file.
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
        // The texts are added with b before a, so the statistics rows do not stand in name order.
        // Each has 30 tokens, and the overall figure set after the loop is their sum, 2 * 30 = 60;
        // adding a text means changing that total as well.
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
        // A document of the key-word type, with its word list left empty. The first seed instead
        // carries key words inside a document of the word-list type, so both ways of storing them
        // are covered.
        std::unique_ptr<T_WholeWordlistHolder> keys = NewWordlistDocument(kKeyWordListType);
        keys->KeywordsList().SetUnicode(true);
        FillKeyWords(keys->KeywordsList());
        seeds.push_back(SavedDocument(*keys, name));
    }
    // A document with no rows at all, which gives the fuzzer the shortest file the writer
    // produces.
    seeds.push_back(SavedDocument(*NewWordlistDocument(), name));
    {
        // The detailed-consistency type is chosen when the document is made, and its list is then
        // filled with the three texts of the test support code. This is the seed that gives
        // ShowEveryRow rows in that list.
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
    // ListRoundTrip gets two functions: one that makes an empty list ready for reading and one
    // that exercises a list after it has been read. The same factory makes the seeds, so both
    // sides agree on headings and character mode.
    ListRoundTrip<TKeyWordList>(
        "key words", data, [] { return NewKeyWordList(); }, [](TKeyWordList& list) { ShowEveryRow(list); });
}

std::vector<std::string> Seeds_keyword_list() {
    // Two seeds: a list with the three sample key words, and one without rows, which shows the
    // fuzzer what a valid stream looks like when its count is zero.
    std::unique_ptr<TKeyWordList> list = NewKeyWordList();
    FillKeyWords(*list);
    return {SavedList(*list), SavedList(*NewKeyWordList())};
}

// ---- The detailed-consistency stream ----

void Fuzz_detailed_consistency_list(TFuzzInput data) {
    ResetFuzzState();
    // The visitor goes further than the main rows: it also walks the relations list that hangs on
    // this list, and then runs the final update over the list's own texts, so figures derived from
    // the numbers read are computed as well.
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
    // The factory switches Unicode on, so it is switched off again here, and before the rows are
    // added, because entries made later may depend on the mode. The word has an accented letter,
    // which makes the narrow form convert a character beyond ASCII.
    narrow->SetUnicode(false);
    testing_support::FillDetailedConsistency(
        *narrow, {{u"a.txt", {{u"caf\u00e9", 2}}}, {u"b.txt", {{u"caf\u00e9", 1}}}});
    return {SavedList(*list), SavedList(*narrow), SavedList(*NewDetailedConsistencyList())};
}

// ---- The word-counting tree ----

namespace {

// A buffer's bytes: per character its UTF-16 unit and its kind, each little-endian.
void AppendCharacters(std::string& bytes, UnicodeStringView text, int32_t kind = -1) {
    // Writes four bytes per character, the layout Fuzz_wordlist_tree takes apart. With the default
    // kind of -1 the kind is looked up for the character itself; any other value is used for the
    // whole text, which is how a tag gets one kind for all its characters. For example "<" with
    // kind 0x880E becomes 3C 00 0E 88.
    for (char16_t c : text) {
        uint16_t k = static_cast<uint16_t>(kind);
        if (kind < 0)
            GetStringTypeExNT2000(0x0409, &c, 1, &k);
        // The bytes are split by shifting rather than copied from memory, so the seeds are the
        // same on a machine of either byte order and match the shifts used for decoding.
        for (uint16_t v : {static_cast<uint16_t>(c), k}) {
            bytes.push_back(static_cast<char>(v & 0xFF));
            bytes.push_back(static_cast<char>(v >> 8));
        }
    }
}

} // namespace

// The first byte chooses the rules (bit 0 numbers kept, bit 1 tags in the words' place, bit 2 exact
// word lengths, the rest the maximum length less 1); the others are the buffer. Every entry the walk
// makes must keep to the rules.
void Fuzz_wordlist_tree(TFuzzInput data) {
    ResetFuzzState();
    if (data.empty())
        return;
    const uint8_t selector = data[0];
    // One byte is the selector and each character takes four, so an incomplete group at the end is
    // ignored: an input of 10 bytes gives 9 / 4 = 2 characters. A lone selector byte gives 0
    // characters, and the tree must cope with an empty buffer.
    const int32_t characters = static_cast<int32_t>((data.size() - 1) / 4);
    UnicodeString text(static_cast<size_t>(characters), u' ');
    // The kinds have two elements more than the text, both left at 0, so a look at the kind just
    // after the last character, or one further, stays inside the vector and finds no tag or letter
    // there.
    std::vector<uint16_t> kinds(static_cast<size_t>(characters) + 2, 0);
    for (int32_t i = 0; i < characters; ++i) {
        // Skips the selector byte and the groups before this one: character 2 starts at byte 1 + 4
        // * 2 = 9. The bytes are unsigned, so a value of 0x80 or more is not sign-extended when it
        // is shifted and combined.
        const uint8_t* at = data.data() + 1 + 4 * i;
        text[static_cast<size_t>(i)] = static_cast<char16_t>(at[0] | at[1] << 8);
        kinds[static_cast<size_t>(i)] = static_cast<uint16_t>(at[2] | at[3] << 8);
    }
    std::unique_ptr<T_WholeWordlistHolder> doc = NewWordlistDocument();
    doc->Words().SetUnicode(true);
    doc->TextSettings().Setnumbers_included((selector & 1) != 0);
    doc->TextSettings().Setword_list_tag_treatment((selector & 2) != 0 ? 2 : 0);
    // The top five bits give 0 to 31, so the maximum runs from 1 to 32 and can't be 0, which would
    // contradict the minimum of 1 set below. A selector of 0x20 gives 1 + 4 = 5.
    const int32_t maximum = 1 + (selector >> 3);
    doc->WordlistSettings.Setmax_word_length(static_cast<uint8_t>(maximum));
    doc->WordlistSettings.Setmin_word_length(1);
    doc->WordlistSettings.Settoken_limit(5);
    // The tree is given the document by reference, and the settings above are made before it
    // exists. Keep that order: settings changed after this line may come too late for what the
    // tree takes from them at the start.
    TWordlistTree tree(*doc, one_text_stats_rec{});
    tree.SetUnicode(true);
    tree.StartText(1);
    TTagsFoundArray found{};
    // Counts the characters whose kind lies from 0x880E to 0x8815, in eight slots numbered from 0.
    // It counts characters, not tags: "<s>" with kind 0x880E adds 3 to slot 0. A kind below 0x8800
    // gives a negative code, since the subtraction is done in int, and the range check drops it.
    for (int32_t i = 0; i < characters; ++i) {
        const int32_t code = kinds[static_cast<size_t>(i)] - 0x8800;
        if (code >= 14 && code <= 21)
            ++found[static_cast<size_t>(code - 14)];
    }
    // The counts must be handed over before the buffer is processed, as they tell the tree which
    // markers the coming text holds.
    tree.SetArrayOfTagsFound(found);
    tree.Processed_Buffer(text.data(), kinds.data(), characters, 0, true);
    // The walk moves the counted types into the document, whose word list was empty until now.
    // Three figures must therefore agree: the number the walk returns, the tree's own counter and
    // the rows in the list.
    const int32_t entries = tree.WalkIntoWordList();
    if (entries != tree.Counter() || entries != doc->Words().Count())
        throw EFuzzMismatch("word-counting tree: the walk made another number of entries than types");
    // A token needs at least one character, so a buffer of n characters can't give more than n
    // tokens. A negative figure would point to a counter that was never set or ran over.
    if (tree.Clearables.wd_contagems[0] < 0 || tree.Clearables.wd_contagems[0] > characters)
        throw EFuzzMismatch("word-counting tree: a token count outside the buffer");
    int64_t frequencies = 0;
    for (int32_t r = 0; r < doc->Words().Count(); ++r) {
        // A single text was started, so every entry must report exactly one file; it must also
        // have a word and have been seen at least once, or the tree made a node for nothing. The
        // sum is kept in 64 bits so that adding up the rows can't overflow.
        const TWordlist_entry_rec& e = doc->Words().WordEntry(r)->Data();
        frequencies += e.f;
        if (e.w.empty() || e.f < 1 || e.n_files != 1)
            throw EFuzzMismatch("word-counting tree: an empty word or a count out of range");
        // The length limit is tested when bits 1 and 2 of the selector are both clear. Length is
        // counted in UTF-16 units, so a character outside the basic plane counts as 2 towards the
        // maximum.
        if ((selector & 6) == 0 && static_cast<int32_t>(e.w.size()) > maximum)
            throw EFuzzMismatch("word-counting tree: a word longer than the maximum");
    }
    // Running tokens may include words that the rules keep out of the list, so the sum of the
    // entries may be lower. A higher sum is the error: some occurrence was then counted twice.
    if (frequencies > tree.RunningTokens())
        throw EFuzzMismatch("word-counting tree: more words counted than tokens");
}

std::vector<std::string> Seeds_wordlist_tree() {
    std::vector<std::string> seeds;
    // The selector is 32: the low three bits are clear, so numbers are not kept, and the maximum
    // is 1 + 4 = 5. The text has a number, a word starting with a digit and words far over that
    // limit, and it takes the check on word length in the fuzz entry.
    std::string plain(1, static_cast<char>(4 << 3));
    AppendCharacters(plain, u"The cat sat on the mat; 42 cats, 3d films and extraordinarily long words.");
    seeds.push_back(plain);
    // The shift binds tighter than the bar, so this is 1 + 56 = 57: numbers kept and a maximum of
    // 1 + 7 = 8. The pieces below mix plain text with opening and closing markers whose kinds fall
    // in the counted range, giving slots 0, 1, 4 and 5 the values 3, 4, 3 and 4.
    std::string marked(1, static_cast<char>(1 | 7 << 3));
    AppendCharacters(marked, u"<s>", 0x8800 + 14);
    AppendCharacters(marked, u"one two");
    AppendCharacters(marked, u"</s>", 0x8800 + 15);
    AppendCharacters(marked, u" wo");
    // These two characters get the kind 0x0800 in the middle of "word", so the tree meets a word
    // whose two halves are parted by something that is not ordinary text.
    AppendCharacters(marked, u"  ", 0x0800);
    AppendCharacters(marked, u"rd dog");
    AppendCharacters(marked, u"<NN>", 0x0801);
    AppendCharacters(marked, u" ");
    AppendCharacters(marked, u"<h>", 0x8800 + 18);
    AppendCharacters(marked, u"a title");
    AppendCharacters(marked, u"</h>", 0x8800 + 19);
    seeds.push_back(marked);
    // The selector is 2 + 24 = 26: tags stand in the words' place and the maximum is 1 + 3 = 4.
    // The two tags differ in the low part of their kind, 1 and 2, and both lie outside the range
    // of the counted markers.
    std::string tags(1, static_cast<char>(2 | 3 << 3));
    AppendCharacters(tags, u"<VB>", 0x0801);
    AppendCharacters(tags, u"ran cat");
    AppendCharacters(tags, u"<NN>", 0x0802);
    AppendCharacters(tags, u" caf\u00e9 na\u00efve ");
    seeds.push_back(tags);
    return seeds;
}

// ---- The key-words database stream ----

namespace {

// A database of four texts: cat in 1, 2 and 4, dog in 2 and 4, the cat in 3, with related clusters.
std::unique_ptr<TKWDBList> SampleDatabase() {
    auto db = std::make_unique<TKWDBList>(nullptr);
    // The calls have a fixed order: the database is begun, its settings made, each text's key
    // words added, the whole finished with the number of texts, and only then are related clusters
    // computed, since they need the complete set.
    db->BeganTheDatabase();
    db->fSettings.Setmin_texts_key_in(1);
    const std::vector<std::vector<UnicodeString>> texts = {
        {u"cat"}, {u"cat", u"dog"}, {u"the cat"}, {u"cat", u"dog"}};
    int32_t n = 0;
    for (const std::vector<UnicodeString>& words : texts) {
        // The list lives for one round of the loop, so AddToDatabase must have taken what it needs
        // before it returns. Each list carries one statistics row that names its text; the counter
        // goes up while that name is built and is then used for the frequencies, so text 2 is
        // /corpus/t2.txt with frequencies of 3 * 2 = 6.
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
    // The counter has reached 4 by now, the number of texts added. Passing another figure here
    // would make the database disagree with its own rows.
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
            // For each row the associates are first shown as a cell and then copied to a list of
            // their own. That list is used only when the copy reports at least one associate; with
            // none, nothing is assumed about the pointer.
            for (int32_t r = 0; r < db.Count(); ++r) {
                (void)db.AssociatesCellText(db.KWDBEntry(r)->data);
                if (db.CopyAssociates(r) > 0)
                    ShowEveryRow(*db.fAssociatesList);
            }
            (void)db.ExportAsText(ScratchFile("export.txt", std::string_view{}));
            // What a key-words document does after merging: the read numbers computed with again.
            db.ComputeRelatedClusters();
            // Associates are computed against the text count that came out of the stream, not one
            // counted here, so an odd count in a damaged file reaches this computation as well.
            db.ComputeAssociates(db.TextsInDatabase());
        });
}

std::vector<std::string> Seeds_keywords_database() {
    std::vector<std::string> seeds = {SavedList(*SampleDatabase()),
                                      SavedList(*std::make_unique<TKWDBList>(nullptr))};
    // The older forms of the stream (versions 10 and 11).
    for (const char* version : {"10", "11"}) {
        std::string bytes;
        // The fixtures are looked up under the source folder fixed at build time. One that can't
        // be read is left out without an error, so the number of seeds is between 2 and 4
        // depending on where the program runs.
        if (ReadWholeFile(UTF8ToUnicode(std::string(PHRASEL_SOURCE_DIR) + "/tests/fixtures/wordlists/kwdb_v" +
                                        version + ".bin"),
                          bytes))
            seeds.push_back(bytes);
    }
    return seeds;
}

// ---- The key-words plot, link and cluster lists ----

namespace {

// The plot lists ask their owner for the display settings; this owner answers with a plain default
// record and has no window behind it.
class TFuzzPlotOwner : public TPlottingListOwner {
public:
    TPlotSettingsRec& PlotSettings() override { return settings; }
    TPlotSettingsRec settings;
};

TFuzzPlotOwner& PlotOwner() {
    // The lists keep a pointer to the owner, so it is static and outlives them. It is also shared:
    // a setting changed through one list would still be in force for the next input.
    static TFuzzPlotOwner owner;
    return owner;
}

// The owner's address, the code page and the language are the same for the sample lists and the
// lists being read, so a round trip differs in nothing but the rows.
std::unique_ptr<TKWPlotList> NewKWPlotList() {
    auto list = std::make_unique<TKWPlotList>(&PlotOwner(), 1252, 0x0409);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kKWPlotListType));
    return list;
}

// Declared ahead of its definition because LinkedPlots, which comes first, fills its rows with it.
void AddKWPlotRow(TKWPlotList& list, UnicodeString w, float keyness,
                  std::initializer_list<int32_t> positions);

// The plot rows the links of a fuzzed link list name.
TKWPlotList& LinkedPlots() {
    // Built on the first call and kept for the whole run, as the link lists hold a pointer to it.
    // It has just two rows, cat and mat, while a fuzzed link can name any row number, so looking
    // up a row that does not exist is part of what gets tested.
    static std::unique_ptr<TKWPlotList> plots = [] {
        std::unique_ptr<TKWPlotList> made = NewKWPlotList();
        AddKWPlotRow(*made, u"cat", 3, {1});
        AddKWPlotRow(*made, u"mat", 2, {2});
        return made;
    }();
    return *plots;
}

// The plots must exist before the link list that refers to them; calling LinkedPlots in the
// argument sees to that.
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

// The 200 words and 8 divisions are given twice, in the record and to the plot data, and the two
// must agree. The hit count is taken from the positions, so it can't drift from them; the samples
// keep their positions below 200. The record owns the plot data through a unique pointer, so it is
// moved into the entry, not copied.
void AddKWPlotRow(TKWPlotList& list, UnicodeString w, float keyness,
                  std::initializer_list<int32_t> positions) {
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
    // The rows of the overall line are numbered after the ordinary ones, so the loop runs over
    // both counts: 2 entries and 1 overall row are asked for as rows 0 to 2.
    for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
        for (int32_t c = 0; c < 10; ++c) {
            (void)list.NumericalData(c, r);
            // The drawing call gets a copy of the row number, so that if it changes its argument
            // the loop counter is not disturbed.
            int32_t row = r;
            (void)list.DrawgridDataRec(c, row, list.BaseGridKind, true);
        }
}

} // namespace

void Fuzz_keyword_plot_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWPlotList>(
        "key-words plot", data, [] { return NewKWPlotList(); },
        [](TKWPlotList& list) {
            ShowKWRows(list);
            // Fetching the plot of an overall row takes a different path from that of an ordinary
            // entry, so the same extended range is used here.
            for (int32_t r = 0; r < list.Count() + list.OverallCount(); ++r)
                (void)list.PlotListOfRow(r);
        });
}

std::vector<std::string> Seeds_keyword_plot_list() {
    std::unique_ptr<TKWPlotList> list = NewKWPlotList();
    // The first word has hits near the start and at 199, the last of the 200 words, so both ends
    // of the plot are used; the second has a single hit and accented letters.
    AddKWPlotRow(*list, u"cat", 12.5f, {3, 40, 199});
    AddKWPlotRow(*list, u"\u00e9t\u00e9", 4.0f, {7});
    // The overall entry sums up the rows, so it is computed once both are in, with the same 8
    // divisions they were built with. The line is switched on after it has something to show.
    list->ComputeOverallEntry(8);
    list->SetShowingOverallLine(true);
    return {SavedList(*list), SavedList(*NewKWPlotList())};
}

void Fuzz_keyword_link_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWLinkList>(
        "key-word links", data, [] { return NewKWLinkList(); },
        [](TKWLinkList& list) {
            ShowKWRows(list);
            // The linked words are fetched for the ordinary rows alone, since an overall row has
            // no link data of its own. This is the step that follows the link numbers read from
            // the stream into the plot rows.
            for (int32_t r = 0; r < list.Count(); ++r)
                (void)list.LinkedWordsText(list.LinkData(r));
        });
}

std::vector<std::string> Seeds_keyword_link_list() {
    std::unique_ptr<TKWLinkList> list = NewKWLinkList();
    // One entry has two links and the other none, so the stream holds both a filled and an empty
    // array. In the first, the two arrays have the same length, one figure for each link.
    list->Add(TQBEntryRef(
        std::make_unique<TKWLinkEntry>(list.get(), true, TKWLink_entry_rec{5, u"cat", {1, 2}, {3, 1}})));
    list->Add(
        TQBEntryRef(std::make_unique<TKWLinkEntry>(list.get(), true, TKWLink_entry_rec{2, u"mat", {}, {}})));
    return {SavedList(*list), SavedList(*NewKWLinkList())};
}

void Fuzz_keyword_cluster_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TKWClusterList>(
        "key-word clusters", data, [] { return NewKWClusterList(); },
        [](TKWClusterList& list) { ShowKWRows(list); });
}

std::vector<std::string> Seeds_keyword_cluster_list() {
    std::unique_ptr<TKWClusterList> list = NewKWClusterList();
    // One phrase contains the gap mark "[..]" and the other is made of neighbouring words, so both
    // shapes of cluster text are stored.
    list->Add(TQBEntryRef(
        std::make_unique<TKWLinkClusterEntry>(list.get(), true, TKWLinkClusterRec{u"cat [..] mat", 4})));
    list->Add(TQBEntryRef(
        std::make_unique<TKWLinkClusterEntry>(list.get(), true, TKWLinkClusterRec{u"cat sat", 1})));
    return {SavedList(*list), SavedList(*NewKWClusterList())};
}

// ---- The mutual-information list ----

namespace {

std::unique_ptr<TMutualInfoList> NewMutualInfoList() {
    // No index stands behind the list: the handler is null and the index name empty. Reading and
    // showing rows must therefore work without looking anything up in an index.
    return std::make_unique<TMutualInfoList>(nullptr, u"", TMutual_info_settings32{}, 1252, 0x0409);
}

} // namespace

void Fuzz_mutual_info_list(TFuzzInput data) {
    ResetFuzzState();
    ListRoundTrip<TMutualInfoList>(
        "mutual information", data, [] { return NewMutualInfoList(); },
        [](TMutualInfoList& list) {
            // The column loop goes one past the standard columns, so a request for the first
            // column beyond them is made for every row too.
            for (int32_t r = 0; r < list.Count(); ++r)
                for (int32_t c = 0; c < kMutualInfoStandardColumns + 1; ++c) {
                    (void)list.NumericalData(c, r);
                    int32_t row = r;
                    (void)list.DrawgridDataRec(c, row, list.BaseGridKind, true);
                }
            // A sort needs two rows to do anything. The sort column is recorded before the sort
            // starts, with the same number 12 in both calls, and the range includes both ends,
            // hence Count() - 1. The scores come from the input, so comparisons must hold up for
            // odd values such as NaN.
            if (list.Count() > 1) {
                list.SetSortItemIndex(0, 12);
                list.DoASort(12, 0, list.Count() - 1, false);
            }
        });
}

std::vector<std::string> Seeds_mutual_info_list() {
    std::unique_ptr<TMutualInfoList> list = NewMutualInfoList();
    list->SetSourceIndexFilename(u"/corpus/news");
    TMutualInfo_rec a;
    a.p1 = u"strong";
    a.p2 = u"tea";
    a.f1 = 40;
    a.f2 = 25;
    a.joint = 7;
    a.n_files = 3;
    a.commonest_gap_size = 1;
    a.scores = {0.2f, 4.5f, 10.1f, 12.0f, 30.5f, 2.4f};
    a.w1 = 4;
    a.w2 = 9;
    // The second record starts as a copy, so its scores and most counts equal those of the first;
    // the words and the joint count differ. Equal scores let a sort meet ties.
    TMutualInfo_rec b = a;
    b.p1 = u"\u00e9t\u00e9";
    b.p2 = u"chaud";
    b.joint = 2;
    list->Add(TQBEntryRef(std::make_unique<TMutualInfoEntry>(list.get(), true, a)));
    list->Add(TQBEntryRef(std::make_unique<TMutualInfoEntry>(list.get(), true, b)));
    std::unique_ptr<TMutualInfoList> narrow = NewMutualInfoList();
    // The list's flag and the flag given to the entry are both switched to narrow; they have to
    // agree, as the entry's text is kept in the form its own flag says. The words strong and tea
    // need no conversion beyond ASCII.
    narrow->SetUnicode(false);
    narrow->Add(TQBEntryRef(std::make_unique<TMutualInfoEntry>(narrow.get(), false, a)));
    // A list without the marker: the counted name first.
    std::string unmarked = SavedList(*list);
    // Cuts the four marker bytes from the front of a stream that is otherwise complete, so the
    // reader has to tell from the first bytes which of the two layouts it has.
    unmarked.erase(0, 4);
    return {SavedList(*list), SavedList(*NewMutualInfoList()), SavedList(*narrow), unmarked};
}

// ---- Word-list making ----

namespace {

// The list and the figures of a run over the texts, as text.
std::string MadeList(const std::vector<UnicodeString>& texts, int32_t threads) {
    // Makes a word list with the given number of threads and turns it into text, so two runs can
    // be compared as strings. An entry becomes a line such as "cat 3/2", the last number being its
    // count of texts; totals and a line per text follow. The thread setting is global, so it is
    // put back to 0 after the run.
    SetWordlistRunThreads(threads);
    TQBFileDetails chosen(false, kToolWordList);
    for (const UnicodeString& t : texts)
        chosen.ToolAddAFile(t);
    std::unique_ptr<T_WholeWordlistHolder> doc = NewWordlistDocument();
    // These limits are fixed here, not taken from the input, so both runs of a comparison use the
    // same rules whatever the text is.
    doc->WordlistSettings.Setmin_word_length(1);
    doc->WordlistSettings.Setmax_word_length(50);
    doc->WordlistSettings.Settoken_limit(7);
    int32_t converted = 0;
    doc->MakeWordlist(chosen, 0, converted, kWordListType);
    SetWordlistRunThreads(0);
    std::string made;
    int64_t sum = 0;
    for (int32_t r = 0; r < doc->Words().Count(); ++r) {
        const TWordlist_entry_rec& e = doc->Words().WordEntry(r)->Data();
        made += UnicodeToUTF8(e.w) + " " + std::to_string(e.f) + "/" + std::to_string(e.n_files) + "\n";
        sum += e.f;
    }
    const one_text_stats_rec& overall = doc->StatsList().Overall_stats;
    // Every word counted in the list, and every number counted as "#", is one occurrence of an entry.
    const int64_t counted = int64_t{overall.tokens_used_stats().count} + overall.numbers_removed();
    if (sum != counted)
        throw EFuzzMismatch("the frequencies of the word list (" + std::to_string(sum) +
                            ") differ from the words and numbers counted (" + std::to_string(counted) + ")");
    // The totals go into the text as well, so a run that builds the right list but gets a figure
    // such as the sentence count wrong still differs.
    made += "tokens " + std::to_string(overall.tokens()) + " types " + std::to_string(overall.types()) +
            " sentences " + std::to_string(overall.sentence_stats().count) + " sttr " +
            std::to_string(overall.sttr_stats().count) + "\n";
    for (int32_t i = 0; i < doc->StatsList().Count(); ++i) {
        // A row of another class is passed over, so a missing line in the result, not a bad cast,
        // is what such a row would lead to.
        const auto* row = dynamic_cast<const TStatsEntry*>(doc->StatsList().GetEntry(i));
        if (row)
            made += "text " + std::to_string(row->BaseData().tokens()) + " " +
                    std::to_string(row->BaseData().types()) + "\n";
    }
    return made;
}

} // namespace

// The first byte chooses the reader's chunk size (bits 0 to 2: 16 bytes times a power of two,
// 7 the standard size); the rest is cut in two texts at its middle. The list and its figures must
// be the same with one thread and with three, and the frequencies must add up to the tokens.
void Fuzz_wordlist_run(TFuzzInput data) {
    ResetFuzzState();
    if (data.size() < 2)
        return;
    const int32_t power = data[0] & 7;
    // Each step makes the chunk four times as large: 0 gives 16 bytes, 1 gives 64, 2 gives 256 and
    // 6 gives 65536. Small chunks put many chunk edges in a short input, which is where a word, a
    // tag or a character can be cut in two.
    SetChunkSizeForTests(power == 7 ? 0 : static_cast<uint32_t>(16) << (2 * power));
    const TFuzzInput text = data.subspan(1);
    // With an odd length the second text gets the extra byte: 7 bytes are cut in 3 and 4. The cut
    // ignores character boundaries, so the first text may end, and the second begin, in the middle
    // of a UTF-8 sequence. One byte of text leaves the first file empty.
    const size_t half = text.size() / 2;
    const std::vector<UnicodeString> texts = {ScratchFile("first.txt", text.subspan(0, half)),
                                              ScratchFile("second.txt", text.subspan(half))};
    // Both runs read the same two files with the same chunk size, so the thread count is the one
    // thing that differs and any difference comes from how the work is split or put together.
    const std::string one = MadeList(texts, 1);
    const std::string three = MadeList(texts, 3);
    // The chunk size is global, so the standard one is restored before the comparison; a mismatch
    // reported below then doesn't leave a tiny chunk size behind.
    SetChunkSizeForTests(0);
    ExpectSameBytes("word lists made with one thread and with three", one, three);
}

std::vector<std::string> Seeds_wordlist_run() {
    const std::string english =
        "The cat sat on the mat.\r\nThe dog sat, and the cat ran!\nA new line, the end.\n";
    std::string long_words;
    // Each repeat is 23 characters, so the whole is 276. With chunks of 16 bytes the first edge
    // falls after "abcdefghij klmno", inside the second word, and later edges fall at other places
    // within the words.
    for (int i = 0; i < 12; ++i)
        long_words += "abcdefghij klmnopqrstu ";
    // The first byte is added as a string of its own because a zero byte in a literal would end
    // it. Doubling a text makes both halves equal to it. The byte order mark is a separate
    // literal, since the hex escape would otherwise swallow the letters "caf" after it. The UTF-16
    // text needs its length given, 9 characters of 2 bytes, because of its zero bytes.
    return {std::string(1, '\x07') + english + english, std::string(1, '\x00') + long_words + long_words,
            std::string(1, '\x01') +
                "\xEF\xBB\xBF"
                "caf\xC3\xA9 na\xC3\xAFve caf\xC3\xA9\n" +
                english,
            std::string(1, '\x02') + "\xFF\xFE" + std::string("T\0h\0e\0 \0c\0a\0t\0.\0\n\0", 18) + english,
            std::string(1, '\x01') + "42 cats, 3 dogs and 1990s films.\n" + long_words};
}

// ---- Corpus index files --------------------------------------------------------------------------

namespace {

std::string StreamBytes(TQBStream& s) {
    // The cast is not checked, so this may be called just with streams that were made over a
    // TQBMemoryStream, as the writers in this group are. The bytes are returned as a copy and stay
    // valid after the stream is gone.
    return static_cast<TQBMemoryStream&>(s).Bytes();
}

// The token file as read: every record (in blocks, as the analyses read them) and the settings
// block, written again.
bool ReadTokenFile(const std::string& bytes, std::string& written) {
    // Returns false for bytes that are refused at any step, and the caller must then ignore the
    // output, which is set on the last lines alone. The reader and the writer each own their
    // memory stream.
    TTokenFileStream in(std::make_unique<TQBMemoryStream>(bytes), kWordlistTool);
    const int32_t n = in.ReadNEntries();
    if (n < 0)
        return false;
    TTokenFileStream out(std::make_unique<TQBMemoryStream>(), kWordlistTool);
    // The header is written with a count of 0 before any record, so that the records appended in
    // the loop come after it.
    if (!out.WriteNEntries(0))
        return false;
    TTokensFileRecArray block;
    for (int32_t i = 0; i < n; i += kTokenRecBlock) {
        // The last block may be short: with n equal to two and a half blocks the loop reads a full
        // one, another full one and a half. Asking for a whole block there would run past the
        // records.
        const int32_t count = std::min(kTokenRecBlock, n - i);
        if (!in.ReadSeveralTextOrderRecs(i, count, block))
            return false;
        for (int32_t j = 0; j < count; ++j)
            (void)out.WriteAtEnd(block[static_cast<size_t>(j)]);
    }
    (void)in.ReadTextOrderRec(n); // past the records: refused
    wordlist_index_settings_rec settings;
    TQBStream& s = in.Stream();
    // The settings block stands directly behind the n records, so its place is computed from the
    // count. The product is made in 64 bits, as a large count times the record size would not fit
    // in 32.
    s.Seek(kIndexHeaderSize + kTokenRecSize * static_cast<int64_t>(n));
    // The check that the block is really there comes before the read, so a file cut off after its
    // records is refused here.
    if (!s.CountFits(1, kIndexSettingsSize))
        return false;
    if (!IndexSettingsFromBlock(s.ReadBytes(kIndexSettingsSize), settings, nullptr))
        return false;
    // The writer finishes its records before the settings are appended. The stream position is not
    // relied on after that: the seek to the end puts the settings behind the last record, where
    // the read above expects them.
    if (!out.Saved())
        return false;
    out.Stream().Seek(0, TSeekOrigin::soEnd);
    out.Stream().WriteBytes(IndexSettingsBlockBytes(settings));
    written = StreamBytes(out.Stream());
    return true;
}

bool ReadTypeFile(const std::string& bytes, bool unicode, std::string& written) {
    TTypeFileStream in(std::make_unique<TQBMemoryStream>(bytes), kWordlistTool, false);
    // The character width is set by the caller, before any data is read, because the names of the
    // types are read in that width.
    in.SetUnicode(unicode);
    std::vector<TIndexTypeRec> types;
    if (!in.ReadAllData(types))
        return false;
    // Reads single records as a sample, every 97th, so a large file stays quick: 200 types are
    // asked for at 0, 97 and 194.
    for (int32_t t = 0; t < in.TypeEntries(); t += 97)
        (void)in.ReadTypeRec(t);
    TTypeFileStream out(std::make_unique<TQBMemoryStream>(), kWordlistTool, false);
    out.SetUnicode(unicode);
    // Headings and notes are part of the file, so they are carried over to the writer before it
    // writes; without them the second pass would start from a different file.
    out.GridHeadings().CopyFrom(in.GridHeadings());
    out.Notes().AddStrings(in.Notes());
    if (!out.WriteAllData(types))
        return false;
    written = StreamBytes(out.Stream());
    return true;
}

// A small index of two texts, made by the handler, as its files' bytes.
struct TSeedIndex {
    // Holds the bytes, not the paths, so the files can be laid down again under another name with
    // one of them replaced by fuzz input.
    std::string tokens, types, stats, markup;
};

const TSeedIndex& SeedIndex() {
    // Made on the first call and kept, so the cost of building an index is paid once and the
    // references returned stay valid. It is built by the real handler, so the companion files
    // given to a fuzzed one belong together.
    static const TSeedIndex index = [] {
        const UnicodeString name = ScratchFile("seed-index.tokens", std::string_view{});
        const UnicodeString base = ChangeFileExt(name, u"");
        auto stats =
            std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kWordlistTool));
        for (const char16_t* text : {u"/corpus/a.txt", u"/corpus/b.txt"}) {
            one_text_stats_rec r;
            r.filename = text;
            r.Settokens(4);
            stats->Add(std::make_unique<TStatsEntry>(r, *stats, false));
        }
        {
            // The handler has a pointer to the statistics list, so the list is declared outside
            // this block and outlives it. The block ends before the files are read back below, so
            // the handler is gone by then and has let go of them.
            TIndexHandler h(ifo_make_new, base + u".idx", stats.get());
            if (!h.LoadedTheFiles())
                throw std::runtime_error("can't make the seed index");
            const std::vector<std::vector<std::pair<const char16_t*, uint8_t>>> texts = {
                {{u"the", 0}, {u"caf\u00e9", 1}, {u"the", 2}}, {{u"cat", 0}, {u"the", 4}}};
            // The running count goes on across the texts while the file number starts at 1. Text 1
            // starts at 0 and its words get 1, 2 and 3; text 2 starts at 3 and gets 4 and 5. The
            // position passed is four times the running number, so the words stand at 4, 8, 12, 16
            // and 20.
            int32_t types = 0, running = 0, file = 1;
            for (const auto& text : texts) {
                // The start of each text must be set before its first word is handled, and
                // EndOfText called after its last; the file number moves on after that.
                h.SetRunningWordsAtFileStart(running);
                for (const auto& [w, feature] : text) {
                    ++running;
                    (void)h.HandleAWord(types, w, file, running * 4, running, feature);
                }
                (void)h.EndOfText();
                ++file;
            }
            // The sections are handed to the handler before the final processing, which saves the
            // index, so the markup file has something to hold. Processing comes once, after both
            // texts.
            TSectionStartsList sections;
            sections.Add({u"<head>", 0});
            sections.Add({u"<body>", 40});
            (void)h.UpdatedMarkupSections(sections);
            TQuillBenchStringlist notes;
            notes.Add(u"Index of two texts");
            if (!h.ProcessAfterWordHandling({}, notes))
                throw std::runtime_error("can't save the seed index");
        }
        TSeedIndex bytes;
        ReadWholeFile(base + u".tokens", bytes.tokens);
        ReadWholeFile(base + u".types", bytes.types);
        ReadWholeFile(base + u".stats", bytes.stats);
        ReadWholeFile(base + u".markup", bytes.markup);
        return bytes;
    }();
    return index;
}

// Loads an index for analysis whose ".stats" and ".markup" files are given (the others those of
// the seed index) and looks every word up.
void LoadIndexWith(std::string_view stats, std::string_view markup, bool with_markup) {
    // Takes three files from the seed index and lays them next to the fuzzed one, so a failure to
    // load comes from the file under test and not from its neighbours.
    const TSeedIndex& seed = SeedIndex();
    const UnicodeString name = ScratchFile("fz-index.tokens", seed.tokens);
    const UnicodeString base = ChangeFileExt(name, u"");
    (void)ScratchFile("fz-index.types", seed.types);
    (void)ScratchFile("fz-index.stats", stats);
    std::error_code ec;
    // The scratch folder still holds the markup file of an earlier call, so it is removed first;
    // otherwise a run without markup would read the last input's. The form with an error code is
    // used because a file that isn't there is no problem.
    std::filesystem::remove(PathFromUnicode(base + u".markup"), ec);
    if (with_markup)
        (void)ScratchFile("fz-index.markup", markup);
    // Declared before the handler that points to it, so it is destroyed after it.
    auto list =
        std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kWordlistTool));
    TIndexHandler h(ifo_read_for_analysis, base + u".idx", list.get());
    if (!h.LoadedTheFiles())
        return;
    // Every type is looked up because the places are fetched on request: a bad number in the file
    // may stay unnoticed until its word is asked for. The statistics rows are asked for in the
    // same way.
    for (int32_t t = 0; t < h.overall_index_types; ++t)
        (void)h.TokenPlaces(static_cast<uint32_t>(t));
    for (int32_t r = 0; r < list->Count(); ++r)
        (void)list->GetStatsFilenameRec(r);
}

} // namespace

void Fuzz_index_tokens(TFuzzInput data) {
    ResetFuzzState();
    const std::string bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::string once, twice;
    // The first pass turns the input into the writer's own form and the second must reproduce that
    // form exactly. Bytes that the reader skips in the input are thus no mismatch.
    if (!ReadTokenFile(bytes, once))
        return;
    ExpectSame("token file read back", ReadTokenFile(once, twice));
    ExpectSameBytes("token file", once, twice);
}

std::vector<std::string> Seeds_index_tokens() {
    const std::string& tokens = SeedIndex().tokens;
    // The second seed lacks its last 20 bytes, which leads the fuzzer to the checks on incomplete
    // files.
    return {tokens, tokens.substr(0, tokens.size() - 20)};
}

void Fuzz_index_types(TFuzzInput data) {
    ResetFuzzState();
    const std::string bytes(reinterpret_cast<const char*>(data.data()), data.size());
    // The same bytes are tried in both character widths. A refusal in one says nothing about the
    // other, so the loop goes on instead of returning.
    for (bool unicode : {true, false}) {
        std::string once, twice;
        if (!ReadTypeFile(bytes, unicode, once))
            continue;
        ExpectSame("type file read back", ReadTypeFile(once, unicode, twice));
        ExpectSameBytes("type file", once, twice);
    }
}

std::vector<std::string> Seeds_index_types() {
    std::vector<TIndexTypeRec> types = {{0, 0, 0, 1, 1, 1, u"word"}};
    // This stream is left in its default character mode and holds a single type, so it gives the
    // second pass of the loop in the fuzz entry a small file to start from.
    TTypeFileStream narrow(std::make_unique<TQBMemoryStream>(), kWordlistTool, true);
    (void)narrow.WriteAllData(types);
    return {SeedIndex().types, StreamBytes(narrow.Stream())};
}

void Fuzz_index_stats(TFuzzInput data) {
    ResetFuzzState();
    // The index is loaded without a markup file, so what happens depends on the statistics file
    // alone.
    LoadIndexWith(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), {}, false);
}

std::vector<std::string> Seeds_index_stats() {
    return {SeedIndex().stats};
}

void Fuzz_index_markup(TFuzzInput data) {
    ResetFuzzState();
    // Here the statistics come from the seed index and the input takes the place of the markup
    // file, which is why the last argument switches it on.
    LoadIndexWith(SeedIndex().stats,
                  std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), true);
}

std::vector<std::string> Seeds_index_markup() {
    // The second seed is four zero bytes, a very short file next to the real one.
    return {SeedIndex().markup, std::string(4, '\0')};
}

// Opens an index whose ".types" file is the input (the other files those of the seed index) as
// a word list: a failed open leaves the document's lists as they were; an open one holds a word of
// each loaded type, in alphabetical order.
void Fuzz_index_wordlist(TFuzzInput data) {
    ResetFuzzState();
    const TSeedIndex& seed = SeedIndex();
    const UnicodeString name = ScratchFile("fz-open.tokens", seed.tokens);
    const UnicodeString base = ChangeFileExt(name, u"");
    (void)ScratchFile("fz-open.types", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    (void)ScratchFile("fz-open.stats", seed.stats);
    (void)ScratchFile("fz-open.markup", seed.markup);
    T_WholeWordlistHolder doc(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                              kWordListType, false, false, nullptr, nullptr);
    // Opening has to be all or nothing: after a refusal the document may hold no handler, no words
    // and no statistics, even when the types file broke off halfway through. The second seed, half
    // a types file, starts the fuzzer there.
    if (!doc.OpenAnIndexAndLoadWords(base + u".idx")) {
        ExpectSame("failed open leaves no handler", !doc.HasIndexHandler());
        ExpectSame("failed open leaves the lists", doc.Words().Count() == 0 && doc.StatsList().Count() == 0);
        return;
    }
    int32_t loaded = 0;
    // A slot of the tree may be null, and a type may have a frequency of 0; neither was loaded as
    // a word, so both are left out of the count.
    for (const auto& type : doc.IndexHandler()->TypeIndexTree.Records())
        loaded += type && type->freq > 0 ? 1 : 0;
    ExpectSame("a word per loaded type", doc.Words().Count() == loaded);
    // Comparing each row with the one before is enough to prove the whole order. The loop starts
    // at 1, so a list of no rows or one passes, and equal neighbours are accepted.
    for (int32_t i = 1; i < doc.Words().Count(); ++i)
        ExpectSame("alphabetical order",
                   doc.Words().CompareAlphabetically(*doc.Words().WordEntry(i - 1), *doc.Words().WordEntry(i)) <= 0);
}

std::vector<std::string> Seeds_index_wordlist() {
    const std::string& types = SeedIndex().types;
    return {types, types.substr(0, types.size() / 2)};
}

// An index for analysis whose ".tokens" file is the input (the ".types" and ".stats" those of the
// seed index): the look-ups, the export and the moving window walk whatever chains, markers and
// text numbers it holds.
void Fuzz_index_analysis(TFuzzInput data) {
    ResetFuzzState();
    const TSeedIndex& seed = SeedIndex();
    const UnicodeString name = ScratchFile(
        "fa-index.tokens", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // The other files must carry the same base name as the token file, as the handler finds them
    // from it. No markup file is written under this name.
    const UnicodeString base = ChangeFileExt(name, u"");
    (void)ScratchFile("fa-index.types", seed.types);
    (void)ScratchFile("fa-index.stats", seed.stats);
    auto list =
        std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kWordlistTool));
    TIndexHandler h(ifo_read_for_analysis, base + u".idx", list.get());
    if (!h.LoadedTheFiles())
        return;
    TIndexLookups lookups(h, list.get());
    for (const char16_t* phrase : {u"the", u"the caf\u00e9", u"caf\u00e9 the cat the", u"cat the"})
        (void)lookups.AllContextsOf(phrase);
    // The sequence has a wildcard between two type numbers, so the string is made from both kinds
    // of element.
    UnicodeString words;
    (void)lookups.TypeRecArrayToString({0, kTypeSequenceWildcard, 2}, words);
    (void)lookups.ExportData(ScratchFile("fa-export.txt", std::string_view{}), 1, u"the");
    auto mw = ComputeMovingWindow(h, 2, 2, {u"the"}, {{1, 0, u"s"}, {2, 4, u"t"}});
    (void)mw->ReportLines();
}

std::vector<std::string> Seeds_index_analysis() {
    return {SeedIndex().tokens};
}

// ---- Relationships and clusters over a token file ------------------------------------------------

// A token file (with the seed index's other files) loaded for analysis: the pairs of every word
// both sides of a span of 3, and the clusters of 2 to 4 words overall and per text.
void Fuzz_index_computations(TFuzzInput data) {
    ResetFuzzState();
    const TSeedIndex& seed = SeedIndex();
    const UnicodeString name = ScratchFile(
        "fc-index.tokens", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    const UnicodeString base = ChangeFileExt(name, u"");
    (void)ScratchFile("fc-index.types", seed.types);
    (void)ScratchFile("fc-index.stats", seed.stats);
    auto stats =
        std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(kWordlistTool));
    TIndexHandler h(ifo_read_for_analysis, base + u".idx", stats.get());
    if (!h.LoadedTheFiles())
        return;
    // Set before the settings below are taken from the handler, so that the copy includes it.
    h.IndexSettings.Setprocess_all_words(true);
    // This is a copy: the changes take effect in the handler when it is written back by
    // SetMutualInfoSettings. The filters are opened wide, with a minimum frequency of 1, a limit
    // of 100 percent and thresholds of -1e30, so that even the few words of a small index give
    // pairs to compute.
    TMutual_info_settings32 s = MutualInfoSettingsOf(h.IndexSettings);
    s.Setspan(3);
    s.Setleft_and_right(true);
    s.Setboundary_level(2);
    s.Setminimum_frequency(1);
    s.Setmax_working_percent(100);
    s.Setthreshold_any(true);
    for (int32_t i = 0; i < kAssociationMeasures; ++i)
        s.Setthreshold(static_cast<TAssociationScore>(i), -1e30f);
    SetMutualInfoSettings(h.IndexSettings, s);
    // The pair list gets the same settings as the handler, so it must be made after the last
    // change to them.
    TMutualInfoList pairs(&h, base, s, 1252, 0x0409);
    TIndexRelationships relationships(h, pairs);
    (void)relationships.ComputeMIAssociation();
    // A reference this time, so each setter below acts on the handler at once and nothing has to
    // be written back.
    wordlist_index_settings_rec& c = h.IndexSettings;
    c.Setshortest_cluster(2);
    c.Setlongest_cluster(4);
    c.Setminimum_cluster_frequency(1);
    c.Setminimum_load_frequency(1);
    c.Setcluster_max_working_percent(100);
    c.Setcluster_boundary_level(1);
    // The same handler serves both rounds, so the second one also shows whether the first left the
    // index fit for use. The cluster object is new each time and is made after the switch is set.
    for (bool per_text : {false, true}) {
        c.Setclusters_per_text(per_text);
        TIndexClusters clusters(h, stats.get());
        int64_t seen = 0;
        // The callback reads each cluster record it is given, so a record with a bad list of
        // neighbours is touched while it is alive. The counter is captured by reference and must
        // last until ComputeClusters returns.
        clusters.fOnClusterAddToWordlist = [&seen](TIndexHandler*, const TIndexTypeRec*, float,
                                                   const TNeighbourRec& rec, int32_t, int32_t, int32_t, int32_t) {
            seen += static_cast<int64_t>(rec.neighbours.size());
        };
        (void)clusters.ComputeClusters();
    }
}

std::vector<std::string> Seeds_index_computations() {
    return {SeedIndex().tokens};
}

// ---- Moving-window plot data and the sorted type list ------------------------------------------

void Fuzz_moving_window_plot(TFuzzInput data) {
    ResetFuzzState();
    TMovingWindowPlotDataHolder holder(10, 1);
    TQBMemoryStream in(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!holder.ReadPlotDataFromStream(in))
        return;
    TQBMemoryStream once;
    ExpectSame("plot data written", holder.SavePlotDataToStream(once));
    // Starts from other figures than the first holder, 0 and 0 against 10 and 1, so a saved field
    // that the reader failed to restore would show up as a difference in the bytes.
    TMovingWindowPlotDataHolder again(0, 0);
    TQBMemoryStream back(once.Bytes());
    ExpectSame("plot data read back", again.ReadPlotDataFromStream(back));
    TQBMemoryStream twice;
    ExpectSame("plot data written again", again.SavePlotDataToStream(twice));
    ExpectSameBytes("plot data", once.Bytes(), twice.Bytes());
    // The report of what was read: no windows, the summaries and sections as read.
    TMovingWindow mw(holder.window_size, {}, 0);
    // The holder is moved away here, so this has to follow the last use of it, including its
    // window size in the line above. The report then works on what came from the input, with
    // summaries that no windows back up.
    mw.PlotDataHolder() = std::move(holder);
    (void)mw.ReportLines();
}

std::vector<std::string> Seeds_moving_window_plot() {
    TMovingWindowPlotDataHolder holder(8, 2);
    holder.Total_Tokens = 40;
    // The two rows have different lengths, 3 and 2, so a reader can't take the length of the first
    // for both.
    holder.OverlapValues = {{0.25f, 0.5f, 0.125f}, {0.75f, 0.5f}};
    holder.mean_section_near_overlaps = 0.5f;
    holder.Sections_Info.Add(u"<chapter 1>", 0);
    holder.Sections_Info.Add(u"<chapter 2>", 17);
    TQBMemoryStream full;
    (void)holder.SavePlotDataToStream(full);
    TQBMemoryStream empty;
    (void)TMovingWindowPlotDataHolder(5, 0).SavePlotDataToStream(empty);
    return {full.Bytes(), empty.Bytes()};
}

void Fuzz_index_type_list(TFuzzInput data) {
    ResetFuzzState();
    TIndexTypeList list(nullptr);
    TQBMemoryStream in(std::string(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!list.ReadFromStream(in))
        return;
    TQBMemoryStream once;
    ExpectSame("type list written", list.SaveToStream(once));
    TIndexTypeList again(nullptr);
    TQBMemoryStream back(once.Bytes());
    ExpectSame("type list read back", again.ReadFromStream(back));
    TQBMemoryStream twice;
    ExpectSame("type list written again", again.SaveToStream(twice));
    // Sorting and searching follow after this comparison, so a change of order can't affect it.
    // The sort comes before the search, and the word looked for need not be in the list.
    ExpectSameBytes("type list", once.Bytes(), twice.Bytes());
    (void)list.Sort();
    (void)list.Find(u"word");
}

std::vector<std::string> Seeds_index_type_list() {
    TIndexTypeList list(nullptr);
    for (const char16_t* w : {u"the", u"caf\u00e9", u"cat"}) {
        auto holder = std::make_unique<TIndexTypeHolder>();
        // The count is taken before the entry is added, so the three words get 0, 1 and 2. The
        // cast is needed because a signed count may not be narrowed to an unsigned field inside
        // braces. The words are left unsorted, which gives the sort in the fuzz entry something to
        // do.
        holder->data = {0, 2, static_cast<uint32_t>(list.Count()), 3, 1, 2, w};
        list.Add(std::move(holder));
    }
    TQBMemoryStream s;
    (void)list.SaveToStream(s);
    return {s.Bytes()};
}

} // namespace phrasel::fuzz
