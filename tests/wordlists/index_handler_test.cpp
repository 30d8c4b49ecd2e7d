// Tests of the index handler: making an index, adding texts, loading it, the lock, and saves that
// never lose the old index.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <csignal>

#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_lookups.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::BuildIndex;
using testing_support::FeedTexts;
using testing_support::FileBytes;
using testing_support::TIndexText;
using testing_support::TTempFolder;

// The bytes of both files of an index, taken as one snapshot. The defaulted comparison makes two
// snapshots equal only if the token file and the type file both match.
struct TIndexFiles {
    std::string tokens, types;
    bool operator==(const TIndexFiles&) const = default;
};

// The extension is replaced on copies of the path, because replace_extension changes the path it
// is called on.
TIndexFiles ReadFiles(const fs::path& base) {
    return {FileBytes(fs::path(base).replace_extension(".tokens")),
            FileBytes(fs::path(base).replace_extension(".types"))};
}

// Opens an index for reading and hands the handler over even when the load failed: ASSERT can't be
// used in a function that returns a value. A test that goes on after such a failure works on an
// unloaded handler.
std::unique_ptr<TIndexHandler> Loaded(const fs::path& base) {
    auto h = std::make_unique<TIndexHandler>(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
    EXPECT_TRUE(h->LoadedTheFiles()) << UnicodeToUTF8(h->LastError());
    return h;
}

// An unknown word gives -1, which has to be caught before the cast, as it would otherwise become
// type 4294967295. The caller gets an empty list for it.
std::vector<int32_t> PlacesOf(TIndexHandler& h, UnicodeStringView w) {
    const int64_t t = h.TypeOfWord(w);
    return t < 0 ? std::vector<int32_t>{} : h.TokenPlaces(static_cast<uint32_t>(t));
}

// Types are numbered in the order in which their words first appear. For "a b a" the record of "a"
// counts two tokens but one text, and its first and last places, 0 and 2, are the ends of a chain
// held in the token records.
TEST(IndexHandler, ChainsTokensOfATypeAndCountsThem) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "c.idx";
    BuildIndex(base, {{{u"a"}, {u"b"}, {u"a"}}});
    auto h = Loaded(base);
    ASSERT_EQ(h->TypeOfWord(u"a"), 0);
    ASSERT_EQ(h->TypeOfWord(u"b"), 1);
    const TIndexTypeRec* a = h->PointerFromWordType(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->freq, 2);
    EXPECT_EQ(a->n_texts, 1);
    EXPECT_EQ(a->first_token_place, 0);
    EXPECT_EQ(a->last_token_place, 2);
    const TIndexTypeRec* b = h->PointerFromWordType(1);
    EXPECT_EQ(b->first_token_place, b->last_token_place);
    EXPECT_EQ(PlacesOf(*h, u"a"), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(PlacesOf(*h, u"b"), (std::vector<int32_t>{1}));
    EXPECT_EQ(h->TotalTokensInIndex, 3);
    TTokensFileRec rec;
    h->TokenFile()->ReadTokenRec(1, rec);
    // A token without a successor of its type ends its chain with -1; place 0 couldn't serve for
    // that, being a real token.
    EXPECT_EQ(rec.next_known_token, -1);
}

TEST(IndexHandler, SentenceMarkerIsOnTheTokenOnly) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "s.idx";
    // The same word stands once with a sentence marker and once with a punctuation marker. Both
    // must come out as type 0, so markers take no part in telling words apart.
    BuildIndex(base, {{{u"end", 2}, {u"end", 1}, {u"last", 4}}});
    auto h = Loaded(base);
    TTokensFileRec rec;
    h->TokenFile()->ReadTokenRec(0, rec);
    // The markers share the integer with the type number, so they must be masked off before the
    // number is used to look up a type.
    EXPECT_EQ(rec.word_type_number, 0u | kSentEndBit);
    h->TokenFile()->ReadTokenRec(1, rec);
    EXPECT_EQ(rec.word_type_number, 0u | kPunctEndBit);
    h->TokenFile()->ReadTokenRec(2, rec);
    EXPECT_EQ(rec.word_type_number, 1u | kTextEndBit) << "the text end replaces the other markers";
    EXPECT_EQ(h->PointerFromWordType(0)->word_type_num, 0u);
    EXPECT_EQ(h->PointerFromWordType(1)->word_type_num, 1u);
}

