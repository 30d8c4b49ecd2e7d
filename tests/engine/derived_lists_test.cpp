// Tests of the pieces the derived lists share (engine/derived_lists.h): the run counter against a
// plain map on generated runs, through the growth of its table, for texts and for word indexes;
// the words of a line cut from its widened part and taken as ids, against the words of the whole
// line; several lists counted in one walk of the lines, or one after another when they take their
// words differently, with their stops, failures and progress.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/derived_lists.h"
#include "engine/patterns.h"
#include "engine/run_workers.h"
#include "platform/codepage.h"
#include "platform/lemmatiser.h"
#include "platform/messages.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/engine/conc_test_lines.h"

namespace phrasel::testing {
namespace {

TEST(RunCounterTest, TextsAreCountedAndFoundAsAMapDoesThroughTheGrowth) {
    std::mt19937 random(7);
    TTextCounter counter;
    std::map<UnicodeString, int32_t> counts;
    std::map<UnicodeString, int32_t> index_of;
    // Texts of 1 to 12 characters from a small alphabet, so that many repeat and some share their
    // first characters; far more than the first table holds.
    for (int32_t i = 0; i < 60000; ++i) {
        UnicodeString text(1 + random() % 12, u'a');
        for (char16_t& c : text)
            c = static_cast<char16_t>(u'a' + random() % 3);
        const int32_t index = counter.Count(text);
        ++counts[text];
        const auto [at, added] = index_of.emplace(text, index);
        ASSERT_EQ(at->second, index) << "the index of a text stays";
        if (added) {
            ASSERT_EQ(index, static_cast<int32_t>(index_of.size()) - 1) << "indexes in the order first met";
        }
    }
    EXPECT_EQ(counter.Count(u""), -1);
    ASSERT_EQ(counter.Size(), counts.size());
    for (const auto& [text, index] : index_of) {
        EXPECT_EQ(counter.Text(index), text);
        EXPECT_EQ(counter.CountOf(index), counts[text]);
        EXPECT_EQ(counter.Find(text), index);
    }
    EXPECT_EQ(counter.Find(u"abcabcabcabcabc"), -1);
    EXPECT_EQ(counter.Find(u""), -1);
    counter.Clear();
    EXPECT_EQ(counter.Find(u"a"), -1);
}

TEST(RunCounterTest, CountingWithHashesAndHintsGivesThePlainCount) {
    std::mt19937 random(5);
    TTextCounter plain;
    TTextCounter hinted;
    // Hints before anything was counted touch nothing.
    hinted.PrefetchSlot(1);
    hinted.PrefetchEntry(1);
    hinted.PrefetchUnits(1);
    // Batches of texts, hinted all together and then counted in order, through several growths.
    std::vector<UnicodeString> batch;
    for (int32_t round = 0; round < 4000; ++round) {
        batch.clear();
        for (int32_t k = 0; k < 11; ++k) {
            UnicodeString text(1 + random() % 9, u'a');
            for (char16_t& c : text)
                c = static_cast<char16_t>(u'a' + random() % 4);
            batch.push_back(text);
        }
        for (const UnicodeString& text : batch)
            hinted.PrefetchSlot(TTextCounter::HashOf(text));
        for (const UnicodeString& text : batch) {
            hinted.PrefetchEntry(TTextCounter::HashOf(text));
            hinted.PrefetchUnits(TTextCounter::HashOf(text));
        }
        for (const UnicodeString& text : batch)
            ASSERT_EQ(hinted.Count(text, 0, TTextCounter::HashOf(text)), plain.Count(text)) << "round " << round;
    }
    ASSERT_EQ(hinted.Size(), plain.Size());
    for (int32_t i = 0; i < static_cast<int32_t>(plain.Size()); ++i) {
        EXPECT_EQ(hinted.Text(i), plain.Text(i));
        EXPECT_EQ(hinted.CountOf(i), plain.CountOf(i));
        EXPECT_EQ(hinted.Find(plain.Text(i)), i);
    }
}

TEST(RunCounterTest, AnEmptyRunHashesAlikeWithOrWithoutData) {
    // An empty view of a string may carry no pointer at all; the sanitizer build catches a copy
    // from it.
    const char16_t units[] = u"abc";
    EXPECT_EQ(HashOfBytes(nullptr, 0), HashOfBytes(units, 0));
    EXPECT_NE(HashOfBytes(units, 2), HashOfBytes(units, 4));
}

TEST(RunCounterTest, RunsOfIndexesKeepTheirFirstValue) {
    TRunCounter<int32_t> counter;
    const std::vector<std::vector<int32_t>> runs = {{1, 2}, {1, 2, 3}, {2, 1}, {1, 2}, {1}, {1, 2, 3}, {1, 2}};
    for (size_t i = 0; i < runs.size(); ++i)
        counter.Count(runs[i], static_cast<int32_t>(i));
    ASSERT_EQ(counter.Size(), 4u);
    const int32_t pair = counter.Find(std::vector<int32_t>{1, 2});
    ASSERT_EQ(pair, 0);
    EXPECT_EQ(counter.CountOf(pair), 3);
    EXPECT_EQ(counter.ValueOf(pair), 0);
    EXPECT_EQ(counter.CountOf(counter.Find(std::vector<int32_t>{1, 2, 3})), 2);
    EXPECT_EQ(counter.ValueOf(counter.Find(std::vector<int32_t>{1, 2, 3})), 1);
    EXPECT_EQ(counter.CountOf(counter.Find(std::vector<int32_t>{2, 1})), 1);
    EXPECT_EQ(counter.Find(std::vector<int32_t>{2}), -1);
    const std::span<const int32_t> run = counter.Run(counter.Find(std::vector<int32_t>{1}));
    EXPECT_EQ(std::vector<int32_t>(run.begin(), run.end()), std::vector<int32_t>{1});
}

TEST(DerivedLineWordsTest, WordsOfTheWidenedPartAreThoseOfTheWholeLine) {
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    std::mt19937 random(11);
    // Also words with a mark of the one-byte code (0x80 .. 0x9F) inside, at their end and ahead of
    // them, words of eight units and of nine.
    const std::vector<UnicodeString> words = {u"a",         u"caf\u00e9",  u"time,",       u"<b>x</b>",
                                              u"it's",      u"--",          u"\u00e6on",    u"W7",
                                              u"Zed",       u"x\u00e9-",    u"it\u2019s",   u"don\u2019",
                                              u"\u201cSo", u"Abcdefgh",    u"Abcdefghi",   u"\u20ac9"};
    UnicodeString whole;
    for (int32_t n = 0; n < 300; ++n) {
        // Lines of 3 to 20 words; the node anywhere; some lines held in UTF-16.
        const int32_t count = 3 + static_cast<int32_t>(random() % 18);
        UnicodeString text;
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                text += u' ';
            text += words[random() % words.size()];
        }
        if (n % 7 == 0)
            text += u" \u0436";
        text += u" .";
        const int32_t node = static_cast<int32_t>(random() % count);
        const TPhraselEntryRec line = MakeLineRec(text, node);
        const int32_t lowest = 45 + static_cast<int32_t>(random() % 6);
        const int32_t highest = 50 + static_cast<int32_t>(random() % 6);
        TDerivedLineWords cut(*lines, true, 0x0409, false);
        cut.SetLine(line, lowest, highest);
        const UnicodeStringView full = line.conc_line.View(whole);
        for (int32_t code = lowest; code <= highest; ++code)
            ASSERT_EQ(cut.Word(code), lines->WordViewAtPosition(line, full, code))
                << "line " << n << " code " << code;
    }
}

// The text of a generated line n of count words: each drawn from vocabulary, or, for a draw
// past it, made by other(draw - vocabulary.size()) (others of them); every fifth line with a
// word of no one-byte code; and a full stop.
template <class Other>
UnicodeString GeneratedLineText(std::mt19937& random, const std::vector<UnicodeString>& vocabulary, int32_t n,
                                int32_t count, uint32_t others, const Other& other) {
    UnicodeString text;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0)
            text += u' ';
        const uint32_t pick = random() % (static_cast<uint32_t>(vocabulary.size()) + others);
        if (pick < vocabulary.size())
            text += vocabulary[pick];
        else
            text += other(pick - static_cast<uint32_t>(vocabulary.size()));
    }
    if (n % 5 == 0)
        text += u" \u0436";
    text += u" .";
    return text;
}

