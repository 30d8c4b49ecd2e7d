/*
 * Checks how typed text becomes search items and how lists of items are kept, saved and loaded.
 * Text goes in through AddASearchWord, which tidies spaces, splits at slashes, turns wildcards and
 * tags into symbols, sets flags and makes case copies; the tests then read the records back by
 * index. TSearchWordItems also refuses a text typed twice and makes helper objects for context
 * clauses. Streams and files hold just the typed texts, which are parsed again on reading, so a
 * saved list and its reloaded copy have to give equal records.
 */
#include "text/search_words.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/stream_pieces.h"
#include "platform/streams.h"
#include "search_test_buffer.h"
#include "tests/support/temp_home.h"
#include "text/matcher.h"
#include "text/search_engines.h"

namespace phrasel {
namespace {

using testing::AngleTags;

struct TItemExpect {
    // The typed text kept in the item: one alternative of the entry, with each run of spaces cut
    // to one, so "  in   fact  " is kept as " in fact ".
    std::u16string typed;
    std::u16string search_text;
    TMySearchFlags flags;
    // Spaces in the search text alone: " in fact " counts 1, and the space before a context clause
    // is not counted.
    int32_t spaces;
    // In the table below this is true exactly where the search text differs from the item's typed
    // text.
    bool ambiguous;
};

struct TParseCase {
    const char* name;
    std::u16string typed;
    bool split;
    std::vector<TItemExpect> items;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TParseCase. Failures then show the name of the case instead of the raw bytes of the struct.
void PrintTo(const TParseCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr TMySearchFlags kWhole = kSFWordStart | kSFWordEnd;

// Works on its own copy and swaps one character for one, so lengths stay the same. A letter used
// here for a symbol cannot stand for itself in the table. A text already built from the symbols,
// like that of the end tag, relies on the default branch to pass through unchanged.
std::u16string Sym(std::u16string s) {
    // Writes the symbols as readable letters in the table: { any chars, } one char, | number,
    // ` letter, _ any word, $ any string, [ tag start, ] tag end.
    for (char16_t& c : s) {
        switch (c) {
        case u'{':
            c = kSymAnyChars;
            break;
        case u'}':
            c = kSymOneChar;
            break;
        case u'|':
            c = kSymNumber;
            break;
        case u'`':
            c = kSymLetter;
            break;
        case u'_':
            c = kSymAnyWord;
            break;
        case u'$':
            c = kSymAnyString;
            break;
        case u'[':
            c = kSymTagStart;
            break;
        case u']':
            c = kSymTagEnd;
            break;
        default:
            break;
        }
    }
    return s;
}

class ParseTable : public ::testing::TestWithParam<TParseCase> {};

TEST_P(ParseTable, TypedTextGivesItems) {
    const TParseCase& c = GetParam();
    TBaseSearchItems items(AngleTags(), 0x0409, c.split);
    // True even where nothing is left to add: the row with "==" gives true and no items.
    EXPECT_TRUE(items.AddASearchWord(c.typed));
    ASSERT_EQ(items.Count(), static_cast<int32_t>(c.items.size()));
    for (int32_t i = 0; i < items.Count(); ++i) {
        const new_search_word_format_rec& got = *items.SearchWordPointer(i);
        const TItemExpect& want = c.items[static_cast<size_t>(i)];
        EXPECT_EQ(got.typed_in_widestr, want.typed) << i;
        EXPECT_EQ(got.search_text, Sym(want.search_text)) << i;
        EXPECT_EQ(got.flags, want.flags) << i;
        EXPECT_EQ(got.spaces_in_sw, want.spaces) << i;
        EXPECT_EQ(items.SpacesInSearchWord(i), want.spaces) << i;
        EXPECT_EQ(got.ambiguous, want.ambiguous) << i;
    }
}

// A star at either end is taken off, and its word-edge flag with it: "*ing" becomes "ing" with
// kSFWordEnd alone. One star goes, so "**ing" keeps an any-chars symbol. "==" at either end sets
// the case flag. Quotes make a wildcard or a slash literal, so 5"*" becomes 5*, but they stay
// around an ordinary letter. A slash that is first or last in the text splits nothing.
INSTANTIATE_TEST_SUITE_P(
    Typed, ParseTable,
    ::testing::Values(
        TParseCase{"plain word", u"cat", true, {{u"cat", u"cat", kWhole, 0, false}}},
        TParseCase{"case marker at the start",
                   u"==Cat",
                   true,
                   {{u"==Cat", u"Cat", kWhole | kSFCaseSensitive, 0, true}}},
        TParseCase{"case marker at the end",
                   u"Cat==",
                   true,
                   {{u"Cat==", u"Cat", kWhole | kSFCaseSensitive, 0, true}}},
        TParseCase{"case markers at both ends",
                   u"==Cat==",
                   true,
                   {{u"==Cat==", u"Cat", kWhole | kSFCaseSensitive, 0, true}}},
        TParseCase{"leading star", u"*ing", true, {{u"*ing", u"ing", kSFWordEnd, 0, true}}},
        TParseCase{"trailing star", u"walk*", true, {{u"walk*", u"walk", kSFWordStart, 0, true}}},
        TParseCase{"two leading stars", u"**ing", true, {{u"**ing", u"{ing", kSFWordEnd, 0, true}}},
        TParseCase{
            "case marker and stars", u"==*cat*==", true, {{u"==*cat*==", u"cat", kSFCaseSensitive, 0, true}}},
        TParseCase{"wildcards",
                   u"colo*r wom?n a^b",
                   true,
                   {{u"colo*r wom?n a^b", u"colo{r wom}n a`b", kWhole, 2, true}}},
        TParseCase{"number", u"page #", true, {{u"page #", u"page |", kWhole, 1, true}}},
        TParseCase{"any word", u"the @ of", true, {{u"the @ of", u"the _ of", kWhole, 2, true}}},
        TParseCase{"any string", u"as ~ as", true, {{u"as ~ as", u"as $ as", kWhole, 2, true}}},
        TParseCase{"spaces around and between",
                   u"  in   fact  ",
                   true,
                   {{u" in fact ", u"in fact", kWhole, 1, true}}},
        TParseCase{"context clause",
                   u"word context:=other",
                   true,
                   {{u"word context:=other", u"word", kWhole, 0, true}}},
        TParseCase{"tag", u"<b>", true, {{u"<b>", u"[b]", kWhole, 0, true}}},
        TParseCase{"quoted wildcard", u"5\"*\"", true, {{u"5\"*\"", u"5*", kWhole, 0, true}}},
        TParseCase{"quoted letter stays", u"\"x\"", true, {{u"\"x\"", u"\"x\"", kWhole, 0, false}}},
        TParseCase{"only a marker", u"==", true, {}},
        TParseCase{"slash splits",
                   u"cat/dog",
                   true,
                   {{u"cat", u"cat", kWhole, 0, false}, {u"dog", u"dog", kWhole, 0, false}}},
        TParseCase{
            "slash kept when not splitting", u"cat/dog", false, {{u"cat/dog", u"cat/dog", kWhole, 0, false}}},
        TParseCase{"first slash", u"/cat", true, {{u"/cat", u"/cat", kWhole, 0, false}}},
        TParseCase{"last slash", u"cat/", true, {{u"cat/", u"cat/", kWhole, 0, false}}},
        TParseCase{"slash beside a quote", u"a\"/\"b", true, {{u"a\"/\"b", u"a/b", kWhole, 0, true}}},
        TParseCase{"three alternatives with a repeat, searched once",
                   u"cat/==Dog/cat",
                   true,
                   {{u"cat", u"cat", kWhole, 0, false}, {u"==Dog", u"Dog", kWhole | kSFCaseSensitive, 0, true}}},
        TParseCase{"an end tag", u"</b>/x", true,
                   {{u"</b>", UnicodeString{kSymTagStart, u'/', u'b', kSymTagEnd}, kWhole, 0, true},
                    {u"x", u"x", kWhole, 0, false}}}));

TEST(SearchWords, CaseCopiesAndContextClause) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"straße context:=old town"));
    const new_search_word_format_rec& rec = *items.SearchWordPointer(0);
    EXPECT_EQ(rec.copies[unchanged_copy], u"straße");
    // This copy is one character longer than the others, 7 against 6, because ß becomes SS. Code
    // that uses the copies cannot assume equal lengths.
    EXPECT_EQ(rec.copies[upper_copy], u"STRASSE");
    EXPECT_EQ(rec.copies[lower_copy], u"straße");
    EXPECT_EQ(rec.copies[title_copy], u"Straße");
    EXPECT_TRUE(rec.has_context_word);
    EXPECT_EQ(rec.sw_context_needed, u"old town");
    EXPECT_FALSE(rec.contains_a_tag);
    EXPECT_EQ(items.PlainSearchWord(0), u"straße context:=old town");
}

TEST(SearchWords, TagDelimitersOnlyWhenTheyPair) {
    ignore_tag_type tags = AngleTags();
    UnicodeString s = u"a<b";
    // False means that no pair was found, but the text is changed all the same: the lone < has
    // become a symbol.
    EXPECT_FALSE(ConvertIgnoreTagDelimitersToSymbols(tags, s));
    EXPECT_EQ(s, UnicodeString(u"a") + kSymTagStart + u"b");
    s = u"<p>";
    EXPECT_TRUE(ConvertIgnoreTagDelimitersToSymbols(tags, s));
    UnicodeString converted;
    // Nesting is not counted. Both < become start symbols, the first > closes, and the last >
    // finds nothing open and stays as it is.
    ConvertAngleTagsToSymbols(u"a<b<c>d>", converted);
    EXPECT_EQ(converted,
              UnicodeString(u"a") + kSymTagStart + u"b" + kSymTagStart + u"c" + kSymTagEnd + u"d>");
}

TEST(SearchWords, PreCheckedWordsAreTakenAsTyped) {
    TBaseSearchItems items(AngleTags(), 0x0409, false);
    // Has to come before the word is added, since adding is what parses it. The ? and the <c> then
    // stay plain characters, while the leading star is still taken off and clears the word-start
    // flag.
    items.SetFormatPreChecked(true);
    ASSERT_TRUE(items.AddASearchWord(u"*a?b <c>"));
    const new_search_word_format_rec& rec = *items.SearchWordPointer(0);
    EXPECT_EQ(rec.search_text, u"a?b <c>");
    EXPECT_EQ(rec.flags, kSFWordEnd);
    EXPECT_TRUE(rec.ambiguous);
}

TEST(SearchWords, RepeatedTypedTextIsRefusedAndARepeatedAlternativeIsMerged) {
    TSearchWordItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"cat"));
    // A repeat typed on its own gives false. The same word among several alternatives, as in the
    // next call, is merged and the call gives true.
    EXPECT_FALSE(items.AddASearchWord(u"cat"));
    EXPECT_EQ(items.Count(), 1);
    EXPECT_TRUE(items.AddASearchWord(u"cat/dog/Dog/dog"));
    EXPECT_EQ(items.LastMerged(), 3) << "cat is there already; Dog and dog search as dog does";
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.TypeInIndexOf(u"dog"), 1);
    EXPECT_EQ(items.AllTypedSearchWordsAsOne(), u"cat/dog");
    // Another case-sensitive form, or another context clause, is another search.
    EXPECT_TRUE(items.AddASearchWord(u"==Dog/dog context:=bone/dog"));
    // "==Dog" and "dog context:=bone" are added and the plain dog is merged, so the count goes
    // from 2 to 4.
    EXPECT_EQ(items.LastMerged(), 1);
    EXPECT_EQ(items.Count(), 4);

    TBaseSearchItems base(AngleTags(), 0x0409, true);
    EXPECT_TRUE(base.AddASearchWord(u"cat"));
    EXPECT_TRUE(base.AddASearchWord(u"cat")) << "only the search words of a run refuse a repeat";
    EXPECT_EQ(base.Count(), 1);
    EXPECT_EQ(base.LastMerged(), 1);
}