TEST(IndexHandler, AddingTextsContinuesNumberingChainsAndTextCounts) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "m.idx";
    BuildIndex(base, {{{u"a"}, {u"b"}, {u"a"}}});
    // The last argument is the number given to the first added text. The new tokens take places 3
    // to 5: "c" and "a" in text 2, "a" in the next one.
    BuildIndex(base, {{{u"c"}, {u"a"}}, {{u"a"}}}, ifo_add_texts, 2);
    auto h = Loaded(base);
    EXPECT_EQ(h->TypeOfWord(u"c"), 2);
    const TIndexTypeRec* a = h->PointerFromWordType(0);
    EXPECT_EQ(a->freq, 4);
    // The one text of the first build plus the two added. Counting has to carry on from the stored
    // figure, since the old texts aren't read again.
    EXPECT_EQ(a->n_texts, 3);
    EXPECT_EQ(a->last_token_place, 5);
    EXPECT_EQ(PlacesOf(*h, u"a"), (std::vector<int32_t>{0, 2, 4, 5}));
    EXPECT_EQ(h->PointerFromWordType(1)->n_texts, 1);
    TTokensFileRec rec;
    h->TokenFile()->ReadTokenRec(2, rec);
    EXPECT_EQ(rec.word_type_number, 0u | kTextEndBit) << "the old text's end stays marked";
    // The added "a" at place 4 is linked from place 2, so adding texts changes a record that was
    // already in the old token file.
    EXPECT_EQ(rec.next_known_token, 4);
    h->TokenFile()->ReadTokenRec(4, rec);
    EXPECT_EQ(rec.file_number, 2);
    ASSERT_NE(h->TypeFile(), nullptr);
    EXPECT_EQ(h->TypeFile()->Notes().Count(), 1) << "the adding is noted";
}

TEST(IndexHandler, SaveWithNoNewWordsReproducesTheFiles) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "r.idx";
    BuildIndex(base, {{{u"x"}, {u"y", 2}, {u"x"}}, {{u"y"}}});
    const TIndexFiles before = ReadFiles(base);
    TIndexHandler h(ifo_add_texts, UnicodeFromPath(base), nullptr);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    ASSERT_NE(h.TypeFile(), nullptr);
    // Save writes the notes and headings it is given. Handing back the loaded ones leaves nothing
    // new to store, so both files must come out byte for byte as they were.
    TQuillBenchStringlist notes;
    notes.AddStrings(h.TypeFile()->Notes());
    ASSERT_TRUE(h.Save(notes, h.TypeFile()->GridHeadings())) << UnicodeToUTF8(h.LastError());
    const TIndexFiles after = ReadFiles(base);
    EXPECT_EQ(after.tokens, before.tokens);
    EXPECT_EQ(after.types, before.types);
    // Names the first differing byte and stops there, since one shifted field would make nearly
    // everything after it differ too. The shorter length keeps the index inside both strings.
    for (size_t i = 0; i < std::min(after.types.size(), before.types.size()); ++i)
        if (after.types[i] != before.types[i]) {
            ADD_FAILURE() << "types differ at " << i;
            break;
        }
}

TEST(IndexHandler, HalfPresentOrMismatchedIndexIsRefused) {
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& base);
    };
    // The lambdas capture nothing, which is what lets them convert to the plain function pointer
    // in Case.
    const Case cases[] = {
        {"no type file", [](const fs::path& b) { fs::remove(fs::path(b).replace_extension(".types")); }},
        {"no token file", [](const fs::path& b) { fs::remove(fs::path(b).replace_extension(".tokens")); }},
        {"a token file of another kind",
         [](const fs::path& b) {
             testing_support::SpitFile(fs::path(b).replace_extension(".tokens"), "not an index");
         }},
        {"token file of another index", [](const fs::path& b) {
             // Both files are well formed by themselves here: the token file holds one record,
             // while the types left in place account for two tokens. The fault shows only when the
             // two files are checked against each other.
             const fs::path other = fs::path(b).replace_filename("other.idx");
             BuildIndex(other, {{{u"q"}}});
             // The target exists already, and without the overwrite option copy_file would fail on
             // it.
             fs::copy_file(fs::path(other).replace_extension(".tokens"),
                           fs::path(b).replace_extension(".tokens"), fs::copy_options::overwrite_existing);
         }}};
    for (const Case& c : cases) {
        for (TIndexFileOpeningMode mode : {ifo_add_texts, ifo_read_for_analysis}) {
            // A fresh folder for each mode, so that neither a spoilt file nor a lock file reaches
            // the next round.
            TTempFolder folder;
            const fs::path base = folder.Path() / "h.idx";
            BuildIndex(base, {{{u"a"}, {u"b"}}});
            c.spoil(base);
            // Read after the spoiling, so the comparison below concerns what the refused opening
            // itself does to the file.
            const std::string types_left = FileBytes(fs::path(base).replace_extension(".types"));
            TIndexHandler h(mode, UnicodeFromPath(base), nullptr);
            EXPECT_FALSE(h.LoadedTheFiles()) << c.what << " mode " << int(mode);
            EXPECT_FALSE(h.LastError().empty()) << c.what;
            EXPECT_EQ(FileBytes(fs::path(base).replace_extension(".types")), types_left) << c.what;
        }
    }
}

