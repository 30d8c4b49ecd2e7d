// Tests of the look-ups of a loaded corpus index: words and phrases to places (never across a
// text's end, every word of a long phrase compared), type sequences as words, the export, the
// type list's stream and the mutual-information summary.

#include "wordlists/index_lookups.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/messages.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/index_test_support.h"
#include "wordlists/index_handler.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;
using testing_support::BuildIndex;
using testing_support::FileBytes;
using testing_support::TIndexText;
using testing_support::TIndexWord;
using testing_support::TTempFolder;

// Words of a text with no markers.
TIndexText Words(std::initializer_list<const char16_t*> words) {
    // Only the word is given for each entry, so its marker keeps the default; texts that need a
    // sentence end are written out with {word, 2} instead.
    TIndexText text;
    for (const char16_t* w : words)
        text.push_back({w});
    return text;
}

// Gives each test its own folder, index and look-ups. A test calls Load first, since both pointers
// are null until then. The look-ups are built on the handler and declared after it, so they are
// destroyed before it.
class IndexLookupsTest : public ::testing::Test {
protected:
    // Builds the index of the texts and loads it for analysis.
    void Load(const std::vector<TIndexText>& texts) {
        // The order matters: the files must be on disk before the handler reads them, and the
        // look-ups are made only from a handler that reports them loaded.
        BuildIndex(fBase, texts);
        fHandler = std::make_unique<TIndexHandler>(ifo_read_for_analysis, UnicodeFromPath(fBase), nullptr);
        ASSERT_TRUE(fHandler->LoadedTheFiles()) << UnicodeToUTF8(fHandler->LastError());
        fLookups = std::make_unique<TIndexLookups>(*fHandler);
    }

    // The export's text as lines (without the byte-order mark).
    std::vector<std::string> ExportLines(const fs::path& file) {
        const std::string bytes = FileBytes(file);
        EXPECT_TRUE(bytes.starts_with("\xFF\xFE")) << "UTF-16 LE with a byte-order mark";
        const std::string text = UnicodeToUTF8(DecodeTextFileBytes(bytes, 1252));
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find("\r\n", at);
            EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
            // EXPECT_NE records the failure but does not stop the loop. Without this break, npos +
            // 2 would wrap round to 1 and the search would start again near the beginning of the
            // text.
            if (end == std::string::npos)
                break;
            lines.push_back(text.substr(at, end - at));
            // Steps over both characters of the line end. After the last CR LF this equals the
            // text's size, so no empty line is added at the end.
            at = end + 2;
        }
        return lines;
    }

    TTempFolder fFolder;
    // Initialised from fFolder, so it must stay declared after it.
    fs::path fBase = fFolder.Path() / "corpus.idx";
    std::unique_ptr<TIndexHandler> fHandler;
    std::unique_ptr<TIndexLookups> fLookups;
};

