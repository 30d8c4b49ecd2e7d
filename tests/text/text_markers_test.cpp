/*
 * Checks how settings become text markers, how marker tags, automatic sentence ends and ignore
 * tags are marked in a chunk, and the small steps that blank or drop characters by kind. TChunk
 * holds a text with its character kinds and a copy of those kinds; a test runs steps on it and
 * compares the outcome. For sentence ends a slow walk, ReferenceSentenceEnds, runs beside
 * AutoMarkSentenceEnds on equal copies of the kinds. Where steps are chained, marker tags come
 * before ignore tags, because the second step respects the kinds the first one wrote.
 */
#include "text/text_markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charkinds.h"
#include "platform/codepage.h"
#include "text/matcher.h"

namespace phrasel {
namespace {

// A chunk as the pipeline hands it to the markup steps: US English kinds, two closing zeros.
struct TChunk {
    // The kinds start as zeros and are filled for the text's own characters, so the last two
    // entries stay 0. The copy is taken here, before any step runs; a test that sets kinds by hand
    // and then calls KindsUnchanged has to copy them again.
    explicit TChunk(UnicodeStringView t) : text(t), kinds(t.size() + 2, 0) {
        GetStringTypeExNT2000(0x0409, text.data(), text.size(), kinds.data());
        original_kinds = kinds;
    }
    int32_t Characters() const { return static_cast<int32_t>(text.size()); }
    // The indexes whose kind is exactly kind.
    std::vector<int32_t> WithKind(uint16_t kind) const {
        // Compares the whole value, not single bits, so a character that has the kind's bits plus
        // others is not listed. The indexes come out in ascending order, ready to compare with a
        // literal list.
        std::vector<int32_t> at;
        for (int32_t i = 0; i < Characters(); ++i)
            if (kinds[static_cast<size_t>(i)] == kind)
                at.push_back(i);
        return at;
    }
    // Covers from up to but not including to, against the kinds the chunk was built with.
    bool KindsUnchanged(int32_t from, int32_t to) const {
        for (int32_t i = from; i < to; ++i)
            if (kinds[static_cast<size_t>(i)] != original_kinds[static_cast<size_t>(i)])
                return false;
        return true;
    }