TEST(IndexHandler, MakingANewIndexKeepsTheOldUntilTheSaveAndIgnoresALoneStatsFile) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "n.idx";
    BuildIndex(base, {{{u"old"}, {u"words"}}});
    const TIndexFiles old = ReadFiles(base);
    {
        // Opened under the name of an existing index. The new words have to be kept away from the
        // two old files until a save puts them in place.
        TIndexHandler h(ifo_make_new, UnicodeFromPath(base), nullptr);
        ASSERT_TRUE(h.LoadedTheFiles());
        FeedTexts(h, {{{u"new"}}});
        EXPECT_EQ(ReadFiles(base), old) << "nothing changes before the save";
    } // gone unsaved: the old index stays, nothing is left beside it
    EXPECT_EQ(ReadFiles(base), old);
    // Counts directory entries other than lock files by adding the comparison's 0 or 1. Two are
    // expected, the token file and the type file, so an unfinished file left by the unsaved
    // handler would show up here.
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder.Path()))
        files += e.path().extension() != ".lock";
    EXPECT_EQ(files, 2);

    BuildIndex(base, {{{u"new"}}});
    auto h = Loaded(base);
    EXPECT_EQ(h->TypeOfWord(u"new"), 0);
    EXPECT_EQ(h->TypeOfWord(u"old"), -1);

    // A lone ".stats" file is no index: mode 0 and mode 1 start a fresh one.
    const fs::path lone = folder.Path() / "lone.idx";
    testing_support::SpitFile(folder.Path() / "lone.stats", "whatever");
    // Neither handler is saved, so the second mode starts from the same lone file as the first.
    for (TIndexFileOpeningMode mode : {ifo_make_new, ifo_add_texts}) {
        TIndexHandler fresh(mode, UnicodeFromPath(lone), nullptr);
        EXPECT_TRUE(fresh.LoadedTheFiles()) << int(mode);
    }
}

TEST(IndexHandler, PlacesOfATokenFileThatDisagreesWithItsTypesStayWithinEachType) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "d.idx";
    BuildIndex(base, {{{u"a"}, {u"b"}, {u"a"}, {u"c"}, {u"a"}}});
    {
        // The last "a" claims to be a "b": the frequencies still add up to the tokens.
        std::fstream tokens(fs::path(base).replace_extension(".tokens"),
                            std::ios::in | std::ios::out | std::ios::binary);
        // The type number is the first integer of a token record, so this overwrites type 0 with
        // type 1 at place 4 and keeps the text-end marker. The stream was opened for input as well
        // because output alone would empty the file.
        const uint32_t b = 1 | kTextEndBit;
        tokens.seekp(kIndexHeaderSize + 4 * kTokenRecSize);
        tokens.write(reinterpret_cast<const char*>(&b), sizeof b);
        ASSERT_TRUE(tokens.good());
    }
    // The stream had to be closed by the end of its block, or the changed bytes might still sit in
    // its buffer when the index is loaded.
    auto h = Loaded(base);
    // As a walk of each chain finds them: "a" stops at the token of another type, "b" keeps to
    // its frequency.
    EXPECT_EQ(PlacesOf(*h, u"a"), (std::vector<int32_t>{0, 2}));
    // The chain of "a" ran 0, 2, 4 and now breaks off before 4. Place 4 isn't given to "b" in
    // exchange, since the stored frequency of "b" is 1.
    EXPECT_EQ(PlacesOf(*h, u"b"), (std::vector<int32_t>{1}));
    EXPECT_EQ(PlacesOf(*h, u"c"), (std::vector<int32_t>{3}));
    // The index has types 0 to 2; a number beyond them gives an empty list.
    EXPECT_TRUE(h->PlacesOfType(7).empty());
}