TEST(SearchWords, TheSameWordRepeatedThousandsOfTimesIsOneItem) {
    UnicodeString typed = u"time";
    // Starts at 1 because typed already holds the first "time": 2500 in all, of which one is kept
    // and 2499 are merged.
    for (int i = 1; i < 2500; ++i)
        typed += u"/time";
    TSearchWordItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(typed));
    EXPECT_EQ(items.Count(), 1);
    EXPECT_EQ(items.LastMerged(), 2499);
}

TEST(SearchWords, TooManyDifferentAlternativesAreRefusedWithAReason) {
    UnicodeString typed;
    // The <= makes one alternative more than the limit: w0 to w1000 when the limit is 1000.
    for (int32_t i = 0; i <= TBaseSearchItems::kMaxAlternatives; ++i)
        typed += (i > 0 ? u"/w" : u"w") + UTF8ToUnicode(std::to_string(i));
    TSearchWordItems items(AngleTags(), 0x0409, true);
    EXPECT_FALSE(items.AddASearchWord(typed));
    // The entry is refused as a whole: the alternatives within the limit are not added either.
    EXPECT_EQ(items.Count(), 0);
    EXPECT_NE(items.LastProblem().find(u"1001 different"), UnicodeString::npos) << UnicodeToUTF8(items.LastProblem());
    // One fewer is searched.
    typed.resize(typed.rfind(u'/'));
    EXPECT_TRUE(items.AddASearchWord(typed));
    EXPECT_EQ(items.Count(), TBaseSearchItems::kMaxAlternatives);
    EXPECT_TRUE(items.LastProblem().empty());
}

