// The search by candidates first against the full search: the same texts are run both ways and
// must give the same lines (positions, hit lengths, word, sentence and paragraph numbers and
// lengths, line text, tag context) and the same word counts for every text.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/file_processor.h"
#include "tests/engine/conc_document_test_support.h"
#include "tests/text/reading_test_support.h"
#include "text/preprocessing.h"
#include "text/tag_handler.h"
#include "text/tag_lists.h"
#include "text/text_reader.h"

namespace phrasel {
namespace {

using testing::Encoded;
using testing::TTestEncoding;

struct TText {
    std::string name;
    std::string bytes;
};

struct TRunCase {
    std::string title;
    std::vector<TText> texts;
    std::vector<UnicodeString> words;
    // Chunk size for the run (0: the normal one).
    uint32_t chunk_size = 0;
    // Whether some chunk must be passed without its search (false where today's path is chosen).
    bool some_chunk_passed = true;
    // Characters allowed inside words (the text settings'), when set.
    UnicodeString allowables;
    // Whether some of them must be prepared without their sentence ends.
    bool sentence_ends_left_out = true;
    // The other text settings the words depend on.
    bool middle_chars_in_numbers = false;
    bool symbols_at_end = false;
    bool symbols_at_start = false;
};

// Everything a run gives that the two ways must agree on, as text.
struct TRunResult {
    std::vector<std::string> lines;
    std::vector<int32_t> words_of_texts;
    int64_t chunks_passed = 0;
    int64_t counted_from_text = 0;
    int64_t without_sentence_ends = 0;
    int64_t reads_again = 0;
};

std::string Describe(const TConcordanceList& list, int32_t row) {
    const TPhraselEntryRec& r = list.Line(row)->data();
    std::string s = "file " + std::to_string(r.filename_num) + " sw " + std::to_string(r.sw_number) + " byte " +
                    std::to_string(r.byte_position) + " chars " + std::to_string(r.hit_characters) + " word " +
                    std::to_string(r.word_num) + " pct " + std::to_string(r.percent_of_file) + " mid " +
                    std::to_string(r.midpoint) + " sw " + std::to_string(r.sw_starts) + "-" +
                    std::to_string(r.sw_finishes) + " stats";
    const TSearchStatsRec& e = r.extras;
    s += " " + std::to_string(e.words);
    for (int32_t k = 1; k <= kTextUnitKinds; ++k)
        s += " [" + std::to_string(e.UnitNumber(k)) + "," + std::to_string(e.PositionInUnit(k)) + "," +
             std::to_string(e.UnitLength(k)) + "]";
    s += " line \"" + UnicodeToUTF8(r.conc_line.ToString()) + "\" context \"" + UnicodeToUTF8(r.TagContext()) + "\"";
    return s;
}

class CandidatesFirstTest : public testing::TDocumentTest {
protected:
    void TearDown() override {
        SetSearchingByCandidatesFirst(true);
        SetChunkSizeForTests(0);
        testing::TDocumentTest::TearDown();
    }