// Makes the index of the texts with this minimum loading frequency in its settings block.
void BuildIndexWithMinimum(const fs::path& base, int32_t minimum, const std::vector<TIndexText>& texts) {
    // The minimum is set before ProcessAfterWordHandling, whose save stores it. A failed ASSERT
    // leaves only this helper, so the calling test would carry on with whatever is on disk.
    TIndexHandler h(ifo_make_new, UnicodeFromPath(base), nullptr);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    h.SetMinimumLoadingFrequency(minimum);
    FeedTexts(h, texts);
    ASSERT_TRUE(h.ProcessAfterWordHandling({}, TQuillBenchStringlist{})) << UnicodeToUTF8(h.LastError());
}

TEST(IndexHandler, TheIndexsMinimumLoadingFrequencyHoldsUntilAllTypesAreLoaded) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "f.idx";
    // "a" 3 times, "b" twice, "c" once; the index is saved with a minimum of 2.
    BuildIndexWithMinimum(base, 2, {{{u"a"}, {u"b"}, {u"c"}}, {{u"a"}, {u"b"}, {u"a"}}});
    TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
    // Set between making the handler and loading, to show that the value stored in the index wins
    // over it.
    h.SetMinimumLoadingFrequency(1);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    EXPECT_EQ(h.IndexSettings.minimum_load_frequency(), 2) << "the index's setting replaces one set before";
    EXPECT_EQ(h.TypeOfWord(u"c"), -1);
    // A type below the minimum is hidden both by word and by number, so a caller must expect a
    // null pointer even for a number that the type file holds.
    EXPECT_EQ(h.PointerFromWordType(2), nullptr);
    EXPECT_EQ(PlacesOf(h, u"b"), (std::vector<int32_t>{1, 4}));
    // The lowest frequency among the loaded types: 2, from "b". It drops to 1 once "c" is loaded.
    EXPECT_EQ(h.least_frequent_entry_showing, 2);

    ASSERT_TRUE(h.LoadTypesForAnalysis()) << UnicodeToUTF8(h.LastError());
    EXPECT_EQ(h.IndexSettings.minimum_load_frequency(), 1);
    // The word comes back under the number stored in the file. Leaving out rare types doesn't
    // renumber the others, so numbers taken from token records stay valid.
    EXPECT_EQ(h.TypeOfWord(u"c"), 2);
    ASSERT_NE(h.PointerFromWordType(2), nullptr);
    EXPECT_EQ(h.PointerFromWordType(2)->freq, 1);
    EXPECT_EQ(PlacesOf(h, u"c"), (std::vector<int32_t>{2}));
    EXPECT_EQ(PlacesOf(h, u"a"), (std::vector<int32_t>{0, 3, 5}));
    EXPECT_EQ(h.least_frequent_entry_showing, 1);
}

TEST(IndexHandler, ASortedListMadeBeforeAllTypesAreLoadedFollowsThem) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "l.idx";
    // "Rare" is below the index's minimum of 2. The words are held as typed and the index ignores
    // case, so the upper-cased look-ups go through the sorted list.
    BuildIndexWithMinimum(base, 2, {{{u"Often"}, {u"Rare"}, {u"Often"}}});
    TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    TIndexLookups lookups(h);
    // This look-up needs the sorted list while "Often" is the only type loaded. If that list were
    // kept unchanged, "RARE" would still be missing after the full load.
    EXPECT_EQ(lookups.WordNumberFromWord(u"OFTEN"), 0);
    EXPECT_EQ(lookups.WordNumberFromWord(u"RARE"), -1);
    ASSERT_TRUE(h.LoadTypesForAnalysis()) << UnicodeToUTF8(h.LastError());
    EXPECT_EQ(lookups.WordNumberFromWord(u"RARE"), 1) << "the list follows the types loaded";
    ASSERT_NE(lookups.SortedWords, nullptr);
    EXPECT_EQ(lookups.SortedWords->Count(), 2);
    EXPECT_EQ(lookups.WordNumberFromWord(u"OFTEN"), 0);
}