TEST(SearchWords, ASlashInsideATypedTagIsPartOfTheTag) {
    struct TCase {
        const char16_t* typed;
        std::vector<UnicodeString> parts;
    };
    // The expected parts, in order. In "<a href=x/y>/b" the slash between < and > belongs to the
    // tag, so the split is at the slash after it.
    const TCase cases[] = {
        {u"</b>", {u"</b>"}},
        {u"</s>/<s>", {u"</s>", u"<s>"}},
        {u"<a href=x/y>/b", {u"<a href=x/y>", u"b"}},
        {u"x</y", {u"x<", u"y"}}, // a "<" without its ">" starts no tag
        {u"cat//dog", {u"cat", u"/dog"}}, // the second slash begins the next alternative
    };
    TSearchWordItems items(AngleTags(), 0x0409, true);
    for (const TCase& c : cases) {
        SCOPED_TRACE(UnicodeToUTF8(c.typed));
        // TypeInParts splits the text without adding to the list, so the count of 1 after the loop
        // comes from the word added there.
        const TQBStringList<> parts = items.TypeInParts(c.typed);
        ASSERT_EQ(parts.Count(), static_cast<int32_t>(c.parts.size()));
        for (int32_t i = 0; i < parts.Count(); ++i)
            EXPECT_EQ(parts[i], c.parts[static_cast<size_t>(i)]);
    }
    ASSERT_TRUE(items.AddASearchWord(u"</b>"));
    ASSERT_EQ(items.Count(), 1);
    EXPECT_TRUE(items.SearchWordPointer(0)->contains_a_tag);
}