    // The chunk's own copy, because several of the tested steps write into the text in place.
    UnicodeString text;
    std::vector<uint16_t> kinds;
    std::vector<uint16_t> original_kinds;
};

std::string Narrow(UnicodeStringView s) {
    std::string out;
    // Lossy on purpose of printing: a control character shows as the last digit of its code (13
    // gives '3') and anything from 128 up as '?'. Texts that differ just in such characters can
    // look the same, so use it for messages or where that loss does not matter.
    for (char16_t c : s)
        out += c < 32 ? '0' + static_cast<char>(c % 10) : static_cast<char>(c < 128 ? c : '?');
    return out;
}

// ---- Preparing markers -----------------------------------------------------------------------

TEST(TextMarkers, PrepareSplitsAroundTheWildcards) {
    // A wildcard position of 0 means that the marker has none; the comparison then covers the
    // whole tag, 3 characters here.
    const TextMarkerTagrec plain = PrepareTextMarker(u"<p>", false);
    EXPECT_EQ(plain.tag, u"<p>");
    EXPECT_EQ(plain.tag_wildcard_pos, 0);
    EXPECT_EQ(plain.tag_comparison_length, 3);
    EXPECT_TRUE(plain.tag_end.empty());

    const TextMarkerTagrec number = PrepareTextMarker(u"<s n=#>", false);
    EXPECT_EQ(number.tag, UnicodeString(u"<s n=") + kSymNumber + u">");
    // The position counts from 1: "<s n=" has 5 characters, so the wildcard is the 6th and the
    // literal part to compare is one less, 5. What follows the last wildcard becomes the tag end.
    EXPECT_EQ(number.tag_wildcard_pos, 6);
    EXPECT_EQ(number.tag_comparison_length, 5);
    EXPECT_EQ(number.tag_wildcards, UnicodeString(1, kSymNumber));
    EXPECT_EQ(number.tag_end, u">");

    // From the first wildcard through the last one, literal characters between included.
    const TextMarkerTagrec two = PrepareTextMarker(u"<a#b*c>", false);
    EXPECT_EQ(two.tag_wildcards, (UnicodeString{kSymNumber, u'b', kSymAnyChars}));
    EXPECT_EQ(two.tag_end, u"c>");
    EXPECT_EQ(two.tag_comparison_length, 2);

    // Either the word "auto" as the marker's text or the flag with an empty text turns automatic
    // processing on. With neither, an empty text gives the same record as a default-constructed
    // one.
    EXPECT_TRUE(PrepareTextMarker(u"auto", false).auto_process);
    EXPECT_TRUE(PrepareTextMarker(u"", true).auto_process);
    EXPECT_EQ(PrepareTextMarker(u"", false), TextMarkerTagrec());
    // A marker that starts with a wildcard has nothing to look for.
    EXPECT_EQ(PrepareTextMarker(u"*x", false).tag_comparison_length, 0);
}

TEST(TextMarkers, LoadTakesTheEightMarkersOfTheSettings) {
    textsett_rec32 settings = DefaultTextSettings();
    settings.Setmarker_text(tmParagraphStart, u"<p>");
    settings.Setmarker_text(tmSectionEnd, u"</div>");
    TTextMarkerTagArray markers;
    LoadTextMarkers(settings, markers);
    EXPECT_TRUE(markers[tmSentenceEnd].auto_process); // the default settings
    EXPECT_EQ(markers[tmParagraphStart].tag, u"<p>");
    EXPECT_EQ(markers[tmSectionEnd].tag, u"</div>");
    // A marker without text in the settings must load as the empty record, so leftovers in the
    // array cannot act as a marker.
    EXPECT_EQ(markers[tmHeadingStart], TextMarkerTagrec());
}

TEST(TextMarkers, WildcardRule) {
    struct TCase {
        const char* name;
        UnicodeString text;
        UnicodeString wildcards;
        bool fits;
        int32_t end;
    };
    // The end is the index after the last character the wildcards took: "12>" with a number takes
    // two digits and ends at 2, and "b1" with a literal b and a number also ends at 2.
    // One-character fits at the end of the data too, but does not step past it, and any-characters
    // takes nothing itself, so both end at 0 there.
    const std::vector<TCase> cases = {
        {"digits taken", u"12>", UnicodeString(1, kSymNumber), true, 2},
        {"no digit", u"x1>", UnicodeString(1, kSymNumber), false, 0},
        {"Arabic-Indic digits", u"\u0661\u0662>", UnicodeString(1, kSymNumber), true, 2},
        {"one character", u"ab", UnicodeString(1, kSymOneChar), true, 1},
        {"one character at the end", u"", UnicodeString(1, kSymOneChar), true, 0},
        {"any characters take nothing", u"abc", UnicodeString(1, kSymAnyChars), true, 0},
        {"literal", u"b1", UnicodeString{u'b', kSymNumber}, true, 2},
        {"literal differs", u"c1", UnicodeString{u'b', kSymNumber}, false, 0},
    };
    for (const TCase& c : cases) {
        // Starts at a value no case expects, so a fit that leaves the end unwritten fails the
        // check. The end is compared for fits alone; after a misfit its value is left open.
        int32_t end = -1;
        EXPECT_EQ(TagWildcardsFit(c.text.data(), 0, static_cast<int32_t>(c.text.size()), c.wildcards, &end),
                  c.fits)
            << c.name;
        if (c.fits) {
            EXPECT_EQ(end, c.end) << c.name;
        }
    }
}

// ---- Automatic sentence ends -----------------------------------------------------------------

TEST(TextMarkers, AutomaticSentenceEnds) {
    struct TCase {
        const char* name;
        UnicodeString text;
        std::vector<int32_t> ends;
    };
    // The ends are the indexes of the enders that get marked. In "Really?! Yes" the run is marked
    // once, at its first character, 6. In "Jan. 7?! The" the stop at 3 looks past the number to
    // the capital T and is marked; the walk then resumes at the 7, so the question mark at 6 is
    // marked as well.
    const std::vector<TCase> cases = {
        {"a full stop before a digit", u"Pi is 3.14 or so", {}},
        {"a lower-case follower", u"Stop. the rest", {}},
        {"a run counted once", u"Really?! Yes", {6}},
        {"the end of the data", u"The end.", {7}},
        {"only where a capital follows", u"One. Two. three", {3}},
        {"digits are passed over", u"End. 42 Then", {3}},
        {"a number is a sentence of its own", u"Jan. 7 .\n\n\nThe information , he said", {3, 7}},
        {"a number then a lower-case word", u"See p. 7. then", {}},
        {"a run after a number", u"Jan. 7?! The", {3, 6}},
        {"inside a tag", u"<a href=x.Y>Hi", {}},
        {"a tag after the stop is passed over", u"Done.<p>Next", {4}},
        {"a letter without case", u"\u5168\u90E8\u3002\u6B21", {2}},
        {"Arabic question mark", u"\u0645\u061F \u0645", {1}},
        {"a run ending the data", u"Why?!?", {3}},
    };
    for (const TCase& c : cases) {
        TChunk chunk(c.text);
        const int32_t found = AutoMarkSentenceEnds(chunk.text.data(), chunk.kinds.data(), chunk.Characters());
        // The returned count has to match the marks, which go into the kinds alone; the text must
        // come back as it was.
        EXPECT_EQ(found, static_cast<int32_t>(c.ends.size())) << c.name;
        EXPECT_EQ(chunk.WithKind(kKindSentenceEnd), c.ends) << c.name;
        EXPECT_EQ(chunk.text, c.text) << c.name;
    }
}

// The sentence-end walk written plainly, one character at a time: the behaviour the block-wise
// scan must keep exactly.
bool IsReferenceFullStop(char16_t c) {
    // Full stops are kept apart from the other enders because a digit right after one, as in 3.14,
    // keeps it from ending a sentence.
    for (char16_t s : UnicodeStringView(u".\u0589\u06D4\u1362\u1803\u1809\u3002\uFE52\uFF0E\uFF61"))
        if (c == s)
            return true;
    return false;
}
// Question and exclamation marks, alone or combined, in several scripts. A digit directly after
// one of these does not rule it out as it does for a full stop.
bool IsReferenceOtherEnder(char16_t c) {
    for (char16_t s :
         UnicodeStringView(u"?\u061F\u1367\u2047\u2048\u2049\u203D\u2E2E\uFE56\uFF1F!\u203C\uFE57\uFF01"))
        if (c == s)
            return true;
    return false;
}

// For each ender outside a tag, looks ahead to the next letter outside tags and marks the ender
// unless that letter is lower case. Writes the marks into kinds and returns how many it made. It
// reads kinds below characters alone, so it does not depend on the closing zeros.
int32_t ReferenceSentenceEnds(const char16_t* text, uint16_t* kinds, int32_t characters) {
    // Characters already flagged as not text do not count as letters or digits, so marked markup
    // can neither end nor continue a sentence.
    auto letter = [&](int32_t j) { return (kinds[j] & C1_ALPHA) && !(kinds[j] & kKindNotText); };
    auto digit = [&](int32_t j) { return (kinds[j] & C1_DIGIT) && !(kinds[j] & kKindNotText); };
    int32_t found = 0;
    bool in_tag = false;
    for (int32_t i = 0; i < characters; ++i) {
        const char16_t c = text[i];
        // A tag runs from '<' to the next '>', whatever lies between. Without a '>' the rest of
        // the data is taken as inside the tag, so no ender there is looked at.
        if (in_tag) {
            in_tag = c != u'>';
            continue;
        }
        if (c == u'<') {
            in_tag = true;
            continue;
        }
        const bool full_stop = IsReferenceFullStop(c);
        if (!full_stop && !IsReferenceOtherEnder(c))
            continue;
        // An ender inside a marker tag belongs to the markup, and a full stop before a digit to a
        // number such as 3.14.
        if ((kinds[i] & kKindMarker) || (full_stop && i + 1 < characters && digit(i + 1)))
            continue;
        int32_t j = i + 1;
        int32_t first_digit = -1;
        bool tag_ahead = false;
        bool ends = false;
        for (;; ++j) {
            // A kind of 0 counts like the end of the data. This comes before the tag test, so it
            // also stops the look-ahead inside an open tag.
            if (j >= characters || kinds[j] == 0) {
                ends = true;
                break;
            }
            if (tag_ahead) {
                tag_ahead = text[j] != u'>';
                continue;
            }
            if (text[j] == u'<') {
                tag_ahead = true;
                continue;
            }
            if (letter(j)) {
                // Tests for not being lower case instead of for being a capital, so letters of
                // scripts without case also start a sentence.
                ends = !(kinds[j] & C1_LOWER);
                break;
            }
            // Just the first digit is kept, and the look-ahead goes on past it: a number alone
            // does not decide whether the sentence ended.
            if (first_digit < 0 && digit(j))
                first_digit = j;
        }
        if (ends) {
            ++found;
            // Replaces the whole kind instead of adding a bit, so WithKind finds it by an exact
            // match.
            kinds[i] = kKindSentenceEnd;
        }
        // The walk goes on after the letter, or at a number before it.
        if (first_digit >= 0) {
            // The loop's increment lands on the digit itself. The digit lies after the ender, so
            // the walk still moves forward. Going back lets an ender between the number and the
            // letter be judged on its own.
            i = first_digit - 1;
            // Digits inside tags are not recorded, so the resume point is outside any tag even if
            // the look-ahead later stopped in one.
            in_tag = false;
        } else {
            // Resumes after the character that stopped the look-ahead, which passes over the other
            // enders of a run. If a zero kind stopped it inside a tag, that tag is still open and
            // the walk has to carry on inside it.
            i = j;
            in_tag = tag_ahead;
        }
    }
    return found;
}

// Both walks over the same text and kinds; the kinds after them must be the same.
void ExpectSameSentenceEnds(UnicodeStringView text, const std::vector<uint16_t>& kinds,
                            const std::string& name) {
    // Each walk writes into its own copy, so the caller's kinds stay as they were and can be used
    // for another comparison.
    std::vector<uint16_t> fast = kinds;
    std::vector<uint16_t> plain = kinds;
    const auto n = static_cast<int32_t>(text.size());
    const int32_t found_fast = AutoMarkSentenceEnds(text.data(), fast.data(), n);
    const int32_t found_plain = ReferenceSentenceEnds(text.data(), plain.data(), n);
    // A failed ASSERT leaves this helper but not the calling test, whose loops go on to the next
    // text.
    ASSERT_EQ(found_fast, found_plain) << name;
    ASSERT_EQ(fast, plain) << name;
}

// Snippets that hold every rule of the walk.
const std::vector<UnicodeString>& SentenceSnippets() {
    // Built once, on the first call, and then shared by the tests. The snippets carry no expected
    // ends, since the plain walk supplies those.
    static const std::vector<UnicodeString> snippets = {
        u"Mr. Smith met Dr. Jones. They",
        u"e.g. this, i.e. that. Then",
        u"Wait... what? No... Yes",
        u"He said \"Stop.\" Then",
        u"\u201CStop.\u201D She\u2019s gone.\u2019 \u2014 Next",
        u"It cost 3.50 or 4. Five",
        u"1.2.3. 4. A",
        u"Why?! Why?!? because. Then!",
        u"<p>One.</p><p>Two.</p> three",
        u"Done.<b>Next</b> <a href=x.Y?q=1>Hi</a>",
        u"a < b. C > d. E",
        u"unclosed <tag. Still. In",
        u"end.>Stray. Close",
        u"\u5168\u90E8\u3002\u6B21\uFF1F\u6587\uFF01\u3002",
        u"\u0645\u061F \u0645\u06D4 \u0645",
        u"\u0540\u0589 \u0531",
        u"\u12A0\u1362 \u12A0\u1367 \u12A0",
        u"\u1820\u1803 \u1820\u1809 \u1820",
        u"Yes\u203C No\u2047 Maybe\u2048\u2049 Sure\u203D \u2E2E Done\uFE52 A\uFE56 B\uFE57 C",
        u"Full\uFF0E Width\uFF61 Half",
        u"\u041A\u043E\u043D\u0435\u0446. \u041D\u043E\u0432\u044B\u0439. \u0435\u0449\u0451",
        u"\u0391\u03B1. \u0392\u03B2; \u03B3",
        u"Gothic \U00010330. \U00010331 lower.\U0001D400 Bold",
        u"Surrogate\U0001F600. Next",
        u"trailing full stop.",
        u"trailing run?!",
        u"...",
        u".",
        u"<",
        u"no ender at all here in this run of text",
        u"digits. 42. 7 A",
        u"\u00C9t\u00E9. \u00C9cole. \u00E9t\u00E9",
        u"tab.\tNext\r\nLine.\r\n\r\nPara",
        u"\u2018Quote.\u2019 \u2018Next\u2019",
    };
    return snippets;
}

TEST(TextMarkers, SentenceEndsAgreeWithThePlainWalk) {
    for (const UnicodeString& snippet : SentenceSnippets()) {
        // The snippet at every lane of a block and across the edge of the block scan.
        for (size_t before = 0; before <= 33; ++before) {
            // With nothing after it the snippet ends the data, so its last ender meets the end;
            // with filler after it, that ender meets a lower-case letter instead.
            for (size_t after : {size_t{0}, size_t{1}, size_t{7}, size_t{16}}) {
                const UnicodeString text = UnicodeString(before, u'x') + snippet + UnicodeString(after, u'y');
                TChunk chunk(text);
                ExpectSameSentenceEnds(chunk.text, chunk.kinds,
                                       Narrow(snippet) + " at " + std::to_string(before));
                // A marker tag over the snippet's first characters; a cut header (kinds 0) after it.
                std::vector<uint16_t> kinds = chunk.kinds;
                // The first character gets the marker's own kind and up to two more get the rest
                // kind, as a marker tag would leave them. The bound matters for snippets shorter
                // than three characters.
                for (size_t k = before; k < std::min(text.size(), before + 3); ++k)
                    kinds[k] = k == before ? TextMarkerKind(tmSentenceEnd) : kKindMarkerRest;
                // A zero kind in mid-text makes the look-ahead stop there as at the end of the
                // data. The test keeps the index inside the text for short snippets.
                if (text.size() > before + 8)
                    kinds[before + 8] = 0;
                ExpectSameSentenceEnds(chunk.text, kinds,
                                       Narrow(snippet) + " marked at " + std::to_string(before));
            }
        }
    }
}

TEST(TextMarkers, SentenceEndsAgreeWithThePlainWalkForEveryCharacter) {
    // Every UTF-16 unit as the character before a capital, after a capital and alone in a
    // block, so no sentence ender of any script is missed by the block scan.
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
        // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and the loop
        // would not end. Lone surrogates are tried too. The number in the failure name is decimal:
        // the full stop shows as U+46.
        const auto c = static_cast<char16_t>(u);
        UnicodeString text = u"Aaaaaaaaaaaaaaaaaaaa";
        text += c;
        text += u" Baaaaaaaaaaaaaaaaaaaaaaaaa";
        // The second copy is the last character, so an ender there meets the end of the data,
        // while the first one meets a space and a capital.
        text += c;
        TChunk chunk(text);
        ExpectSameSentenceEnds(chunk.text, chunk.kinds, "U+" + std::to_string(u));
    }
}

TEST(TextMarkers, SentenceEndsAgreeWithThePlainWalkAfterLongRunsWithoutEnders) {
    // The snippets and every UTF-16 unit after runs long enough for the widest steps of the
    // scan, at every lane of two such steps, so that a step passes over nothing the walk needs.
    for (const UnicodeString& snippet : SentenceSnippets())
        for (size_t before = 60; before <= 130; ++before) {
            const UnicodeString text = UnicodeString(before, u'x') + snippet + UnicodeString(40, u'y');
            TChunk chunk(text);
            ExpectSameSentenceEnds(chunk.text, chunk.kinds, Narrow(snippet) + " at " + std::to_string(before));
        }
    for (uint32_t u = 1; u <= 0xFFFF; ++u) {
        const auto c = static_cast<char16_t>(u);
        // The character lands at index 65 + u % 64, which runs from 65 to 128 and so takes each
        // place of a 64-character step in turn; the full stop, 46, lands at 111.
        UnicodeString text = u"A" + UnicodeString(64 + u % 64, u'a');
        text += c;
        text += u" B" + UnicodeString(70, u'a');
        text += c;
        TChunk chunk(text);
        ExpectSameSentenceEnds(chunk.text, chunk.kinds, "U+" + std::to_string(u));
    }
}

TEST(TextMarkers, SentenceEndsAgreeWithThePlainWalkAmongQuotesAndDashes) {
    // Curly quotes, dashes and bullets, which no step stops at, and characters from U+0589 on
    // that steps stop at without an ender, before each snippet at every lane of two steps.
    const UnicodeString runs[] = {u"\u201Ca\u2019b\u2014c\u201D d\u2010e\u2022f\u203B ",
                                  u"\u05D0\u0600 \u203B\u203C\u2009x", u"\u2026 \u2013\u2019\u2018 "};
    for (const UnicodeString& run : runs)
        for (const UnicodeString& snippet : SentenceSnippets())
            for (size_t before = 0; before <= 70; ++before) {
                // Repeats the run until it is long enough and then cuts it to exactly before
                // characters, so the snippet starts at that index whatever the run's length. The
                // runs hold no surrogate pairs that the cut could split.
                UnicodeString text;
                while (text.size() < before)
                    text += run;
                text.resize(before);
                text += snippet + run + run + UnicodeString(40, u'y');
                TChunk chunk(text);
                ExpectSameSentenceEnds(chunk.text, chunk.kinds, Narrow(snippet) + " at " + std::to_string(before));
            }
}

TEST(TextMarkers, SentenceEndsAgreeWithThePlainWalkOnRandomText) {
    // Long texts drawn from the characters the walk looks at, so blocks hold several candidates
    // and the walk's state crosses block edges.
    const UnicodeString alphabet = u"aZ .?!<=>\u201D\u2019\"5\r\n\u3002\u5168\uFF1F\u0645\u061F\u2014";
    // A fixed seed gives the same texts each time, so the round number in a failure is enough to
    // find the text again. The unsigned arithmetic wraps by definition.
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the upper half is used.
        return state >> 16;
    };
    for (int32_t round = 0; round < 200; ++round) {
        UnicodeString text;
        // From 0 to 299 characters, so an empty text is a possible input.
        const uint32_t length = next() % 300;
        for (uint32_t k = 0; k < length; ++k)
            text += alphabet[next() % alphabet.size()];
        TChunk chunk(text);
        ExpectSameSentenceEnds(chunk.text, chunk.kinds, "round " + std::to_string(round));
    }
}