TEST(IndexHandler, AFileCutShortAfterTheLoadIsReadAsItIsAndFailsNamingItself) {
    // Each file is cut to a few bytes past its header, well within what one buffered read at the
    // load would have kept.
    for (const bool cut_tokens : {false, true}) {
        TTempFolder folder;
        const fs::path base = folder.Path() / "cut.idx";
        BuildIndex(base, {{{u"a"}, {u"b"}, {u"a"}}});
        TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
        ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
        TIndexLookups lookups(h);
        // A look-up before the cut gives the handler its chance to hold on to records, so the
        // empty answer afterwards shows that they don't outlive the file's contents.
        ASSERT_EQ(lookups.ListOfAllContextsToAWord(u"a").size(), 2u);
        const UnicodeString& name = cut_tokens ? h.TokenOrderFilename() : h.TypeOrderFilename();
        // The header takes 61 bytes, which leaves nine: less than one 16-byte token record. In the
        // type file they are the two offsets and a single byte of the first record.
        fs::resize_file(PathFromUnicode(name), 70);
        if (cut_tokens) {
            EXPECT_TRUE(lookups.ListOfAllContextsToAWord(u"a").empty()) << "its records are gone";
            TTokensFileRecArray block;
            EXPECT_FALSE(h.TokenFile()->ReadSeveralTextOrderRecs(0, 3, block));
        }
        // Loading the types has to fail for a cut token file as well, and the message must name
        // the file that was cut, not its partner.
        EXPECT_FALSE(h.LoadTypesForAnalysis()) << cut_tokens;
        EXPECT_NE(h.LastError().find(name), UnicodeString::npos) << UnicodeToUTF8(h.LastError());
    }
}

TEST(IndexHandler, SingleRecordsAndPhrasesOfATokenFileCutShortAfterTheLoadAreReadAsTheFileIs) {
    // 6,000 records (some 94 KB): a record read from the mapping past the cut would stop the
    // program; each look-up must find what the file still holds, or nothing.
    TTempFolder folder;
    const fs::path base = folder.Path() / "cut.idx";
    TIndexText text;
    // The words alternate, so "x y" starts at places 0, 2 and so on up to 5998, which makes 3000.
    // The last "y" has no "x" after it, which leaves 2999 for "y x".
    for (int i = 0; i < 3000; ++i) {
        text.push_back({u"x"});
        text.push_back({u"y"});
    }
    BuildIndex(base, {text});
    TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    TIndexLookups lookups(h);
    TTokensFileRec rec;
    ASSERT_TRUE(lookups.IndexTokenRecFromN(5999, rec));
    ASSERT_EQ(lookups.AllContextsOf(u"x y").size(), 3000u);
    ASSERT_EQ(lookups.AllContextsOf(u"y x").size(), 2999u);
    fs::resize_file(PathFromUnicode(h.TokenOrderFilename()), 70);
    // Places 0 and 1 lie in the page that the cut file still partly fills, where a mapping would
    // quietly show zeros. Places 3000 and 5999 start at bytes 48061 and 96045, in pages with no
    // file behind them, where touching the mapping raises a signal.
    for (const int32_t index : {0, 1, 3000, 5999}) {
        EXPECT_FALSE(lookups.IndexTokenRecFromN(index, rec)) << index;
        EXPECT_THROW(h.TokenFile()->ReadTokenRec(index, rec), EStreamError) << index;
    }
    for (const char16_t* phrase : {u"x y", u"y x", u"x y x"})
        EXPECT_TRUE(lookups.AllContextsOf(phrase).empty()) << UnicodeToUTF8(phrase);
    // The export may fail or may write a file without positions. Either will do, so its result is
    // dropped and the file is looked at only if there is one.
    const fs::path exported = folder.Path() / "export.txt";
    (void)lookups.ExportData(UnicodeFromPath(exported), 0, u"x");
    // The word's positions can't be read: none is listed.
    if (fs::exists(exported)) {
        EXPECT_EQ(FileBytes(exported).find("Byte positions"), std::string::npos) << FileBytes(exported);
    }
}