class DerivedWordIdsTest : public TDocumentTest {
protected:
    void TearDown() override {
        ClearOne(kToolConcordance, lmsLemmaList);
        TDocumentTest::TearDown();
    }
};

TEST_F(DerivedWordIdsTest, IdsStandForTheWordsOfEachPositionWithFoldingAndLemmas) {
    const UnicodeString lemmas = WriteText("lemmas.txt", "go -> went, gone\ntime -> times\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, lemmas, lmsLemmaList, {}, {}, 0x0409));
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    const std::vector<UnicodeString> vocabulary = {u"go",   u"Went",       u"GONE",       u"times",
                                                   u"Time", u"time",       u"caf\u00e9",  u"CAF\u00c9",
                                                   u"it's", u"<b>x</b>",   u"\u00e6on",   u"a,",
                                                   u"it\u2019s", u"\u201cTime", u"Grandson", u"\u0152uvre8"};
    struct Case {
        bool case_sensitive;
        bool using_lemmas;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(std::string(c.case_sensitive ? "case-sensitive" : "folded") +
                     (c.using_lemmas ? ", lemmas" : ""));
        std::mt19937 random(17);
        TDerivedLineWords plain(*lines, c.case_sensitive, 0x0409, c.using_lemmas);
        TDerivedWordIds ids(*lines, c.case_sensitive, 0x0409, c.using_lemmas);
        std::map<UnicodeString, int32_t> id_of;
        std::map<int32_t, UnicodeString> text_of;
        for (int32_t n = 0; n < 2500; ++n) {
            const int32_t count = 2 + static_cast<int32_t>(random() % 14);
            // Now and then a word of many: short and long forms enough to grow the table, and
            // forms of 1 to 10 units alike but for their last one.
            const UnicodeString text = GeneratedLineText(random, vocabulary, n, count, 3, [&](uint32_t other) {
                if (other == 0)
                    return u"w" + UTF8ToUnicode(std::to_string(random() % 2000));
                if (other == 1)
                    return u"Extraordinary" + UTF8ToUnicode(std::to_string(random() % 1000));
                return UnicodeString(u"Remarkable").substr(0, random() % 10) +
                       static_cast<char16_t>(u'p' + random() % 3);
            });
            const TPhraselEntryRec line = MakeLineRec(text, static_cast<int32_t>(random() % count));
            const int32_t lowest = 44 + static_cast<int32_t>(random() % 7);
            const int32_t highest = 50 + static_cast<int32_t>(random() % 7);
            plain.SetLine(line, lowest, highest);
            ids.SetLine(line, lowest, highest);
            for (int32_t code = lowest; code <= highest; ++code) {
                bool plain_lemma = false;
                bool id_lemma = true;
                const UnicodeString word(plain.Word(code, &plain_lemma));
                const int32_t id = ids.WordId(code, &id_lemma);
                EXPECT_EQ(id_lemma, plain_lemma) << "line " << n << " code " << code;
                if (word.empty()) {
                    EXPECT_EQ(id, -1) << "line " << n << " code " << code;
                    continue;
                }
                ASSERT_GE(id, 0) << "line " << n << " code " << code;
                EXPECT_EQ(ids.Text(id), word) << "line " << n << " code " << code;
                // One id a text, one text an id.
                EXPECT_EQ(id_of.emplace(word, id).first->second, id);
                EXPECT_EQ(text_of.emplace(id, word).first->second, word);
            }
        }
        EXPECT_GE(ids.Size(), id_of.size());
        EXPECT_GT(id_of.size(), 768u) << "more forms than three quarters of the first table holds";
        if (c.using_lemmas && !c.case_sensitive) {
            // Away from the node a form is counted as its head.
            EXPECT_EQ(id_of.count(u"WENT"), 1u) << "the node keeps its form";
            EXPECT_EQ(id_of.count(u"GO"), 1u);
        }
    }
}

TEST_F(DerivedWordIdsTest, ALinePreparedAheadGivesTheIdsOfSettingItAndLeavesTheLineSetAsItWas) {
    const UnicodeString lemmas = WriteText("lemmas.txt", "go -> went, gone\n");
    ASSERT_TRUE(LoadedOne(kToolConcordance, lemmas, lmsLemmaList, {}, {}, 0x0409));
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    const std::vector<UnicodeString> vocabulary = {u"go",   u"Went", u"time,", u"caf\u00e9", u"<b>x</b>",
                                                   u"it's", u"W7",   u"a",     u"\u00e6on"};
    for (const bool using_lemmas : {false, true}) {
        SCOPED_TRACE(using_lemmas ? "lemmas" : "no lemmas");
        std::mt19937 random(23);
        std::vector<TPhraselEntryRec> made;
        std::vector<std::pair<int32_t, int32_t>> codes;
        for (int32_t n = 0; n < 1200; ++n) {
            const int32_t count = 2 + static_cast<int32_t>(random() % 14);
            const UnicodeString text = GeneratedLineText(random, vocabulary, n, count, 1, [&](uint32_t) {
                return u"Extraordinary" + UTF8ToUnicode(std::to_string(random() % 900));
            });
            made.push_back(MakeLineRec(text, static_cast<int32_t>(random() % count)));
            codes.emplace_back(44 + static_cast<int32_t>(random() % 7), 50 + static_cast<int32_t>(random() % 7));
        }
        // Each line set once the line before was looked at, the next one prepared before its own
        // ids are read, every fourth preparation dropped by setting another line first.
        TDerivedWordIds plain(*lines, false, 0x0409, using_lemmas);
        TDerivedWordIds ahead(*lines, false, 0x0409, using_lemmas);
        for (size_t n = 0; n < made.size(); ++n) {
            const auto [lowest, highest] = codes[n];
            plain.SetLine(made[n], lowest, highest);
            if (!ahead.SetPreparedLine(made[n]))
                ahead.SetLine(made[n], lowest, highest);
            if (n + 1 < made.size()) {
                ahead.PrepareLine(made[n + 1], codes[n + 1].first, codes[n + 1].second);
                if (n % 4 == 3) {
                    ahead.SetLine(made[n], lowest, highest);
                    EXPECT_FALSE(ahead.SetPreparedLine(made[n + 1])) << "line " << n + 1;
                }
            }
            for (int32_t code = lowest; code <= highest; ++code) {
                bool plain_lemma = false;
                bool ahead_lemma = true;
                ASSERT_EQ(ahead.WordId(code, &ahead_lemma), plain.WordId(code, &plain_lemma))
                    << "line " << n << " code " << code;
                EXPECT_EQ(ahead_lemma, plain_lemma) << "line " << n << " code " << code;
            }
        }
        ASSERT_EQ(ahead.Size(), plain.Size());
        for (size_t id = 0; id < plain.Size(); ++id)
            EXPECT_EQ(ahead.Text(static_cast<int32_t>(id)), plain.Text(static_cast<int32_t>(id)));
        // A line whose codes SetLine refuses is not prepared.
        ahead.PrepareLine(made[0], -1, 50);
        EXPECT_FALSE(ahead.SetPreparedLine(made[0]));
    }
}

TEST_F(DerivedWordIdsTest, CodesOutsideALineAreRefusedAndAllOthersTaken) {
    TFakeConcDocument document;
    std::unique_ptr<TConcordanceList> lines = MakeConcList(document);
    TDerivedWordIds ids(*lines, false, 0x0409, false);
    const TPhraselEntryRec line = MakeLineRec(u"a time b .", 1);
    EXPECT_THROW(ids.SetLine(line, -1, 50), std::out_of_range);
    EXPECT_THROW(ids.SetLine(line, 50, TDerivedWordIds::kMaxCodes), std::out_of_range);
    // Every code a line may have is taken.
    EXPECT_NO_THROW(ids.SetLine(line, kSpanLowest, kSpanHighest));
    EXPECT_EQ(ids.WordId(kSpanHighest), -1);
    ids.SetLine(line, 49, 51);
    EXPECT_EQ(ids.Text(ids.WordId(49)), u"A");
    EXPECT_EQ(ids.Text(ids.WordId(51)), u"B");
}

// ---- Lists counted in one walk ------------------------------------------------------------------

// A list that notes each step it is asked for, and the words of its codes in every line it counts.
class TNotingCounting : public TDerivedListCounting {
public:
    TNotingCounting(TQBBaseList& list, UnicodeStringView name, bool& work_done,
                    std::vector<std::string>& notes, TDerivedCodes codes, bool case_sensitive)
        : TDerivedListCounting(list, name, work_done), fName(UnicodeToUTF8(UnicodeString(name))),
          fNotes(notes), fCodes(codes), fCaseSensitive(case_sensitive) {}

    TDerivedWordsSettings WordsSettings() const override { return {fCaseSensitive, 0x0409, false}; }
    void Prepare(const TDerivedWordIds&) override { fNotes.push_back(fName + " prepare"); }
    TDerivedCodes CodesOf(const TPhraselEntryRec&) const override {
        ++asked;
        return fCodes;
    }
    TDerivedCodes CodesAtMost() const override { return at_most; }
    void CountLine(const TPhraselEntryRec&, const TDerivedWordIds& words) override {
        ++fLines;
        if (fLines == throw_at_line)
            throw std::runtime_error("disk gone");
        if (fLines == stop_at_line)
            SetPanicMode(2);
        std::string note = fName;
        for (int32_t p = fCodes.lowest; p <= fCodes.highest; ++p) {
            const int32_t id = words.WordId(p);
            note += " " + (id < 0 ? std::string("-") : UnicodeToUTF8(UnicodeString(words.Text(id))));
        }
        fNotes.push_back(note);
    }
    void WalkEnded() override { fNotes.push_back(fName + " walk ended"); }
    bool GoesOnAlone() const override { return goes_on_alone; }
    void Finish(const std::function<void()>&) override {
        fNotes.push_back(fName + " finish");
        if (throw_in_finish)
            throw std::runtime_error("finish failed");
    }

    bool throw_in_finish = false;
    bool goes_on_alone = false;
    // The bounds it gives of its codes, and how often it was asked for a line's codes.
    TDerivedCodes at_most{0, TDerivedWordIds::kMaxCodes - 1};
    mutable int32_t asked = 0;
    // The line (1 for the first) at which a stop comes, or which fails; 0 for none.
    int32_t stop_at_line = 0;
    int32_t throw_at_line = 0;

private:
    int32_t fLines = 0;
    std::string fName;
    std::vector<std::string>& fNotes;
    TDerivedCodes fCodes;
    bool fCaseSensitive;
};

class DerivedListsTogetherTest : public TDocumentTest {
protected:
    void SetUp() override {
        TDocumentTest::SetUp();
        fLines = MakeConcList(fDocument);
        const UnicodeStringView texts[] = {u"x One two Three y .", u"a b c d e .", u"p Q r s T ."};
        for (int32_t i = 0; i < 3; ++i)
            fLines->AddLine(MakeLine(*fLines, texts[i], 2, i + 1));
    }
    std::unique_ptr<TPatternsList> MakeList() {
        return std::make_unique<TPatternsList>(EntriesClassOf<TPatternEntry>(), 1, false, 1252, 0x0409);
    }

    TFakeConcDocument fDocument;
    std::unique_ptr<TConcordanceList> fLines;
};

TEST_F(DerivedListsTogetherTest, EachListIsCountedAsAloneInOneWalkOrOneAfterAnother) {
    using TNotes = std::vector<std::string>;
    struct TCase {
        const char* what;
        bool second_case_sensitive;
        // The first list's line (1 for the first) at which a stop comes, or which fails; 0 none.
        int32_t stop_at_line;
        int32_t throw_at_line;
        bool first_finish_throws;
        TNotes notes;
        bool done;
    };
    // The first list reads L1 .. R1, the second L2 .. L1 and the node.
    const TCase cases[] = {
        {"alike: one walk",
         false,
         0,
         0,
         false,
         {"A prepare", "B prepare", "A ONE TWO THREE", "B X ONE TWO", "A B C D", "B A B C", "A Q R S",
          "B P Q R", "A walk ended", "B walk ended", "A finish", "finished 0", "B finish", "finished 1"},
         true},
        {"cased apart: one walk each, not told its end",
         true,
         0,
         0,
         false,
         {"A prepare", "A ONE TWO THREE", "A B C D", "A Q R S", "A finish", "finished 0", "B prepare",
          "B x One two", "B a b c", "B p Q r", "B finish", "finished 1"},
         true},
        {"a stop while the first line is counted ends the walk after it; both still finish",
         false,
         1,
         0,
         false,
         {"A prepare", "B prepare", "A ONE TWO THREE", "B X ONE TWO", "A walk ended", "B walk ended", "A finish",
          "finished 0", "B finish", "finished 1"},
         false},
        {"a failure in the walk: both are told the walk ended, and both finish",
         false,
         0,
         2,
         false,
         {"A prepare", "B prepare", "A ONE TWO THREE", "B X ONE TWO", "A walk ended", "B walk ended", "A finish",
          "finished 0", "B finish", "finished 1"},
         false},
        {"the first finish fails: the second still finishes",
         false,
         0,
         0,
         true,
         {"A prepare", "B prepare", "A ONE TWO THREE", "B X ONE TWO", "A B C D", "B A B C", "A Q R S",
          "B P Q R", "A walk ended", "B walk ended", "A finish", "B finish", "finished 1"},
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TNotes notes;
        std::unique_ptr<TPatternsList> list_a = MakeList();
        std::unique_ptr<TPatternsList> list_b = MakeList();
        // Rows of an earlier computation go.
        list_a->Add(TQBEntryRef(std::make_unique<TPatternEntry>(list_a.get(), false)));
        bool done_a = true;
        bool done_b = true;
        TNotingCounting a(*list_a, u"A", done_a, notes, {49, 51}, false);
        TNotingCounting b(*list_b, u"B", done_b, notes, {48, 50}, c.second_case_sensitive);
        a.throw_in_finish = c.first_finish_throws;
        a.stop_at_line = c.stop_at_line;
        a.throw_at_line = c.throw_at_line;
        TDerivedListCounting* const lists[] = {&a, &b};
        const auto together = [&] {
            ComputeDerivedListsTogether(lists, *fLines, u"A and B",
                                        [&](size_t i) { notes.push_back("finished " + std::to_string(i)); });
        };
        if (c.throw_at_line > 0 || c.first_finish_throws)
            EXPECT_THROW(together(), std::runtime_error);
        else
            together();
        SetPanicMode(0);
        EXPECT_EQ(notes, c.notes);
        EXPECT_EQ(done_a, c.done);
        EXPECT_EQ(done_b, c.done);
        EXPECT_EQ(list_a->Count(), 0);
        EXPECT_EQ(ProgressObject().Params().ShortMessage(), u"");
    }
}

// A list whose codes lie within bounds that the other lists' codes hold is not asked for a line's
// codes: its words are there all the same. Bounds the others do not hold, its own or another
// bounded list's, still have it asked.
TEST_F(DerivedListsTogetherTest, AListWhoseBoundsTheOtherCodesHoldIsNotAskedForALinesCodes) {
    struct TCase {
        const char* what;
        TDerivedCodes a_codes;
        TDerivedCodes a_at_most;
        TDerivedCodes b_codes;
        TDerivedCodes b_at_most;
        bool b_asked;
        std::vector<std::string> b_lines;
    };
    constexpr TDerivedCodes kAny{0, TDerivedWordIds::kMaxCodes - 1};
    const TCase cases[] = {
        {"bounds within the other's codes", {48, 52}, kAny, {49, 51}, {48, 52}, false,
         {"B ONE TWO THREE", "B B C D", "B Q R S"}},
        {"bounds past the other's codes", {49, 51}, kAny, {48, 50}, {48, 52}, true,
         {"B X ONE TWO", "B A B C", "B P Q R"}},
        {"both bounded, neither holding the other", {49, 51}, {49, 51}, {48, 50}, {48, 50}, true,
         {"B X ONE TWO", "B A B C", "B P Q R"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> notes;
        std::unique_ptr<TPatternsList> list_a = MakeList();
        std::unique_ptr<TPatternsList> list_b = MakeList();
        bool done_a = false;
        bool done_b = false;
        TNotingCounting a(*list_a, u"A", done_a, notes, c.a_codes, false);
        TNotingCounting b(*list_b, u"B", done_b, notes, c.b_codes, false);
        a.at_most = c.a_at_most;
        b.at_most = c.b_at_most;
        TDerivedListCounting* const lists[] = {&a, &b};
        ComputeDerivedListsTogether(lists, *fLines, u"A and B", {});
        std::vector<std::string> b_lines;
        for (const std::string& note : notes)
            if (note.starts_with("B ") && note != "B prepare" && note != "B walk ended" && note != "B finish")
                b_lines.push_back(note);
        EXPECT_EQ(b_lines, c.b_lines);
        EXPECT_GT(a.asked, 0);
        EXPECT_EQ(b.asked > 0, c.b_asked);
        EXPECT_TRUE(done_a && done_b);
    }
}

// A list that keeps the ids of the words it is given in every line it counts (the codes it reads
// depend on the line's text number), and at the end the text of every id given.
class TIdKeepingCounting : public TDerivedListCounting {
public:
    TIdKeepingCounting(TQBBaseList& list, bool& work_done, bool case_sensitive)
        : TDerivedListCounting(list, u"ids", work_done), fCaseSensitive(case_sensitive) {}

    TDerivedWordsSettings WordsSettings() const override { return {fCaseSensitive, 0x0409, false}; }
    void Prepare(const TDerivedWordIds& words) override { fWords = &words; }
    TDerivedCodes CodesOf(const TPhraselEntryRec& line) const override {
        switch (line.filename_num % 3) {
        case 0:
            return {48, 52};
        case 1:
            return {50, 50};
        default:
            return {45, 55};
        }
    }
    void CountLine(const TPhraselEntryRec& line, const TDerivedWordIds& words) override {
        const TDerivedCodes codes = CodesOf(line);
        ids.push_back(line.filename_num);
        for (int32_t p = codes.lowest; p <= codes.highest; ++p)
            ids.push_back(words.WordId(p));
        ++counted;
        if (counted == stop_at_line)
            SetPanicMode(2);
    }
    void Finish(const std::function<void()>& words_done) override {
        if (fWords)
            for (size_t id = 0; id < fWords->Size(); ++id)
                texts.emplace_back(fWords->Text(static_cast<int32_t>(id)));
        words_done();
    }

    std::vector<int32_t> ids;
    std::vector<UnicodeString> texts;
    int32_t counted = 0;
    int32_t stop_at_line = 0;

private:
    bool fCaseSensitive;
    const TDerivedWordIds* fWords = nullptr;
};

// With several run threads and many lines the words are taken as ids on several threads, a window
// at a time: every line still gets the ids one walk gives it (the order first met), through lines
// deleted, lines without words, words first met late and in every stretch, and a stop.
TEST_F(DerivedListsTogetherTest, WordsTakenOnSeveralThreadsGetTheIdsOfOneWalk) {
    fLines = MakeConcList(fDocument);
    std::mt19937 random(23);
    const std::vector<UnicodeString> common = {u"the", u"The", u"of", u"caf\u00e9", u"CAF\u00c9", u"it's", u"a,"};
    constexpr int32_t kLines = 30000;
    for (int32_t n = 0; n < kLines; ++n) {
        UnicodeString text = u".";
        if (n % 997 != 5) {
            text.clear();
            const int32_t count = 3 + static_cast<int32_t>(random() % 14);
            for (int32_t i = 0; i < count; ++i) {
                if (i > 0)
                    text += u' ';
                // Words first met all through the lines, some only once, some long.
                const uint32_t pick = random() % 4;
                if (pick == 0)
                    text += common[random() % common.size()];
                else if (pick == 1)
                    text += u"w" + UTF8ToUnicode(std::to_string(random() % (n + 1)));
                else if (pick == 2)
                    text += u"Extraordinarily" + UTF8ToUnicode(std::to_string(random() % 5000));
                else
                    text += u"n" + UTF8ToUnicode(std::to_string(n));
            }
            text += u" .";
        }
        const int32_t node = text.size() == 1 ? 0 : static_cast<int32_t>(random() % 3);
        fLines->AddLine(MakeLine(*fLines, text, node, 1 + n % 7));
    }
    for (int32_t row = 11; row < kLines; row += 1301)
        fLines->SetEntryDeleted(row, true);
    struct TResult {
        std::vector<int32_t> ids;
        std::vector<UnicodeString> texts;
        int32_t counted;
        bool done;
    };
    // With a yield hook that lets the user act the helpers take a window only when the walk
    // reaches it; with one that only looks for a stop they take the next one ahead.
    enum class THook { none, lets_the_user_act, stop_only };
    int32_t yields = 0;
    const auto walk = [&](int32_t threads, bool case_sensitive, int32_t stop_at_line, THook hook) {
        if (hook != THook::none)
            SetYieldHook([&] { ++yields; }, hook == THook::lets_the_user_act);
        SetRunThreads(threads);
        std::unique_ptr<TPatternsList> list = MakeList();
        bool done = false;
        TIdKeepingCounting counting(*list, done, case_sensitive);
        counting.stop_at_line = stop_at_line;
        TDerivedListCounting* const lists[] = {&counting};
        ComputeDerivedListsTogether(lists, *fLines, u"ids", {});
        SetPanicMode(0);
        SetRunThreads(0);
        SetYieldHook({});
        return TResult{std::move(counting.ids), std::move(counting.texts), counting.counted, done};
    };
    for (const bool case_sensitive : {false, true}) {
        for (const int32_t stop_at_line : {0, 9000}) {
            SCOPED_TRACE(std::string(case_sensitive ? "case-sensitive" : "folded") + ", stop at " +
                         std::to_string(stop_at_line));
            const TResult one = walk(1, case_sensitive, stop_at_line, THook::none);
            ASSERT_GT(one.texts.size(), 10000u);
            EXPECT_EQ(one.done, stop_at_line == 0);
            for (const THook hook : {THook::none, THook::lets_the_user_act, THook::stop_only}) {
                for (const int32_t threads : {3, 8}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads" +
                                 (hook == THook::lets_the_user_act ? ", a yield hook"
                                  : hook == THook::stop_only      ? ", a stop-only yield hook"
                                                                  : ""));
                    yields = 0;
                    const TResult many = walk(threads, case_sensitive, stop_at_line, hook);
                    EXPECT_EQ(many.counted, one.counted);
                    EXPECT_TRUE(many.ids == one.ids);
                    EXPECT_TRUE(many.texts == one.texts);
                    EXPECT_EQ(many.done, one.done);
                    EXPECT_EQ(yields > 0, hook != THook::none);
                }
            }
        }
    }
}

// A walk begun while the lines are still being added (TDerivedListsWalk): lines walked ahead in
// pieces as they come, the rest when it is completed, give every line the ids one walk after
// them gives it and the same stop; a walk ahead that met a stop, or lines whose text order is
// not the one they had when the walk began, leave the lists to be computed anew.
TEST_F(DerivedListsTogetherTest, AWalkBegunWhileTheLinesAreAddedGivesTheIdsOfOneWalkAfterThem) {
    std::mt19937 random(41);
    constexpr int32_t kLines = 30000;
    struct TLineMade {
        UnicodeString text;
        int32_t node;
        int32_t textnum;
    };
    const auto make_lines = [&](bool out_of_order_late, bool out_of_order_early) {
        std::vector<TLineMade> made;
        for (int32_t n = 0; n < kLines; ++n) {
            UnicodeString text = u".";
            if (n % 911 != 3) {
                text.clear();
                const int32_t count = 3 + static_cast<int32_t>(random() % 12);
                for (int32_t i = 0; i < count; ++i) {
                    if (i > 0)
                        text += u' ';
                    // Words first met all through the lines, in the pieces walked ahead and after.
                    const uint32_t pick = random() % 3;
                    if (pick == 0)
                        text += random() % 2 ? u"the" : u"The";
                    else if (pick == 1)
                        text += u"w" + UTF8ToUnicode(std::to_string(random() % (n + 1)));
                    else
                        text += u"n" + UTF8ToUnicode(std::to_string(n));
                }
                text += u" .";
            }
            // In text order, 300 lines a text, but where a case asks for one line out of it.
            int32_t textnum = 1 + n / 300;
            if ((out_of_order_late && n == 20000) || (out_of_order_early && n == 2000))
                textnum = 1;
            made.push_back({text, text.size() == 1 ? 0 : static_cast<int32_t>(random() % 3), textnum});
        }
        return made;
    };
    const auto add_lines = [&](TConcordanceList& lines, const std::vector<TLineMade>& made, int32_t to) {
        for (int32_t n = lines.Count(); n < to; ++n) {
            lines.AddLine(MakeLine(lines, made[static_cast<size_t>(n)].text, made[static_cast<size_t>(n)].node,
                                   made[static_cast<size_t>(n)].textnum));
            if (n % 1303 == 17)
                lines.SetEntryDeleted(n, true);
        }
    };
    struct TResult {
        std::vector<int32_t> ids;
        std::vector<UnicodeString> texts;
        int32_t counted;
        bool done;
    };
    struct TCase {
        const char* what;
        int32_t threads;
        // The line counted (1 for the first) at which a stop comes; 0 for none.
        int32_t stop_at_line;
        bool out_of_order_late;
        bool out_of_order_early;
        // What Complete says.
        bool completed;
        // The row walked ahead to once all the lines are there.
        int32_t walked_ahead_to = 24000;
        // The walk ahead on a thread of its own (as far as it gets while the lines are added).
        bool own_thread = false;
    };
    const TCase cases[] = {
        {"one thread", 1, 0, false, false, true},
        {"three threads", 3, 0, false, false, true},
        // The 9,000 lines after the walk ahead are enough to be taken on helpers: words the walk
        // ahead met get their ids again from the helpers' texts.
        {"three threads, the rest taken on helpers", 3, 0, false, false, true, 21000},
        {"eight threads, a stop in the rest", 8, 26000, false, false, true},
        {"eight threads, a stop in the rest taken on helpers", 8, 26000, false, false, true, 21000},
        {"a stop while walking ahead", 3, 5000, false, false, false},
        {"a line out of text order after the walk began", 3, 0, true, false, false},
        {"out of text order before the walk began", 3, 0, false, true, true},
        {"eight threads, the walk ahead on a thread of its own", 8, 0, false, false, true, 0, true},
        {"three threads, the walk ahead on a thread of its own", 3, 0, false, false, true, 0, true},
        {"on a thread of its own, a line out of text order after the walk began", 8, 0, true, false, false, 0,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TLineMade> made = make_lines(c.out_of_order_late, c.out_of_order_early);
        SetRunThreads(c.threads);
        // One walk after all the lines.
        std::unique_ptr<TConcordanceList> all = MakeConcList(fDocument);
        add_lines(*all, made, kLines);
        std::unique_ptr<TPatternsList> one_list = MakeList();
        bool one_done = false;
        TIdKeepingCounting one_counting(*one_list, one_done, false);
        one_counting.stop_at_line = c.stop_at_line;
        TDerivedListCounting* const one_lists[] = {&one_counting};
        ComputeDerivedListsTogether(one_lists, *all, u"ids", {});
        SetPanicMode(0);
        const TResult one{one_counting.ids, one_counting.texts, one_counting.counted, one_done};
        if (c.stop_at_line == 0) {
            ASSERT_GT(one.texts.size(), 10000u);
        }

        // The walk begun after 9,000 lines, ahead through pieces of them as more are added.
        std::unique_ptr<TConcordanceList> growing = MakeConcList(fDocument);
        add_lines(*growing, made, 9000);
        std::unique_ptr<TPatternsList> list = MakeList();
        bool done = false;
        TIdKeepingCounting counting(*list, done, false);
        counting.stop_at_line = c.stop_at_line;
        TDerivedListCounting* const lists[] = {&counting};
        TDerivedListsWalk walk(lists, *growing, c.own_thread);
        ASSERT_FALSE(walk.Failed());
        if (c.own_thread) {
            // The lines handed to the walk's thread as they come; held while lines are added once.
            walk.WalkWhile();
            add_lines(*growing, made, 15000);
            walk.WalkWhile();
            walk.HoldWalkAhead();
            const int32_t held_at = counting.counted;
            add_lines(*growing, made, 21000);
            EXPECT_EQ(counting.counted, held_at) << "counted while held";
            walk.WalkWhile();
            add_lines(*growing, made, kLines);
            walk.WalkWhile();
        }
        const auto walk_to = [&](int32_t row) { walk.WalkWhile([&] { return walk.Reached() < row; }); };
        if (!c.own_thread) {
            walk_to(4000);
            EXPECT_GE(walk.Reached(), 4000);
            EXPECT_LT(walk.Reached(), 9000);
            add_lines(*growing, made, 21000);
            // Through every line there (the stop of a case comes on the way).
            walk.WalkWhile();
            if (c.stop_at_line > 0 && c.stop_at_line < 21000) {
                EXPECT_TRUE(walk.Failed());
            } else {
                EXPECT_EQ(walk.Reached(), 21000);
            }
            add_lines(*growing, made, kLines);
            walk_to(c.walked_ahead_to);
        }
        // No list is finished before the walk is completed.
        EXPECT_FALSE(done);
        const bool completed = walk.Complete(u"ids", {}, {});
        SetPanicMode(0);
        SetRunThreads(0);
        EXPECT_EQ(completed, c.completed);
        if (!completed) {
            EXPECT_FALSE(done);
            continue;
        }
        EXPECT_EQ(counting.counted, one.counted);
        EXPECT_TRUE(counting.ids == one.ids);
        EXPECT_TRUE(counting.texts == one.texts);
        EXPECT_EQ(done, one.done);
        EXPECT_EQ(done, c.stop_at_line == 0);
    }
}

TEST_F(DerivedListsTogetherTest, OtherWorkOverlapsALastListGoingOnAloneAndNeverFollowsAFailure) {
    using TNotes = std::vector<std::string>;
    struct TCase {
        const char* what;
        bool a_alone;
        bool b_alone;
        bool a_finish_throws;
        bool meanwhile_throws;
        bool meanwhile_stops;
        // The finishes and the other work, in their order.
        TNotes notes;
        bool done_a;
        bool done_b;
        bool throws;
    };
    const TCase cases[] = {
        {"no list goes on alone: after every finish", false, false, false, false, false,
         {"A finish", "finished 0", "B finish", "finished 1", "meanwhile"}, true, true, false},
        {"the last goes on alone: before its finish", false, true, false, false, false,
         {"A finish", "finished 0", "meanwhile", "B finish", "finished 1"}, true, true, false},
        {"only the first goes on alone: after every finish", true, false, false, false, false,
         {"A finish", "finished 0", "B finish", "finished 1", "meanwhile"}, true, true, false},
        {"the other work fails: the lists are done, its failure goes on", false, true, false, true, false,
         {"A finish", "finished 0", "meanwhile", "B finish", "finished 1"}, true, true, true},
        {"the other work fails after the lists: they are done, its failure goes on", false, false, false, true,
         false, {"A finish", "finished 0", "B finish", "finished 1", "meanwhile"}, true, true, true},
        {"a finish before it failed: the other work does not run", false, true, true, false, false,
         {"A finish", "B finish", "finished 1"}, false, false, true},
        {"a stop during it leaves the list going on alone unfinished", false, true, false, false, true,
         {"A finish", "finished 0", "meanwhile", "B finish", "finished 1"}, true, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TNotes notes;
        std::unique_ptr<TPatternsList> list_a = MakeList();
        std::unique_ptr<TPatternsList> list_b = MakeList();
        bool done_a = false;
        bool done_b = false;
        TNotingCounting a(*list_a, u"A", done_a, notes, {49, 51}, false);
        TNotingCounting b(*list_b, u"B", done_b, notes, {48, 50}, false);
        a.goes_on_alone = c.a_alone;
        b.goes_on_alone = c.b_alone;
        a.throw_in_finish = c.a_finish_throws;
        TDerivedListCounting* const lists[] = {&a, &b};
        const auto together = [&] {
            ComputeDerivedListsTogether(
                lists, *fLines, u"A and B", [&](size_t i) { notes.push_back("finished " + std::to_string(i)); },
                [&] {
                    notes.push_back("meanwhile");
                    if (c.meanwhile_stops)
                        SetPanicMode(2);
                    if (c.meanwhile_throws)
                        throw std::runtime_error("plot failed");
                });
        };
        if (c.throws)
            EXPECT_THROW(together(), std::runtime_error);
        else
            together();
        SetPanicMode(0);
        TNotes finishes;
        for (const std::string& note : notes)
            if (note.find("finish") != std::string::npos || note == "meanwhile")
                finishes.push_back(note);
        EXPECT_EQ(finishes, c.notes);
        EXPECT_EQ(done_a, c.done_a);
        EXPECT_EQ(done_b, c.done_b);
        EXPECT_EQ(ProgressObject().Params().ShortMessage(), u"");
    }
}

// Notes the short texts shown and the overall percentages with the short text they came under.
class TNotingSink : public TProgressSink {
public:
    void Report(TProgressKind kind, const tProgressParams& params, TShellOrTool) override {
        if (kind == TProgressKind::ShortMessage)
            texts.push_back(params.ShortMessage());
        if (kind == TProgressKind::OverallPercent)
            percents.emplace_back(params.ShortMessage(), params.OverallPercent());
    }
    void Hide(TShellOrTool) override {}
    void ReportError(TProgressKind, UnicodeStringView) override {}

    std::vector<UnicodeString> texts;
    std::vector<std::pair<UnicodeString, int32_t>> percents;
};

TEST_F(DerivedListsTogetherTest, TheWalkShowsItsPercentageAndEachFinishItsListsName) {
    for (int32_t i = 3; i < 3 * kDerivedListProgressLines; ++i)
        fLines->AddLine(MakeLine(*fLines, u"a b c .", 1, 4));
    std::vector<std::string> notes;
    std::unique_ptr<TPatternsList> list_a = MakeList();
    std::unique_ptr<TPatternsList> list_b = MakeList();
    bool done_a = false;
    bool done_b = false;
    TNotingCounting a(*list_a, u"A", done_a, notes, {49, 51}, false);
    TNotingCounting b(*list_b, u"B", done_b, notes, {50, 50}, false);
    TDerivedListCounting* const lists[] = {&a, &b};
    auto owned = std::make_unique<TNotingSink>();
    TNotingSink& sink = *owned;
    SetProgressSink(std::move(owned));
    ComputeDerivedListsTogether(lists, *fLines, u"A and B", {});
    const std::vector<UnicodeString> texts = sink.texts;
    const std::vector<std::pair<UnicodeString, int32_t>> percents = sink.percents;
    SetProgressSink(nullptr);
    EXPECT_TRUE(done_a);
    EXPECT_TRUE(done_b);
    EXPECT_EQ(texts, (std::vector<UnicodeString>{u"A and B", u"A", u"B", u""}));
    // A third of the lines and two thirds, under the walk's text; the bars cleared at the end.
    const std::vector<std::pair<UnicodeString, int32_t>> expected = {
        {u"A and B", 33}, {u"A and B", 66}, {u"", 0}};
    EXPECT_EQ(percents, expected);
}

// ---- The post-pass -------------------------------------------------------------------------------

// A document whose post-pass computes the collocates, clusters and patterns one after another.
class TOneAtATimeDocument : public T_WholePhraselHolder {
public:
    explicit TOneAtATimeDocument(bool using_lemmas)
        : T_WholePhraselHolder({}, {}, {}, kConcordanceListType, false, using_lemmas, nullptr, nullptr) {}
    void ComputeCollocatesClustersAndPatterns(const std::function<void()>& meanwhile) override {
        ComputeCollocates();
        ComputeClusters(false);
        ComputePatterns();
        if (meanwhile)
            meanwhile();
    }
};

class PostPassTest : public DerivedWordIdsTest {
protected:
    // A list as saved.
    static std::string Saved(TQBBaseList& list) {
        TQBMemoryStream stream;
        EXPECT_TRUE(list.SaveToStream(stream));
        return stream.Bytes();
    }
    struct TLists {
        std::string collocates;
        std::string clusters;
        std::string patterns;
        bool collocates_done = false;
        bool clusters_done = false;
        bool patterns_done = false;
        int32_t max_clusters_found = 0;
    };
    static TLists ListsOf(T_WholePhraselHolder& doc) {
        return {Saved(*doc.CollocateList()), Saved(*doc.ClusterList()), Saved(*doc.PatternsList()),
                doc.CollocatesComputed(),    doc.ClustersComputed(),    doc.PatternsComputed(),
                doc.max_clusters_found};
    }
};

TEST_F(PostPassTest, TheOneWalkGivesTheListsEachComputationGivesAlone) {
    Choose("one.txt",
           "It was time to go. Time went by, and the time was gone. We went home at the same time as "
           "before, and it was time to go.\n");
    Choose("two.txt", "At the same time, a day went by. Every day it was time to go home; the day was long. "
                      "Time and again the same time went.\n");
    Choose("three.txt", "The Time had come. By the time we went, the day had gone, and it was time to go.\n");
    const UnicodeString lemmas = WriteText("lemmas.txt", "go -> went, gone\ntime -> times\n");
    struct TCase {
        const char* what;
        std::function<void(TConcSettingsRec32&)> settings;
        std::initializer_list<UnicodeStringView> words;
        bool lemmas = false;
    };
    const TCase cases[] = {
        {"the default settings", [](TConcSettingsRec32&) {}, {u"time"}},
        {"case-sensitive", [](TConcSettingsRec32& s) { s.Setcase_sensitive(true); }, {u"time"}},
        {"wide collocate horizons cut by sentences, narrow clusters of many sizes",
         [](TConcSettingsRec32& s) {
             s.SetCollocateHorizons(kHorizonLeft, 8);
             s.SetCollocateHorizons(kHorizonRight, 8);
             s.Setcollocate_stop_at(2);
             s.Setcluster_minimum_words(2);
             s.Setcluster_maximum_words(5);
             s.Setcluster_minimum_frequency(1);
             s.Setcluster_horizons(kHorizonLeft, 4);
             s.Setcluster_horizons(kHorizonRight, 1);
         },
         {u"time"}},
        {"narrow collocate horizons, two search words apart",
         [](TConcSettingsRec32& s) {
             s.SetCollocateHorizons(kHorizonLeft, 1);
             s.SetCollocateHorizons(kHorizonRight, 1);
             s.Setmerge_search_words_for_collocates(false);
         },
         {u"time", u"day"}},
        {"a lemma list", [](TConcSettingsRec32&) {}, {u"time", u"go"}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ChangeConcSettings([&](TConcSettingsRec32& s) {
            s = DefaultConcSettings();
            s.Setentries_wanted(1000);
            c.settings(s);
        });
        ClearOne(kToolConcordance, lmsLemmaList);
        if (c.lemmas) {
            ASSERT_TRUE(LoadedOne(kToolConcordance, lemmas, lmsLemmaList, {}, {}, 0x0409));
        }
        T_WholePhraselHolder doc({}, {}, {}, kConcordanceListType, false, c.lemmas, nullptr, nullptr);
        ASSERT_TRUE(Run(doc, c.words));
        const TLists walked = ListsOf(doc);
        EXPECT_TRUE(walked.collocates_done);
        EXPECT_TRUE(walked.clusters_done);
        EXPECT_TRUE(walked.patterns_done);
        EXPECT_GT(doc.CollocateList()->Count(), 0);
        EXPECT_GT(doc.ClusterList()->Count(), 0);
        EXPECT_GT(doc.PatternsList()->Count(), 0);
        // The same run with the three lists computed one after another, on the lines in the same
        // order (before the first sort).
        TOneAtATimeDocument one_at_a_time(c.lemmas);
        ASSERT_TRUE(Run(one_at_a_time, c.words));
        const TLists alone = ListsOf(one_at_a_time);
        EXPECT_TRUE(alone.collocates == walked.collocates) << "the collocates as saved";
        EXPECT_TRUE(alone.clusters == walked.clusters) << "the clusters as saved";
        EXPECT_TRUE(alone.patterns == walked.patterns) << "the patterns as saved";
        EXPECT_EQ(alone.max_clusters_found, walked.max_clusters_found);
        EXPECT_TRUE(alone.collocates_done);
        EXPECT_TRUE(alone.clusters_done);
        EXPECT_TRUE(alone.patterns_done);
    }
}

TEST_F(PostPassTest, AStopInTheWalkLeavesTheThreeListsUnfinishedWithWhatWasCounted) {
    // Texts of a word of their own and the search word.
    constexpr int32_t kTexts = 40;
    for (int32_t i = 0; i < kTexts; ++i)
        Choose("t" + std::to_string(i) + ".txt", "w" + std::to_string(i) + " time\n");
    ChangeConcSettings([](TConcSettingsRec32& s) {
        s.Setminimum_frequency(1);
        s.Setminimum_texts(1);
    });
    auto doc = NewDocument();
    // The stop comes early in the walk.
    int32_t walked = 0;
    SetYieldHook([&] {
        if (ProgressObject().Params().ShortMessage() == _QBCollocatesClustersAndPatterns && ++walked == 10)
            SetPanicMode(2);
    });
    Run(*doc, {u"time"});
    SetYieldHook({});
    SetPanicMode(0);
    ASSERT_EQ(doc->ConcordanceList().Count(), kTexts);
    EXPECT_FALSE(doc->CollocatesComputed());
    EXPECT_FALSE(doc->ClustersComputed());
    EXPECT_FALSE(doc->PatternsComputed());
    // The lines counted before the stop became rows, the last line not.
    std::set<UnicodeString> collocates;
    for (int32_t row = 0; row < doc->CollocateList()->Count(); ++row)
        collocates.insert(doc->CollocateList()->Collocate(row)->data.w);
    EXPECT_EQ(collocates.count(u"W0"), 1u);
    EXPECT_EQ(collocates.count(u"W39"), 0u);
    ASSERT_GT(doc->PatternsList()->Count(), 0);
    const int32_t nodes = doc->PatternsList()->PatternData(0).freqs[PatternIndexOfCode(50)];
    EXPECT_GE(nodes, 1);
    EXPECT_LT(nodes, kTexts);
}

} // namespace
} // namespace phrasel::testing