// ---- Text-marker tags ------------------------------------------------------------------------

TTextMarkerTagArray Markers(std::initializer_list<std::pair<TTextMarkerIndex, UnicodeStringView>> set) {
    textsett_rec32 settings = DefaultTextSettings();
    // The default settings turn automatic sentence ends on, which would add marks that the tests
    // do not ask for. Texts and flags are cleared first, so just the markers passed in are active.
    for (int32_t m = 0; m < kTextMarkerCount; ++m) {
        settings.Setmarker_text(m, u"");
        settings.Setmarker_auto(m, false);
    }
    for (const auto& [m, text] : set)
        settings.Setmarker_text(m, text);
    TTextMarkerTagArray markers;
    LoadTextMarkers(settings, markers);
    return markers;
}

TEST(TextMarkers, PlainMarkerMarksEveryOccurrence) {
    const TTextMarkerTagArray markers = Markers({{tmParagraphStart, u"<p>"}});
    TChunk chunk(u"a<p>b <p>c");
    TTagsFoundArray found;
    // Filled with a wrong value to show that the call sets the counts itself, also to 0 for
    // markers that are not in use, instead of adding to what it finds.
    found.fill(7);
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    EXPECT_EQ(found, (TTagsFoundArray{0, 0, 2, 0, 0, 0, 0, 0}));
    // Only the first character of an occurrence carries the marker's own kind; the others get the
    // rest kind. Here the tags start at 1 and 6, so 2, 3, 7 and 8 are rests. Giving the kind as a
    // number pins the stored value itself.
    EXPECT_EQ(chunk.WithKind(0x8810), (std::vector<int32_t>{1, 6}));
    EXPECT_EQ(chunk.WithKind(kKindMarkerRest), (std::vector<int32_t>{2, 3, 7, 8}));
    EXPECT_EQ(chunk.text, u"a<p>b <p>c");
    EXPECT_TRUE(chunk.KindsUnchanged(4, 6));
}

