/*
 * Runs TPhraselBufferProcessor over small texts written to a temporary folder and checks the
 * concordance lines that come out: limits, word gaps, sampling, filters, context words, byte
 * positions, units and re-reading. A document double supplies the settings and the line list, and
 * the fixture's Run gives each text a processor of its own while one list and one engine carry on
 * across them. Tests set fItems and the settings first, call Run, then look at rows, counters and
 * dialogs. A test that loops over cases makes a new document for each, since rows and counts
 * otherwise add up in the list.
 */
#include "engine/file_processor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/text_settings_rec.h"
#include "tests/engine/conc_test_lines.h"
#include "tests/support/temp_home.h"
#include "tests/text/reading_test_support.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing::Encoded;
using testing::TTestEncoding;

// A concordance document with what the processor asks of it, and its line list.
class TFakeRunDocument : public testing::TFakeConcDocument, public TPhraselRunDocument {
public:
    // The settings go in before the list is made from the document. A limit of 1000000 lines per
    // search word is far above what the texts here hold, so a test meets the limit only if it
    // lowers entries_wanted itself.
    TFakeRunDocument() {
        settings.SetCharactersToSaveOnDisk(60);
        settings.Setentries_wanted(1000000);
        GetTextSettings(text_settings);
        // The starting state is an 8-bit code page with Unicode off, so that a switch to UTF-16
        // comes from the text read and not from the settings.
        text_settings.SetLCID(0x0409);
        text_settings.Setcodepage(1252);
        text_settings.Setmust_use_unicode(false);
        list = testing::MakeConcList(*this);
    }

    TConcordanceList& ConcordanceList() override { return *list; }
    textsett_rec32* TextSettingsRecord() override { return &text_settings; }
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    // The map holds just the statuses that were set; a file without an entry reads as existing, so
    // texts need no entry of their own.
    TQBFilestatus SourceFileStatus(int32_t filename_num) const override {
        auto it = status.find(filename_num);
        return it == status.end() ? TQBFilestatus::fs_exists : it->second;
    }
    void SetSourceFileStatus(int32_t filename_num, TQBFilestatus s) override { status[filename_num] = s; }
    TPhraselTextTagHandler* RunTextTagHandler() override { return nullptr; }
    // Counts the request and converts nothing; the encoding test compares the count.
    void ChangeAllToUnicode() override { ++change_all_calls; }
    void FileHandled(const TFileHandledRec& /*info*/, bool /*first_file*/) override { ++files_handled; }

    textsett_rec32 text_settings;
    TSearchWordItems search_words;
    std::map<int32_t, TQBFilestatus> status;
    int32_t change_all_calls = 0;
    int32_t files_handled = 0;
    // Declared last and so destroyed first, while the settings and other members of the document
    // it was made from still exist.
    std::unique_ptr<TConcordanceList> list;
};

// Options of one run, set on each processor before its text is read.
struct TRunOptions {
    // Greatest distance in words at which a hit still counts as too close to an earlier one; 0
    // rejects just the same word, and -1 turns the test off.
    int32_t word_gap = -1;
    bool sampling = false;
    // Has an effect only while sampling is on: 1 keeps every hit, 10 about one in ten.
    int32_t range = 1;
    // Left empty, the processor keeps its own random source; a test that needs the same result
    // twice supplies a seeded one.
    TRandomBelow random;
    // Neither list is owned here: the test that makes them must keep them alive until Run returns.
    TContextWordItems* context = nullptr;
    TExclusionWordItems* exclusion = nullptr;
};