TEST_F(IndexLookupsTest, WordsAndPhrasesGiveTheirPlacesOrNone) {
    // Byte positions: each word's start, words one blank apart (FeedTexts).
    Load({Words({u"the", u"new", u"york", u"times"}), Words({u"new", u"books", u"new", u"york"})});
    // Type numbers follow first appearance: the 0, new 1, york 2, times 3, books 4. In sorted
    // order "york" would be 4, so 2 shows that the type number is returned.
    EXPECT_EQ(fLookups->WordNumberFromWord(u"york"), 2);
    EXPECT_EQ(fLookups->WordNumberFromWord(u"nowhere"), -1);
    EXPECT_TRUE(fLookups->ListOfAllContextsToAWord(u"nowhere").empty());

    const TTokenRecAndPlaceList news = fLookups->ListOfAllContextsToAWord(u"new");
    // Token places run on through the texts: the first text takes 0 to 3, the second 4 to 7, and
    // the end of a text takes no place of its own. "new" therefore stands at 1, 4 and 6.
    ASSERT_EQ(news.size(), 3u);
    EXPECT_EQ(news[0].data.index_place, 1);
    EXPECT_EQ(news[1].data.index_place, 4);
    EXPECT_EQ(news[2].data.index_place, 6);

    TIndexJumpToList places;
    fLookups->AddListOfAllContextsTo(u"new", places);
    // The first text's words start at bytes 0, 4, 8 and 13, the second's at 0, 4, 10 and 14. Byte
    // positions start again with each text, unlike the token places above.
    EXPECT_EQ(places, (TIndexJumpToList{{0, 4}, {1, 0}, {1, 10}})) << "texts counted from 0";
    // An unknown word adds nothing and leaves the places already collected as they were.
    fLookups->AddListOfAllContextsTo(u"nowhere", places);
    EXPECT_EQ(places.size(), 3u);

    struct TCase {
        const char16_t* phrase;
        TIndexJumpToList expected;
    };
    // "new" occurs three times, "york" twice and the other words once. In "new york times" the
    // rarest word starts at byte 13, yet the expected place is byte 4, where the phrase begins.
    const TCase cases[] = {
        {u"new york", {{0, 4}, {1, 10}}},
        {u"  new   york ", {{0, 4}, {1, 10}}},
        {u"york", {{0, 8}, {1, 14}}},
        {u"new nowhere", {}},
        {u"nowhere york", {}},
        {u"", {}},
        {u"new york times", {{0, 4}}},
        {u"books new york", {{1, 4}}},
        // The rarest word stands later in the phrase: the place is still the first word's.
        {u"new books", {{1, 0}}},
        {u"the new york", {{0, 0}}},
        // The rarest word is the index's first token, with no room before it for "york".
        {u"york the", {}},
        // "times" ends the first text.
        {u"times new", {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(fLookups->AllContextsOf(c.phrase), c.expected) << UnicodeToUTF8(c.phrase);
    // Without regard to case (the index's setting): found through the sorted list.
    EXPECT_EQ(fLookups->WordNumberFromWord(u"YORK"), 2);
    EXPECT_EQ(fLookups->AllContextsOf(u"New YORK"), (TIndexJumpToList{{0, 4}, {1, 10}}));
}

TEST_F(IndexLookupsTest, PhraseIsNeverFoundAcrossTheEndOfAText) {
    // "red sky" only across the end of the first text, and once inside the second.
    Load({Words({u"a", u"red"}), Words({u"sky", u"red", u"sky"}), Words({u"red"})});
    // The second text is "sky red sky", with words at bytes 0, 4 and 8, so the one match begins at
    // byte 4. The "red" that ends the first text is followed by "sky" only in the next text.
    EXPECT_EQ(fLookups->AllContextsOf(u"red sky"), (TIndexJumpToList{{1, 4}}));
    EXPECT_TRUE(fLookups->AllContextsOf(u"sky red sky red").empty()) << "the last red is in the third text";
}

TEST_F(IndexLookupsTest, AFrequentWordsPlacesAreThoseOfItsTokenRecords) {
    // "of" is frequent enough for its places to stand ready by text; "cat" is rare. Both are spread
    // over three texts.
    const int32_t frequent = TIndexHandler::kTextPlacesFrequency + 5;
    // The count is taken from the handler's own limit, so "of" stays above it if the limit
    // changes, while "cat" comes with only every seventh "of".
    std::vector<TIndexText> texts(3);
    TIndexJumpToList expected_of, expected_cat;
    for (int32_t i = 0; i < frequent; ++i) {
        // "of" goes to the three texts in turn. Since 7 and 3 share no factor, "cat" reaches them
        // all: i = 0, 7 and 14 fall in texts 0, 1 and 2.
        TIndexText& text = texts[static_cast<size_t>(i % 3)];
        text.push_back({u"of"});
        if (i % 7 == 0)
            text.push_back({u"cat"});
    }
    // Byte positions as FeedTexts gives them: each word's start, words one blank apart.
    for (size_t t = 0; t < texts.size(); ++t) {
        // Counted afresh for each text. "of cat of" gives 0, 3 and 7: each word's length plus one
        // blank. Going text by text also puts the expected places in the order in which the
        // look-ups must return them.
        uint32_t byte = 0;
        for (const TIndexWord& w : texts[t]) {
            (w.w == u"of" ? expected_of : expected_cat).push_back({static_cast<int32_t>(t), byte});
            byte += static_cast<uint32_t>(w.w.size()) + 1;
        }
    }
    Load(texts);
    // Kept signed because an unknown word gives -1; the check below must come before the cast to
    // an unsigned type number.
    const int64_t of = fLookups->WordNumberFromWord(u"of");
    ASSERT_GE(of, 0);
    std::span<const TIndexJumpTo> grouped;
    ASSERT_TRUE(fHandler->TextPlacesOfType(static_cast<uint32_t>(of), grouped));
    EXPECT_FALSE(
        fHandler->TextPlacesOfType(static_cast<uint32_t>(fLookups->WordNumberFromWord(u"cat")), grouped));

    // What the token records say, read one by one.
    TIndexJumpToList from_records;
    // Token records count texts from 1 and jump entries count them from 0, hence the - 1.
    for (const TTokenAndPlaceRecHolder& h : fLookups->ListOfAllContextsToAWord(u"of"))
        from_records.push_back(
            {h.data.data.file_number - 1, static_cast<uint32_t>(h.data.data.file_byte_position)});
    EXPECT_EQ(from_records, expected_of);
    EXPECT_EQ(fLookups->AllContextsOf(u"of"), expected_of);
    EXPECT_EQ(fLookups->AllContextsOf(u"cat"), expected_cat);
    // Starts with an entry of its own, so that appending can be told from replacing: the size must
    // be one more than the expected places, and the comparison begins at the second entry.
    TIndexJumpToList added{{9, 9}};
    fLookups->AddListOfAllContextsTo(u"of", added);
    ASSERT_EQ(added.size(), expected_of.size() + 1);
    EXPECT_TRUE(std::equal(expected_of.begin(), expected_of.end(), added.begin() + 1)) << "appended";
    // A phrase of the frequent word still checks its neighbours.
    TIndexJumpToList of_cat;
    // Testing k + 1 keeps each pair inside one text and also holds for an empty text, where size()
    // - 1 would wrap. In the step, byte must grow by the length of word k before k moves on.
    for (size_t t = 0; t < texts.size(); ++t)
        for (size_t k = 0, byte = 0; k + 1 < texts[t].size(); byte += texts[t][k].w.size() + 1, ++k)
            if (texts[t][k].w == u"of" && texts[t][k + 1].w == u"cat")
                of_cat.push_back({static_cast<int32_t>(t), static_cast<uint32_t>(byte)});
    EXPECT_EQ(fLookups->AllContextsOf(u"of cat"), of_cat);

    // The same places without a copy: the frequent word's are the index's own, the others' a
    // list of their own.
    struct TCase {
        const char16_t* phrase;
        const TIndexJumpToList& expected;
        bool shared;
    };
    // TCase holds its expected list by reference, so the rows without a match share this named
    // empty list.
    const TIndexJumpToList none;
    std::span<const TIndexJumpTo> kept;
    // The handler's own storage for "of". Comparing data pointers with it shows whether PlacesOf
    // handed out that storage or a list built for the call.
    ASSERT_TRUE(fHandler->TextPlacesOfType(static_cast<uint32_t>(of), kept));
    const TCase cases[] = {{u"of", expected_of, true},
                           {u" of ", expected_of, true},
                           {u"cat", expected_cat, false},
                           {u"of cat", of_cat, false},
                           {u"nowhere", none, false},
                           {u"", none, false}};
    for (const TCase& c : cases) {
        // Filled beforehand to show that old content never survives: own must end empty when the
        // index's places are shared, and otherwise hold just the places found.
        TIndexJumpToList own{{7, 7}};
        const std::span<const TIndexJumpTo> places = fLookups->PlacesOf(c.phrase, own);
        EXPECT_TRUE(std::equal(places.begin(), places.end(), c.expected.begin(), c.expected.end()))
            << UnicodeToUTF8(c.phrase);
        // An empty result never counts as shared, whatever its data pointer is.
        EXPECT_EQ(places.data() == kept.data() && !places.empty(), c.shared) << UnicodeToUTF8(c.phrase);
        EXPECT_EQ(own.size(), c.shared ? 0u : c.expected.size()) << UnicodeToUTF8(c.phrase);
    }
}

TEST_F(IndexLookupsTest, EveryWordOfALongPhraseIsCompared) {
    // Two runs of 110 words that differ only in their last word.
    TIndexText text;
    std::vector<UnicodeString> words;
    for (int i = 0; i < 110; ++i)
        words.push_back(u"w" + UTF8ToUnicode(std::to_string(i)));
    // The first run is w0 to w109; the second repeats w0 to w108 and ends in "other". The runs
    // agree in 109 words, so only the last comparison tells them apart.
    for (int run = 0; run < 2; ++run)
        for (int i = 0; i < 110; ++i)
            text.push_back({i == 109 && run == 1 ? UnicodeString(u"other") : words[static_cast<size_t>(i)]});
    Load({text});
    UnicodeString phrase;
    // Leaves a blank after the last word, which the look-up has to ignore.
    for (const UnicodeString& w : words)
        phrase += w + u" ";
    const TIndexJumpToList found = fLookups->AllContextsOf(phrase);
    ASSERT_EQ(found.size(), 1u) << "the second run differs in its 110th word";
    EXPECT_EQ(found[0].byte_position, 0u);
}

TEST_F(IndexLookupsTest, TypeSequenceGivesItsWordsWithTheWildcard) {
    Load({Words({u"make", u"a", u"point"})});
    struct TCase {
        std::vector<uint32_t> numbers;
        bool complete;
        const char16_t* text;
    };
    // The words are numbered make 0, a 1, point 2. Number 77 belongs to no word, so the conversion
    // stops there: "make a" is kept, "point" is not reached and the result is false. An empty
    // sequence counts as complete.
    const TCase cases[] = {
        {{0, kTypeSequenceWildcard, 2}, true, u"make * point"},
        {{kTypeSequenceWildcard}, true, u"*"},
        {{}, true, u""},
        {{0, 1, 77, 2}, false, u"make a"},
        {{kTypeNumberMask - 1}, false, u""},
    };
    for (const TCase& c : cases) {
        // Old content must be replaced in every case, even when the first number is already
        // unknown and the result is an empty string.
        UnicodeString text = u"old";
        EXPECT_EQ(fLookups->TypeRecArrayToString(c.numbers, text), c.complete);
        EXPECT_EQ(text, UnicodeString(c.text));
    }
}

TEST_F(IndexLookupsTest, ExportGivesTextAndSentenceLengthsAndPositions) {
    // Text 1: "a b." "a c d" (sentence end on b); text 2: "a e." "f".
    Load({{{u"a"}, {u"b", 2}, {u"a"}, {u"c"}, {u"d"}}, {{u"a"}, {u"e", 2}, {u"f"}}});
    const fs::path with = fFolder.Path() / "with.txt";
    // The 1 asks for the sentence part and the last argument names the word whose positions are
    // listed. Giving "A" for the indexed "a" shows that case is ignored here too.
    ASSERT_TRUE(fLookups->ExportData(UnicodeFromPath(with), 1, u"A")) << UnicodeToUTF8(fLookups->LastError());
    // The first text has 5 words, with "a" at bytes 0 and 4; the second has 3, with "a" at 0. Its
    // sentences are "a b", "a c d", "a e" and "f", which gives 2,3,2,1. Texts are numbered from 1
    // in the export.
    EXPECT_EQ(ExportLines(with),
              (std::vector<std::string>{"2 texts", "Word lengths:", "5,3", "A: 3 entries found", "text 1",
                                        "Byte positions: 0,4", "text 2", "Byte positions: 0",
                                        // The last sentence of each text ends with its text.
                                        "4 sentences", "Word lengths:", "2,3,2,1"}));

    const fs::path without = fFolder.Path() / "without.txt";
    ASSERT_TRUE(fLookups->ExportData(UnicodeFromPath(without), 0, u""));
    EXPECT_EQ(ExportLines(without), (std::vector<std::string>{"2 texts", "Word lengths:", "5,3"}))
        << "no sentences and no positions";
}

TEST_F(IndexLookupsTest, ExportCountsALastTextWithoutAnEndMarker) {
    // Held by pointer so that the making handler can be destroyed before another one opens the
    // same files; h must not be used after that.
    auto making = std::make_unique<TIndexHandler>(ifo_make_new, UnicodeFromPath(fBase), nullptr);
    TIndexHandler& h = *making;
    ASSERT_TRUE(h.LoadedTheFiles());
    int32_t types = 0;
    h.SetRunningWordsAtFileStart(0);
    ASSERT_TRUE(h.HandleAWord(types, u"x", 1, 0, 1, 0));
    ASSERT_TRUE(h.HandleAWord(types, u"y", 1, 2, 2, 0));
    ASSERT_TRUE(h.EndOfText());
    // Each text is told how many words came before it: 0 for the first, 2 for the second.
    h.SetRunningWordsAtFileStart(2);
    // The three words stand at bytes 0, 2 and 4 with running numbers 3, 4 and 5. Marker 2 on the
    // first ends a sentence, so the sentences are "x y", "z" and "z z": 2,1,2.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(h.HandleAWord(types, u"z", 2, 2 * i, 3 + i, i == 0 ? 2 : 0));
    // No EndOfText: the last text has no marker.
    ASSERT_TRUE(h.ProcessAfterWordHandling({}, TQuillBenchStringlist{}));
    making.reset();
    TIndexHandler loaded(ifo_read_for_analysis, UnicodeFromPath(fBase), nullptr);
    ASSERT_TRUE(loaded.LoadedTheFiles()) << UnicodeToUTF8(loaded.LastError());
    TIndexLookups lookups(loaded);
    const fs::path file = fFolder.Path() / "x.txt";
    ASSERT_TRUE(lookups.ExportData(UnicodeFromPath(file), 1, u""));
    EXPECT_EQ(ExportLines(file), (std::vector<std::string>{"2 texts", "Word lengths:", "2,3", "3 sentences",
                                                           "Word lengths:", "2,1,2"}));
}

TEST_F(IndexLookupsTest, PositionLinesEndOnceLongerThan200Characters) {
    TIndexText text;
    // The positions run from 0 to 595, enough for three lines, so that a full line in the middle
    // is checked as well as the first.
    for (int i = 0; i < 120; ++i)
        text.push_back({u"word"});
    Load({text});
    const fs::path file = fFolder.Path() / "long.txt";
    ASSERT_TRUE(fLookups->ExportData(UnicodeFromPath(file), 0, u"word"));
    const std::vector<std::string> lines = ExportLines(file);
    // "Byte positions: 0,5,10,...": positions grow by 5 (FeedTexts); a line is ended as soon as
    // it passes 200 characters.
    std::vector<std::string> numbers;
    // Collects from the line after "text 1" to the end of the export. Nothing follows the
    // positions because sentences were not asked for.
    for (size_t i = 0; i < lines.size(); ++i)
        if (i > 0 && (lines[i - 1] == "text 1" || !numbers.empty()))
            numbers.push_back(lines[i]);
    ASSERT_GE(numbers.size(), 2u);
    ASSERT_GE(numbers.size(), 3u);
    // The last line is left out, as it ends when the positions run out and may be short.
    for (size_t i = 0; i + 1 < numbers.size(); ++i) {
        // The first line of a text's positions holds its name and line end as well.
        const size_t before = i == 0 ? std::string("text 1\r\n").size() : 0;
        EXPECT_GT(before + numbers[i].size(), 200u);
        // Taking off the last number gives the line as it was one step earlier, which must not yet
        // have passed the limit.
        const std::string without_last = numbers[i].substr(0, numbers[i].rfind(','));
        EXPECT_LE(before + without_last.size(), 200u)
            << "the line passed 200 characters only with its last number";
    }
    // Commas plus one is the count of numbers in the first line. Here that is 50, from 0 to 245:
    // with "text 1" and its line end they make 201 characters, so the second line starts with 250.
    EXPECT_EQ(numbers[1].substr(0, numbers[1].find(',')),
              std::to_string(5 * (std::count(numbers[0].begin(), numbers[0].end(), ',') + 1)))
        << "the next line starts with the next position, no comma first";
}

TEST_F(IndexLookupsTest, FailedExportIsReportedAndKeepsNothingHalfWritten) {
    Load({Words({u"a"})});
    // The folder is never created, so the file cannot be opened for writing.
    const fs::path file = fFolder.Path() / "missing folder" / "out.txt";
    EXPECT_FALSE(fLookups->ExportData(UnicodeFromPath(file), 0, u""));
    EXPECT_NE(fLookups->LastError().find(UnicodeFromPath(file)), UnicodeString::npos) << "names the file";
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(IndexLookupsTest, TypeListStreamKeepsTheWordsAndRefusesACutList) {
    Load({Words({u"zebra", u"apple", u"mango"})});
    // Must run before SortedWords is used. The list is in sorted order, so "mango" is at 1
    // although its type number is 2.
    fLookups->SetupSortedWords();
    TIndexTypeList& list = *fLookups->SortedWords;
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0].data.w, u"apple");
    EXPECT_EQ(list.Find(u"mango"), 1);
    EXPECT_EQ(list.Find(u"kiwi"), -1);
    TQBMemoryStream out;
    ASSERT_TRUE(list.SaveToStream(out));
    const std::string bytes = out.Bytes();

    TIndexTypeList read(fHandler.get());
    TQBMemoryStream in(bytes);
    ASSERT_TRUE(read.ReadFromStream(in));
    ASSERT_EQ(read.Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(read[i].data, list[i].data);

    // Tries every shorter length, from an empty stream to one byte missing. Each must fail with a
    // reason and leave the three words read before, so a failed read cannot leave a half-filled
    // list.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TQBMemoryStream shorter(bytes.substr(0, cut));
        UnicodeString why;
        EXPECT_FALSE(read.ReadFromStream(shorter, &why)) << cut;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(read.Count(), 3) << "unchanged";
    }
}

TEST_F(IndexLookupsTest, HeadWordsAndVariantsBothAnswerTypeNumbers) {
    Load({Words({u"go", u"went", u"gone"})});
    // The result is the word's type number, here 0 for the first word of the text; a word not in
    // the index gives -1, as "going" does below.
    EXPECT_EQ(fLookups->AddHeadWordToExtras(u"go", 3), 0);
    EXPECT_EQ(fLookups->AddVariantToExtras(u"went", 1, 0), 1)
        << "the type number, not the sorted position (2)";
    EXPECT_EQ(fLookups->AddVariantToExtras(u"going", 1, 0), -1);
    fLookups->AddToItemsToProcess(u"gone");
    ASSERT_EQ(fLookups->ItemsToProcess.Count(), 1);
    // Words are put into the list in upper case, whatever case they were added in.
    EXPECT_EQ(fLookups->ItemsToProcess[0], u"GONE");
}

TEST_F(IndexLookupsTest, MutualInformationSummaryNamesTheSettings) {
    Load({Words({u"a"})});
    // The settings belong to the handler, so they can only be set once Load has made it.
    fHandler->IndexSettings.Setmi_left_and_right(true);
    fHandler->IndexSettings.Setmi_omit_self_pairs(false);
    fHandler->IndexSettings.Setmi_both_ways(false);
    fHandler->IndexSettings.Setmi_omit_numbers(true);
    fHandler->IndexSettings.Setmi_stop_list_mode(2);
    fHandler->IndexSettings.Setmi_boundary_level(2);
    fLookups->stoplist_MI_words_found = 1234;
    UnicodeString summary;
    fLookups->MISettingsAsString(summary);
    const std::string s = UnicodeToUTF8(summary);
    EXPECT_NE(s.find(": Computed: Mutual information\r\n\tto the left and right\r\n"), std::string::npos)
        << s;
    // The summary states the opposite of the setting: omitting numbers is on, so numbers included
    // is False.
    EXPECT_NE(s.find("\tNumbers included: False\r\n"), std::string::npos) << s;
    // The count set above as 1234 is shown with a thousands separator.
    EXPECT_NE(s.find("\t1,234 tokens removed by the stop list\r\n"), std::string::npos) << s;
    EXPECT_NE(s.find("\tstop at " + UnicodeToUTF8(_QBStopAtSentenceBre) + "\r\n\texcluding"),
              std::string::npos)
        << s;
    // Omitting self pairs was switched off, so the summary must not mention them at all.
    EXPECT_EQ(s.find("pairs of a word with itself"), std::string::npos);
}

} // namespace
} // namespace phrasel
