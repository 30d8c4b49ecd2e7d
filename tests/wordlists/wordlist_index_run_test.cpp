// Tests of the word-list run over a corpus index: the markers each token carries, texts read as a
// word list reads them into an index (types, places, byte positions, text numbers, the text end,
// texts added later) and a word list filled from an index's types against a word list made anew.

#include "wordlists/wordlist_index_run.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/batch_procs.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/streams.h"
#include "platform/tool_names.h"
#include "tests/support/temp_home.h"
#include "tests/text/search_test_buffer.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "text/chosen_texts.h"
#include "wordlists/index_handler.h"
#include "wordlists/moving_window.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing::TTestBuffer;

// The marker test subtracts 14 when it fills its tag counts, so these three numbers belong to
// slots 0, 1 and 3 of that array.
constexpr int32_t kSentenceStart = 14;
constexpr int32_t kSentenceEnd = 15;
constexpr int32_t kParagraphEnd = 17;

// The tokens of a loaded index in order, "WORD:m" with m the marker nibble (bits 28 to 31).
std::vector<std::string> Tokens(TIndexHandler& h) {
    // The low bits of word_type_number name the type and the top four hold the markers, so both
    // are cut from one field: type 1 with marker 2 prints as "CAT:2" if type 1 is CAT. A type
    // number with no record prints "?", which shows up as a mismatch in the comparison instead of
    // a null dereference.
    std::vector<std::string> tokens;
    TTokensFileRec rec;
    for (int32_t i = 0; i < h.TokenFile()->TokenEntries(); ++i) {
        h.TokenFile()->ReadTokenRec(i, rec);
        const TIndexTypeRec* type = h.PointerFromWordType(rec.word_type_number & kTypeNumberMask);
        tokens.push_back((type ? UnicodeToUTF8(type->w) : std::string("?")) + ":" +
                         std::to_string(rec.word_type_number >> 28));
    }
    return tokens;
}

// TypeOfWord answers a negative number for a word the index has not got. That has to be tested
// before the cast, which would turn -1 into 4294967295; such a word gives an empty list of places.
std::vector<int32_t> PlacesOf(TIndexHandler& h, UnicodeStringView w) {
    const int64_t t = h.TypeOfWord(w);
    return t < 0 ? std::vector<int32_t>{} : h.TokenPlaces(static_cast<uint32_t>(t));
}

// "WORD f/n" per entry, in the list's order.
std::vector<std::string> Rows(const TQBWordList& list) {
    // The frequency comes first, then the number of texts: THE met four times over two texts reads
    // "THE 4/2". Rows keep the list's own order, so comparing two results compares their sorting
    // as well.
    std::vector<std::string> rows;
    for (int32_t r = 0; r < list.Count(); ++r) {
        const TWordlist_entry_rec& e = list.WordEntry(r)->Data();
        rows.push_back(UnicodeToUTF8(e.w) + " " + std::to_string(e.f) + "/" + std::to_string(e.n_files));
    }
    return rows;
}

// One text fed to a fresh index by hand (mode 0): the handler, the text's counting tree and the
// feeder between them, the text started.
struct TOneTextRun {
    // The steps run in a fixed order: the index is opened and made ready, the feeder is built on
    // it, the tree starts its text, and only then is the feeder told of that text. The checks are
    // EXPECT because ASSERT returns from the function, which a constructor does not allow; a
    // failed check therefore lets the rest run. Ending the text and finishing the index are left
    // to the test.
    explicit TOneTextRun(const fs::path& base)
        : index(ifo_make_new, UnicodeFromPath(base), nullptr), tree(TWordlistTreeRules{}, one_text_stats_rec{}) {
        EXPECT_TRUE(index.LoadedTheFiles()) << UnicodeToUTF8(index.LastError());
        EXPECT_TRUE(index.ReadyToStartComputing());
        feeder = std::make_unique<TIndexWordFeeder>(index, nullptr);
        tree.StartText(1);
        feeder->TextStarts(tree, 0, nullptr);
    }
    // Members are destroyed in reverse order, so the feeder goes before the tree and the index it
    // was built on. Keep the index first.
    TIndexHandler index;
    TWordlistParentTree tree;
    std::unique_ptr<TIndexWordFeeder> feeder;
};