TEST(TextMarkers, AnOccurrenceThatDoesNotFitIsSkipped) {
    const TTextMarkerTagArray markers = Markers({{tmSectionStart, u"<s n=#>"}});
    // The three candidates start at 0, 12 and 24. The first has a letter where the marker wants
    // digits, and the search has to go on after it to find the other two.
    const UnicodeString text = u"<s n=x> one <s n=12>two <s n=3>";
    TChunk chunk(text);
    TTagsFoundArray found{};
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    EXPECT_EQ(found[tmSectionStart], 2);
    EXPECT_TRUE(chunk.KindsUnchanged(0, 12)); // "<s n=x>" stays text
    EXPECT_EQ(chunk.WithKind(TextMarkerKind(tmSectionStart)), (std::vector<int32_t>{12, 24}));
    // Marked through the tag end.
    EXPECT_EQ(chunk.kinds[19], kKindMarkerRest);
    EXPECT_TRUE(chunk.KindsUnchanged(20, 24));
    EXPECT_EQ(chunk.kinds[30], kKindMarkerRest);
}

TEST(TextMarkers, WildcardMarkerWithoutItsEndMarksNothing) {
    const TTextMarkerTagArray markers = Markers({{tmHeadingStart, u"<h#>"}});
    // Both places match the literal start and the digit, but no '>' follows, so the kinds must
    // stay untouched: an attempt that fails late may not leave partial marks.
    TChunk chunk(u"<h1 and <h2 without an end");
    TTagsFoundArray found{};
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    EXPECT_EQ(found[tmHeadingStart], 0);
    EXPECT_TRUE(chunk.KindsUnchanged(0, chunk.Characters()));
}