// Puts the settings library, runtime and dialogs back to a known state around each test and holds
// what a run needs. A test may replace fDocument halfway, which drops the rows and the settings
// made so far; Settings() and List() follow the new document, but a reference taken from them
// earlier does not.
class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
        ResetDialogsForTests();
        ResetUserFilterReportsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        // Taken before ownership moves to SetDialogService, so that tests can go on reading what
        // was asked; this pointer owns nothing.
        fDialogs = service.get();
        SetDialogService(std::move(service));
        // The document comes after the resets because its constructor fetches the text settings,
        // and before the item list because MakeItems takes them from the document.
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({});
    }
    void TearDown() override {
        ResetDialogsForTests();
        ResetUserFilterReportsForTests();
        InstallSettingsLibrary(nullptr);
        ResetRuntimeForTests();
    }

    TConcSettingsRec32& Settings() { return fDocument->settings; }
    TConcordanceList& List() { return *fDocument->list; }

    // Builds a search, context or exclusion list with the tag settings of the current document.
    // One typed word may become several items: cat/c*t/dog gives three, so Count() can exceed the
    // number of words passed in.
    template <typename TItems>
    std::unique_ptr<TItems> MakeList(std::initializer_list<UnicodeStringView> words) {
        auto items =
            std::make_unique<TItems>(IgnoreTagsOfTextSettings(fDocument->text_settings), 0x0409, true);
        for (UnicodeStringView w : words)
            items->AddASearchWord(w);
        return items;
    }
    std::unique_ptr<TSearchWordItems> MakeItems(std::initializer_list<UnicodeStringView> words) {
        return MakeList<TSearchWordItems>(words);
    }

    // Writes a text into the work folder; answers its full name.
    UnicodeString WriteText(const std::string& name, const std::string& bytes) {
        // The bytes go out as the caller encoded them, so the byte positions expected later are
        // offsets into this same string.
        const fs::path p = fFolder.Path() / name;
        testing_support::SpitFile(p, bytes);
        return UnicodeFromPath(p);
    }
    TChosenFileDetailsFullRec Chosen(const UnicodeString& full_name) const {
        const fs::path p = PathFromUnicode(full_name);
        TChosenFileDetailsFullRec d;
        d.Setfolder_index(-1);
        d.folder_name = UnicodeFromPath(p.parent_path());
        d.short_name = UnicodeFromPath(p.filename());
        return d;
    }

    // Reads each text with its own processor, as a run does; answers whether every text was read.
    bool Run(const std::vector<UnicodeString>& texts, const TRunOptions& options = {}) {
        // The list is told the number of items before reading starts, since it keeps its counts
        // per search word. Run may be called again with other items; the rows gathered before
        // stay.
        fDocument->list->SetSearchWordsToSeek(fItems->Count());
        bool ok = true;
        for (size_t i = 0; i < texts.size(); ++i) {
            fDocument->files.push_back(texts[i]);
            // With a new processor per text, a limit reached in an earlier text can carry over
            // only through what is shared: the document with its list, the items and the engine.
            TPhraselBufferProcessor p(*fDocument, i == 0, fProgress, fItems.get(), options.context,
                                      options.exclusion, nullptr, &fEngine, kConcordanceListType, false,
                                      Chosen(texts[i]), nullptr);
            p.SetAllowedLastWordGap(options.word_gap);
            p.SetRandomising(options.sampling, options.range);
            if (options.random)
                p.SetRandomBelow(options.random);
            // With no interval to wait for, progress samples do not depend on the speed of the
            // machine; the progress test expects one sample for its one hit.
            p.SampleIntervalSeconds = 0;
            // The earlier result stands last in the chain, so a text is still read after another
            // one failed. Texts are numbered from 1, and the rows carry that number as
            // filename_num.
            ok = p.SetupTheBuffer() && p.ReadAndProcess(static_cast<int32_t>(i) + 1) && ok;
            fFileWords.push_back(p.FileStats().words);
        }
        return ok;
    }

    // Word number, search-word number pairs of the lines in row order.
    std::vector<std::pair<int32_t, int32_t>> WordsAndItems() {
        // Rows are grouped by search word first, so a later word number can stand above an earlier
        // one: "dog cat" searched for cat and dog gives {2, 0} and then {1, 1}.
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t r = 0; r < List().Count(); ++r)
            out.emplace_back(List().Line(r)->data().word_num, List().Line(r)->data().sw_number);
        return out;
    }
    std::vector<int32_t> WordNums() {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < List().Count(); ++r)
            out.push_back(List().Line(r)->data().word_num);
        return out;
    }
    const TPhraselEntryRec& Rec(int32_t row) { return List().Line(row)->data(); }

    testing_support::TTempFolder fFolder{"phrasel_processor_test"};
    TScriptedDialogService* fDialogs = nullptr;
    std::unique_ptr<TFakeRunDocument> fDocument;
    std::unique_ptr<TSearchWordItems> fItems;
    TSearchAndDoEngine fEngine{false, true, 0x0409, nullptr};
    // Empty unless a test assigns a callback, which it must do before Run, because the processors
    // receive it when they are made.
    TPhraselShowIndividualProgress fProgress;
    // Gets one entry per text, also when reading failed, and is not cleared between calls of Run.
    std::vector<int32_t> fFileWords;
};

// Words separated by single spaces, lines of ten words: word n (1-based) is words[n - 1].
std::string TextOfWords(const std::vector<std::string>& words) {
    // One byte follows each word, be it a space or a line end, so the size of the text is the sum
    // of the word lengths plus one per word; the chunk test measures its text that way.
    std::string text;
    for (size_t i = 0; i < words.size(); ++i) {
        text += words[i];
        text += (i + 1) % 10 == 0 ? "\n" : " ";
    }
    return text;
}

// ---- The limit of lines per search word ----------------------------------------------------------

TEST_F(ProcessorTest, PerItemLimitHoldsAcrossTextsAndStopsTheSearch) {
    fItems = MakeItems({u"cat", u"dog"});
    // The limit holds per item over the whole run. In the two texts cat occurs 5 + 2 times and dog
    // 2 + 3 times; with 3 of each kept, 4 cats and 2 dogs are left out.
    Settings().Setentries_wanted(3);
    const UnicodeString a = WriteText("a.txt", "cat dog cat dog\ncat cat cat\n");
    const UnicodeString b = WriteText("b.txt", "cat dog cat\ndog dog\n");
    ASSERT_TRUE(Run({a, b}));

    EXPECT_EQ(List().LinesOfSearchWord(0), 3);
    EXPECT_EQ(List().LinesOfSearchWord(1), 3);
    EXPECT_EQ(List().Count(), 6);
    EXPECT_TRUE(List().sw_limit_reached);
    // "cat" reached its limit in the first text, and its hits in the second were only counted;
    // "dog" took its third line from the second text.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 0}, {3, 0}, {5, 0}, {2, 1}, {4, 1}};
    ASSERT_GE(List().Count(), 6);
    // These five rows come from the first text. The sixth, the third dog, is checked apart because
    // it comes from the second.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Rec(static_cast<int32_t>(i)).word_num, expected[i].first) << i;
        EXPECT_EQ(Rec(static_cast<int32_t>(i)).sw_number, expected[i].second) << i;
        EXPECT_EQ(Rec(static_cast<int32_t>(i)).filename_num, 1) << i;
    }
    EXPECT_EQ(Rec(5).filename_num, 2);
    EXPECT_EQ(Rec(5).sw_number, 1);
    EXPECT_EQ(Rec(5).word_num, 2);
    EXPECT_EQ(List().HitsLeftOut(0), 4);
    EXPECT_EQ(List().HitsLeftOut(1), 2);
}