TEST(SearchWords, AWordWithoutALiteralCharacterLeavesNothingToSearchFor) {
    // A dropped entry still gives true, so a caller has to look at Count or LastDropped to know.
    // "==***" loses its case marker first, and what is left is wildcards alone.
    for (const char16_t* typed : {u"*", u"**", u"***", u"~", u"@", u"?", u"^", u"* ~ *", u"==***"}) {
        SCOPED_TRACE(UnicodeToUTF8(typed));
        TSearchWordItems items(AngleTags(), 0x0409, true);
        EXPECT_TRUE(items.AddASearchWord(typed));
        EXPECT_EQ(items.Count(), 0);
        EXPECT_EQ(items.LastDropped(), 1);
    }
    // "#" finds every number, a small share of the words.
    for (const char16_t* typed : {u"a*", u"<", u"#.", u"\"*\"", u"~ a", u"#", u"# #"}) {
        SCOPED_TRACE(UnicodeToUTF8(typed));
        TSearchWordItems items(AngleTags(), 0x0409, true);
        EXPECT_TRUE(items.AddASearchWord(typed));
        // One letter or literal sign is enough: "~ a" has its a, "#." its full stop, and the
        // quoted star is a plain star.
        EXPECT_EQ(items.Count(), 1);
    }
}