TEST(TextMarkers, TheWholeTagEndIsMarked) {
    // A tag end of several characters is markup through its last character, so none of it is
    // read as words.
    const TTextMarkerTagArray markers = Markers({{tmHeadingEnd, u"<x#</head>"}});
    // The tag fills indexes 0 to 9: "<x", the digit at 2 and the seven characters of "</head>"
    // from 3. The text starts at 10 and keeps its kinds.
    TChunk chunk(u"<x2</head>Text");
    TTagsFoundArray found{};
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    EXPECT_EQ(found[tmHeadingEnd], 1);
    EXPECT_EQ(chunk.kinds[0], TextMarkerKind(tmHeadingEnd));
    for (int32_t i = 1; i < 10; ++i)
        EXPECT_EQ(chunk.kinds[static_cast<size_t>(i)], kKindMarkerRest) << i;
    EXPECT_TRUE(chunk.KindsUnchanged(10, 14));
}

TEST(TextMarkers, AutomaticSentenceEndsCountAsTheSentenceEndMarker) {
    TTextMarkerTagArray markers = Markers({{tmParagraphEnd, u"</p>"}});
    // Set on the loaded array directly, because Markers clears the automatic flags in the
    // settings.
    markers[tmSentenceEnd].auto_process = true;
    // An automatic flag on another marker does nothing.
    markers[tmSectionEnd].auto_process = true;
    TChunk chunk(u"One. Two.</p>");
    TTagsFoundArray found{};
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    // The two automatic ends are counted under the sentence-end marker, next to the one
    // paragraph-end tag. The flag set on the section end adds nothing to its count.
    EXPECT_EQ(found, (TTagsFoundArray{0, 2, 0, 1, 0, 0, 0, 0}));
    EXPECT_EQ(chunk.WithKind(kKindSentenceEnd), (std::vector<int32_t>{3, 8}));
}

