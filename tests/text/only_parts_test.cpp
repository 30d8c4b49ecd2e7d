/*
 * Checks the step that blanks unwanted parts of a text in place, turning characters into spaces
 * and their kinds into kKindBlanked. Start and end records form pairs whose stretches are kept or
 * removed, and a line cut blanks the beginnings of lines. A text may come in several chunks: a
 * TOnlyPartsState carries open pairs and the line position along, and BeginChunk must be called
 * before each run. The tests go from stored records through single chunks to chunk sequences and
 * end with loading from settings.
 */
#include "text/only_parts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "platform/settings_library.h"
#include "text/matcher.h"

namespace phrasel {
namespace {

namespace fs = std::filesystem;

// A chunk as the pipeline hands it to the step: US English kinds, two closing zeros.
struct TChunk {
    explicit TChunk(UnicodeStringView t) : text(t), kinds(t.size() + 2, 0) {
        GetStringTypeExNT2000(0x0409, text.data(), text.size(), kinds.data());
        // Run works in place on text and kinds, so both are copied first for ExpectBlanked to
        // compare with.
        original = text;
        original_kinds = kinds;
    }
    int32_t Characters() const { return static_cast<int32_t>(text.size()); }
    bool Run(const TOnlyPartsOfText& parts, TOnlyPartsState& state) {
        return parts.HandleOnlyPartsOfText(text.data(), kinds.data(), Characters(), state);
    }
    // expected is the original text with "~" where a character must be blanked: the text there
    // must be a space and the kind kKindBlanked; every other character and kind stays.
    void ExpectBlanked(UnicodeStringView expected, const char* name) const {
        // The loop below indexes expected by positions in the text, so the lengths must agree. A
        // failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(expected.size(), original.size()) << name;
        UnicodeString want(expected);
        std::replace(want.begin(), want.end(), u'~', u' ');
        EXPECT_EQ(UnicodeToUTF8(text), UnicodeToUTF8(want)) << name;
        // The kinds are needed to tell a blanked space from one that was there before, since both
        // look the same in the text.
        for (size_t i = 0; i < text.size(); ++i)
            EXPECT_EQ(kinds[i], expected[i] == u'~' ? kKindBlanked : original_kinds[i])
                << name << " at " << i;
    }