TEST(SearchWords, AddingVariants) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    // The int32_t picks the overload that sets n_to_find, while a bool in the same place picks the
    // one that sets auto_lemma_added.
    ASSERT_TRUE(items.AddASearchWord(u"one", int32_t{7}));
    EXPECT_EQ(items.SearchWordPointer(0)->n_to_find, 7);
    ASSERT_TRUE(items.AddASearchWord(u"two/three", int32_t{5}));
    EXPECT_EQ(items.SearchWordPointer(1)->n_to_find, 0) << "only a single new item takes the limit";
    ASSERT_TRUE(items.AddASearchWord(u"four", true));
    EXPECT_TRUE(items.SearchWordPointer(3)->auto_lemma_added);
    ASSERT_TRUE(items.AddASearchWord(u"==", true));
    EXPECT_TRUE(items.SearchWordPointer(3)->auto_lemma_added);
    EXPECT_FALSE(items.SearchWordPointer(2)->auto_lemma_added) << "an older item is never marked";

    ASSERT_TRUE(items.InsertASearchWordAtTop(u"zero", false));
    EXPECT_EQ(items.SearchWordPointer(0)->typed_in_widestr, u"zero");
    items.MoveToTop(3);
    EXPECT_EQ(items.SearchWordPointer(0)->typed_in_widestr, u"three");
    EXPECT_EQ(items.SearchWordPointer(1)->typed_in_widestr, u"zero");
    items.MoveToTop(99);
    EXPECT_EQ(items.SearchWordPointer(0)->typed_in_widestr, u"three");

    const TQBStringList<>& plain = items.PlainSearchWords();
    ASSERT_EQ(plain.Count(), 5);
    EXPECT_EQ(plain[4], u"four");
    const TQBStringList<> parts = items.TypeInParts(u"a  b/c");
    ASSERT_EQ(parts.Count(), 2);
    EXPECT_EQ(parts[0], u"a b");
}

TEST(SearchWords, IndexesOutOfRangeAreHarmless) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"cat"));
    items.SetHits({4, 9, 9});
    EXPECT_EQ(items.HitsFound(0), 4);
    EXPECT_EQ(items.HitsFound(1), 0);
    EXPECT_EQ(items.SearchWordPointer(-1), nullptr);
    new_search_word_format_rec rec;
    rec.search_text = u"x";
    // Overwrites rec with a default record instead of leaving the "x" in it, so old data cannot be
    // taken for the item asked for.
    items.GetSearchWordRec(5, rec);
    EXPECT_EQ(rec, new_search_word_format_rec{});
    items.PutSearchWordRec(5, rec);
    EXPECT_EQ(items.PlainSearchWord(3), u"");
    items.ClearHits();
    EXPECT_EQ(items.HitsFound(0), 0);
}

TEST(SearchWords, OwnContextClauseMakesTheTemporaryObjects) {
    TSearchWordItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"cat"));
    // The helpers are made when a context clause arrives, so TempEngine is null on a list without
    // one.
    EXPECT_EQ(items.TempEngine(), nullptr);
    // Splits into two items, and the clause goes with bird alone: item 1 has no context word and
    // item 2 has one.
    ASSERT_TRUE(items.AddASearchWord(u"dog/bird context:=sky"));
    ASSERT_NE(items.TempEngine(), nullptr);
    ASSERT_NE(items.TempCWItems(), nullptr);
    EXPECT_TRUE(items.TempCWItems()->SplittingAtSlashes());
    EXPECT_TRUE(items.HasAnyContextWords);
    EXPECT_FALSE(items.HasContextWord(1));
    EXPECT_TRUE(items.HasContextWord(2));
}