TEST_F(ProcessorTest, HitsBeyondTheLimitAreCountedAsLeftOut) {
    fItems = MakeItems({u"cat"});
    Settings().Setentries_wanted(2);
    ASSERT_TRUE(Run({WriteText("a.txt", "cat cat cat cat cat cat\n")}));
    EXPECT_EQ(List().Count(), 2);
    EXPECT_EQ(List().LinesOfSearchWord(0), 2);
    // The search went on to the end of the text to count what the limit left out.
    EXPECT_EQ(fEngine.HitsReported(), 6);
    EXPECT_EQ(List().HitsLeftOut(0), 4);
    EXPECT_TRUE(List().sw_limit_reached);
}

// The flag sw_limit_reached tells that a hit was left out, not that the count equals the limit:
// two hits at a limit of 2 leave it false.
TEST_F(ProcessorTest, TheLimitIsReachedOnlyByAHitBeyondIt) {
    fItems = MakeItems({u"cat"});
    Settings().Setentries_wanted(2);
    ASSERT_TRUE(Run({WriteText("a.txt", "cat cat\n")}));
    EXPECT_EQ(List().Count(), 2);
    EXPECT_FALSE(List().sw_limit_reached) << "exactly as many hits as the limit";
    EXPECT_EQ(List().HitsLeftOut(0), 0);
}

// The slash makes alternatives of one typed word, and a place taken by one of them gives no row
// for another: c*t matches both cats as well as cut, but is left with cut alone. Words typed
// separately have no such tie, so a single cat gives a row for each.
TEST_F(ProcessorTest, APlaceFoundByTwoAlternativesOfOneWordGivesOneLine) {
    fItems = MakeItems({u"cat/c*t/dog"});
    ASSERT_EQ(fItems->Count(), 3);
    ASSERT_TRUE(Run({WriteText("a.txt", "cat cut dog cat\n")}));
    ASSERT_EQ(List().Count(), 4) << "cat twice, cut, dog: the cats found by c*t are not lines again";
    EXPECT_EQ(List().LinesOfSearchWord(0), 2);
    EXPECT_EQ(List().LinesOfSearchWord(1), 1);
    EXPECT_EQ(List().LinesOfSearchWord(2), 1);
    // Two typed words each keep their lines at one place.
    const int32_t before = List().Count();
    // The four rows of the first run are still in the list, so the second run is measured by the
    // difference.
    fItems = MakeItems({u"cat", u"c*t"});
    ASSERT_TRUE(Run({WriteText("b.txt", "cat\n")}));
    EXPECT_EQ(List().Count() - before, 2);
}

TEST_F(ProcessorTest, LimitAndWordNumbersCarryAcrossChunks) {
    // A UTF-8 text of more than one chunk, accented words between the hits, a hit in each chunk.
    fItems = MakeItems({u"cat"});
    std::vector<std::string> words;
    std::vector<int32_t> hit_words;
    const size_t target = 2 * 1024 * 1024 + 400000;
    size_t bytes = 0;
    for (int32_t n = 1; bytes < target; ++n) {
        // Hits fall on words 7, 25007, 50007 and so on. Words take about 6.7 bytes with their
        // separator, so the text has roughly 375000 words and 15 hits, the last at word 350007.
        const bool hit = n % 25000 == 7;
        words.push_back(hit ? "cat" : (n % 3 == 0 ? "café" : "naïve"));
        if (hit)
            hit_words.push_back(n);
        bytes += words.back().size() + 1;
    }
    const std::string text = TextOfWords(words);
    ASSERT_GE(hit_words.size(), 6u);
    const UnicodeString name = WriteText("big.txt", text);
    // One less than the number of hits: 14 rows are kept, and the search must still come upon the
    // hit at word 350007, deep in the second chunk, for sw_limit_reached to be set.
    Settings().Setentries_wanted(static_cast<int32_t>(hit_words.size()) - 1);
    ASSERT_TRUE(Run({name}));

    ASSERT_EQ(List().Count(), static_cast<int32_t>(hit_words.size()) - 1);
    EXPECT_TRUE(List().sw_limit_reached);
    size_t from = 0;
    for (int32_t r = 0; r < List().Count(); ++r) {
        EXPECT_EQ(Rec(r).word_num, hit_words[static_cast<size_t>(r)]) << "line " << r;
        // The accented words make byte and character counts differ, so the expected place is
        // looked up in the encoded bytes. None of the other words contains "cat".
        const size_t byte = text.find("cat", from);
        EXPECT_EQ(Rec(r).byte_position, byte) << "line " << r;
        from = byte + 1;
    }
    EXPECT_GT(Rec(List().Count() - 1).byte_position, 2u * 1024 * 1024)
        << "the last line is in the second chunk";
}