// ---- Ignore tags -----------------------------------------------------------------------------

struct TIgnoreCase {
    const char* name;
    UnicodeString text;
    // The longest tag that is handled, counted with both its brackets: "<abcdefgh>" has 10
    // characters and fits a span of 10, while "<abcdefghij>" has 12 and stays as it is.
    int32_t span;
    UnicodeString blanked; // text after BlankUnwantedTags
    UnicodeString marked;  // text after MarkUnwantedTags
};

TEST(TextMarkers, IgnoreTagsBlankedOrMarked) {
    const UnicodeString s{kSymTagStart};
    const UnicodeString e{kSymTagEnd};
    // In the nested case the search restarts at the later '<', so the inner "<b>" is handled and
    // the outer brackets remain plain text. The blanked and marked texts keep the length of the
    // original.
    const std::vector<TIgnoreCase> cases = {
        {"a tag", u"a <b> c", 10, u"a     c", u"a " + s + u"b" + e + u" c"},
        {"exactly the span", u"<abcdefgh> x", 10, u"           x", s + u"abcdefgh" + e + u" x"},
        {"longer than the span", u"<abcdefghij> x", 10, u"<abcdefghij> x", u"<abcdefghij> x"},
        {"a nested start", u"<a <b> c>", 20, u"<a     c>", u"<a " + s + u"b" + e + u" c>"},
        {"a start without an end", u"x < y <z", 20, u"x < y <z", u"x < y <z"},
        {"two tags", u"<i>x</i>", 10, u"   x    ", s + u"i" + e + u"x" + s + u"/i" + e},
    };
    for (const TIgnoreCase& c : cases) {
        TChunk blank(c.text);
        BlankUnwantedTags(u'<', u'>', blank.text.data(), blank.kinds.data(), blank.Characters(), c.span);
        EXPECT_EQ(Narrow(blank.text), Narrow(c.blanked)) << c.name;
        TChunk mark(c.text);
        MarkUnwantedTags(u'<', u'>', mark.text.data(), mark.kinds.data(), mark.Characters(), c.span);
        EXPECT_EQ(Narrow(mark.text), Narrow(c.marked)) << c.name;
        // Both operations handle the same stretches: these are markup, the rest keep their kinds.
        bool inside = false;
        for (size_t i = 0; i < mark.text.size(); ++i) {
            // Set before the checks and cleared after them, so both tag symbols count as part of
            // the stretch: for "a <b> c" that is 2 to 4. The marked text can show the stretches
            // for both chunks because neither step moves characters.
            inside = inside || mark.text[i] == kSymTagStart;
            const uint16_t blank_kind = inside ? kKindNotText : blank.original_kinds[i];
            const uint16_t mark_kind = inside ? kKindNotText : mark.original_kinds[i];
            EXPECT_EQ(blank.kinds[i], blank_kind) << c.name << " at " << i;
            EXPECT_EQ(mark.kinds[i], mark_kind) << c.name << " at " << i;
            inside = inside && mark.text[i] != kSymTagEnd;
        }
    }
}