    TRunResult RunOnce(const TRunCase& c, bool candidates_first) {
        SetSearchingByCandidatesFirst(candidates_first);
        SetChunkSizeForTests(c.chunk_size);
        {
            textsett_rec32 settings;
            GetTextSettings(settings);
            if (!c.allowables.empty())
                settings.Setsymbols_as_characters(c.allowables);
            settings.Setmiddle_chars_in_numbers(c.middle_chars_in_numbers);
            settings.Setsymbols_at_end(c.symbols_at_end);
            settings.Setsymbols_at_start(c.symbols_at_start);
            SetTextSettings(settings);
        }
        fChosen.ClearThem();
        for (const TText& t : c.texts)
            Choose(t.name, t.bytes);
        const uint32_t lcid = 0x0409;
        TTagsToTranslateList entity_tags(kToolConcordance, lcid, 1252);
        TPhraselTextTagHandler tag_handler(kToolConcordance, lcid, 1252);
        tag_handler.ReloadTagLists(entity_tags);
        T_WholePhraselHolder doc(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{}, TOnFileInformation{},
                                 kConcordanceListType, false, false, &tag_handler, &entity_tags);
        // The words parsed as a run parses them, with the text settings' ignore tags.
        textsett_rec32 text_settings;
        GetTextSettings(text_settings);
        TSearchWordItems items(IgnoreTagsOfTextSettings(text_settings), lcid, true);
        for (const UnicodeString& w : c.words)
            items.AddASearchWord(w);
        const int64_t passed_before = ChunksPassedWithoutSearching();
        const int64_t from_text_before = ChunksCountedFromText();
        const int64_t without_before = ChunksPreparedWithoutSentenceEnds();
        const int64_t again_before = ReadsAgainForUnits();
        int32_t converted = 0;
        EXPECT_TRUE(doc.MakeConcordance({}, {}, fChosen, items, nullptr, nullptr, nullptr, 0, converted,
                                        kConcordanceListType, bm_no_batch, false))
            << c.title;
        TRunResult result;
        result.chunks_passed = ChunksPassedWithoutSearching() - passed_before;
        result.counted_from_text = ChunksCountedFromText() - from_text_before;
        result.without_sentence_ends = ChunksPreparedWithoutSentenceEnds() - without_before;
        result.reads_again = ReadsAgainForUnits() - again_before;
        const TConcordanceList& list = doc.ConcordanceList();
        for (int32_t row = 0; row < list.Count(); ++row)
            result.lines.push_back(Describe(list, row));
        for (int32_t i = 0; i < fChosen.FileCount(); ++i)
            result.words_of_texts.push_back(fChosen.GetFileRec(i).words());
        SetChunkSizeForTests(0);
        return result;
    }