// ---- Word gap ----------------------------------------------------------------------------------------

TEST_F(ProcessorTest, WordGapDropsHitsTooCloseToTheLastOfTheItem) {
    struct TCase {
        int32_t gap;
        std::string text;
        std::vector<int32_t> kept;
    };
    // The distance is the difference of the word numbers, and a hit is dropped when that is not
    // greater than the gap: with gap 3 and a hit at word 1, word 4 goes and word 5 stays.
    const TCase cases[] = {
        {3, "cat x cat x x x cat\n", {1, 7}},     // 2 words after: dropped; 6 after: kept
        {3, "cat x x x cat\n", {1, 5}},           // 4 words after: kept
        {3, "cat x x cat x x x x cat\n", {1, 9}}, // 3 after the first: dropped, and it does not count
        {-1, "cat cat x cat\n", {1, 2, 4}},       // no gap test
        {0, "cat cat\n", {1, 2}},                 // only the same word is too close
    };
    int32_t n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap) + ": " + c.text);
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({u"cat"});
        TRunOptions options;
        options.word_gap = c.gap;
        ASSERT_TRUE(Run({WriteText("gap" + std::to_string(n++) + ".txt", c.text)}, options));
        EXPECT_EQ(WordNums(), c.kept);
    }
}

// The library's settings read once for many readers (a run's jobs) stand for reading them again
// only while none of them changes: a change this process makes is seen by the next reader.
TEST_F(ProcessorTest, LibrarySettingsReadOnceAreReadAgainOnceChanged) {
    const TSettingsSnapshotScope settings_once;
    fItems = MakeItems({u"cat"});
    const UnicodeString text = WriteText("frozen.txt", "cat x cat x x x cat\n");
    // The text read by a reader of its own, given frozen or none: its lines' word numbers.
    const auto read = [&](const TConcReaderLibrarySettings* frozen) {
        // The new document keeps rows of earlier readings out of the result. No gap is set on the
        // processor, so it has to come from the library or from frozen.
        fDocument = std::make_unique<TFakeRunDocument>();
        fDocument->list->SetSearchWordsToSeek(fItems->Count());
        fDocument->files.push_back(text);
        TPhraselBufferProcessor p(*fDocument, true, fProgress, fItems.get(), nullptr, nullptr, nullptr, &fEngine,
                                  kConcordanceListType, false, Chosen(text), nullptr, frozen);
        p.SampleIntervalSeconds = 0;
        EXPECT_TRUE(p.SetupTheBuffer() && p.ReadAndProcess(1));
        return WordNums();
    };
    // Fetches the whole record and writes it back with the gap changed, so that the other settings
    // stay as they were.
    const auto set_gap = [](int32_t gap) {
        TConcSettingsRec32 conc;
        GetConcSaveRec(conc);
        conc.Setallowed_word_gap(gap);
        SetConcSaveRec(conc);
    };
    TConcSettingsRec32 library_before;
    GetConcSaveRec(library_before);
    set_gap(-1);
    TConcReaderLibrarySettings frozen;
    EXPECT_FALSE(frozen.Current());
    frozen.Read();
    EXPECT_TRUE(frozen.Current());
    struct TCase {
        int32_t gap;
        std::vector<int32_t> lines;
    };
    // The first case matches what frozen already holds, so it makes no change. Gap 3 then drops
    // word 3, which is 2 words after word 1, and going back to -1 brings it back.
    const TCase cases[] = {{-1, {1, 3, 7}}, {3, {1, 7}}, {-1, {1, 3, 7}}};
    // Points into the cases array at the lines of the case before; null in the first case, when
    // there is no earlier gap to compare with.
    const std::vector<int32_t>* before = nullptr;
    for (const TCase& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap));
        if (c.gap != frozen.conc.allowed_word_gap()) {
            set_gap(c.gap);
            EXPECT_FALSE(frozen.Current());
            // Until read again, a reader given them reads with the gap they were read with.
            if (before) {
                EXPECT_EQ(read(&frozen), *before);
            }
            frozen.Read();
        }
        before = &c.lines;
        EXPECT_TRUE(frozen.Current());
        EXPECT_EQ(read(nullptr), c.lines);
        EXPECT_EQ(read(&frozen), c.lines);
    }
    SetConcSaveRec(library_before);
}