// ---- Streams --------------------------------------------------------------------------------------

// A list holding exactly these typed texts, a repeated one too (as an older list may).
void ReadTypedTexts(TBaseSearchItems& items, std::initializer_list<UnicodeStringView> typed) {
    // Writes the saved form by hand, a count and then the strings, because AddASearchWord would
    // refuse or merge the repeats.
    TQBMemoryStream stream;
    stream.WriteInt32(static_cast<int32_t>(typed.size()));
    for (UnicodeStringView t : typed)
        WriteAString(stream, t);
    stream.Seek(0);
    ASSERT_TRUE(items.ReadFromStream(stream));
}

TEST(SearchWordStreams, RoundTripRestoresExactlyTheItemsSaved) {
    TSearchWordItems saved(AngleTags(), 0x0409, true);
    ReadTypedTexts(saved, {u"cat", u"==Dog*", u"cat", u"bird context:=sky"});
    TQBMemoryStream stream;
    ASSERT_TRUE(saved.SaveToStream(stream));

    TSearchWordItems read(AngleTags(), 0x0409, true);
    ASSERT_TRUE(read.AddASearchWord(u"zebra"));
    stream.Seek(0);
    ASSERT_TRUE(read.ReadFromStream(stream));
    ASSERT_EQ(read.Count(), 4) << "the list is emptied first and the repeated word comes back";
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(*read.SearchWordPointer(i), *saved.SearchWordPointer(i)) << i;
    }
    EXPECT_NE(read.TempEngine(), nullptr);
    // The read stops exactly at the end of the list, so other data could follow it in the same
    // stream.
    EXPECT_EQ(stream.BytesLeft(), 0);
}

TEST(SearchWordStreams, ByteForm) {
    TBaseSearchItems items;
    ASSERT_TRUE(items.AddASearchWord(u"ab"));
    TQBMemoryStream stream;
    ASSERT_TRUE(items.SaveToStream(stream));
    // Count 1, then length 2 in characters rather than bytes, then two little-endian UTF-16 units.
    // The size of 12 is passed because the bytes contain zeros, and the literal is split because
    // \x00b would be read as one hex escape.
    const std::string expected("\x01\x00\x00\x00\x02\x00\x00\x00"
                               "a\x00"
                               "b\x00",
                               12);
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST(SearchWordStreams, ShortOrCorruptStreamLeavesTheItems) {
    TBaseSearchItems saved(AngleTags(), 0x0409, true);
    ASSERT_TRUE(saved.AddASearchWord(u"cat/dog/bird"));
    TQBMemoryStream full;
    ASSERT_TRUE(saved.SaveToStream(full));

    std::vector<std::string> bad;
    // Cuts before the count, inside it, one byte into the text of the first word (4 + 4 + 1), and
    // one byte short of the end.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{9}, full.Bytes().size() - 1})
        bad.push_back(full.Bytes().substr(0, cut));
    bad.push_back(std::string("\xFF\xFF\xFF\x7F", 4));                 // a count far beyond the bytes
    bad.push_back(std::string("\xFE\xFF\xFF\xFF", 4));                 // a negative count
    bad.push_back(std::string("\x01\x00\x00\x00\xFF\xFF\xFF\x7F", 8)); // a string longer than the bytes

    for (const std::string& bytes : bad) {
        TBaseSearchItems items(AngleTags(), 0x0409, true);
        ASSERT_TRUE(items.AddASearchWord(u"keep/me"));
        TQBMemoryStream stream(bytes);
        EXPECT_FALSE(items.ReadFromStream(stream)) << bytes.size();
        // Both old items are still there, so a read has to be complete before its items replace
        // the list.
        ASSERT_EQ(items.Count(), 2);
        EXPECT_EQ(items.SearchWordPointer(1)->typed_in_widestr, u"me");
    }
}

// ---- Files ----------------------------------------------------------------------------------------

class SearchWordFiles : public ::testing::Test {
protected:
    UnicodeString Name(const char* leaf) const { return UnicodeFromPath(fFolder / leaf); }

    testing_support::TTempFolder fTemp{"search_words_test"};
    // Initialised from fTemp, so it has to be declared after it.
    const std::filesystem::path fFolder = fTemp.Path();
};

TEST_F(SearchWordFiles, SaveAndLoadGiveTheSameTypedTexts) {
    TSearchWordItems saved(AngleTags(), 0x0409, true);
    ReadTypedTexts(saved, {u"cat", u"dog", u"cat", u"==Straße*"});
    const UnicodeString name = Name("words.txt");
    ASSERT_TRUE(saved.SaveToFile(name));

    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(name, bytes));
    // The file opens with the UTF-16 little-endian byte order mark, and each line ends with CR LF,
    // the last one too.
    EXPECT_EQ(bytes.substr(0, 2), std::string("\xFF\xFE", 2));
    EXPECT_EQ(DecodeTextFileBytes(bytes, 1252), u"cat\r\ndog\r\ncat\r\n==Straße*\r\n");

    TSearchWordItems loaded(AngleTags(), 0x0409, true);
    ASSERT_TRUE(loaded.AddASearchWord(u"old"));
    ASSERT_TRUE(loaded.LoadFromFile(name));
    EXPECT_TRUE(loaded.FromAFile());
    // Loading replaces the list, so "old" is gone, and it keeps repeats, so "cat" is there twice.
    ASSERT_EQ(loaded.Count(), 4);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(*loaded.SearchWordPointer(i), *saved.SearchWordPointer(i)) << i;
}