// Each test gets its own fixture object, and so its own folder and a text count of 0. The settings
// library, dialogs, panic mode and yield hook are set through free functions instead, so SetUp
// puts them in a known state before each test.
class IndexRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        // Installed after the reset, so the scripted service is the one in place when the test
        // body runs.
        SetDialogService(std::make_unique<TScriptedDialogService>());
        SetPanicMode(0);
        SetYieldHook({});
    }
    void TearDown() override {
        SetPanicMode(0);
        InstallSettingsLibrary(nullptr);
    }
    // The bytes go to the file as given, so byte positions can be counted straight from the
    // literal. Texts lie in a "texts" folder, apart from the indexes and lists that the tests put
    // directly in the temporary folder.
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path path = fTemp.Path() / "texts" / name;
        testing_support::SpitFile(path, bytes);
        return path;
    }
    // The texts are added in the order given, which the tests rely on when they expect text
    // numbers 1, 2 and so on. A file has to be there when it is chosen, or the check here fails.
    std::unique_ptr<TQBFileDetails> Chosen(const std::vector<fs::path>& paths) {
        auto chosen = std::make_unique<TQBFileDetails>(false, kToolWordList);
        for (const fs::path& p : paths)
            EXPECT_TRUE(chosen->ToolAddAFile(UnicodeFromPath(p))) << p;
        return chosen;
    }
    // The minimum length of 1 matters: several texts here consist of one-letter words or contain
    // "A", and the expected tokens include them.
    static std::unique_ptr<T_WholeWordlistHolder> NewDocument() {
        auto doc = testing_support::NewWordlistDocument();
        doc->WordlistSettings.Setmin_word_length(1);
        doc->WordlistSettings.Setmax_word_length(50);
        return doc;
    }
    // Makes (mode 0) or extends (mode 1) the index at base from the texts and saves it.
    void IndexTexts(const fs::path& base, const std::vector<fs::path>& texts, TIndexFileOpeningMode mode) {
        // The document comes before the index, because the index is handed the address of the
        // document's statistics and must be destroyed first. An ASSERT that fails in this helper
        // leaves only the helper; the calling test goes on.
        auto doc = NewDocument();
        TIndexHandler index(mode, UnicodeFromPath(base), &doc->StatsList());
        ASSERT_TRUE(index.LoadedTheFiles()) << UnicodeToUTF8(index.LastError());
        doc->SetIndexHandler(&index);
        auto chosen = Chosen(texts);
        int32_t converted = 0;
        ASSERT_TRUE(doc->MakeWordlist(*chosen, bm_no_batch, converted, kCorpusIndexListType));
        EXPECT_EQ(doc->Words().Count(), 0) << "an index run makes no word list";
        // When texts are added, the statistics hold the earlier texts as well: two texts indexed
        // first and one added later give 1 + 2 = 3 rows.
        EXPECT_EQ(doc->StatsList().Count(),
                  static_cast<int32_t>(texts.size()) + (mode == ifo_add_texts ? fTextsBefore : 0));
        TQuillBenchStringlist notes;
        // This finishes the index once all the words are in, and must come before Loaded opens the
        // same base.
        ASSERT_TRUE(index.ProcessAfterWordHandling({}, notes)) << UnicodeToUTF8(index.LastError());
        // Remembered for a later run that adds texts. There is one count per fixture, so such a
        // run must extend the index that was built last.
        fTextsBefore = doc->StatsList().Count();
    }
    // The handler is returned even when loading failed, with the failure recorded. Statistics
    // passed in must outlive the handler, so callers declare their document first.
    std::unique_ptr<TIndexHandler> Loaded(const fs::path& base, TQBStatsList* stats = nullptr) {
        auto h = std::make_unique<TIndexHandler>(ifo_read_for_analysis, UnicodeFromPath(base), stats);
        EXPECT_TRUE(h->LoadedTheFiles()) << UnicodeToUTF8(h->LastError());
        return h;
    }

    testing_support::TTempFolder fTemp{"phrasel_index_run"};
    int32_t fTextsBefore = 0;
};