    void ExpectBothWaysAlike(const TRunCase& c) {
        SCOPED_TRACE(c.title);
        const TRunResult full = RunOnce(c, false);
        const TRunResult fast = RunOnce(c, true);
        EXPECT_EQ(full.chunks_passed, 0);
        EXPECT_EQ(full.without_sentence_ends, 0);
        EXPECT_EQ(full.reads_again, 0);
        EXPECT_LE(fast.without_sentence_ends, fast.chunks_passed);
        if (c.some_chunk_passed) {
            EXPECT_GT(fast.chunks_passed, 0);
            EXPECT_EQ(fast.without_sentence_ends > 0, c.sentence_ends_left_out);
        } else {
            EXPECT_EQ(fast.chunks_passed, 0);
        }
        EXPECT_EQ(fast.lines, full.lines);
        EXPECT_EQ(fast.words_of_texts, full.words_of_texts);
        EXPECT_EQ(fast.words_of_texts.size(), c.texts.size());
    }
};

// Prose with sentence ends of every sort, abbreviations, numbers, quotes, paragraphs and line
// breaks of each kind, allowed characters inside words and markup.
const char16_t kProse[] =
    u"Mr. Smith met Dr. Jones at 3.14 p.m. on Jan. 7. The old\nman said: \"Well-known? Don't!\" "
    u"Then\r\nnothing.\r\n\r\nA new paragraph begins here... and goes on; it ends?  Yes!\n"
    u"<p>Tagged <b>text</b> stands here.</p> Numbers 1,000 and 10:30 stay.\n\n"
    u"L\u2019\u00e9t\u00e9 est l\u00e0. \u00c9T\u00c9 aussi\u3002 Fin.";

UnicodeString WithWordAt(UnicodeStringView text, UnicodeStringView word, size_t place) {
    UnicodeString s(text);
    place = std::min(place, s.size());
    s.insert(place, UnicodeString(word) + u" ");
    return s;
}

TEST_F(CandidatesFirstTest, EveryEncodingGivesTheLinesAndWordsOfTheFullSearch) {
    for (const TTestEncoding e : {TTestEncoding::k8Bit, TTestEncoding::kUTF8, TTestEncoding::kUTF8Signed,
                                  TTestEncoding::kUTF16LE, TTestEncoding::kUTF16BE}) {
        TRunCase c;
        c.title = testing::EncodingName(e);
        c.words = {u"quixotic"};
        // Hits at the start, inside, at the very end (no line break after it), in each case form;
        // and texts without any.
        c.texts = {{"a.txt", Encoded(WithWordAt(kProse, u"Quixotic", 0), e)},
                   {"b.txt", Encoded(kProse, e)},
                   {"c.txt", Encoded(WithWordAt(kProse, u"QUIXOTIC", 40), e)},
                   {"d.txt", Encoded(UnicodeString(kProse) + u" quixotic", e)},
                   {"e.txt", Encoded(UnicodeString(kProse) + u"\nquestion quiz", e)},
                   {"f.txt", Encoded(u" \n", e)},
                   {"g.txt", Encoded(u"quixotic", e)}};
        ExpectBothWaysAlike(c);
    }
}

TEST_F(CandidatesFirstTest, PhrasesSeveralWordsAndCaseSensitiveWordsGiveTheFullSearchsLines) {
    const std::vector<TText> texts = {{"a.txt", UnicodeToUTF8(kProse)},
                                      {"b.txt", "The old\r\nman and the OLD MAN.\n"},
                                      {"c.txt", "no such phrase here\n"},
                                      {"d.txt", "Zephyr and zephyrs. A quixotic zephyr.\n"}};
    for (const std::vector<UnicodeString>& words :
         {std::vector<UnicodeString>{u"old man"}, std::vector<UnicodeString>{u"quixotic", u"zephyr"},
          std::vector<UnicodeString>{u"==Zephyr"}, std::vector<UnicodeString>{u"été"},
          std::vector<UnicodeString>{u"zephyr*"}, std::vector<UnicodeString>{u"well-known"}}) {
        TRunCase c;
        c.title = UnicodeToUTF8(words.front());
        c.words = words;
        c.texts = texts;
        ExpectBothWaysAlike(c);
    }
}

TEST_F(CandidatesFirstTest, AllowedCharactersThatEndSentencesKeepTheSentenceEnds) {
    // An allowed full stop joins "end.Next" into one word only where the sentence-end walk has
    // not marked it: with one allowed, every chunk is prepared with its sentence ends.
    // Where the walk has marked a sentence end ("end.Next", "here!Yes") an allowed character
    // joins nothing; before a small letter it joins two words into one.
    const std::vector<TText> texts = {{"a.txt", "The end.Next one don't.Stop here. quixotic\n"},
                                      {"b.txt", "Another end.next text, it's here!yes. And end.Next one here!Yes.\n"},
                                      {"c.txt", UnicodeToUTF8(kProse)}};
    std::vector<int32_t> words_without;
    for (const UnicodeString& allowed : {UnicodeString(u"'"), UnicodeString(u".'"), UnicodeString(u"!'")}) {
        TRunCase c;
        c.title = "allowed " + UnicodeToUTF8(allowed);
        c.words = {u"quixotic"};
        c.texts = texts;
        c.allowables = allowed;
        c.sentence_ends_left_out = allowed == u"'";
        // Of the second text: 13 words, one fewer where "end.next" or "here!yes" is one word.

        ExpectBothWaysAlike(c);
        words_without.push_back(RunOnce(c, true).words_of_texts[1]);
    }
    EXPECT_EQ(words_without, (std::vector<int32_t>{13, 12, 12}));
}

TEST_F(CandidatesFirstTest, ATextWithTheRarestLetterButNotTheWordIsPassedOnlyWithoutMarkup) {
    // Without markup a word's letters must stand together: "quite a question" holds every letter
    // of "quixotic" but not the word. With markup, which a hit may hold between two letters
    // ("qui<b>xotic"), the text is searched the whole way, wherever the markup stands.
    TRunCase c;
    c.title = "markup";
    c.words = {u"quixotic"};
    c.texts = {{"a.txt", "quite a question, six exotic ones\n"},
               {"b.txt", "A qui<b>xotic</b> idea. And quite a question.\n"},
               {"c.txt", "quite <i>a</i> question\n"},
               {"d.txt", "quite a question, then <i>markup</i> and more\n"},
               {"e.txt", "<i>markup</i> then quite a question\n"}};
    ExpectBothWaysAlike(c);
    const TRunResult fast = RunOnce(c, true);
    EXPECT_EQ(fast.chunks_passed, 1);
    ASSERT_EQ(fast.lines.size(), 1u);
    EXPECT_NE(fast.lines[0].find("line \"A qui<b>xotic idea."), std::string::npos) << fast.lines[0];
}

TEST_F(CandidatesFirstTest, WordsThatNeedTheWholeTextKeepTheFullSearch) {
    // A leading wildcard, a number wildcard and typed tags: every chunk is searched the whole way.
    for (const UnicodeString& word : {UnicodeString(u"*otic"), UnicodeString(u"#"), UnicodeString(u"<b>"),
                                    UnicodeString(u"x</b>")}) {
        TRunCase c;
        c.title = UnicodeToUTF8(word);
        c.words = {word};
        c.texts = {{"a.txt", UnicodeToUTF8(kProse)}, {"b.txt", "exotic 42 <b>x</b>\n"}};
        c.some_chunk_passed = false;
        ExpectBothWaysAlike(c);
    }
}

TEST_F(CandidatesFirstTest, TextsOfManyChunksKeepTheirWordAndUnitNumbers) {
    // Small chunks: earlier chunks give their unit numbers to the later ones, searched or read
    // again after being passed; the last chunk of a text may be passed. Words are cut across chunks, and hits
    // lie in the first, a middle and no chunk, and where a unit open at a hit ends in a later
    // chunk.
    std::string long_word(150, 'w');
    const std::string prose = UnicodeToUTF8(kProse);
    TRunCase c;
    c.title = "small chunks";
    c.chunk_size = 64;
    c.words = {u"quixotic"};
    c.texts = {{"a.txt", "quixotic " + prose + " " + prose},
               {"b.txt", prose + " quixotic " + prose},
               {"c.txt", prose + " " + long_word + " end. " + prose},
               {"d.txt", "A quixotic sentence that goes on " + long_word + " and on. Next one.\n" + prose},
               {"e.txt", long_word + long_word}};
    ExpectBothWaysAlike(c);
}

TEST_F(CandidatesFirstTest, ChunksPassedBeforeAHitAreReadAgainForTheirUnits) {
    // Small chunks: chunks before a text's last are passed without their units, and a later hit
    // has the text read again from the first of them. Hits after several passed chunks, in the
    // last chunk only, in a sentence and a paragraph that began in a passed chunk, a hit in the
    // first chunk and another later, words cut across chunks; and a text with no hit, whose every
    // chunk is passed.
    const std::string prose = UnicodeToUTF8(kProse);
    const std::string long_word(150, 'w');
    for (const TTestEncoding e : {TTestEncoding::kUTF8, TTestEncoding::kUTF16LE, TTestEncoding::k8Bit}) {
        TRunCase c;
        c.title = testing::EncodingName(e);
        c.chunk_size = 64;
        c.words = {u"quixotic"};
        const auto text = [&](const std::string& utf8) { return Encoded(UTF8ToUnicode(utf8), e); };
        c.texts = {{"a.txt", text(prose + " " + prose + " " + prose + "\nquixotic\n" + prose)},
                   {"b.txt", text(prose + " " + prose + " " + prose)},
                   {"c.txt", text(prose + " " + prose + " Quixotic")},
                   {"d.txt", text(prose + " A sentence that " + long_word + " goes on, quixotic, and ends. " + prose)},
                   {"e.txt", text("quixotic " + prose + " " + prose + " " + prose + " QUIXOTIC " + prose + " " +
                                  long_word + long_word)}};
        ExpectBothWaysAlike(c);
        const TRunResult fast = RunOnce(c, true);
        // Each text whose hit follows a passed chunk is read again (a.txt, c.txt, d.txt, and
        // e.txt from the chunk after its first hit).
        EXPECT_GE(fast.reads_again, 3) << c.title;
        // b.txt alone has more chunks passed than there are texts.
        EXPECT_GT(fast.chunks_passed, static_cast<int64_t>(c.texts.size()));
    }
}

TEST_F(CandidatesFirstTest, ChunksAfterAHitArePassedAndTheLinesKeepTheirUnits) {
    // Small chunks: a line's units end or are cut where its chunk ends, so the chunks after a hit
    // need only their words until the next candidate. Hits in a text's first chunk with none
    // after; two hits in one chunk; a hit whose sentence and paragraph run on over several later
    // chunks; a second hit after passed chunks (read again from the chunk after the first); a hit
    // in a tag's text and one beside a tag; a hit at a text's very end.
    const std::string prose = UnicodeToUTF8(kProse);
    const std::string long_word(150, 'w');
    for (const TTestEncoding e : {TTestEncoding::kUTF8, TTestEncoding::kUTF16LE, TTestEncoding::k8Bit}) {
        const auto text = [&](const std::string& utf8) { return Encoded(UTF8ToUnicode(utf8), e); };
        TRunCase alone;
        alone.title = std::string("hit first, none after, ") + testing::EncodingName(e);
        alone.chunk_size = 64;
        alone.words = {u"quixotic"};
        alone.texts = {{"a.txt", text("quixotic " + prose + " " + prose + " " + prose)}};
        ExpectBothWaysAlike(alone);
        const TRunResult fast = RunOnce(alone, true);
        // Every chunk after the first is passed, and nothing is read again.
        EXPECT_GE(fast.chunks_passed, 5) << alone.title;
        EXPECT_EQ(fast.reads_again, 0) << alone.title;

        TRunCase c;
        c.title = std::string("hits then passed chunks, ") + testing::EncodingName(e);
        c.chunk_size = 64;
        c.words = {u"quixotic"};
        c.texts = {{"a.txt", text("Quixotic, quixotic. " + prose + " " + prose)},
                   {"b.txt", text("A quixotic sentence that goes on " + long_word + " and " + long_word +
                                  " and on, and on. Next one.\n" + prose)},
                   {"c.txt", text("quixotic " + prose + " " + prose + " " + prose + " QUIXOTIC " + prose + " " +
                                  prose + " quixotic.")},
                   {"d.txt", text("<b>quixotic</b> <i>x</i>quixotic " + prose + " " + prose + "\n\nquixotic")},
                   {"e.txt", text(prose + " quixotic " + prose + " " + prose + " " + long_word)}};
        ExpectBothWaysAlike(c);
    }
}

TEST_F(CandidatesFirstTest, IgnoreTagsAreMarkedInAChunkAfterChunksWithoutAny) {
    // Chunks without a tag, then one with tags: their words and the hit's word number are those of
    // the same text read as one chunk (a tag read as text would add the words "b" and "i").
    TRunCase c;
    c.title = "tags after chunks without";
    c.words = {u"quixotic"};
    c.texts = {{"a.txt", "one two three four five six seven eight nine ten eleven twelve\n"
                         "thirteen fourteen fifteen sixteen seventeen eighteen nineteen\n"
                         "<b>x</b> quixotic <i>y</i> z\n"}};
    c.some_chunk_passed = false;
    const TRunResult whole = RunOnce(c, true);
    c.chunk_size = 64;
    const TRunResult chunked = RunOnce(c, true);
    EXPECT_EQ(chunked.words_of_texts, (std::vector<int32_t>{23}));
    EXPECT_EQ(chunked.words_of_texts, whole.words_of_texts);
    ASSERT_EQ(chunked.lines.size(), 1u);
    ASSERT_EQ(whole.lines.size(), 1u);
    EXPECT_NE(chunked.lines[0].find(" word 21 "), std::string::npos) << chunked.lines[0];
    EXPECT_NE(whole.lines[0].find(" word 21 "), std::string::npos) << whole.lines[0];
}

TEST_F(CandidatesFirstTest, PassedTextsCountTheWordsOfTheFullSearchUnderEverySetting) {
    // Texts without the search word have only their words counted: with letters beyond ASCII,
    // pairs, NULs, allowed characters, separators between digits of every script and runs of them,
    // at every place of the counting blocks, at a text's (and a chunk's) start and end, under each
    // setting the words depend on (allowed characters, separators in numbers, symbols at either
    // end of a word).
    const std::vector<UnicodeString> bodies = {
        u"plain words only, nothing else at all here and there",
        u"don't won't 'tis dogs' rock-'n'-roll -- ''' '-' x'y",
        u"3.14 1,000 10:30 a.b 4. .5 6..7 8,,9 0:: \u0663.\u0661\u0664 \u0663\u066B\u0661 7\u066C0",
        u"caf\u00e9 na\u00efve \u00c9T\u00c9 \u03b1\u03b2\u03b3 \u0645\u0631\u062d\u0628\u0627 \u4e2d\u6587",
        u"pairs \U0001F600\U0001F600 x\U0001D400y \U00010400word",
        UnicodeString(u"nul") + u'\0' + u"inside" + u'\0' + u'\0' + u"words",
        u"'leading and trailing'",
        u"...........................................'a'.................................",
        u"mixed \u00e9' 'x 1.\u00e9 \u00e9.1 \u0663.2 a\u2019b",
    };
    struct TSetting {
        const char* name;
        const char16_t* allowables;
        bool numbers, at_end, at_start;
    };
    const TSetting settings[] = {{"apostrophe", u"'", false, false, false},
                                 {"apostrophe and hyphen in numbers", u"'-", true, false, false},
                                 {"symbols at the ends", u"'-.", true, true, true},
                                 {"beyond ASCII", u"'\u2019\u00b7", true, true, false}};
    for (const TSetting& setting : settings)
        for (const uint32_t chunk : {0u, 64u}) {
            TRunCase c;
            c.title = std::string(setting.name) + " chunk " + std::to_string(chunk);
            c.words = {u"quixotic"};
            c.allowables = setting.allowables;
            c.middle_chars_in_numbers = setting.numbers;
            c.symbols_at_end = setting.at_end;
            c.symbols_at_start = setting.at_start;
            c.chunk_size = chunk;
            for (size_t b = 0; b < bodies.size(); ++b)
                for (const size_t pad : {0u, 15u, 16u, 17u, 31u}) {
                    const UnicodeString text =
                        UnicodeString(pad, b % 2 ? u'w' : u' ') + bodies[b] + UnicodeString(pad % 5, u'z');
                    const TTestEncoding e =
                        (b + pad) % 3 == 0 ? TTestEncoding::kUTF16LE : TTestEncoding::kUTF8;
                    c.texts.push_back(
                        {"t" + std::to_string(b) + "_" + std::to_string(pad) + ".txt", Encoded(text, e)});
                }
            // A text with markup.
            c.texts.push_back({"m.txt", "a <b>tag</b> here\n"});
            // An allowed full stop may end a sentence: those chunks keep the whole pipeline.
            const bool allowed_sentence_end =
                UnicodeStringView(setting.allowables).find(u'.') != UnicodeStringView::npos;
            c.sentence_ends_left_out = !allowed_sentence_end;
            ExpectBothWaysAlike(c);
            // No text holds a "q": every text's last chunk is passed (a run may read a text twice).
            const TRunResult run = RunOnce(c, true);
            EXPECT_GE(run.chunks_passed, static_cast<int64_t>(c.texts.size()));
            // Where the allowables are ASCII and no allowed character ends a sentence, the words of
            // chunks without markup are counted from the text.
            if (!allowed_sentence_end && PlainTextCountApplies(setting.allowables)) {
                EXPECT_GT(run.counted_from_text, 0) << c.title;
            }
        }
}

TEST_F(CandidatesFirstTest, GeneratedTextsGiveTheLinesAndWordsOfTheFullSearch) {
    const std::vector<UnicodeString> tokens = {
        u"the",  u"The", u"quixotic", u"QUIXOTIC", u"quiz", u".",      u"?",      u"!",     u",",
        u"3.14", u"'",   u"don't",    u"-",        u"\n",   u"\r\n",   u"\n\n",   u"<b>",   u"</b>",
        u"<i>x", u" ",   u"  ",       u"\u00e9t\u00e9", u"\u2019", u"\u201d", u"Mr.",  u"&amp;"};
    std::mt19937 rng(29);
    for (int32_t round = 0; round < 6; ++round) {
        TRunCase c;
        c.title = "round " + std::to_string(round);
        c.words = round % 2 ? std::vector<UnicodeString>{u"quixotic"} : std::vector<UnicodeString>{u"quixotic", u"quiz"};
        c.chunk_size = round >= 4 ? 200 : 0;
        for (int32_t t = 0; t < 12; ++t) {
            UnicodeString text;
            const uint32_t length = rng() % 400;
            for (uint32_t k = 0; k < length; ++k) {
                const UnicodeString& token = tokens[rng() % tokens.size()];
                // The search words are rare: most texts hold none.
                if ((token.starts_with(u"qu") || token.starts_with(u"QU")) && (t % 3 != 0 || rng() % 8 != 0))
                    continue;
                text += token;
                if (rng() % 2)
                    text += u' ';
            }
            const auto e = static_cast<TTestEncoding>(rng() % 5);
            c.texts.push_back({"t" + std::to_string(t) + (t % 4 == 3 ? ".htm" : ".txt"), Encoded(text, e)});
        }
        ExpectBothWaysAlike(c);
    }
}

TEST_F(CandidatesFirstTest, LongTextsCountedWhileDecodedGiveTheWordsOfTheFullSearch) {
    // Texts long enough to be counted stretch by stretch as they are decoded, in every encoding:
    // letters beyond ASCII (one and more bytes in UTF-8), CRLF line breaks, allowed characters,
    // NULs; the search word, a tag or an ignore-tag start only far into the text (after many
    // stretches, so the count ahead is given up late), or nowhere; whole texts in one chunk and
    // in chunks of 100,000 bytes.
    const UnicodeString prose =
        u"Mr. Smith met Dr. Jones at 3.14 p.m. on Jan. 7. The old\nman said: \"Well-known? Don't!\" "
        u"Then\r\nnothing.\r\n\r\nA new paragraph begins here... and goes on; it ends?  Yes!\n"
        u"Numbers 1,000 and 10:30 stay. L\u2019\u00e9t\u00e9 est l\u00e0. \u00c9T\u00c9 aussi. Fin.\r\n";
    const auto repeated = [&](size_t times) {
        UnicodeString s;
        for (size_t k = 0; k < times; ++k)
            s += prose;
        return s;
    };
    UnicodeString with_nuls = repeated(900);
    for (size_t k = 777; k < with_nuls.size(); k += 4099)
        with_nuls[k] = u'\0';
    for (const uint32_t chunk : {0u, 100000u}) {
        for (const TTestEncoding e : {TTestEncoding::k8Bit, TTestEncoding::kUTF8, TTestEncoding::kUTF8Signed,
                                      TTestEncoding::kUTF16LE, TTestEncoding::kUTF16BE}) {
            TRunCase c;
            c.title = std::string(testing::EncodingName(e)) + " chunk " + std::to_string(chunk);
            c.chunk_size = chunk;
            c.words = {u"quixotic"};
            c.allowables = u"'-";
            c.middle_chars_in_numbers = true;
            c.texts = {{"none.txt", Encoded(repeated(1500), e)},
                       {"late.txt", Encoded(repeated(1200) + u"A quixotic end.\n" + repeated(3), e)},
                       {"middle.txt", Encoded(repeated(700) + u" QUIXOTIC " + repeated(700), e)},
                       {"tag.txt", Encoded(repeated(1100) + u"<b>bold</b> words\n" + repeated(40), e)},
                       {"nuls.txt", Encoded(with_nuls, e)},
                       {"short.txt", Encoded(repeated(2), e)}};
            ExpectBothWaysAlike(c);
        }
    }
}

} // namespace
} // namespace phrasel