TEST(IndexHandler, AStoredMinimumLoadingFrequencyOfZeroIsTheSettingsLibrarys) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "z.idx";
    BuildIndexWithMinimum(base, 0, {{{u"a"}, {u"b"}, {u"a"}}});
    // These settings are shared by the whole process. The original is kept so that it can be put
    // back once the index has been loaded.
    wordlist_index_settings_rec saved;
    GetWordlistIndexSettings(saved);
    wordlist_index_settings_rec library = saved;
    library.Setminimum_load_frequency(2);
    SetWordlistIndexSettings(library);
    TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
    // The result is stored and the settings are put back before anything is asserted: a failing
    // ASSERT would leave the test at once and let the changed minimum reach the tests after it.
    const bool loaded = h.LoadedTheFiles();
    SetWordlistIndexSettings(saved);
    ASSERT_TRUE(loaded) << UnicodeToUTF8(h.LastError());
    EXPECT_EQ(h.IndexSettings.minimum_load_frequency(), 2);
    EXPECT_EQ(h.TypeOfWord(u"a"), 0);
    // The minimum of 2 came from the library, so "b", found once, is left out. A stored 0
    // therefore doesn't mean that all types are loaded.
    EXPECT_EQ(h.TypeOfWord(u"b"), -1);
}

TEST(IndexHandler, OneWriterOrManyReaders) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "l.idx";
    BuildIndex(base, {{{u"a"}}});
    {
        // The handlers here live in one process, so the lock must hold between handlers and not
        // just between processes. The closing brace lets it go before the readers open.
        TIndexHandler writer(ifo_add_texts, UnicodeFromPath(base), nullptr);
        ASSERT_TRUE(writer.LoadedTheFiles());
        TIndexHandler second(ifo_add_texts, UnicodeFromPath(base), nullptr);
        EXPECT_FALSE(second.LoadedTheFiles());
        EXPECT_NE(second.LastError().find(u"in use"), UnicodeString::npos);
        TIndexHandler reader(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
        EXPECT_FALSE(reader.LoadedTheFiles());
    }
    auto r1 = Loaded(base);
    auto r2 = Loaded(base);
    // Making a new index needs the lock from the start, although the old files aren't replaced
    // before the save, so two open readers are enough to refuse it.
    TIndexHandler writer(ifo_make_new, UnicodeFromPath(base), nullptr);
    EXPECT_FALSE(writer.LoadedTheFiles());
}

TEST(IndexHandler, ReaderOfAMissingIndexLeavesNoLockFileBehind) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "m.idx";
    const fs::path lock = folder.Path() / "m.lock";
    {
        // A reader must not create the lock file before it knows that there is an index, or asking
        // for a missing one would litter the folder.
        TIndexHandler reader(ifo_read_for_analysis, UnicodeFromPath(base), nullptr);
        EXPECT_FALSE(reader.LoadedTheFiles());
        EXPECT_NE(reader.LastError().find(u"m.tokens"), UnicodeString::npos) << UnicodeToUTF8(reader.LastError());
        EXPECT_FALSE(fs::exists(lock));
    }
    EXPECT_TRUE(fs::is_empty(folder.Path()));
    // An index whose lock file was removed still locks its readers against a writer.
    BuildIndex(base, {{{u"a"}}});
    fs::remove(lock);
    auto reader = Loaded(base);
    // With an index present the reader does make the missing lock file, as without one a writer
    // could not see that the index is being read.
    EXPECT_TRUE(fs::exists(lock));
    TIndexHandler writer(ifo_add_texts, UnicodeFromPath(base), nullptr);
    EXPECT_FALSE(writer.LoadedTheFiles());
    EXPECT_NE(writer.LastError().find(u"in use"), UnicodeString::npos);
}

TEST(IndexHandler, SaveOfAnIndexOpenForAnalysisIsRefusedWithAMessage) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "ro.idx";
    BuildIndex(base, {{{u"a"}}});
    const TIndexFiles before = ReadFiles(base);
    auto h = Loaded(base);
    int32_t types = 0;
    // Both calls that would change the index answer false, and Save leaves the reason in
    // LastError. The handler never gets as far as touching the files, which the last line checks.
    EXPECT_FALSE(h->HandleAWord(types, u"b", 1, 0, 1, 0));
    EXPECT_FALSE(h->Save(TQuillBenchStringlist{}, TGridHeaderList(kCorpusIndexListType)));
    EXPECT_NE(h->LastError().find(u"analysis"), UnicodeString::npos);
    EXPECT_EQ(ReadFiles(base), before);
}