    UnicodeString text;
    UnicodeString original;
    std::vector<uint16_t> kinds;
    std::vector<uint16_t> original_kinds;
};

// The length is stored apart from the text, and a record with length 0 does not count as in use,
// so both are set. The pattern is checked only when one is given.
TTextSelectRec Record(UnicodeStringView first, UnicodeStringView pattern = u"") {
    TTextSelectRec rec;
    rec.Setfirst(first);
    rec.Setfirst_length(static_cast<int32_t>(first.size()));
    if (!pattern.empty()) {
        rec.Setsecond(pattern);
        rec.Setcheck_pattern(true);
    }
    return rec;
}

constexpr int32_t kKeepPair = 1;
constexpr int32_t kRemovePair = 8;

// Pair n takes records 2n - 1 for the start and 2n for the end, so pair 8 uses records 15 and 16.
void SetPair(TOnlyPartsOfText& parts, int32_t pair, UnicodeStringView start, UnicodeStringView end) {
    parts.StoreSelectWithin(2 * pair - 1, Record(start));
    parts.StoreSelectWithin(2 * pair, Record(end));
}

TOnlyPartsOfText Parts() {
    TOnlyPartsOfText parts;
    parts.SetHandlingOnlyPartsOfText(true);
    return parts;
}

// One chunk that is the whole text.
bool RunWhole(const TOnlyPartsOfText& parts, TChunk& chunk) {
    // A new state, with the chunk marked as both first and last: nothing is carried in, and a
    // start without an end cannot be completed later.
    TOnlyPartsState state;
    state.BeginChunk(true, true);
    return chunk.Run(parts, state);
}

// Pairs 1 to 7 keep what is between their strings and pairs 8 to 14 remove it. Numbers on either
// side of that range have no type and give 0.
TEST(OnlyParts, PairTypes) {
    EXPECT_EQ(SelectWithinTypeFromNumber(kKeepPair), kSelectWithinKeepBetween);
    EXPECT_EQ(SelectWithinTypeFromNumber(7), kSelectWithinKeepBetween);
    EXPECT_EQ(SelectWithinTypeFromNumber(kRemovePair), kSelectWithinRemoveBetween);
    EXPECT_EQ(SelectWithinTypeFromNumber(14), kSelectWithinRemoveBetween);
    EXPECT_EQ(SelectWithinTypeFromNumber(0), 0);
    EXPECT_EQ(SelectWithinTypeFromNumber(15), 0);
}

TEST(OnlyParts, PairInUseNeedsBothRecords) {
    TOnlyPartsOfText parts = Parts();
    parts.StoreSelectWithin(1, Record(u"<a>"));
    EXPECT_FALSE(parts.PairInUse(1));
    parts.StoreSelectWithin(2, Record(u"</a>"));
    EXPECT_TRUE(parts.PairInUse(1));
    // The record has a text but a length of 0, so its pair stays unused even when the partner is
    // complete.
    TTextSelectRec no_count = Record(u"x");
    no_count.Setfirst_length(0);
    parts.StoreSelectWithin(4, no_count);
    parts.StoreSelectWithin(3, Record(u"y"));
    EXPECT_FALSE(parts.PairInUse(2));
}

// Records stored one at a time, at the first and last numbers, then cleared: each stored record
// reads back at its own number, the others stay blank, and a clear blanks them all.
TEST(OnlyParts, StoredRecordsReadBackAtTheirNumbersAndAClearBlanksThem) {
    const TTextSelectRec blank;
    const auto expect_only = [&](const TOnlyPartsOfText& parts, const std::vector<int32_t>& stored,
                                 const char* step) {
        for (int32_t n = 1; n <= kTextSelectRecords; ++n) {
            const bool is_stored = std::find(stored.begin(), stored.end(), n) != stored.end();
            const TTextSelectRec& rec = parts.SelectWithin(n);
            // The stored text contains the record's own number, so a record that landed in a
            // neighbour's place is noticed.
            if (is_stored)
                EXPECT_EQ(rec.first(), u"r" + UTF8ToUnicode(std::to_string(n))) << step << " record " << n;
            else
                EXPECT_TRUE(std::equal(rec.Bytes(), rec.Bytes() + rec.Size(), blank.Bytes()))
                    << step << " record " << n;
        }
    };
    TOnlyPartsOfText parts = Parts();
    expect_only(parts, {}, "new");
    EXPECT_THROW(parts.SelectWithin(0), std::out_of_range);
    EXPECT_THROW(parts.SelectWithin(kTextSelectRecords + 1), std::out_of_range);
    // The second round shows that a cleared object can be filled again with nothing left over.
    // Numbers 0 and 29 are outside the 28 records: storing there is ignored without an error,
    // while reading there throws.
    for (int32_t round = 0; round < 2; ++round) {
        parts.StoreSelectWithin(kTextSelectRecords, Record(u"r28"));
        expect_only(parts, {kTextSelectRecords}, "last stored");
        parts.StoreSelectWithin(1, Record(u"r1"));
        parts.StoreSelectWithin(2, Record(u"r2"));
        parts.StoreSelectWithin(0, Record(u"r0"));
        parts.StoreSelectWithin(kTextSelectRecords + 1, Record(u"r29"));
        expect_only(parts, {1, 2, kTextSelectRecords}, "three stored");
        EXPECT_TRUE(parts.PairInUse(1));
        EXPECT_FALSE(parts.PairInUse(kSelectWithinPairs));
        parts.ClearTextSelectingWithin();
        expect_only(parts, {}, "cleared");
        EXPECT_FALSE(parts.PairInUse(1));
        // Clearing also turns the step itself off, not just the records.
        EXPECT_FALSE(parts.HandlingOnlyPartsOfText());
    }
}

// The cases of one chunk that is the whole text, with the blanked result.
struct TPartsCase {
    const char* name;
    std::vector<std::pair<UnicodeString, UnicodeString>> keep;   // pairs 1, 2, ...
    std::vector<std::pair<UnicodeString, UnicodeString>> remove; // pairs 8, 9, ...
    // A positive number is how many characters are cut from each line and 0 cuts nothing; the
    // named constants select a cut up to a tab or a letter.
    int32_t cut = 0;
    UnicodeString text;
    UnicodeString expected;
};

// A stretch runs from its start string up to, but not including, its end string. A kept stretch
// therefore shows its start and loses its end, while a removed one loses its start and shows its
// end. Line cuts leave line ends alone, but blanking outside kept stretches covers them too. The
// cut to the first letter spares the character just before it: "12abc" becomes "~2abc".
TEST(OnlyParts, OneChunk) {
    const std::vector<TPartsCase> cases = {
        {"keep: a second start without an end keeps nothing more",
         {{u"[A]", u"[/A]"}},
         {},
         0,
         u"x [A] keep [/A] y [A] more",
         u"~~[A] keep ~~~~~~~~~~~~~~~"},
        {"keep: none found blanks the chunk", {{u"[A]", u"[/A]"}}, {}, 0, u"no marks here", u"~~~~~~~~~~~~~"},
        {"remove: the end string stays",
         {},
         {{u"<del>", u"</del>"}},
         0,
         u"a <del>x</del> b <del>y</del> c",
         u"a ~~~~~~</del> b ~~~~~~</del> c"},
        {"remove: none found changes nothing", {}, {{u"<del>", u"</del>"}}, 0, u"plain text", u"plain text"},
        {"keep: overlapping stretches of two pairs are merged",
         {{u"<a>", u"</a>"}, {u"<b>", u"</b>"}},
         {},
         0,
         u"x <a> 1 <b> 2 </a> 3 </b> 4",
         u"~~<a> 1 <b> 2 </a> 3 ~~~~~~"},
        {"keep and remove: the removal inside a kept stretch",
         {{u"<a>", u"</a>"}},
         {{u"(", u")"}},
         0,
         u"<a>x (y) z</a> w",
         u"<a>x ~~) z~~~~~~"},
        {"keep pairs and a line cut, none found: the chunk is blanked",
         {{u"[A]", u"[/A]"}},
         {},
         2,
         u"ab cd\nef gh",
         u"~~~~~~~~~~~"},
        {"cut 5 on every line", {}, {}, 5, u"abcdefgh\nijklmnop\n", u"~~~~~fgh\n~~~~~nop\n"},
        {"cut 5 stops at a short line's end", {}, {}, 5, u"ab\ncdefgh\r\nxy", u"~~\n~~~~~h\r\n~~"},
        {"cut up to a tab stops at the line end",
         {},
         {},
         kCutUpToFirstTab,
         u"name\ttext\nno tab\nx\ty",
         u"~~~~\ttext\n~~~~~~\n~\ty"},
        {"cut up to the first letter",
         {},
         {},
         kCutUpToFirstLetter,
         u"1. text\nXabc\n12abc\n42\nI am\nz",
         u"~~ text\nXabc\n~2abc\n~~\nI am\nz"},
        {"a cut over 100 characters is not made",
         {},
         {},
         kCutUpToFirstLetter,
         UnicodeString(150, u'7') + u"\nab",
         UnicodeString(150, u'7') + u"\nab"},
        {"no pair and no cut: nothing blanked", {}, {}, 0, u"keep it all", u"keep it all"},
    };
    for (const TPartsCase& c : cases) {
        TOnlyPartsOfText parts = Parts();
        for (size_t i = 0; i < c.keep.size(); ++i)
            SetPair(parts, kKeepPair + static_cast<int32_t>(i), c.keep[i].first, c.keep[i].second);
        for (size_t i = 0; i < c.remove.size(); ++i)
            SetPair(parts, kRemovePair + static_cast<int32_t>(i), c.remove[i].first, c.remove[i].second);
        parts.SetCutStartOfTextLine(c.cut);
        TChunk chunk(c.text);
        const bool blanked = RunWhole(parts, chunk);
        // The result must be true exactly when something was blanked. A blanked space also shows
        // as "~" in expected, so comparing the two texts is enough.
        EXPECT_EQ(blanked, c.text != c.expected) << c.name;
        chunk.ExpectBlanked(c.expected, c.name);
    }
}

// The first start string is followed by x, which is no number, so it opens nothing and its 13
// characters up to the second start are blanked. The second is followed by 1 and keeps "<u n=1>b".
TEST(OnlyParts, AStartWhosePatternFailsIsPassedOver) {
    TOnlyPartsOfText parts = Parts();
    parts.StoreSelectWithin(1, Record(u"<u n=", UnicodeString(1, kSymNumber)));
    parts.StoreSelectWithin(2, Record(u"</u>"));
    TChunk chunk(u"<u n=x>a</u> <u n=1>b</u>");
    RunWhole(parts, chunk);
    chunk.ExpectBlanked(u"~~~~~~~~~~~~~<u n=1>b~~~~", "pattern");
}

// The chunks of one text (or of texts one after another) through one state, each with its
// expected result.
struct TChunkStep {
    UnicodeString text;
    bool first_chunk;
    bool last_chunk;
    UnicodeString expected;
};

// Each step has its own TChunk, so the state is the one thing that passes from chunk to chunk.
void RunChunks(const TOnlyPartsOfText& parts, TOnlyPartsState& state, const std::vector<TChunkStep>& steps) {
    for (const TChunkStep& step : steps) {
        TChunk chunk(step.text);
        state.BeginChunk(step.first_chunk, step.last_chunk);
        EXPECT_EQ(chunk.Run(parts, state), step.text != step.expected) << UnicodeToUTF8(step.text);
        chunk.ExpectBlanked(step.expected, "chunk");
    }
}

// A start without an end keeps the rest of its chunk as long as more chunks follow, and the pair
// stays open. In the last chunk the same start keeps nothing, because no end can come any more.
TEST(OnlyParts, AKeptStretchIsCarriedIntoTheNextChunk) {
    TOnlyPartsOfText parts = Parts();
    SetPair(parts, kKeepPair, u"<A>", u"</A>");
    TOnlyPartsState state;
    RunChunks(parts, state,
              {{u"x <A> one\n", true, false, u"~~<A> one\n"}, {u"all kept\n", false, false, u"all kept\n"}});
    EXPECT_TRUE(state.PairOpen(kKeepPair));
    // In the last chunk the stretch ends, and a start without an end keeps nothing.
    RunChunks(parts, state, {{u"two </A> y <A> z", false, true, u"two ~~~~~~~~~~~~"}});
    EXPECT_FALSE(state.PairOpen(kKeepPair));
}

// The removal runs to the end of the first chunk, line end included, and goes on in the next one
// until the end string, which stays.
TEST(OnlyParts, ARemovedStretchIsCarriedIntoTheNextChunk) {
    TOnlyPartsOfText parts = Parts();
    SetPair(parts, kRemovePair, u"<del>", u"</del>");
    TOnlyPartsState state;
    RunChunks(parts, state,
              {{u"a <del> b\n", true, false, u"a ~~~~~~~~"}, {u"c </del> d", false, true, u"~~</del> d"}});
    // A new text forgets what the last one left open.
    RunChunks(parts, state, {{u"a <del> b\n", true, false, u"a ~~~~~~~~"}});
    EXPECT_TRUE(state.PairOpen(kRemovePair));
    // Marked as a first chunk, this closes the pair left open before, so "</del>" is ordinary text
    // and nothing is blanked.
    RunChunks(parts, state, {{u"c </del> d", true, true, u"c </del> d"}});
}

// With a cut of 3, the two characters "ij" are left alone because their line may go on in the next
// chunk. In a last chunk a line shorter than the cut is blanked whole, as "xy" is in the cut 5
// case above.
TEST(OnlyParts, LineStartsFollowTheChunks) {
    TOnlyPartsOfText parts = Parts();
    parts.SetCutStartOfTextLine(3);
    TOnlyPartsState state;
    // The first chunk ends inside a line: that line is cut only where the cut fits in the chunk,
    // and the next chunk's start is no line start. After a line end the next chunk starts a line.
    RunChunks(parts, state,
              {{u"abcdef\nij", true, false, u"~~~def\nij"},
               {u"klmn\nopqr\n", false, false, u"klmn\n~~~r\n"},
               {u"stuv", false, true, u"~~~v"}});
}

// A fresh settings library in a private folder.
class OnlyPartsSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the finished name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/phrasel_only_parts_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        fRoot = pattern;
        const char* home = std::getenv("HOME");
        // Copied into a string because the setenv below may invalidate the pointer from getenv. An
        // unset HOME is kept apart from an empty one, so TearDown can restore either.
        fHome = home ? std::optional<std::string>(home) : std::nullopt;
        ::setenv("HOME", fRoot.c_str(), 1);
        InstallSettingsLibrary(
            std::make_unique<TSettingsLibrary>(UTF8ToUnicode((fRoot / "settings.ini").string()),
                                               UTF8ToUnicode((fRoot / "handover.ini").string())));
    }
    void TearDown() override {
        // The library goes first, while the folder with its two files still exists and HOME still
        // points there.
        InstallSettingsLibrary(nullptr);
        if (fHome)
            ::setenv("HOME", fHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        // With an error code, remove_all does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(fRoot, ec);
    }
    fs::path fRoot;
    std::optional<std::string> fHome;
};

TEST_F(OnlyPartsSettingsTest, LoadFromSettings) {
    TOnlyPartsOfText parts;
    // With nothing saved in the settings, loading must clear this pair and not merely leave it as
    // it was.
    SetPair(parts, 3, u"old", u"stale");
    parts.LoadFromSettings();
    EXPECT_FALSE(parts.HandlingOnlyPartsOfText());
    EXPECT_FALSE(parts.PairInUse(3));

    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("text reading", "text_selecting_within", u"true"));
    // The text "-2" must read back as kCutUpToFirstTab.
    ASSERT_TRUE(SettingsLibrary().Settings().SetValue("text reading", "cut_start_of_text_line", u"-2"));
    SetTextSelectWithinContext(1, Record(u"<sp>"));
    SetTextSelectWithinContext(2, Record(u"</sp>"));
    parts.LoadFromSettings();
    EXPECT_TRUE(parts.HandlingOnlyPartsOfText());
    EXPECT_EQ(parts.CutStartOfTextLine(), kCutUpToFirstTab);
    EXPECT_TRUE(parts.PairInUse(1));
    EXPECT_EQ(parts.SelectWithin(2).first(), u"</sp>");
    EXPECT_FALSE(parts.PairInUse(3));

    TChunk chunk(u"a<sp>b</sp>c");
    // The loaded cut would blank the whole line, which has no tab. With it off, the blanks come
    // from the loaded pair alone.
    parts.SetCutStartOfTextLine(0);
    RunWhole(parts, chunk);
    chunk.ExpectBlanked(u"~<sp>b~~~~~~", "loaded pair");
}

} // namespace
} // namespace phrasel
