#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "reading_test_support.h"
#include "text/matcher.h"
#include "text/pipeline_markup.h"
#include "text/preprocessing.h"

namespace phrasel::testing {
namespace {

struct TKindedText {
    UnicodeString text;
    std::vector<uint16_t> kinds;
    int32_t Characters() const { return static_cast<int32_t>(text.size()); }
};

TKindedText Kinded(UnicodeStringView text) {
    TKindedText t{UnicodeString(text), std::vector<uint16_t>(text.size() + 2, 0)};
    GetStringTypeExNT2000(0x0409, t.text.data(), t.text.size(), t.kinds.data());
    return t;
}

TTextSelectRec Criterion(UnicodeStringView first, UnicodeStringView pattern = {},
                         UnicodeStringView third = {}) {
    TTextSelectRec rec;
    rec.Setfirst(first);
    rec.Setsecond(pattern);
    rec.Setthird(third);
    rec.Setcheck_pattern(!pattern.empty());
    return rec;
}

TEST(TextSelection, AFirstStringWithItsPatternAndThirdString) {
    const UnicodeString number(1, kSymNumber);
    const UnicodeString letter(1, kSymLetter);
    const UnicodeString any(1, kSymOneChar);
    struct {
        UnicodeString first, pattern, third, text;
        bool found;
    } cases[] = {
        {u"19", number, u"", u"in 1999 we", true},
        {u"19", number, u"", u"in 19 we", false},
        {u"19", letter, u"", u"in 19a we", true},
        {u"19", letter, u"", u"in 192 we", false},
        {u"19", number + letter, u"", u"19 99x and 1999x", false}, // only the first occurrence is tried
        {u"19", any, u"", u"text ends at 19", false},              // a pattern that runs past the end
        {u"abc", u"", u"xyz", u"abc then xyz", true},
        {u"abc", u"", u"xyz", u"xyz then abc", false},
        {u"abc", u"", u"", u"ABC", false}, // exact case
    };
    for (const auto& c : cases) {
        const TKindedText t = Kinded(c.text);
        const int32_t at = MatchTextSelection(t.text.data(), t.kinds.data(), t.Characters(),
                                              Criterion(c.first, c.pattern, c.third));
        EXPECT_EQ(at >= 0, c.found) << N(c.text);
    }
}

TEST(TextSelection, CriteriaOfAGroupAreAlternativesAndEveryGroupMustHoldAndExclusionWins) {
    struct {
        std::vector<std::pair<int32_t, UnicodeString>> criteria;
        UnicodeString text;
        bool excluded;
    } cases[] = {
        {{}, u"anything", false},
        {{{1, u"alpha"}, {2, u"beta"}}, u"only beta here", false},
        {{{1, u"alpha"}, {2, u"beta"}}, u"only alpha here", false},
        {{{1, u"alpha"}, {2, u"beta"}}, u"gamma", true},
        {{{1, u"alpha"}, {4, u"beta"}}, u"only alpha here", true},
        {{{1, u"alpha"}, {4, u"beta"}}, u"alpha and beta", false},
        {{{3, u"alpha"}, {10, u"beta"}, {12, u"delta"}}, u"alpha and delta", false},
        {{{1, u"alpha"}, {13, u"beta"}}, u"alpha and beta", true},
        {{{13, u"beta"}}, u"alpha", false},
        {{{28, u"beta"}}, u"beta", true},
    };
    // One set of criteria for every case, cleared between them, as a text's reader does.
    TTextSelectionCriteria criteria;
    for (const auto& c : cases) {
        for (const auto& [number, first] : c.criteria)
            criteria.StoreTextSelectString(number, Criterion(first));
        criteria.StoreTextSelectString(5, Criterion(u"")); // not stored: its first string is empty
        EXPECT_EQ(criteria.Any(), !c.criteria.empty());
        const TKindedText t = Kinded(c.text);
        EXPECT_EQ(criteria.Excludes(t.text.data(), t.kinds.data(), t.Characters()), c.excluded) << N(c.text);
        criteria.Clear();
        EXPECT_FALSE(criteria.Any());
        EXPECT_FALSE(criteria.Excludes(t.text.data(), t.kinds.data(), t.Characters())) << N(c.text);
    }
}

TEST(HeaderCut, BlanksThroughTheFirstAlternativeFoundAndKeepsTheLength) {
    auto spaces = [](size_t n) { return UnicodeString(n, u' '); };
    struct {
        UnicodeString text, setting, expected;
    } cases[] = {
        {u"Title\n<END>\nbody *** text", u"<end>;***", spaces(11) + u"\nbody *** text"},
        {u"Title\nbody *** text", u"<end>;***", spaces(14) + u" text"},
        {u"no header here", u"<end>;***", u"no header here"},
        {u"head END; rest END rest", u"END;", spaces(9) + u" rest END rest"}, // a final ';' belongs to it
    };
    for (const auto& c : cases) {
        TKindedText t = Kinded(c.text);
        const int32_t cut =
            CutTextHeaderInPlace(t.text.data(), t.kinds.data(), t.Characters(), c.setting, 0x0409);
        EXPECT_EQ(t.text, c.expected) << N(c.text);
        EXPECT_EQ(t.text.size(), c.text.size());
        for (int32_t i = 0; i < t.Characters(); ++i)
            EXPECT_EQ(t.kinds[static_cast<size_t>(i)] == 0, i < cut) << i;
    }
}

TEST(Punctuation, MidWordPunctuationBecomesASpaceAndKeepsItsKind) {
    TKindedText t = Kinded(u".it's a.b, c-d 3.5 .");
    t.kinds[12] |= kKindNotText; // the "-" is markup here
    const std::vector<uint16_t> kinds = t.kinds;
    BlankOutMidWordPunctuation(t.text.data(), t.kinds.data(), C1_PUNCT, C1_ALPHA | C1_DIGIT, t.Characters());
    EXPECT_EQ(t.text, u".it s a b, c-d 3 5 .");
    EXPECT_TRUE(t.kinds == kinds);
}

// A markup handler that records the steps it is asked for and blanks its ignore tags.
class TStepRecorder : public TPipelineMarkupHandler {
public:
    bool HandlingOnlyPartsOfText() const override { return only_parts; }
    bool HasMediaTags() const override { return false; }
    bool HasSectionTags() const override { return true; }
    UnicodeString UnwantedTags() const override {
        UnicodeString tags(12, u'\0');
        tags[0] = u'<';
        tags[1] = u'[';
        tags[6] = u'>';
        tags[7] = u']';
        return tags;
    }
    uint64_t MarkupFingerprint() const override { return 1; }
    void BeginChunk(const TMarkupChunk& chunk) override {
        begun = chunk;
        characters = chunk.characters;
        steps.push_back("begin");
    }
    bool HandleOnlyPartsOfText(char16_t*, uint16_t*, int32_t n) override { return Step("parts", n); }
    void CheckBufferForTextMarkerTags(char16_t*, uint16_t*, int32_t n) override { Step("markers", n); }
    int32_t CheckBufferForTagFileMarkup(TTagHandleOperation op, bool sections, char16_t*, uint16_t*,
                                        int32_t limit, int32_t n) override {
        EXPECT_EQ(limit, 1000);
        Step(std::string(op == ttho_keep ? "keep" : "exclude") + (sections ? "+sections" : ""), n);
        return 0;
    }
    int32_t CheckBufferForTranslationTags(char16_t*, uint16_t*, int32_t n) override {
        Step("translate", n);
        return 0;
    }
    void BlankUnwantedTags(char16_t on, char16_t off, char16_t* text, uint16_t* kinds, int32_t n,
                           int32_t) override {
        Step(std::string("blank ") + static_cast<char>(on) + static_cast<char>(off), n);
        for (int32_t i = 0; i < n; ++i) {
            if (text[i] != on)
                continue;
            int32_t j = i;
            while (j < n && text[j] != off)
                ++j;
            for (int32_t k = i; k <= j && k < n; ++k) {
                text[k] = u' ';
                kinds[k] = kKindNotText;
            }
            i = j;
        }
    }
    void MarkUnwantedTags(char16_t on, char16_t off, char16_t*, uint16_t*, int32_t n, int32_t) override {
        Step(std::string("mark ") + static_cast<char>(on) + static_cast<char>(off), n);
    }