TEST(IndexHandler, KillDuringASaveLeavesTheOldIndexWhole) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "k.idx";
    BuildIndex(base, {{{u"a"}, {u"b"}, {u"a"}}});
    const TIndexFiles old = ReadFiles(base);
    // The child is killed at its k-th yield inside the save, for every yield the save makes.
    for (int kill_at = 1; kill_at <= 12; ++kill_at) {
        // The save runs in a child process because SIGKILL can't be caught: no destructor runs and
        // no file is tidied up, as in a real crash. The child leaves through _exit so that it runs
        // none of the exit handlers it shares with the test program.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TIndexHandler h(ifo_add_texts, UnicodeFromPath(base), nullptr);
            // The child can't report through the test framework, so it uses exit codes: 3 for an
            // index that didn't load, 4 for a failed save, 0 for success.
            if (!h.LoadedTheFiles())
                ::_exit(3);
            int32_t types = 0;
            h.SetRunningWordsAtFileStart(0);
            for (int i = 1; i <= 20000; ++i)
                (void)h.HandleAWord(types, i % 2 ? u"c" : u"a", 2, i, i, 0);
            (void)h.EndOfText();
            int yields = 0;
            // Set after the words have been fed, so that yields made while handling them don't
            // count towards kill_at.
            SetYieldHook([&] {
                if (++yields == kill_at)
                    ::kill(::getpid(), SIGKILL);
            });
            const bool saved = h.Save(TQuillBenchStringlist{}, TGridHeaderList(kCorpusIndexListType));
            ::_exit(saved ? 0 : 4);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Either the old index, byte for byte, or the new one whole; never a mixture.
        auto h = Loaded(base);
        const TIndexFiles now = ReadFiles(base);
        if (now == old) {
            EXPECT_EQ(h->TotalTokensInIndex, 3) << "killed at yield " << kill_at;
        } else {
            // The 3 old tokens plus 20000. Every second new word is "a", which gives 10000, and
            // the old index had two, hence 10002 places.
            EXPECT_EQ(h->TotalTokensInIndex, 20003) << "killed at yield " << kill_at;
            EXPECT_EQ(PlacesOf(*h, u"a").size(), 10002u);
            if (WIFEXITED(status))
                break; // the save ran to its end before the k-th yield
            // The child was killed after its new index had taken over. The reader is dropped
            // before the files under it are rewritten, and the old index is put back so that the
            // next round starts from the same state.
            h.reset();
            testing_support::SpitFile(fs::path(base).replace_extension(".tokens"), old.tokens);
            testing_support::SpitFile(fs::path(base).replace_extension(".types"), old.types);
        }
        // Catches a child that failed by itself: exit codes 3 and 4 leave the old index in place
        // and would otherwise pass for a kill that did no harm.
        EXPECT_TRUE(WIFSIGNALED(status) || WEXITSTATUS(status) == 0);
    }
    // The next writer clears what the killed ones left beside the index.
    {
        // Opening for adding is enough to clear the leftovers; nothing is fed or saved here. The
        // block closes the handler before the folder is listed.
        TIndexHandler h(ifo_add_texts, UnicodeFromPath(base), nullptr);
        ASSERT_TRUE(h.LoadedTheFiles());
    }
    for (const auto& e : fs::directory_iterator(folder.Path()))
        EXPECT_EQ(e.path().extension().string().find("building"), std::string::npos) << e.path();
}

TEST(IndexHandler, StatsAndSectionStartsAreSavedAndReadWithTheIndex) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "st.idx";
    // Owned out here because the handler gets a plain pointer, so the list has to outlive it.
    auto stats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(0));
    {
        TIndexHandler h(ifo_make_new, UnicodeFromPath(base), stats.get());
        ASSERT_TRUE(h.LoadedTheFiles());
        FeedTexts(h, {{{u"a"}}});
        TSectionStartsList sections;
        sections.Add({u"<head>", 12});
        ASSERT_TRUE(h.UpdatedMarkupSections(sections));
        // The handler takes the entries over and leaves the caller's list empty, ready for the
        // next text.
        EXPECT_EQ(sections.Count(), 0);
        ASSERT_TRUE(h.ProcessAfterWordHandling({}, TQuillBenchStringlist{})) << UnicodeToUTF8(h.LastError());
    }
    EXPECT_TRUE(fs::exists(folder.Path() / "st.stats"));
    // A fresh list, so that nothing read back can come from the one used for saving. It is
    // declared before the handler and is therefore destroyed after it.
    auto read_stats = std::make_unique<TQBStatsList>(EntriesClassOf<TStatsEntry>(), CurrentSignature(0));
    TIndexHandler h(ifo_read_for_analysis, UnicodeFromPath(base), read_stats.get());
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    ASSERT_EQ(h.MarkupSectionStarts().Count(), 1);
    EXPECT_EQ(h.MarkupSectionStarts().Items(0).byte_position, 12);
}