TEST(TextMarkers, MarkupStopsAnIgnoreTag) {
    // A kept tag (its kinds already markup) is left alone by both operations.
    TChunk kept(u"<k> <b>");
    for (size_t i = 0; i < 3; ++i)
        kept.kinds[i] = 0x0801;
    // Without this, KindsUnchanged would compare with the kinds from before the loop and fail on
    // the preset ones.
    kept.original_kinds = kept.kinds;
    EXPECT_EQ(BlankUnwantedTags(u'<', u'>', kept.text.data(), kept.kinds.data(), kept.Characters(), 10), 1);
    EXPECT_EQ(Narrow(kept.text), "<k>    ");
    EXPECT_TRUE(kept.KindsUnchanged(0, 3));

    // An automatic sentence end inside a tag stops blanking but not marking.
    const UnicodeString text = u"[a.]";
    TChunk blank(text);
    // Index 2 is the full stop, preset as the automatic step would have left it.
    blank.kinds[2] = kKindSentenceEnd;
    EXPECT_EQ(BlankUnwantedTags(u'[', u']', blank.text.data(), blank.kinds.data(), blank.Characters(), 10),
              0);
    EXPECT_EQ(blank.text, text);
    TChunk mark(text);
    mark.kinds[2] = kKindSentenceEnd;
    EXPECT_EQ(MarkUnwantedTags(u'[', u']', mark.text.data(), mark.kinds.data(), mark.Characters(), 10), 1);
    EXPECT_EQ(mark.text, (UnicodeString{kSymTagStart, u'a', u'.', kSymTagEnd}));
    // Marking covers the full stop as well, so its sentence-end kind is gone afterwards, although
    // the character itself stays in the text.
    EXPECT_EQ(mark.WithKind(kKindNotText).size(), 4u);
}