TEST_F(SearchWordFiles, EightBitFileWithBlankLines) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    const UnicodeString name = UTF8ToUnicode(PHRASEL_FIXTURES_DIR "/search_words/cp1252_words.txt");
    ASSERT_TRUE(items.LoadFromFile(name));
    ASSERT_EQ(items.Count(), 3);
    EXPECT_EQ(items.SearchWordPointer(0)->typed_in_widestr, u"café");
    EXPECT_EQ(items.SearchWordPointer(1)->typed_in_widestr, u"naïve");
    EXPECT_EQ(items.SearchWordPointer(2)->typed_in_widestr, u"crème brûlée");
}

TEST_F(SearchWordFiles, LinesWithSlashesSplit) {
    const UnicodeString name = Name("typed.txt");
    // A bare line feed ends a line, the blank line gives no item, and red/green gives two: 2 + 0 +
    // 1 = 3.
    ASSERT_TRUE(WriteFileAtomically(name, "red/green\n\nblue\n"));
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.LoadFromFile(name));
    EXPECT_EQ(items.Count(), 3);
}

TEST_F(SearchWordFiles, MissingOrEmptyFile) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"keep"));
    UnicodeString error;
    const UnicodeString missing = Name("missing.txt");
    EXPECT_FALSE(items.LoadFromFile(missing, &error));
    EXPECT_NE(error.find(u"missing.txt"), UnicodeString::npos);
    EXPECT_EQ(items.Count(), 1);

    const UnicodeString empty = Name("empty.txt");
    ASSERT_TRUE(WriteFileAtomically(empty, "\r\n\r\n"));
    // Unlike the missing file, which leaves the list as it was, a file with nothing but blank
    // lines empties the list and still gives false.
    EXPECT_FALSE(items.LoadFromFile(empty));
    EXPECT_FALSE(items.FromAFile());
    EXPECT_EQ(items.Count(), 0);
}

TEST_F(SearchWordFiles, UnwritableFileIsReported) {
    TBaseSearchItems items(AngleTags(), 0x0409, true);
    ASSERT_TRUE(items.AddASearchWord(u"cat"));
    UnicodeString error;
    // Saving does not create the folders in the path, so the write fails and the reason comes back
    // through error.
    EXPECT_FALSE(items.SaveToFile(Name("no/such/folder/words.txt"), &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace phrasel