// The nibble is a sum of bits: 1 for punctuation, 2 for a sentence end, 4 for a paragraph end and
// 8 for the text end. A marker belongs to the token before it, so an end that comes before the
// first token is carried by none.
TEST_F(IndexRunTest, ATokenCarriesTheMarkersMetAfterIt) {
    struct TCase {
        const char* what;
        std::function<void(TTestBuffer&)> text;
        std::vector<std::string> tokens;
    };
    // The last token of a text carries the text end (8) alone.
    const TCase cases[] = {
        {"an end that ends the word",
         [](TTestBuffer& b) { b.Add(u"one").AddMarker(u".", kSentenceEnd).Add(u" two"); },
         {"one:2", "two:8"}},
        {"an end standing apart after the word",
         [](TTestBuffer& b) { b.Add(u"one two ").AddMarker(u"</s>", kSentenceEnd).Add(u" three"); },
         {"one:0", "two:2", "three:8"}},
        {"a paragraph end",
         [](TTestBuffer& b) { b.Add(u"one ").AddMarker(u"</p>", kParagraphEnd).Add(u"two"); },
         {"one:4", "two:8"}},
        {"two ends after one token",
         [](TTestBuffer& b) {
             // Both ends fall between the same two words, so "one" collects 2 + 4 = 6.
             b.Add(u"one").AddMarker(u"</s>", kSentenceEnd).AddMarker(u"</p>", kParagraphEnd).Add(u" two");
         },
         {"one:6", "two:8"}},
        {"a start marks nothing",
         [](TTestBuffer& b) { b.Add(u"one ").AddMarker(u"<s>", kSentenceStart).Add(u"two"); },
         {"one:0", "two:8"}},
        {"an end before the first token",
         [](TTestBuffer& b) { b.AddMarker(u"</s>", kSentenceEnd).Add(u" one two"); },
         {"one:0", "two:8"}},
        {"punctuation after the word", [](TTestBuffer& b) { b.Add(u"one, two"); }, {"one:1", "two:8"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one base path; each opens it with ifo_make_new, so no tokens of the case
        // before may turn up in the result.
        const fs::path base = fTemp.Path() / "m.idx";
        {
            // The inner block destroys the run, and with it the writing handler, before the index
            // is loaded again from its files.
            TOneTextRun run(base);
            TIndexHandler& index = run.index;
            TWordlistParentTree& tree = run.tree;
            TIndexWordFeeder& feeder = *run.feeder;
            TTestBuffer buffer;
            c.text(buffer);
            // Counts the units whose kind lies 14 to 21 above kKindMarkerFirst, in slots 0 to 7: a
            // sentence end (15) goes to slot 1. The tree gets these counts before it processes the
            // buffer.
            TTagsFoundArray found{};
            for (uint16_t k : buffer.Kinds())
                if (k - kKindMarkerFirst >= 14 && k - kKindMarkerFirst <= 21)
                    ++found[static_cast<size_t>(k - kKindMarkerFirst - 14)];
            tree.SetArrayOfTagsFound(found);
            UnicodeString text = buffer.Text();
            ASSERT_TRUE(
                tree.Processed_Buffer(text.data(), buffer.Kinds().data(), buffer.Characters(), 0, true));
            // The text is ended before the index is finished; the other hand-fed tests keep the
            // same order.
            ASSERT_TRUE(feeder.TextEnded());
            EXPECT_EQ(tree.Counter(), 0) << "the words go to the index instead of the tree";
            TQuillBenchStringlist notes;
            ASSERT_TRUE(index.ProcessAfterWordHandling({}, notes)) << UnicodeToUTF8(index.LastError());
        }
        auto loaded = Loaded(base);
        EXPECT_EQ(Tokens(*loaded), c.tokens);
    }
}

TEST_F(IndexRunTest, AKeysTagsAreLeftOutOfItsWordWhereverTheKeyLies) {
    // Keys at each place of a 16-byte block and of lengths around a block, with a tag (a zero unit
    // and what follows) at various places or none, between zero units and between letters.
    const fs::path base = fTemp.Path() / "k.idx";
    // One entry per key fed, repeats included, because the tokens are compared one by one in
    // order. The loops give 2 surroundings × 8 starts × 37 pairs of length and tag = 592 keys.
    std::vector<std::string> expected;
    {
        TOneTextRun run(base);
        TIndexWordFeeder& feeder = *run.feeder;
        // A 16-byte block holds eight char16_t units, so with this alignment the starts 0 to 7
        // cover each offset in a block. The furthest key ends at 7 + 19 = 26, well inside the 64
        // units.
        alignas(16) char16_t units[64];
        for (const char16_t around : {u'\0', u'x'})
            for (size_t start = 0; start < 8; ++start)
                for (size_t length = 1; length <= 19; length += 3)
                    for (size_t tag = 1; tag <= length; tag += 2) {
                        // Refilled for each key, since the one before left its letters and perhaps
                        // a zero unit. Zeros around a key must not be taken for its tag, nor the
                        // letters x for a part of its word.
                        std::fill(std::begin(units), std::end(units), around);
                        // The letters vary with start and length, so a read from the wrong place
                        // gives another word. Start 2 and length 4 put "ghij" in units 2 to 5; a
                        // tag at 3 zeroes unit 5 and leaves the word "ghi".
                        for (size_t k = 0; k < length; ++k)
                            units[start + k] = static_cast<char16_t>(u'a' + (start + k + length) % 26);
                        // A tag equal to the length means no tag. As tags are odd, that happens
                        // just for the odd lengths; a key of length 4 has its tag at 1 or 3.
                        if (tag < length)
                            units[start + tag] = u'\0';
                        const UnicodeStringView key(units + start, length);
                        // The feeder is called directly, without the tree's buffer processing, and
                        // the view handed over includes the tag.
                        feeder.WordMet(run.tree, key, 0, 0, false);
                        expected.push_back(UnicodeToUTF8(key.substr(0, tag)));
                    }
        ASSERT_TRUE(feeder.TextEnded());
        ASSERT_TRUE(run.index.ProcessAfterWordHandling({}, TQuillBenchStringlist{}))
            << UnicodeToUTF8(run.index.LastError());
    }
    auto loaded = Loaded(base);
    std::vector<std::string> words;
    // Cuts the marker nibble off at the last colon, since only the words matter here and the final
    // token also carries the text end.
    for (const std::string& token : Tokens(*loaded))
        words.push_back(token.substr(0, token.rfind(':')));
    EXPECT_EQ(words, expected);
}

TEST_F(IndexRunTest, AKeyThatEndsAtTheEndOfItsPageIsReadWithinIt) {
    // Keys of up to 17 units, tagged or not, that end at (or a little before) the end of a page
    // whose next page can't be read: a read past the page stops the test; a repeated key is one type.
    const long page = ::sysconf(_SC_PAGESIZE);
    // Two neighbouring pages are mapped together so that the address after the first is sure to be
    // the second, which then loses all access.
    void* pages = ::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(pages) + page, static_cast<size_t>(page), PROT_NONE), 0);
    // The first unit that can't be read; keys are laid out backwards from here.
    auto* page_end = reinterpret_cast<char16_t*>(static_cast<char*>(pages) + page);
    const fs::path base = fTemp.Path() / "p.idx";
    std::vector<std::string> expected;
    {
        TOneTextRun run(base);
        TIndexWordFeeder& feeder = *run.feeder;
        // Gaps of 0 to 2 units, 17 lengths and 2 tag choices make 102 keys. For lengths 1 and 2,
        // length / 2 + 1 equals the length, so both choices are untagged; from length 3 on the
        // second is a real tag, such as 9 for length 17.
        for (size_t short_of_end = 0; short_of_end < 3; ++short_of_end)
            for (size_t length = 1; length <= 17; ++length)
                for (const size_t tag : {length, length / 2 + 1}) {
                    char16_t* units = page_end - short_of_end - length;
                    // A key starts at most 2 + 17 = 19 units before the page end, so 40 units
                    // cover it with room in front. In a gap after the key stands "y", which must
                    // not join the word.
                    std::fill(page_end - 40, page_end, u'y');
                    for (size_t k = 0; k < length; ++k)
                        units[k] = static_cast<char16_t>(u'a' + k % 26);
                    if (tag < length)
                        units[tag] = u'\0';
                    feeder.WordMet(run.tree, UnicodeStringView(units, length), 0, 0, false);
                    // Converted to a string of its own at once, because the next round overwrites
                    // the units and the pages are unmapped before the comparison.
                    expected.push_back(UnicodeToUTF8(UnicodeStringView(units, tag)));
                }
        ASSERT_TRUE(feeder.TextEnded());
        ASSERT_TRUE(run.index.ProcessAfterWordHandling({}, TQuillBenchStringlist{}))
            << UnicodeToUTF8(run.index.LastError());
    }
    // The pages are released only after the run has been finished and destroyed, as the keys were
    // views into them.
    ASSERT_EQ(::munmap(pages, static_cast<size_t>(2 * page)), 0);
    auto loaded = Loaded(base);
    std::vector<std::string> words;
    for (const std::string& token : Tokens(*loaded))
        words.push_back(token.substr(0, token.rfind(':')));
    EXPECT_EQ(words, expected);
    EXPECT_EQ(loaded->TypeIndexTree.Count(), 17) << "a, ab, ... the first 17 letters: one type each";
}