// Here the gap works between items: a hit of a later item goes when it follows a hit of an earlier
// item by no more than the gap. In the second case dog at word 4 is 3 after cat at word 1 and
// goes, while dog at word 9 is 4 after cat at word 5 and stays.
TEST_F(ProcessorTest, LaterItemsHitsTooCloseToEarlierItemsAreRemoved) {
    struct TCase {
        int32_t gap;
        std::string text;
        std::vector<std::pair<int32_t, int32_t>> rows; // word number, item
    };
    const TCase cases[] = {
        // dog 2 words after cat: removed; dog 7 words after: kept.
        {3, "cat x dog x x x x dog\n", {{1, 0}, {8, 1}}},
        // dog 3 after cat: removed (the gap is inclusive); dog 4 after: kept.
        {3, "cat x x dog\ncat x x x dog\n", {{1, 0}, {5, 0}, {9, 1}}},
        // dog before cat is never too close to it.
        {3, "dog cat\n", {{2, 0}, {1, 1}}},
        // the same word found by both items: 0 words apart, removed.
        {0, "cat\n", {{1, 0}}},
    };
    int32_t n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE("gap " + std::to_string(c.gap) + ": " + c.text);
        fDocument = std::make_unique<TFakeRunDocument>();
        // With gap 0 two items must match the same word for a row to go, so c* is searched beside
        // cat; the row of the earlier item stays.
        fItems = c.gap == 0 ? MakeItems({u"cat", u"c*"}) : MakeItems({u"cat", u"dog"});
        TRunOptions options;
        options.word_gap = c.gap;
        ASSERT_TRUE(Run({WriteText("close" + std::to_string(n++) + ".txt", c.text)}, options));
        EXPECT_EQ(WordsAndItems(), c.rows);
        // The counters count the rows that stayed.
        int32_t second = 0;
        for (const auto& row : c.rows)
            second += row.second == 1 ? 1 : 0;
        // This would fail if rows were removed without lowering the counter: the first case finds
        // two dogs and keeps one.
        EXPECT_EQ(List().LinesOfSearchWord(1), second);
    }
}

// ---- Sampling --------------------------------------------------------------------------------------

TEST_F(ProcessorTest, SeededSamplingIsRepeatable) {
    std::vector<std::string> words(3000, "cat");
    const UnicodeString name = WriteText("many.txt", TextOfWords(words));
    auto seeded = [](uint32_t seed) {
        // The generator sits behind a shared pointer, so copies of the function draw from one
        // sequence. The C++ standard fixes the output of mt19937 for a seed, and the plain
        // remainder avoids the standard distributions, whose results may differ between libraries.
        auto gen = std::make_shared<std::mt19937>(seed);
        return [gen](int32_t range) { return static_cast<int32_t>((*gen)() % static_cast<uint32_t>(range)); };
    };
    auto sample = [&](bool on, int32_t range, uint32_t seed) {
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({u"cat"});
        TRunOptions options;
        options.sampling = on;
        options.range = range;
        options.random = seeded(seed);
        EXPECT_TRUE(Run({name}, options));
        return WordNums();
    };
    EXPECT_EQ(sample(true, 1, 5).size(), 3000u) << "range 1 examines every hit";
    const std::vector<int32_t> first = sample(true, 10, 5);
    // One in ten of 3000 hits is 300 on average. The bounds leave 100 either way, about six
    // standard deviations, so the check does not hang on this particular seed.
    EXPECT_GT(first.size(), 200u);
    EXPECT_LT(first.size(), 400u);
    EXPECT_EQ(sample(true, 10, 5), first) << "the same seed keeps the same hits";
    EXPECT_NE(sample(true, 10, 6), first);
    EXPECT_EQ(sample(false, 10, 5).size(), 3000u);
}

// ---- User filter ------------------------------------------------------------------------------------

class ProcessorFilterTest : public ProcessorTest {
protected:
    void SetUp() override {
        // The base set-up resets the settings library, so the filter's settings can only go in
        // after it.
        ProcessorTest::SetUp();
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("run", "use_user_filter", u"true"));
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue("run", "user_filter_library",
                                                          UTF8ToUnicode(PHRASEL_USER_FILTER_SAMPLE)));
        fItems = MakeItems({u"cat"});
    }
    // Three hits far enough apart that each line holds only its own marker word.
    std::string ThreeLines(const std::string& a, const std::string& b, const std::string& c) {
        // The filler is about as long as the 60 characters kept of a line, which pushes the
        // markers of the neighbouring hits out of it, so the filter judges one marker at a time.
        const std::string filler = "x x x x x x x x x x x x x x x x x x x x x x x x x x x x x x\n";
        return filler + "cat " + a + "\n" + filler + "cat " + b + "\n" + filler + "cat " + c + "\n" + filler;
    }
};

// A zero from the filter is an answer and not a failure: the lines go, the count per search word
// does not include them, and no dialog is shown.
TEST_F(ProcessorFilterTest, FilterAnsweringZeroGivesAnEmptyConcordance) {
    ASSERT_TRUE(Run({WriteText("drop.txt", ThreeLines("DROP", "DROP", "DROP"))}));
    EXPECT_EQ(List().Count(), 0);
    EXPECT_EQ(List().LinesOfSearchWord(0), 0);
    EXPECT_TRUE(fDialogs->Asked.empty());
}

TEST_F(ProcessorFilterTest, FilterThatFailsDropsOnlyThatLine) {
    // The failing line stands between the other two, so the row for "three" shows that the run
    // goes on after it.
    ASSERT_TRUE(Run({WriteText("fail.txt", ThreeLines("one", "FAIL", "three"))}));
    ASSERT_EQ(List().Count(), 2);
    EXPECT_NE(Rec(0).conc_line.ToString().find(u"one"), UnicodeString::npos);
    EXPECT_NE(Rec(1).conc_line.ToString().find(u"three"), UnicodeString::npos);
}