TEST(TextMarkers, AMarkerTagThatIsATagGetsTheTagSymbolsAndKeepsItsKinds) {
    const TTextMarkerTagArray markers = Markers({{tmSentenceEnd, u"</s>"}});
    TChunk chunk(u"<s>one</s><s>two</s>");
    // Needs no starting value, since the call sets the counts and the test does not read them.
    TTagsFoundArray found;
    CheckBufferForTextMarkerTags(markers, chunk.text.data(), chunk.kinds.data(), chunk.Characters(), found);
    const std::vector<uint16_t> marked = chunk.kinds;
    // All four tags are counted, the two marker tags included: those get the tag symbols in the
    // text but keep the kinds the marker step gave them. The six remaining not-text kinds are two
    // "<s>" tags of three characters.
    EXPECT_EQ(MarkUnwantedTags(u'<', u'>', chunk.text.data(), chunk.kinds.data(), chunk.Characters(), 100), 4);
    const UnicodeString s{kSymTagStart};
    const UnicodeString e{kSymTagEnd};
    EXPECT_EQ(Narrow(chunk.text), Narrow(s + u"s" + e + u"one" + s + u"/s" + e + s + u"s" + e + u"two" + s + u"/s" + e));
    EXPECT_EQ(chunk.WithKind(TextMarkerKind(tmSentenceEnd)), (std::vector<int32_t>{6, 16}));
    for (int32_t i : {6, 7, 8, 9, 16, 17, 18, 19})
        EXPECT_EQ(chunk.kinds[static_cast<size_t>(i)], marked[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(chunk.WithKind(kKindNotText).size(), 6u) << "the two <s> tags";
}

// ---- Kind-driven primitives ------------------------------------------------------------------

TEST(TextMarkers, KindDrivenPrimitives) {
    {
        TChunk chunk(u"a,b;c");
        // Adds the flag to the semicolon's own kind. It is still punctuation, but being marked as
        // not text it must not be blanked, while the comma is.
        chunk.kinds[3] |= kKindNotText;
        BlankOutUnwantedsTest(chunk.text.data(), chunk.kinds.data(), C1_PUNCT, chunk.Characters());
        EXPECT_EQ(chunk.text, u"a b;c");
    }
    {
        // Runs outside the hit become the replacement; the hit keeps its characters.
        TChunk chunk(u"x,, y,z");
        // The kind is taken from the chunk instead of written as a constant, so it is exactly what
        // the system call gave for a comma.
        const uint16_t comma = chunk.kinds[1];
        // The hit starts at index 5, so the comma there stays, while those at 1 and 2 become one
        // underscore each and the length does not change.
        BlankOutUnwanteds(5, chunk.text.data(), chunk.kinds.data(), comma, u'_', 2, chunk.Characters());
        EXPECT_EQ(chunk.text, u"x__ y,z");
    }
    {
        TChunk chunk(u"a-b-c");
        const uint16_t hyphen = chunk.kinds[1];
        // The characters that stay move to the front and the answer is their number. Just those
        // first 3 are compared; what the array holds after them is left open.
        EXPECT_EQ(ShrinkOutUnwanteds(chunk.text.data(), chunk.kinds.data(), hyphen, chunk.Characters()), 3);
        EXPECT_EQ(chunk.text.substr(0, 3), u"abc");
    }
    {
        TChunk chunk(u"ab 12c d3 e");
        // Whole words go, not just their digits: in "12c" and "d3" the letters' kinds become 0
        // too. The answer, 3, equals the number of digits, not the 5 kinds set to 0. The spaces at
        // 6 and 9 are not checked.
        EXPECT_EQ(RemoveNumbers(chunk.kinds.data(), chunk.Characters()), 3);
        EXPECT_TRUE(chunk.KindsUnchanged(0, 3));
        for (int32_t i : {3, 4, 5, 7, 8})
            EXPECT_EQ(chunk.kinds[static_cast<size_t>(i)], 0) << i;
        EXPECT_TRUE(chunk.KindsUnchanged(10, 11));
        EXPECT_EQ(chunk.text, u"ab 12c d3 e");
    }
}

} // namespace
} // namespace phrasel