    bool Step(const std::string& name, int32_t n) {
        steps.push_back(name);
        EXPECT_EQ(n, characters) << name << ": a step saw another length";
        return false;
    }

    bool only_parts = false;
    int32_t characters = 0;
    TMarkupChunk begun;
    std::vector<std::string> steps;
};

// The concordance tool's switches: ignore tags marked, section positions kept.
class TConcordanceLikeProcessor : public TRecordingProcessor {
public:
    using TRecordingProcessor::TRecordingProcessor;
    bool SetupTheBuffer() override {
        const bool ok = TRecordingProcessor::SetupTheBuffer();
        Retaining_Section_Starts = true;
        Removing_IgnoreTags = false;
        Retaining_TagFileTags = false;
        Removing_Punctuation = false;
        return ok;
    }
};

class PipelineTest : public TReadingTest {
protected:
    void SetUp() override {
        TReadingTest::SetUp();
        fSettings.Setignore_tag_start(0, u'<');
        fSettings.Setignore_tag_end(0, u'>');
        SetSetting("text reading", "tags_wanted", u"true");
        SetSetting("text reading", "tags_exclude_wanted", u"true");
        SetSetting("text reading", "tags_translate_wanted", u"true");
        SetSetting("text reading", "end_of_text_header", u"###");
    }
};

TEST_F(PipelineTest, RunsTheMarkupStepsInTheirFixedOrderWithoutChangingTheLength) {
    fSettings.Setsymbols_as_characters(u"");
    const std::string bytes = "head ### it's <b>bold</b> and [x]y, z\n";
    MakeFile("p.txt", bytes);
    TStepRecorder markup;
    markup.only_parts = true;
    TRecordingProcessor p(&fSettings, Chosen("p.txt"), true, &markup);
    ASSERT_TRUE(Read(p)) << N(p.ErrorMessage());
    EXPECT_EQ(markup.steps, (std::vector<std::string>{"begin", "parts", "markers", "exclude", "keep",
                                                      "translate", "blank <>", "blank []"}));
    ASSERT_EQ(p.chunks.size(), 1u);
    const TSeenChunk& c = p.chunks[0];
    // Header cut, tags blanked, mid-word punctuation blanked: every character kept its place.
    EXPECT_EQ(N(c.text), "         it s    bold     and    y, z\n ");
    EXPECT_EQ(c.text.size(), bytes.size() + 1);
    EXPECT_EQ(c.kinds[0], 0) << "header";
    EXPECT_EQ(c.kinds[bytes.find("<b>")], kKindNotText);
    EXPECT_EQ(c.offsets[bytes.find("bold")], static_cast<int64_t>(bytes.find("bold")));
    EXPECT_EQ(p.HeaderLengthInChars(), 8);
    EXPECT_EQ(GetTimesEndOfTextHeaderCut(), 1);
    // The handler saw the chunk as it is.
    EXPECT_EQ(markup.begun.chunk_number, 0);
    EXPECT_TRUE(markup.begun.last_chunk);
    ASSERT_NE(markup.begun.offsets, nullptr);
    EXPECT_EQ(markup.begun.offsets->ChunkEnd(), static_cast<int64_t>(bytes.size()));
    EXPECT_TRUE(c.details.HasSectionTags());
    // Only parts of the text are read: it is not kept in a pre-parsed file.
    EXPECT_FALSE(fs::exists(fWork / "p.txt.QBpreparsed"));
}

TEST_F(PipelineTest, TheConcordanceSwitchesMarkIgnoreTagsAndKeepSectionPositionsLast) {
    MakeFile("p.txt", "a <b> c\n");
    TStepRecorder markup;
    TConcordanceLikeProcessor p(&fSettings, Chosen("p.txt"), false, &markup);
    ASSERT_TRUE(Read(p));
    EXPECT_EQ(markup.steps, (std::vector<std::string>{"begin", "markers", "exclude", "translate", "mark <>",
                                                      "mark []", "keep+sections"}));
}

TEST_F(PipelineTest, WithMarkupOffOnlyTheReadersOwnStepsRun) {
    fSettings.Setsymbols_as_characters(u"'");
    MakeFile("p.txt", "### it's a.b\n");
    TRecordingProcessor p(&fSettings, Chosen("p.txt"));
    ASSERT_TRUE(Read(p));
    // The apostrophe is allowed inside words (kind of a word character) and so stays; the full
    // stop between letters becomes a space.
    EXPECT_EQ(N(p.AllText()), "    it's a b\n ");
    EXPECT_EQ(p.chunks[0].kinds[6], kKindInsideWord);
    EXPECT_EQ(p.extra_calls, 1);
}

TEST_F(PipelineTest, AnUnwantedTextIsNotProcessedNorKeptInAPreparsedFile) {
    SetSetting("text reading", "text_selecting_at_all", u"true");
    SetTextSelectAtAllString(1, Criterion(u"wanted"));
    MakeFile("no.txt", "nothing of interest\n");
    MakeFile("yes.txt", "a wanted text\n");
    TRecordingProcessor no(&fSettings, Chosen("no.txt"), true);
    EXPECT_TRUE(Read(no));
    EXPECT_TRUE(no.FileHandledInfo().excluded());
    EXPECT_TRUE(no.chunks.empty());
    EXPECT_EQ(no.stats_calls.size(), 1u);
    TRecordingProcessor yes(&fSettings, Chosen("yes.txt"), true);
    EXPECT_TRUE(Read(yes));
    EXPECT_FALSE(yes.FileHandledInfo().excluded());
    EXPECT_EQ(yes.chunks.size(), 1u);
    EXPECT_FALSE(fs::exists(fWork / "no.txt.QBpreparsed"));
    EXPECT_FALSE(fs::exists(fWork / "yes.txt.QBpreparsed"));
}

} // namespace
} // namespace phrasel::testing