TEST_F(ProcessorFilterTest, MissingFilterIsReportedOnceAndTheRunGoesOn) {
    // Replaces the fixture's sample library with a file that was not written. Each text has its
    // own processor, so a single dialog shows that the report is remembered outside them.
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("run", "user_filter_library",
                                                      UnicodeFromPath(fFolder.Path() / "gone.so")));
    const UnicodeString a = WriteText("a.txt", "cat DROP\n");
    const UnicodeString b = WriteText("b.txt", "cat DROP\n");
    ASSERT_TRUE(Run({a, b}));
    EXPECT_EQ(List().Count(), 2) << "without the filter every line is kept";
    ASSERT_EQ(fDialogs->Asked.size(), 1u);
    EXPECT_NE(fDialogs->Asked[0].Request.Text.find(u"gone.so"), UnicodeString::npos);
}

// ---- Context and exclusion words ----------------------------------------------------------------------

TEST_F(ProcessorTest, ExclusionBeatsContextAndContextIsNeeded) {
    fItems = MakeItems({u"cat"});
    auto context = MakeList<TContextWordItems>({u"dog"});
    auto exclusion = MakeList<TExclusionWordItems>({u"mouse"});
    // Three words on both sides are looked at. The cats are words 3, 18, 33, 51 and 62: the first
    // and the last have mouse within reach, the third has no dog near it, and the dog of the
    // fourth is five words away.
    Settings().Setcontext_flag(1);
    Settings().Setexclusion_flag(true);
    Settings().Setcontext_horizons(kHorizonLeft, 3);
    Settings().Setcontext_horizons(kHorizonRight, 3);
    const std::string filler = "x x x x x x x x x x\n";
    const std::string text = "dog a cat b mouse\n" + filler + "dog a cat b c\n" + filler + "e a cat b c\n" +
                             filler + "dog a b c d cat\n" + filler + "cat mouse dog\n";
    TRunOptions options;
    options.context = context.get();
    options.exclusion = exclusion.get();
    ASSERT_TRUE(Run({WriteText("ctx.txt", text)}, options));
    // Only the second hit has its context word within three words and no exclusion word.
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(Rec(0).word_num, 18);
    // The context word's place was recorded: two words to the left.
    ASSERT_EQ(Rec(0).other_context_words.Count(), 1);
    // The position counts characters from the start of the hit, negative to the left: "dog a " is
    // 6 characters long.
    EXPECT_EQ(Rec(0).other_context_words.Get(0).start_position, -6);
    EXPECT_EQ(Rec(0).other_context_words.Get(0).word_length, 3);
}

TEST_F(ProcessorTest, RequireAllContextWords) {
    const std::string filler = "x x x x x x x x x x\n";
    // The hits are words 2, 15 and 28. The filler keeps the context words of other lines at least
    // 12 words from a hit, so just the first one has both dog and bird near it.
    const std::string text = "dog cat bird\n" + filler + "dog cat x\n" + filler + "x cat bird\n";
    for (bool all : {true, false}) {
        SCOPED_TRACE(all ? "all required" : "any will do");
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({u"cat"});
        auto context = MakeList<TContextWordItems>({u"dog", u"bird"});
        context->require_all_context_words = all;
        // The settings belong to the document made for this round, so the flag has to be set
        // again.
        Settings().Setcontext_flag(1);
        TRunOptions options;
        options.context = context.get();
        ASSERT_TRUE(Run({WriteText(all ? "all.txt" : "any.txt", text)}, options));
        if (all) {
            ASSERT_EQ(WordNums(), std::vector<int32_t>({2}));
            EXPECT_EQ(Rec(0).other_context_words.Count(), 2) << "both context words are recorded";
        } else {
            EXPECT_EQ(WordNums(), std::vector<int32_t>({2, 15, 28}));
        }
    }
}

TEST_F(ProcessorTest, ItemsOwnContextClauseIsTestedWithoutRunContextWords) {
    // The clause is part of the typed word and works although Run gets no context list and the
    // context flag is not set. The cats are words 2 and 14 and bird is word 25; no dog stands near
    // the second cat.
    fItems = MakeItems({u"cat context:=dog", u"bird"});
    const std::string filler = "x x x x x x x x x x\n";
    ASSERT_TRUE(Run({WriteText("own.txt", "dog cat\n" + filler + "x cat\n" + filler + "bird\n")}));
    // The first item keeps only its hit near "dog"; the second has no clause and keeps its hit.
    EXPECT_EQ(WordsAndItems(), (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {25, 1}}));
}

// ---- Byte positions --------------------------------------------------------------------------------