TEST(IndexHandler, WordTableFindsEveryWordThroughItsGrowth) {
    // Short words stand in their slots, longer ones in the pool; words that share their first
    // units, an empty word and a word of another case are all told apart.
    std::vector<UnicodeString> words = {u"", u"a", u"A", u"abcdefgh", u"abcdefghi", u"abcdefgh\u00E9"};
    for (int i = 0; i < 5000; ++i)
        words.push_back((i % 3 == 0 ? u"longer word number " : u"w") + UTF8ToUnicode(std::to_string(i)));
    // The type number of a word is its index in the vector, which lets the loops below check every
    // word against its own position.
    TTokenIndexTree tree;
    EXPECT_EQ(tree.Find(u"a"), -1);
    for (size_t t = 0; t < words.size(); ++t) {
        tree.Add(words[t], static_cast<uint32_t>(t));
        ASSERT_EQ(tree.Find(words[t]), static_cast<int64_t>(t)) << UnicodeToUTF8(words[t]);
    }
    tree.Add(u"a", 99);
    // Looks up all 5006 words again after the last growth, because moving the entries to a larger
    // table could lose one that was found right after it was added.
    for (size_t t = 0; t < words.size(); ++t)
        ASSERT_EQ(tree.Find(words[t]), static_cast<int64_t>(t)) << "a word keeps its first type";
    // A word zero-padded (whatever its length around the padded and the inline units) is hashed
    // and found as the same word is unpadded.
    words.push_back(u"abcdefghijklmnop");
    tree.Add(words.back(), static_cast<uint32_t>(words.size() - 1));
    for (size_t t = 0; t < words.size(); ++t) {
        // The copy is zero-filled up to kPaddedUnits, while the view below keeps the true length.
        // FindPadded can thus read whole units past the word's end without leaving the buffer;
        // longer words aren't cut, thanks to the max.
        UnicodeString padded = words[t];
        padded.resize(std::max(padded.size(), TTokenIndexTree::kPaddedUnits), u'\0');
        const UnicodeStringView w(padded.data(), words[t].size());
        if (w.size() <= TTokenIndexTree::kPaddedUnits) {
            ASSERT_EQ(TTokenIndexTree::HashOfPadded(padded.data(), w.size()), TTokenIndexTree::HashOf(words[t]))
                << UnicodeToUTF8(words[t]);
        }
        ASSERT_EQ(tree.FindPadded(w, TTokenIndexTree::HashOf(words[t])), static_cast<int64_t>(t))
            << UnicodeToUTF8(words[t]);
    }
    // Near misses: the numbered words stop at 4999, and "abcdefg" is merely the beginning of words
    // that the table holds.
    EXPECT_EQ(tree.Find(u"w5000"), -1);
    EXPECT_EQ(tree.Find(u"abcdefg"), -1);
    tree.Clear();
    EXPECT_EQ(tree.Find(u"a"), -1);
}

TEST(IndexHandler, PlacesOfALoadedIndexAreReadFromItsMappedTokens) {
    TTempFolder folder;
    const fs::path base = folder.Path() / "map.idx";
    // Enough tokens that the chains cross the blocks of the save's linking walk.
    std::vector<TIndexText> texts(3);
    // The words are dealt out to three texts in turn, so the order of i isn't the order of places:
    // i = 3 is the second word of the first text, place 1, while i = 1 opens the second text at
    // place 50000.
    for (int i = 0; i < 150000; ++i)
        texts[static_cast<size_t>(i % 3)].push_back(
            {i % 7 == 0 ? u"seven" : (i % 2 == 0 ? u"even" : u"odd")});
    BuildIndex(base, texts);
    auto h = Loaded(base);
    std::map<UnicodeString, std::vector<int32_t>> wanted;
    // Places run on from one text to the next without starting again, so the expected lists are
    // built by walking the texts in order with a single counter.
    int32_t place = 0;
    for (const TIndexText& text : texts)
        for (const auto& word : text)
            wanted[word.w].push_back(place++);
    for (const auto& [w, places] : wanted)
        EXPECT_EQ(PlacesOf(*h, w), places) << UnicodeToUTF8(w);
}

} // namespace
} // namespace phrasel