TEST_F(IndexRunTest, TextsAreIndexedWordByWordWithTheirBytePositionsAndAddedLater) {
    // "é" takes two bytes: the words after it stand one byte further on than their character.
    const fs::path one = Write("one.txt", "The cat sat\nthe dog\n");
    const fs::path two = Write("two.txt", "A caf\xC3\xA9 cat\n");
    const fs::path base = fTemp.Path() / "corpus.idx";
    IndexTexts(base, {one, two}, ifo_make_new);
    {
        // Declared before the handler, which keeps to this document's statistics and so has to be
        // destroyed first.
        auto stats = testing_support::NewWordlistDocument();
        auto h = Loaded(base, &stats->StatsList());
        // Types are numbered as they are first met: THE 0, CAT 1, SAT 2, DOG 3, A 4, CAFÉ 5. The
        // second THE adds a token but no type, so eight tokens make six types. The last token of
        // each text, DOG and CAT, carries the 8.
        EXPECT_EQ(Tokens(*h), (std::vector<std::string>{"THE:0", "CAT:0", "SAT:0", "THE:0", "DOG:8", "A:0",
                                                        "CAF\xC3\x89:0", "CAT:8"}));
        EXPECT_EQ(h->TypeOfWord(u"THE"), 0);
        EXPECT_EQ(h->TypeOfWord(u"DOG"), 3);
        EXPECT_EQ(h->TypeOfWord(u"CAF\u00C9"), 5);
        EXPECT_EQ(PlacesOf(*h, u"CAT"), (std::vector<int32_t>{1, 7}));
        // n_texts counts texts, not tokens: CAT stands once in both texts and gets 2, while THE
        // stands twice in the first and gets 1.
        EXPECT_EQ(h->PointerFromWordType(1)->n_texts, 2);
        EXPECT_EQ(h->PointerFromWordType(0)->n_texts, 1);
        struct TPlace {
            int32_t file, byte;
        };
        // Text numbers start at 1 and bytes at 0 in each text. "The cat sat" and its line end take
        // 12 bytes, so the second "the" is at 12. In the second text "cat" is character 7 but byte
        // 8.
        const std::vector<TPlace> places = {{1, 0}, {1, 4}, {1, 8}, {1, 12}, {1, 16}, {2, 0}, {2, 2}, {2, 8}};
        TTokensFileRec rec;
        for (size_t i = 0; i < places.size(); ++i) {
            h->TokenFile()->ReadTokenRec(static_cast<int32_t>(i), rec);
            EXPECT_EQ(rec.file_number, places[i].file) << "token " << i;
            EXPECT_EQ(rec.file_byte_position, places[i].byte) << "token " << i;
        }
        EXPECT_EQ(stats->StatsList().Count(), 2);
        EXPECT_EQ(stats->StatsList().Overall_stats.types(), 6);
    }

    // A third text added: no new type, the chains and the text counts go on.
    const fs::path three = Write("three.txt", "dog cat\n");
    IndexTexts(base, {three}, ifo_add_texts);
    // Opened anew, since the index has changed on disk; the earlier handler was closed with its
    // block before texts were added.
    auto h = Loaded(base);
    EXPECT_EQ(h->overall_index_types, 6);
    // Token numbers run on over the whole index: the first two texts took 0 to 7, so the added
    // "dog" is 8 and "cat" is 9.
    EXPECT_EQ(PlacesOf(*h, u"CAT"), (std::vector<int32_t>{1, 7, 9}));
    EXPECT_EQ(PlacesOf(*h, u"DOG"), (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(h->PointerFromWordType(3)->n_texts, 2);
    EXPECT_EQ(h->PointerFromWordType(1)->n_texts, 3);
    TTokensFileRec rec;
    h->TokenFile()->ReadTokenRec(8, rec);
    // The text number goes on from the two earlier texts, while the byte position starts again at
    // 0.
    EXPECT_EQ(rec.file_number, 3);
    EXPECT_EQ(rec.file_byte_position, 0);
}

TEST_F(IndexRunTest, AWordListFromAnIndexEqualsTheWordListOfItsTexts) {
    const fs::path one = Write("one.txt", "The cat sat on the mat.\nThe dog sat too.\n");
    const fs::path two = Write("two.txt", "A cat and a dog, and the cat again.\n");
    const fs::path base = fTemp.Path() / "list.idx";
    IndexTexts(base, {one, two}, ifo_make_new);

    // The reference list, counted straight from the same texts with the same word-length settings
    // as the index run; any difference would otherwise come from the settings.
    auto made = NewDocument();
    auto chosen = Chosen({one, two});
    int32_t converted = 0;
    ASSERT_TRUE(made->MakeWordlist(*chosen, bm_no_batch, converted, kWordListType));

    auto h = Loaded(base);
    auto from_index = NewDocument();
    TQBWordList& list = from_index->Words();
    ASSERT_TRUE(LoadedIndexData(list, h->TypeIndexTree, true, 0, false));
    // Types come out of the index in an order of its own, and Rows compares order too, so the list
    // is sorted before the comparison.
    list.DoAlphabeticalAscendingSort();
    EXPECT_EQ(Rows(list), Rows(made->Words()));
    // Here that is THE, met three times in the first text and once in the second: 4.
    EXPECT_EQ(list.highest_frequency, made->Words().highest_frequency);
}

TEST_F(IndexRunTest, TheMovingWindowOfTheIndexIsSavedBesideTheSavedList) {
    const fs::path one = Write("one.txt", "a b c d e f g h i j k l\n");
    const fs::path two = Write("two.txt", "a b c x y z a b c x y z\n");
    const fs::path base = fTemp.Path() / "mw.idx";
    IndexTexts(base, {one, two}, ifo_make_new);
    auto doc = NewDocument();
    // Filled with "old" so that the check after the refused call shows the names being cleared,
    // not merely left empty.
    TMovingWindowFNamesRec names{u"old", u"old"};
    // Without an index there is nothing to compute.
    EXPECT_FALSE(doc->MakeAndSaveMovingWindow(5, 1, names));
    EXPECT_TRUE(names.TXTFName.empty() && names.PlotFName.empty());
    EXPECT_FALSE(doc->LastError().empty());

    auto h = Loaded(base, &doc->StatsList());
    doc->SetIndexHandler(h.get());
    // A document never saved has no folder for the files: refused, nothing written.
    EXPECT_FALSE(doc->MakeAndSaveMovingWindow(5, 1, names));
    EXPECT_FALSE(doc->LastError().empty());
    // The file name that an empty list name would lead to, as the names are made from the saved
    // list's name plus "_moving_window".
    EXPECT_FALSE(fs::exists(fTemp.Path() / "_moving_window.txt"));

    const fs::path saved = fTemp.Path() / "corpus.wordlist";
    ASSERT_TRUE(doc->SaveToFile(UnicodeFromPath(saved), 20, 100)) << UnicodeToUTF8(doc->LastError());
    // The handler is set again after the save, so the calls below do not depend on what saving
    // does with it.
    doc->SetIndexHandler(h.get());
    // Runs outside 1 .. the window size compute nothing.
    EXPECT_FALSE(doc->MakeAndSaveMovingWindow(5, 0, names));
    ASSERT_TRUE(doc->MakeAndSaveMovingWindow(5, 1, names)) << UnicodeToUTF8(doc->LastError());
    // Both names follow the saved list: its folder, its name without the extension, then the
    // ending. The index's own name, "mw", plays no part.
    EXPECT_EQ(names.TXTFName, UnicodeFromPath(fTemp.Path() / "corpus_moving_window.txt"));
    EXPECT_EQ(names.PlotFName, UnicodeFromPath(fTemp.Path() / "corpus_moving_window.plotdata"));
    EXPECT_GT(fs::file_size(fTemp.Path() / "corpus_moving_window.txt"), 0u);
    // The plot data reads back: one run of windows of five tokens.
    TMovingWindowPlotDataHolder read(1, 1);
    TQBMemoryStream in(testing_support::FileBytes(fs::path(UnicodeToUTF8(names.PlotFName))));
    ASSERT_TRUE(read.ReadPlotDataFromStream(in));
    // The holder was built with 1 and 1, so the window size of 5 can only have come from the file.
    EXPECT_EQ(read.PlannedRuns, 1);
    EXPECT_EQ(read.window_size, 5);
}

TEST_F(IndexRunTest, ATextThatCantBeReadTakesNoNumber) {
    // A token's text number is its text's row in the statistics, which a skipped text has not.
    const fs::path one = Write("one.txt", "a b\n");
    const fs::path gone = Write("gone.txt", "x y\n");
    const fs::path three = Write("three.txt", "c\n");
    // The document stands outside the block because its statistics are checked after the index
    // handler is gone.
    auto doc = NewDocument();
    const fs::path base = fTemp.Path() / "skip.idx";
    {
        TIndexHandler index(ifo_make_new, UnicodeFromPath(base), &doc->StatsList());
        ASSERT_TRUE(index.LoadedTheFiles());
        doc->SetIndexHandler(&index);
        auto chosen = Chosen({one, gone, three});
        // Removed only after it was chosen, so the file is on the list but can't be opened when
        // its turn comes.
        fs::remove(gone);
        int32_t converted = 0;
        // One unreadable text does not fail the run: it still succeeds and the text is counted in
        // dudfiles.
        ASSERT_TRUE(doc->MakeWordlist(*chosen, bm_no_batch, converted, kCorpusIndexListType));
        ASSERT_EQ(doc->dudfiles.Count(), 1);
        ASSERT_TRUE(index.ProcessAfterWordHandling({}, TQuillBenchStringlist{}));
    }
    ASSERT_EQ(doc->StatsList().Count(), 2);
    auto h = Loaded(base);
    // A and B come from the first text and C from the third; nothing of "x y" is left. B and C
    // each end a text and carry the 8.
    EXPECT_EQ(Tokens(*h), (std::vector<std::string>{"A:0", "B:8", "C:8"}));
    TTokensFileRec rec;
    h->TokenFile()->ReadTokenRec(2, rec);
    // C's text was chosen third but is the second row of the statistics, so its number is 2;
    // counting the chosen files would give 3.
    EXPECT_EQ(rec.file_number, 2);
}

// SetIndexHandler is deliberately not called. The run must report failure and leave no statistics
// row for the text, even though the text itself can be read.
TEST_F(IndexRunTest, WithoutAnIndexHandlerAnIndexRunMakesNothing) {
    const fs::path one = Write("one.txt", "a b\n");
    auto doc = NewDocument();
    auto chosen = Chosen({one});
    int32_t converted = 0;
    EXPECT_FALSE(doc->MakeWordlist(*chosen, bm_no_batch, converted, kCorpusIndexListType));
    EXPECT_EQ(doc->StatsList().Count(), 0);
}

} // namespace
} // namespace phrasel