TEST_F(ProcessorTest, BytePositionsPointAtTheHitsFirstByteInEveryEncoding) {
    // Letters of one byte in code page 1252 and two in UTF-8 stand before the hits, so a character
    // index passed off as an offset would show. The first cat has index 15; the four accented
    // letters before it make that byte 19 in UTF-8, before any byte order mark is added.
    const UnicodeString text = u"Ærø café naïve\ncat Straße größer cat\nŒuvre déjà cat\n";
    for (TTestEncoding e : {TTestEncoding::k8Bit, TTestEncoding::kUTF8, TTestEncoding::kUTF8Signed,
                            TTestEncoding::kUTF16LE, TTestEncoding::kUTF16BE}) {
        SCOPED_TRACE(testing::EncodingName(e));
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({u"cat"});
        const std::string bytes = Encoded(text, e);
        ASSERT_TRUE(Run({WriteText(std::string("pos_") + testing::EncodingName(e) + ".txt", bytes)}));
        ASSERT_EQ(List().Count(), 3);
        const std::vector<int64_t> offsets = testing::ReferenceOffsets(text, e);
        size_t from = 0;
        for (int32_t r = 0; r < 3; ++r) {
            const size_t index = text.find(u"cat", from);
            from = index + 1;
            EXPECT_EQ(Rec(r).byte_position, offsets[index]) << "line " << r;
            // The bytes there are the hit's first character in the file's own form.
            const std::string c = Encoded(u"c", e).substr(testing::MarkLength(e));
            // The mark was cut from the encoded letter, as it stands only at the start of a file.
            // What is left is one byte, or two in UTF-16, in the file's own byte order.
            EXPECT_EQ(bytes.substr(Rec(r).byte_position, c.size()), c) << "line " << r;
            EXPECT_EQ(Rec(r).conc_line.Substr(static_cast<size_t>(Rec(r).midpoint), 3), u"cat");
        }
        // A UTF-16 text, or one decoded from UTF-8, turns the lists to UTF-16.
        const bool unicode = e != TTestEncoding::k8Bit;
        // The switch is made once for the text, although three hits are stored from it.
        EXPECT_EQ(fDocument->change_all_calls, unicode ? 1 : 0);
        EXPECT_EQ(List().OperatingInUnicode(), unicode);
    }
}

// Jumps limit the run to one hit for each place: of the five cats, at bytes 0, 6, 12, 18 and 24,
// two become rows.
TEST_F(ProcessorTest, JumpingToGivenPlacesTakesTheFirstHitAtEachPlace) {
    fItems = MakeItems({u"cat"});
    const std::string text = "cat x cat x cat x cat x cat\n";
    const UnicodeString name = WriteText("jump.txt", text);
    fDocument->files.push_back(name);
    TChosenFileDetailsFullRec d = Chosen(name);
    d.jumps.Add(5);  // inside the second word: the next hit is the second "cat" (byte 6)
    // Byte 14 is the last letter of the third "cat", which begins at 12, so that one is passed
    // over.
    d.jumps.Add(14); // the fourth "cat" is at byte 18
    // Run builds the file record from the name alone, so the processor is made by hand here to
    // pass in the jumps.
    TPhraselBufferProcessor p(*fDocument, true, {}, fItems.get(), nullptr, nullptr, nullptr, &fEngine,
                              kConcordanceListType, false, d, nullptr);
    ASSERT_TRUE(p.SetupTheBuffer());
    ASSERT_TRUE(p.ReadAndProcess(1));
    ASSERT_EQ(List().Count(), 2);
    EXPECT_EQ(Rec(0).byte_position, 6u);
    EXPECT_EQ(Rec(1).byte_position, 18u);
    // A hit found by jumping has no word number.
    EXPECT_EQ(Rec(0).word_num, 0);
    EXPECT_EQ(Rec(1).word_num, 0);
}

// ---- Units -----------------------------------------------------------------------------------------

TEST_F(ProcessorTest, UnitLengthsAreFilledInAtUnitEnds) {
    fItems = MakeItems({u"cat"});
    ASSERT_TRUE(Run({WriteText("units.txt", "A cat sat here. The dog ran.\nAnother cat is here now\n")}));
    ASSERT_EQ(List().Count(), 2);
    // The first line's sentence (4 words) and paragraph (7 words) ended later in the text; the
    // second's were still open when the search ended.
    EXPECT_EQ(Rec(0).extras.UnitNumber(tuSentence), 0);
    // Units are numbered from 0 over the text, and positions within a unit from 1: the first cat
    // is word 2 of sentence 0 and of paragraph 0.
    EXPECT_EQ(Rec(0).extras.UnitLength(tuSentence), 4);
    EXPECT_EQ(Rec(0).extras.PositionInUnit(tuSentence), 2);
    EXPECT_EQ(Rec(0).extras.UnitNumber(tuParagraph), 0);
    EXPECT_EQ(Rec(0).extras.UnitLength(tuParagraph), 7);
    // The first line holds sentences 0 and 1, so this one is number 2. It has no full stop, and
    // its length is the 5 words up to the end of the text.
    EXPECT_EQ(Rec(1).extras.UnitNumber(tuSentence), 2);
    EXPECT_EQ(Rec(1).extras.UnitLength(tuSentence), 5);
    EXPECT_EQ(Rec(1).extras.UnitNumber(tuParagraph), 1);
    EXPECT_EQ(Rec(1).extras.UnitLength(tuParagraph), 5);
    EXPECT_EQ(Rec(1).extras.PositionInUnit(tuParagraph), 2);
    EXPECT_EQ(Rec(0).ExtraPhraselEntryDatNum, 2);
    // The count covers the whole text, 7 + 5 words, and does not stop at the last hit, which is
    // word 9.
    EXPECT_EQ(fFileWords.back(), 12);
}

// ---- Re-reading -----------------------------------------------------------------------------------