namespace phrasel::testing {
namespace {

// The steps as whole-chunk routines, one after the other: what the one-pass form must give.
void ReferenceAllowablesAndPunctuation(UnicodeString& text, std::vector<uint16_t>& kinds,
                                       UnicodeStringView allowables, bool in_numbers, bool at_right,
                                       bool at_left, bool punctuation) {
    const auto n = static_cast<int32_t>(text.size());
    HandleMiddleCharsInNumbers(true, in_numbers, text.data(), kinds.data(), n);
    HandleMiddleChars(text.data(), kinds.data(), allowables.data(), static_cast<int32_t>(allowables.size()),
                      n, true, at_right, at_left);
    if (!punctuation)
        return;
    for (int32_t i = 1; i + 1 < n; ++i) {
        const uint16_t k = kinds[static_cast<size_t>(i)];
        if ((k & C1_PUNCT) && !(k & kKindNotText) &&
            (kinds[static_cast<size_t>(i - 1)] & (C1_ALPHA | C1_DIGIT)) &&
            (kinds[static_cast<size_t>(i + 1)] & (C1_ALPHA | C1_DIGIT)))
            text[static_cast<size_t>(i)] = u' ';
    }
}

TEST(AllowablesAndPunctuation, TheOnePassFormGivesWhatTheStepsOneAfterTheOtherGive) {
    // Dense with allowables, separators, digits, markup and runs of them, over several blocks.
    const std::vector<UnicodeString> pieces = {
        u"a",    u"b",      u"1",  u"2",          u"-",  u"'",      u".",   u",",   u":",
        u" ",    u"\u066B", u"é",  u"\U0001F600", u"--", u"''",     u"1.5", u"x-y", u"3,000",
        u"it's", u"-'-",    u"\n", u"$",          u"·",  u"\u066C", u"4/5", u"6-7", u"8+9"};
    std::mt19937 rng(11);
    UnicodeString base;
    while (base.size() < 40000)
        base += pieces[rng() % pieces.size()];
    std::vector<uint16_t> base_kinds(base.size() + 2, 0);
    GetStringTypeExNT2000(0x0409, base.data(), base.size(), base_kinds.data());
    for (size_t i = 0; i < base.size(); i += 97)
        base_kinds[i] |= kKindNotText; // markup here and there
    struct {
        UnicodeString allowables;
        bool in_numbers, at_right, at_left, punctuation;
    } cases[] = {
        {u"'-", true, false, false, true},
        {u"'-", true, true, false, true},
        {u"'-", false, false, true, true},
        {u"", true, false, false, true},
        {u"-", true, true, true, false},
        {u"'-$\u00B7", true, false, false, true},
        {u"' ", true, false, false, true}, // a space among the allowables: the steps one by one
        {u".", true, false, false, true},  // an allowable that is also a separator
        // Without the punctuation step: the block-wise scan, and past four allowables the steps.
        {u"'", true, false, false, false},
        {u"'-", false, true, false, false},
        {u"", true, false, false, false},
        {u".", true, false, true, false},
        {u"' ", true, true, false, false},
        {u"'-$\u00B7:", true, false, false, false},
        // Each number of allowables the block scan has a loop for, with and without separators.
        {u"'", false, false, false, false},
        {u"", false, false, false, false},
        {u"'-$", true, false, false, false},
        {u"'-$", false, true, true, false},
        {u"'-$\u00B7", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(N(c.allowables));
        UnicodeString expected = base;
        std::vector<uint16_t> expected_kinds = base_kinds;
        ReferenceAllowablesAndPunctuation(expected, expected_kinds, c.allowables, c.in_numbers, c.at_right,
                                          c.at_left, c.punctuation);
        UnicodeString text = base;
        std::vector<uint16_t> kinds = base_kinds;
        std::vector<int32_t> scratch;
        HandleAllowablesAndPunctuation(text.data(), kinds.data(), static_cast<int32_t>(text.size()),
                                       c.allowables, c.in_numbers, c.at_right, c.at_left, c.punctuation,
                                       scratch);
        EXPECT_TRUE(kinds == expected_kinds);
        EXPECT_TRUE(text == expected);
        // The allowed-characters step alone.
        UnicodeString alone = base;
        std::vector<uint16_t> alone_kinds = base_kinds;
        HandleAllowedCharacters(alone.data(), alone_kinds.data(), static_cast<int32_t>(alone.size()),
                                c.allowables, c.in_numbers, c.at_right, c.at_left, scratch);
        UnicodeString reference = base;
        std::vector<uint16_t> reference_kinds = base_kinds;
        ReferenceAllowablesAndPunctuation(reference, reference_kinds, c.allowables, c.in_numbers, c.at_right,
                                          c.at_left, false);
        EXPECT_TRUE(alone_kinds == reference_kinds);
    }
}

// The words of text as the whole chunk's kinds and allowed-characters step give them, and those
// kinds in kinds.
int32_t WordsFromTheWholeChunksKinds(UnicodeStringView text, uint32_t lcid, UnicodeStringView allowables,
                                     bool in_numbers, bool at_right, bool at_left, bool inside,
                                     std::vector<uint16_t>& kinds) {
    UnicodeString copy(text);
    const auto n = static_cast<int32_t>(copy.size());
    kinds.assign(copy.size() + 2, 0);
    std::vector<int32_t> scratch;
    GetStringTypeExNT2000ReplacingNuls(lcid, copy.data(), copy.size(), kinds.data());
    HandleAllowablesAndPunctuation(copy.data(), kinds.data(), n, allowables, in_numbers, at_right, at_left, false,
                                   scratch);
    TScanBuffer buffer;
    buffer.text = copy.data();
    buffer.kinds = kinds.data();
    buffer.characters = n;
    buffer.kinds_count = n;
    buffer.starts_inside_word = inside;
    return WordsOfBufferWithoutHits(buffer);
}

TEST(PlainTextWords, CountedFromTheTextAsFromTheWholeChunksKindsAndAllowedCharacters) {
    // Long ASCII runs (read by rule) among every piece that needs the kinds: allowables and runs
    // of them across blocks, separators beside digits, characters beyond ASCII, pairs, NULs.
    const std::vector<UnicodeString> pieces = {
        u"the quick brown fox ",
        u"jumps over the lazy dog. ",
        u"ABC xyz\tQ\r\n",
        u"don't ",
        u"rock'n'roll",
        u"dogs' ",
        u" 'tis",
        u"3,000.5 ",
        u"12:30",
        u"1.",
        u".5",
        u"a-b",
        u"--",
        u"''",
        u"19",
        u"\u2019",
        u"caf\u00E9 ",
        u"\U0001D400",
        std::u16string(1, u'\0'),
        u"\u066B",
        u"x",
        u" ",
        u"$5",
        u"@",
        // Beyond ASCII, read by their kinds: quotes and dashes, letters, a combining mark, digits
        // of another script beside separators of both kinds, a middle dot (a word character in
        // Catalan alone).
        u"\u201Cquoted\u201D ",
        u"a\u2014b",
        u"\u00A0",
        u"\u03BB\u03CC\u03B3\u03BF\u03C2 ",
        u"e\u0301",
        u"\u0663\u0664",
        u"\u0663,\u0664",
        u"7\u066C\u0665",
        u"\u0661.2",
        u"col\u00B7lecci\u00F3 ",
        u"\u6771\u4EAC",
        u"x\U0001F600y", // a pair that is no word character
        u" '\U0001F600", // an allowable before a pair: its kind is the pair's
        u"a-\U0001D400",
    };
    struct {
        UnicodeString allowables;
        bool in_numbers, at_right, at_left;
        uint32_t lcid = 0x0409;
    } cases[] = {
        {u"'", true, false, false},  {u"'-", true, true, false}, {u"'-", false, false, true},
        {u"", true, false, false},   {u"", false, false, false}, {u"-$@'", true, true, true},
        {u".", true, false, false}, // an allowable that is also a separator
        {u"'", false, true, true},
        {u"'", true, false, false, 0x0403}, // Catalan: its own kind of the middle dot
    };
    std::mt19937 rng(5);
    for (int32_t round = 0; round < 400; ++round) {
        UnicodeString base;
        const size_t length = round < 390 ? static_cast<size_t>(round % 130) : 40000;
        while (base.size() < length)
            base += pieces[rng() % pieces.size()];
        if (round % 7 == 0 && base.size() > 3)
            base.resize(base.size() - 1 - rng() % 3); // ends anywhere, inside a pair too
        const auto n = static_cast<int32_t>(base.size());
        for (const auto& c : cases) {
            for (const bool inside : {false, true}) {
                SCOPED_TRACE(N(c.allowables) + " round " + std::to_string(round) + (inside ? " inside" : ""));
                ASSERT_TRUE(PlainTextCountApplies(c.allowables));
                std::vector<uint16_t> expected;
                const int32_t expected_words = WordsFromTheWholeChunksKinds(
                    base, c.lcid, c.allowables, c.in_numbers, c.at_right, c.at_left, inside, expected);
                std::vector<int32_t> scratch;
                UnicodeString text = base;
                std::vector<uint16_t> kinds(base.size() + 2, 0xFFFF);
                EXPECT_EQ(WordsOfPlainText(text.data(), kinds.data(), n, inside, c.lcid, c.allowables,
                                           c.in_numbers, c.at_right, c.at_left, scratch),
                          expected_words);
                if (n > 0) {
                    EXPECT_EQ(kinds[0], expected[0]);
                    EXPECT_EQ(kinds[static_cast<size_t>(n) - 1], expected[static_cast<size_t>(n) - 1]);
                }
            }
        }
    }
    EXPECT_FALSE(PlainTextCountApplies(u"' "));
    EXPECT_FALSE(PlainTextCountApplies(u"'\u2019"));
    EXPECT_FALSE(PlainTextCountApplies(u"'-$@#"));
}

TEST(PlainTextWords, APieceThatBreaksTheRuleAtEachPlaceOfTheBlocksGivesTheKindsCount) {
    // Plain ASCII runs read many blocks at once; one piece that needs more than the rule is put at
    // every place of three steps of 64, so that it falls first, last and inside a block of
    // sixteen and a step, with plain text before and after it in the same step and the next.
    const UnicodeString plain = u"the quick brown fox jumps over a lazy dog ";
    const UnicodeString pieces[] = {
        u"'",      u"x'y",    u"'s ",   u"''",       u"3,5",   u"7.",   u".2",   u"\u2019",
        u"\u00E9", u"caf\u00E9", u"\U0001D400", u"\u201Ca\u201D", u"a-b", std::u16string(1, u'\0'),
        // Quotes and dashes beyond ASCII, read by rule in the AVX2 runs: alone, beside an
        // allowable, a number with its separator or a letter beyond ASCII.
        u"\u2014", u"x\u2014y", u"\u201D'", u"don\u2019t", u"\u201C3,5\u201D", u"a\u2019\u00E9",
        // Allowables read by rule there too: beside letters, in runs, beside letters beyond ASCII,
        // quotes and numbers.
        u"x'\u00E9", u"\u00E9-x", u"a'b-c", u"a'-b", u"x'\u201D", u"3'5", u"7-,8",
    };
    struct {
        UnicodeString allowables;
        bool in_numbers, at_right, at_left;
    } settings[] = {
        {u"'", true, false, false}, {u"'-", false, true, false}, {u"", true, false, false}, {u"'-$", false, false, true},
    };
    UnicodeString base;
    while (base.size() < 260)
        base += plain;
    for (const auto& c : settings) {
        for (const auto& piece : pieces) {
            for (size_t at = 0; at + piece.size() <= 200; ++at) {
                SCOPED_TRACE(N(c.allowables) + " piece " + N(piece) + " at " + std::to_string(at));
                UnicodeString text = base;
                text.replace(at, piece.size(), piece);
                const auto n = static_cast<int32_t>(text.size());
                std::vector<uint16_t> expected;
                const int32_t expected_words = WordsFromTheWholeChunksKinds(
                    text, 0x0409, c.allowables, c.in_numbers, c.at_right, c.at_left, false, expected);
                std::vector<int32_t> scratch;
                std::vector<uint16_t> kinds(text.size() + 2, 0xFFFF);
                ASSERT_EQ(WordsOfPlainText(text.data(), kinds.data(), n, false, 0x0409, c.allowables, c.in_numbers,
                                           c.at_right, c.at_left, scratch),
                          expected_words);
            }
        }
    }
}

// Feeds text to a TPlainWordsAhead as a decoder would, in blocks of the given sizes (cycled),
// and finishes it: the count, with text and kinds left as the count leaves them.
int32_t WordsCountedAhead(UnicodeString& text, std::vector<uint16_t>& kinds, const std::vector<int32_t>& blocks,
                          uint32_t lcid, UnicodeStringView allowables, bool in_numbers, bool at_right,
                          bool at_left, UnicodeStringView looked_for,
                          const std::vector<TSearchPattern>* patterns = nullptr, bool* patterns_missing = nullptr,
                          int32_t stretch = 4096) {
    TPlainWordsAhead ahead;
    EXPECT_TRUE(ahead.Begin(lcid, allowables, in_numbers, at_right, at_left, looked_for, stretch));
    ahead.LookForPatterns(patterns);
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t decoded = 0, k = 0; decoded < n; ++k) {
        decoded = std::min(n, decoded + blocks[static_cast<size_t>(k) % blocks.size()]);
        ahead.Decoded(text.data(), decoded);
    }
    kinds.assign(text.size() + 2, 0xFFFF);
    const int32_t words = ahead.Finish(text.data(), kinds.data(), n);
    if (patterns_missing)
        *patterns_missing = ahead.PatternsMissing();
    return words;
}

TEST(PlainTextWords, CountedStretchByStretchAsDecodedTheyAddUpToTheWholeChunksCount) {
    // Long texts (many stretches), with every piece that needs the kinds next to the places where
    // a stretch may end (a space or line break before a letter): allowables and runs of them,
    // separators between digits, letters beyond ASCII, pairs, NULs, CRLF line breaks; the blocks
    // handed over in sizes that cut anywhere, inside a pair too.
    const std::vector<UnicodeString> pieces = {
        u"the quick brown fox ", u"jumps over the lazy dog. ", u"ABC xyz\tQ\r\n", u"don't ", u"rock'n'roll",
        u"dogs' ", u" 'tis", u"3,000.5 ", u"12:30", u"1. ", u" .5", u"a-b", u"--", u"''", u" 'a", u"\n'b",
        u"\u2019", u"caf\u00E9 ", u"\U0001D400", std::u16string(1, u'\0'), u"\u066B", u"x", u" ", u"\n", u"\r\n",
        u"\u201Cquoted\u201D ", u"a\u2014b", u"\u00A0", u"\u03BB\u03CC\u03B3\u03BF\u03C2 ", u"e\u0301",
        u"\u0663,\u0664", u"7\u066C\u0665", u"\u6771\u4EAC", u"x\U0001F600y", u" '\U0001F600", u" -x", u"x- ",
    };
    struct {
        UnicodeString allowables;
        bool in_numbers, at_right, at_left;
    } cases[] = {
        {u"'", true, false, false}, {u"'-", true, true, false}, {u"'-", false, false, true},
        {u"", false, false, false}, {u"-$@'", true, true, true}, {u"'x", true, true, true}, // a letter allowed
    };
    const std::vector<std::vector<int32_t>> block_sizes = {{16384}, {4096, 1}, {5000, 7001, 4097}, {100000}};
    std::mt19937 rng(11);
    for (int32_t round = 0; round < 24; ++round) {
        UnicodeString base;
        const size_t length = 9000 + rng() % 40000;
        while (base.size() < length)
            base += pieces[rng() % pieces.size()];
        if (round % 3 == 0)
            base.resize(base.size() - 1 - rng() % 3);
        const auto n = static_cast<int32_t>(base.size());
        for (const auto& c : cases) {
            for (const auto& blocks : block_sizes) {
                SCOPED_TRACE(N(c.allowables) + " round " + std::to_string(round) + " blocks " +
                             std::to_string(blocks[0]));
                UnicodeString whole = base;
                std::vector<uint16_t> expected(base.size() + 2, 0xFFFF);
                std::vector<int32_t> scratch;
                const int32_t expected_words = WordsOfPlainText(whole.data(), expected.data(), n, false, 0x0409,
                                                                c.allowables, c.in_numbers, c.at_right, c.at_left,
                                                                scratch);
                UnicodeString text = base;
                std::vector<uint16_t> kinds;
                ASSERT_EQ(WordsCountedAhead(text, kinds, blocks, 0x0409, c.allowables, c.in_numbers, c.at_right,
                                            c.at_left, u"<"),
                          expected_words);
                EXPECT_EQ(kinds[0], expected[0]);
                EXPECT_EQ(kinds[static_cast<size_t>(n) - 1], expected[static_cast<size_t>(n) - 1]);
                // The text is left as it was but for NULs, some of which become spaces (which ones
                // depends on the count's blocks; the kinds, when made, make every NUL a space).
                for (size_t k = 0; k < base.size(); ++k)
                    ASSERT_TRUE(base[k] == u'\0' ? text[k] == u'\0' || text[k] == u' ' : text[k] == base[k]) << k;
            }
        }
    }
}

TEST(PlainTextWords, ACharacterOrPatternAnywhereInTheChunkGivesTheCountAheadUp) {
    // One "<", or the search word, at every place of a long text, across the places where
    // stretches end and at the text's ends: the count is given up exactly when the whole
    // chunk's scan finds the character, or PatternMayMatchIn of the whole chunk (literals side by
    // side) the word.
    UnicodeString base;
    while (base.size() < 12000)
        base += u"Then nothing quite\r\nhappened, as ever; quiet ox tic quix otic. ";
    const std::vector<TSearchPattern> patterns = {
        TSearchPattern(u"QUIXOTIC", u"quixotic", u"Quixotic", 8, false, true, true, 0x0409),
        TSearchPattern(u"ZEBRA", u"zebra", u"Zebra", 5, false, true, true, 0x0409)};
    const std::vector<int32_t> blocks = {4100, 5003};
    {
        UnicodeString text = base;
        std::vector<uint16_t> kinds;
        bool missing = false;
        EXPECT_GE(WordsCountedAhead(text, kinds, blocks, 0x0409, u"'", false, false, false, u"<[", &patterns,
                                    &missing),
                  0);
        EXPECT_TRUE(missing);
    }
    for (const UnicodeString& inserted : {UnicodeString(u"<"), UnicodeString(u"["), UnicodeString(u"qUiXoTiC"),
                                          UnicodeString(u"zebra")}) {
        for (size_t at = 0; at <= base.size(); at += at < 200 || at + 200 > base.size() ? 1 : 7) {
            SCOPED_TRACE(N(inserted) + " at " + std::to_string(at));
            UnicodeString text = base;
            text.insert(at, inserted);
            bool found = FastCharPos(text.data(), static_cast<int32_t>(text.size()), u'<') >= 0 ||
                         FastCharPos(text.data(), static_cast<int32_t>(text.size()), u'[') >= 0;
            for (const TSearchPattern& p : patterns)
                found = found || PatternMayMatchIn(p, text.data(), static_cast<int32_t>(text.size()), true);
            ASSERT_TRUE(found);
            std::vector<uint16_t> kinds;
            bool missing = true;
            EXPECT_EQ(WordsCountedAhead(text, kinds, blocks, 0x0409, u"'", false, false, false, u"<[", &patterns,
                                        &missing),
                      -1);
        }
    }
    // More characters looked for than the count keeps: no count.
    TPlainWordsAhead ahead;
    EXPECT_FALSE(ahead.Begin(0x0409, u"'", false, false, false, u"<[{(|"));
    EXPECT_FALSE(ahead.Active());
}

} // namespace
} // namespace phrasel::testing