TEST_F(ProcessorTest, ReReadRebuildsTheLineIdentically) {
    const UnicodeString text = u"Ærø café naïve lines of text\nthe linguist reads cat and more words\n"
                               u"größer déjà Œuvre of the corpus\n";
    for (TTestEncoding e : {TTestEncoding::k8Bit, TTestEncoding::kUTF8Signed, TTestEncoding::kUTF16LE}) {
        SCOPED_TRACE(testing::EncodingName(e));
        fDocument = std::make_unique<TFakeRunDocument>();
        fItems = MakeItems({u"cat"});
        const UnicodeString name =
            WriteText(std::string("reread_") + testing::EncodingName(e) + ".txt", Encoded(text, e));
        ASSERT_TRUE(Run({name}));
        ASSERT_EQ(List().Count(), 1);
        const TPhraselEntryRec original = Rec(0);

        // The copy keeps the place of the hit; the line and the midpoint are wiped, so that
        // finding them equal at the end shows they were read again from the file.
        TPhraselEntryRec rebuilt = original;
        rebuilt.conc_line.clear();
        rebuilt.midpoint = 0;
        fDocument->search_words.AddASearchWord(u"cat");
        TPhraselBufferProcessor p(*fDocument, false, {}, &fDocument->search_words, nullptr, nullptr, nullptr,
                                  nullptr, kConcordanceListType, false, Chosen(name), nullptr);
        p.SetCharactersToSaveOnDisk(original.conc_line_chars);
        p.SpareBufferSize = 4096;
        p.StartReadingFrom = 0;
        // The known position and entry make this a rebuild of one line: ReadAndProcess gets -1 in
        // place of a text number, and the result is written into rebuilt.
        p.KnownBytePosition = original.byte_position;
        p.SetReadTheWholeFile(false);
        p.SetKnownEntry(&rebuilt);
        ASSERT_TRUE(p.SetupTheBuffer());
        ASSERT_TRUE(p.ReadAndProcess(-1));
        ASSERT_TRUE(p.KnownEntryRebuilt());
        EXPECT_EQ(rebuilt.conc_line.ToString(), original.conc_line);
        EXPECT_EQ(rebuilt.midpoint, original.midpoint);
        // Reading a line again is not a new hit, so the counter of the search word stays at 0.
        EXPECT_EQ(fDocument->search_words.HitsFound(0), 0);
    }
}

TEST_F(ProcessorTest, ReReadHookWidensTheLineAndMarksMissingFilesMoved) {
    // The hook is set by a free function and not kept in the fixture, so the test takes it out
    // itself at its end.
    InstallLineReReadHook();
    std::vector<std::string> words;
    // The hit has more than 13000 characters on either side, so a line wider by 2000 characters
    // cannot reach the start or the end of the file.
    for (int32_t n = 1; n <= 4000; ++n)
        words.push_back(n == 2000 ? "cat" : "word" + std::to_string(n % 97));
    const UnicodeString name =
        WriteText("wide.txt", Encoded(UTF8ToUnicode(TextOfWords(words)), TTestEncoding::kUTF16LE));
    fItems = MakeItems({u"cat"});
    ASSERT_TRUE(Run({name}));
    ASSERT_EQ(List().Count(), 1);
    const TPhraselEntryRec original = Rec(0);
    // Run searched with fItems, so the document's own list is still empty and gets the word now,
    // for the re-reading.
    fDocument->search_words.AddASearchWord(u"cat");

    const TPhraselEntryRec wide = List().PhraselData(0, true);
    EXPECT_EQ(static_cast<int32_t>(wide.conc_line.size()), original.conc_line_chars + 2000);
    EXPECT_EQ(wide.conc_line.Substr(static_cast<size_t>(wide.midpoint), 3), u"cat");
    // The stored line is the middle of the wider one.
    EXPECT_EQ(wide.conc_line.Substr(static_cast<size_t>(wide.midpoint - original.midpoint),
                                    original.conc_line.size()),
              original.conc_line.ToString());
    EXPECT_EQ(wide.byte_position, original.byte_position);
    EXPECT_FALSE(List().AtFileEdge().at_start);
    EXPECT_FALSE(List().AtFileEdge().at_end);
    EXPECT_EQ(fDocument->SourceFileStatus(1), TQBFilestatus::fs_exists);

    fs::remove(PathFromUnicode(name));
    // With the text gone nothing can be read again, so equality with wide shows that the list had
    // stored the widened line. The failure appears as a status of the source file and leaves the
    // row whole.
    const TPhraselEntryRec stored = List().PhraselData(0, true);
    EXPECT_EQ(stored.conc_line.ToString(), wide.conc_line) << "the line stays as it was";
    EXPECT_EQ(fDocument->SourceFileStatus(1), TQBFilestatus::fs_moved);
    SetLineReReadHook({});
}

TEST_F(ProcessorTest, ProgressSamplesShowTheNewestLine) {
    fItems = MakeItems({u"cat"});
    std::vector<std::pair<int32_t, UnicodeString>> samples;
    // A view owns no characters, so the text is copied for the checks made after the processor is
    // gone.
    fProgress = [&](int32_t count, UnicodeStringView text) {
        samples.emplace_back(count, UnicodeString(text));
    };
    ASSERT_TRUE(Run({WriteText("sample.txt", "one two three four five six seven eight cat nine\n")}));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].first, 1);
    EXPECT_EQ(samples[0].second.substr(0, 5), u".... ");
    EXPECT_NE(samples[0].second.find(u"seven eight cat nine"), UnicodeString::npos);
    EXPECT_EQ(samples[0].second.substr(samples[0].second.size() - 5), u" ....");
}

} // namespace
} // namespace phrasel
