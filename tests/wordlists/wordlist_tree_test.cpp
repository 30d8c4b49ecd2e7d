// Tests of the word-counting tree: words cut from prepared buffers (numbers, word lengths, tags,
// blanked characters, text markers), the standardised type/token chunks against a plain count,
// unit lengths across buffers, and the walk into a word list with and without the user filter.

#include "wordlists/wordlist_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <tuple>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/lemmatiser.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/tool_names.h"
#include "platform/user_filter.h"
#include "tests/support/temp_home.h"
#include "tests/text/search_test_buffer.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "text/tag_handler.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {
namespace {

using testing::TTestBuffer;

// Marker codes of the buffers below.
constexpr int32_t kSentenceStart = 14;
constexpr int32_t kSentenceEnd = 15;
constexpr int32_t kParagraphStart = 16;
constexpr int32_t kParagraphEnd = 17;
constexpr int32_t kHeadingStart = 18;
constexpr int32_t kHeadingEnd = 19;

// Counts one buffer as word-list making hands it over: its marker counts first.
// The tree's types in their walk's order, each as "word frequency/texts".
std::vector<std::string> WalkedRows(const TWordlistParentTree& tree) {
    std::vector<std::string> rows;
    tree.Traverse([&rows](const TWLWalkedType& type) {
        rows.push_back(UnicodeToUTF8(UnicodeString(type.word)) + " " + std::to_string(type.frequency) + "/" +
                       std::to_string(type.n_files));
    });
    return rows;
}

void Feed(TWordlistParentTree& tree, TTestBuffer& buffer) {
    std::vector<uint16_t>& kinds = buffer.Kinds();
    TTagsFoundArray found{};
    for (int32_t i = 0; i < buffer.Characters(); ++i) {
        const int32_t code = kinds[static_cast<size_t>(i)] - kKindMarkerFirst;
        if (code >= 14 && code <= 21)
            ++found[static_cast<size_t>(code - 14)];
    }
    tree.SetArrayOfTagsFound(found);
    UnicodeString text = buffer.Text();
    ASSERT_TRUE(tree.Processed_Buffer(text.data(), kinds.data(), buffer.Characters(), 0, true));
}

// The word list as "word|prefix f/n" lines in its row order.
std::vector<std::string> Rows(TQBWordList& list) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < list.Count(); ++r) {
        const TWordlist_entry_rec& e = list.WordEntry(r)->Data();
        rows.push_back(UnicodeToUTF8(e.w) + (e.prefix.empty() ? "" : "|" + UnicodeToUTF8(e.prefix)) + " " +
                       std::to_string(e.f) + "/" + std::to_string(e.n_files));
    }
    return rows;
}

class WordlistTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        ResetDialogsForTests();
        ResetUserFilterReportsForTests();
        auto service = std::make_unique<TScriptedDialogService>();
        fDialogs = service.get();
        SetDialogService(std::move(service));
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        fDocument->WordlistSettings.Setmin_word_length(1);
        fDocument->WordlistSettings.Setmax_word_length(50);
        fDocument->WordlistSettings.Setmin_word_frequency(1);
        fDocument->WordlistSettings.Setmax_word_frequency(INT32_MAX);
        fDocument->WordlistSettings.Settoken_limit(1000);
    }
    void TearDown() override {
        fDocument.reset();
        ResetDialogsForTests();
        ResetUserFilterReportsForTests();
        InstallSettingsLibrary(nullptr);
    }
    void SetSetting(const char* section, const char* key, UnicodeStringView value) {
        ASSERT_TRUE(SettingsLibrary().Settings().SetValue(section, key, value));
    }

    testing_support::TTempHome fHome;
    TScriptedDialogService* fDialogs = nullptr;
    std::unique_ptr<T_WholeWordlistHolder> fDocument;
};

// ---- One buffer: what is counted ----------------------------------------------------------------

struct TBufferCase {
    const char* name;
    std::function<void(TTestBuffer&)> build;
    // Changes to the document's rules before the tree is made.
    std::function<void(T_WholeWordlistHolder&)> rules;
    std::vector<std::string> rows;
    // The text's token count (wd_contagems[0]) and numbers removed.
    int32_t tokens;
    int32_t numbers_removed;
    // Sentences, paragraphs and headings recorded: count and mean length.
    std::array<std::pair<int32_t, float>, 3> units;
};

auto Text(UnicodeStringView text) {
    return [t = UnicodeString(text)](TTestBuffer& b) { b.Add(t); };
}
auto KeepRules() {
    return [](T_WholeWordlistHolder&) {};
}
const UnicodeString kSixtyLetters(60, u'x');

TEST_F(WordlistTreeTest, OneBufferCountsWhatTheRulesSay) {
    const std::pair<int32_t, float> none{0, 0.0f};
    const TBufferCase cases[] = {
        {"numbers become # and leave the token count",
         Text(u"we saw 42 cats and 3d films at 42"),
         KeepRules(),
         {"# 3/1", "and 1/1", "at 1/1", "cats 1/1", "films 1/1", "saw 1/1", "we 1/1"},
         6,
         3,
         {none, none, none}},
        {"numbers kept as words",
         Text(u"we saw 42 cats and 3d films at 42"),
         [](T_WholeWordlistHolder& d) { d.TextSettings().Setnumbers_included(true); },
         {"3d 1/1", "42 2/1", "and 1/1", "at 1/1", "cats 1/1", "films 1/1", "saw 1/1", "we 1/1"},
         9,
         0,
         {none, none, none}},
        {"a word at the maximum length stays whole, one longer is cut with +",
         Text(u"abcde abcdef abcdefg"),
         [](T_WholeWordlistHolder& d) { d.WordlistSettings.Setmax_word_length(5); },
         {"abcd+ 2/1", "abcde 1/1"},
         3,
         0,
         {none, none, none}},
        {"a word longer than 50 letters is counted",
         Text(u"short " + kSixtyLetters),
         [](T_WholeWordlistHolder& d) { d.WordlistSettings.Setmax_word_length(100); },
         {"short 1/1", std::string(60, 'x') + " 1/1"},
         2,
         0,
         {none, none, none}},
        {"words shorter than the minimum are dropped",
         Text(u"a an the a cat"),
         [](T_WholeWordlistHolder& d) { d.WordlistSettings.Setmin_word_length(3); },
         {"cat 1/1", "the 1/1"},
         2,
         0,
         {none, none, none}},
        {"trailing and leading tags become the prefix",
         [](TTestBuffer& b) {
             b.Add(u"the ").Add(u"dog").AddWithKind(u"<NN>", kKindFirstKeptTag).Add(u" ran ");
             b.AddWithKind(u"<NN>", kKindFirstKeptTag).Add(u"dog").Add(u" dog");
         },
         KeepRules(),
         {"dog 1/1", "dog|<NN> 2/1", "ran 1/1", "the 1/1"},
         5,
         0,
         {none, none, none}},
        {"tag treatment 2 counts the tags in the words' place",
         [](TTestBuffer& b) {
             b.Add(u"dog").AddWithKind(u"<NN>", kKindFirstKeptTag).Add(u" ran");
             b.AddWithKind(u"<VB>", kKindFirstKeptTag + 1).Add(u" cat").AddWithKind(u"<NN>", kKindFirstKeptTag);
             b.Add(u" plain");
         },
         [](T_WholeWordlistHolder& d) { d.TextSettings().Setword_list_tag_treatment(2); },
         {"<NN> 2/1", "<VB> 1/1"},
         4,
         0,
         {none, none, none}},
        {"blanked characters leave the word",
         [](TTestBuffer& b) { b.Add(u"a wo").AddWithKind(u"   ", kKindNotText).Add(u"rd here"); },
         KeepRules(),
         {"a 1/1", "here 1/1", "word 1/1"},
         3,
         0,
         {none, none, none}},
        {"sentence ends close sentences, starts then only reset them",
         [](TTestBuffer& b) {
             b.AddMarker(u"<s>", kSentenceStart).Add(u"one two").AddMarker(u"</s>", kSentenceEnd).Add(u" ");
             b.AddMarker(u"<s>", kSentenceStart).Add(u"three four five").AddMarker(u"</s>", kSentenceEnd);
             b.Add(u" six ").AddMarker(u"<s>", kSentenceStart).Add(u"seven").AddMarker(u"</s>", kSentenceEnd);
         },
         KeepRules(),
         {"five 1/1", "four 1/1", "one 1/1", "seven 1/1", "six 1/1", "three 1/1", "two 1/1"},
         7,
         0,
         {std::pair<int32_t, float>{3, 2.0f}, none, none}},
        {"without sentence ends each sentence start closes the sentence before",
         [](TTestBuffer& b) {
             b.AddMarker(u"<s>", kSentenceStart).Add(u"one two ").AddMarker(u"<s>", kSentenceStart);
             b.Add(u"three four five ").AddMarker(u"<s>", kSentenceStart).Add(u"six");
         },
         KeepRules(),
         {"five 1/1", "four 1/1", "one 1/1", "six 1/1", "three 1/1", "two 1/1"},
         6,
         0,
         {std::pair<int32_t, float>{2, 2.5f}, none, none}},
        {"no sentence is recorded inside a heading; paragraphs with their ends",
         [](TTestBuffer& b) {
             b.AddMarker(u"<h>", kHeadingStart).Add(u"a title").AddMarker(u"</s>", kSentenceEnd);
             b.AddMarker(u"</h>", kHeadingEnd).AddMarker(u"<p>", kParagraphStart).Add(u"one two three");
             b.AddMarker(u"</s>", kSentenceEnd).AddMarker(u"</p>", kParagraphEnd);
             b.AddMarker(u"<p>", kParagraphStart).Add(u"four").AddMarker(u"</p>", kParagraphEnd);
         },
         KeepRules(),
         {"a 1/1", "four 1/1", "one 1/1", "three 1/1", "title 1/1", "two 1/1"},
         6,
         0,
         {std::pair<int32_t, float>{1, 3.0f}, std::pair<int32_t, float>{2, 2.0f},
          std::pair<int32_t, float>{1, 2.0f}}},
    };
    for (const TBufferCase& c : cases) {
        SCOPED_TRACE(c.name);
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        fDocument->WordlistSettings.Setmax_word_length(50);
        fDocument->WordlistSettings.Setmin_word_length(1);
        c.rules(*fDocument);
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.SetUnicode(true);
        tree.StartText(1);
        TTestBuffer buffer;
        c.build(buffer);
        Feed(tree, buffer);
        EXPECT_EQ(tree.WalkIntoWordList(), static_cast<int32_t>(c.rows.size()));
        EXPECT_EQ(Rows(fDocument->Words()), c.rows);
        EXPECT_EQ(tree.Clearables.wd_contagems[0], c.tokens);
        EXPECT_EQ(tree.TempStats().tokens_used_stats().count, c.tokens);
        EXPECT_EQ(tree.TempStats().numbers_removed(), c.numbers_removed);
        const std::array<text_stats_rec, 3> units = {tree.TempStats().sentence_stats(),
                                                     tree.TempStats().paragraph_stats(),
                                                     tree.TempStats().heading_stats()};
        for (size_t level = 0; level < 3; ++level) {
            EXPECT_EQ(units[level].count, c.units[level].first) << "level " << level + 1;
            EXPECT_FLOAT_EQ(units[level].mean, c.units[level].second) << "level " << level + 1;
            EXPECT_EQ(tree.OverallStats().StatsAt(one_text_stats_rec::kSentenceStatsOffset + 12 * level).count,
                      c.units[level].first);
        }
    }
}

TEST_F(WordlistTreeTest, WordLengthsCountUncutWordsOfUpTo50Letters) {
    fDocument->WordlistSettings.Setmax_word_length(5);
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    tree.StartText(1);
    TTestBuffer buffer(u"ab abcdef abc " + kSixtyLetters + u" ab");
    Feed(tree, buffer);
    const TStatsWordLengths lengths = tree.TempStats().WordLengths();
    EXPECT_EQ(lengths[2], 2);
    EXPECT_EQ(lengths[3], 1);
    EXPECT_EQ(lengths[6], 1) << "the length before the cut";
    EXPECT_EQ(lengths[5], 0);
    int32_t all = 0;
    for (int32_t n : lengths)
        all += n;
    EXPECT_EQ(all, 4) << "the 60-letter word is in no length count";
    EXPECT_EQ(tree.Clearables.wd_contagems[0], 5);
}

// ---- Several texts and buffers -----------------------------------------------------------------

TEST_F(WordlistTreeTest, TextsAreCountedPerTypeWhateverTheFrequency) {
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    const UnicodeString texts[] = {u"time flies time", u"no time", u"time and time again time"};
    for (int32_t t = 0; t < 3; ++t) {
        tree.StartText(t + 1);
        TTestBuffer buffer(texts[t]);
        Feed(tree, buffer);
        const int32_t first_met[] = {2, 2, 3};
        EXPECT_EQ(tree.Clearables.this_files_entries, first_met[t]) << "types first met in text " << t + 1;
    }
    tree.WalkIntoWordList();
    EXPECT_EQ(Rows(fDocument->Words()),
              (std::vector<std::string>{"again 1/1", "and 1/1", "flies 1/1", "no 1/1", "time 6/3"}));
    EXPECT_EQ(tree.OverallStats().types(), 5);
    EXPECT_EQ(fDocument->WordlistSettings.Get<int32_t>(4), 10) << "the document's running token number";
}

TEST_F(WordlistTreeTest, TextsCountedInGroupsAddUpAsTextsAddedOneByOne) {
    // Five texts, each counted by a tree of its own and added one by one; or counted in groups of
    // consecutive texts, each text's tree counting into its group's table, the groups then added:
    // the same types, frequencies and numbers of texts, and each text's own types and chunks.
    const UnicodeString texts[] = {u"time flies time", u"no time", u"time and time again time", u"flies again",
                                   u"new again again words and time"};
    const TWordlistTreeRules rules = TWordlistTree::RulesOf(*fDocument);
    const auto counted = [&texts](TWordlistParentTree& tree, int32_t t) {
        tree.TempStats().Setsttr_basis(2);
        tree.StartText(t);
        TTestBuffer buffer(texts[t - 1]);
        Feed(tree, buffer);
    };
    const auto walked = WalkedRows;
    TWordlistTreeRules chunked = rules;
    chunked.chunk_size = 2;
    TWordlistParentTree one_by_one(chunked, one_text_stats_rec{});
    std::vector<std::pair<int32_t, float>> alone_stats;
    for (int32_t t = 1; t <= 5; ++t) {
        TWordlistParentTree alone(chunked, one_text_stats_rec{});
        counted(alone, t);
        alone_stats.emplace_back(alone.Counter(), alone.TempStats().sttr_stats().mean);
        one_by_one.AddTextTypes(alone, t);
    }
    EXPECT_EQ(walked(one_by_one), (std::vector<std::string>{"again 4/3", "and 2/2", "flies 2/2", "new 1/1",
                                                            "no 1/1", "time 7/4", "words 1/1"}));
    TWordlistParentTree grouped(chunked, one_text_stats_rec{});
    int32_t added = 0;
    for (const std::vector<int32_t>& group : std::vector<std::vector<int32_t>>{{1, 2}, {3}, {4, 5}}) {
        TWordlistParentTree types(chunked, one_text_stats_rec{});
        for (int32_t t : group) {
            SCOPED_TRACE(t);
            TWordlistParentTree text(chunked, one_text_stats_rec{});
            text.CountTypesInto(&types);
            counted(text, t);
            EXPECT_EQ(std::make_pair(text.Counter(), text.TempStats().sttr_stats().mean),
                      alone_stats[static_cast<size_t>(t - 1)]);
        }
        added += grouped.AddTextTypes(types, group.back());
    }
    EXPECT_EQ(added, one_by_one.Counter());
    EXPECT_EQ(walked(grouped), walked(one_by_one));
}

// Thousands of types over several texts (the table grows several times, and is shared by the
// texts of a group), some words longer than a node holds inline, against a plain count: each
// type's frequency and number of texts, whether the texts are counted into one tree, added one by
// one from trees of their own, or counted in a group's table.
TEST_F(WordlistTreeTest, ManyTypesOverTextsMatchAPlainCount) {
    std::mt19937 random(7);
    std::vector<UnicodeString> texts(4);
    std::map<std::string, std::pair<int32_t, std::set<size_t>>> plain;
    for (size_t t = 0; t < texts.size(); ++t) {
        for (int32_t k = 0; k < 9000; ++k) {
            // Skewed: a few words very often, most of them rarely; letters only.
            const uint32_t n = (random() % 40000) >> (random() % 12);
            std::string word(1, static_cast<char>('a' + n % 7));
            for (uint32_t m = n; m > 0; m /= 26)
                word += static_cast<char>('a' + m % 26);
            if (n % 11 == 0)
                word += "supercalifragilistic";
            texts[t] += UTF8ToUnicode(word) + u" ";
            auto& [frequency, in_texts] = plain[word];
            ++frequency;
            in_texts.insert(t);
        }
    }
    std::vector<std::string> expected;
    for (const auto& [word, counts] : plain)
        expected.push_back(word + " " + std::to_string(counts.first) + "/" + std::to_string(counts.second.size()));
    ASSERT_GT(expected.size(), 5000u);
    const TWordlistTreeRules rules = TWordlistTree::RulesOf(*fDocument);
    const auto walked = WalkedRows;
    const auto counted = [&texts](TWordlistParentTree& tree, size_t t) {
        tree.StartText(static_cast<int32_t>(t + 1));
        TTestBuffer buffer(texts[t]);
        Feed(tree, buffer);
    };
    TWordlistParentTree one(rules, one_text_stats_rec{});
    one.SetUnicode(true);
    TWordlistParentTree added(rules, one_text_stats_rec{});
    added.SetUnicode(true);
    TWordlistParentTree grouped(rules, one_text_stats_rec{});
    grouped.SetUnicode(true);
    TWordlistParentTree group(rules, one_text_stats_rec{});
    // Each text's table compacted before it is added.
    TWordlistParentTree compacted(rules, one_text_stats_rec{});
    compacted.SetUnicode(true);
    for (size_t t = 0; t < texts.size(); ++t) {
        counted(one, t);
        TWordlistParentTree alone(rules, one_text_stats_rec{});
        counted(alone, t);
        added.AddTextTypes(alone, static_cast<int32_t>(t + 1));
        const int32_t types = alone.Counter();
        alone.CompactTypes();
        EXPECT_EQ(alone.Counter(), types);
        compacted.AddTextTypes(alone, static_cast<int32_t>(t + 1));
        // Texts 1 and 2 in one group, 3 and 4 in another.
        TWordlistParentTree member(rules, one_text_stats_rec{});
        member.CountTypesInto(&group);
        counted(member, t);
        if (t % 2 == 1) {
            // The first group's table compacted before it is added; cleared, it counts the next.
            if (t == 1)
                group.CompactTypes();
            grouped.AddTextTypes(group, static_cast<int32_t>(t + 1));
            group.Clear();
        }
    }
    EXPECT_EQ(walked(one), expected);
    EXPECT_EQ(walked(added), expected);
    EXPECT_EQ(walked(grouped), expected);
    EXPECT_EQ(walked(compacted), expected);
    EXPECT_EQ(one.Counter(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(added.Counter(), static_cast<int32_t>(expected.size()));
}

// A run's tables given to shards of the key space (each shard's tree adding its types of every
// table in order) and then taken into one tree (on one thread or several) leave it as adding the
// tables one by one does: the same types, frequencies and numbers of texts, the same order first
// met (words the code page spells alike keep it), the same types new to it, and a table that finds
// the types taken in when more are added. The texts are of very different sizes (one word, a few,
// tens of thousands of types), so that some shards get nothing from a text and some shards hold
// far more types than others.
TEST_F(WordlistTreeTest, TablesAddedInShardsAndTakenIntoOneTreeLeaveItAsAddingThemOneByOne) {
    std::mt19937 random(5);
    std::vector<UnicodeString> texts = {u"\u0416ab"};
    for (int32_t size : {3000, 2, 9000, 1, 40, 5000}) {
        UnicodeString text;
        for (int32_t k = 0; k < size; ++k) {
            const uint32_t n = (random() % 30000) >> (random() % 10);
            // A word and its forms with either first letter are spelt alike in the code page.
            const uint32_t first = random() % 6;
            UnicodeString word = first == 0 ? u"\u0414" : (first == 1 ? u"\u0416" : u"");
            for (uint32_t m = n; m > 0; m /= 26)
                word += static_cast<char16_t>(u'a' + m % 26);
            if (n % 11 == 0)
                word += u"supercalifragilistic";
            text += word + u" ";
        }
        texts.push_back(text);
    }
    // Enough types for the table to be filled on several threads.
    UnicodeString many;
    for (uint32_t k = 0; k < 45000; ++k) {
        many += u"x";
        for (uint32_t m = k * 7919 % 45000; m > 0; m /= 26)
            many += static_cast<char16_t>(u'a' + m % 26);
        many += u" ";
    }
    texts.insert(texts.begin() + 3, many);
    // The Western code page, which has no byte for the words' first Cyrillic letters.
    fDocument->Words().Codepage = 1252;
    const TWordlistTreeRules rules = TWordlistTree::RulesOf(*fDocument);
    const auto counted = [&texts](TWordlistParentTree& tree, size_t t) {
        tree.StartText(static_cast<int32_t>(t + 1));
        TTestBuffer buffer(texts[t]);
        Feed(tree, buffer);
    };
    // The tables: each text's own, every other one compacted as a worker leaves it.
    std::vector<std::unique_ptr<TWordlistParentTree>> tables;
    for (size_t t = 0; t < texts.size(); ++t) {
        tables.push_back(std::make_unique<TWordlistParentTree>(rules, one_text_stats_rec{}));
        counted(*tables.back(), t);
        if (t % 2 == 1)
            tables.back()->CompactTypes();
    }
    // One more text, added after the others.
    TWordlistParentTree last(rules, one_text_stats_rec{});
    last.StartText(static_cast<int32_t>(tables.size() + 1));
    TTestBuffer more(u"\u0414zz ab newword " + texts[4]);
    Feed(last, more);
    for (const bool unicode : {false, true}) {
        TWordlistParentTree one(rules, one_text_stats_rec{});
        one.SetUnicode(unicode);
        std::vector<int32_t> new_types;
        for (size_t t = 0; t < tables.size(); ++t)
            new_types.push_back(one.AddTextTypes(*tables[t], static_cast<int32_t>(t + 1)));
        ASSERT_GT(one.Counter(), 45000);
        const int32_t types = one.Counter();
        const std::vector<std::string> rows = WalkedRows(one);
        const int32_t last_new = one.AddTextTypes(last, static_cast<int32_t>(tables.size() + 1));
        const std::vector<std::string> rows_with_last = WalkedRows(one);
        for (const auto& [bits, threads] : {std::pair{0, 1}, std::pair{1, 4}, std::pair{3, 3}, std::pair{7, 4}}) {
            SCOPED_TRACE(::testing::Message() << (unicode ? "UTF-16" : "8-bit") << ", " << (1 << bits) << " shards, "
                                              << threads << " threads");
            std::vector<std::unique_ptr<TWordlistParentTree>> shards;
            std::vector<TWordlistParentTree*> raw;
            std::vector<std::vector<uint64_t>> first_met(size_t{1} << bits);
            for (int32_t s = 0; s < (1 << bits); ++s) {
                shards.push_back(std::make_unique<TWordlistParentTree>(rules, one_text_stats_rec{}));
                raw.push_back(shards.back().get());
            }
            for (size_t t = 0; t < tables.size(); ++t) {
                int32_t added = 0;
                for (size_t s = 0; s < shards.size(); ++s)
                    added += shards[s]->AddShardTypes(*tables[t], static_cast<int32_t>(t + 1), static_cast<uint32_t>(s),
                                                      bits, static_cast<uint32_t>(t), first_met[s]);
                EXPECT_EQ(added, new_types[t]) << "text " << t + 1;
            }
            TWordlistParentTree taken(rules, one_text_stats_rec{});
            taken.SetUnicode(unicode);
            taken.TakeShardTypes(raw, first_met, threads);
            EXPECT_EQ(taken.Counter(), types);
            for (const TWordlistParentTree* shard : raw)
                EXPECT_EQ(shard->Counter(), 0);
            EXPECT_EQ(WalkedRows(taken), rows);
            // The text after them: its types held already are found in the taken table.
            EXPECT_EQ(taken.AddTextTypes(last, static_cast<int32_t>(tables.size() + 1)), last_new);
            EXPECT_EQ(WalkedRows(taken), rows_with_last);
        }
    }
}

// Texts counted straight into a run's table, one of them taken back part-way (after it brought
// new types, grew the table and counted types held already), leave the run's tree as texts added
// one by one without that text: the same types in the same order, frequencies and numbers of
// texts, and the texts after it are counted as before.
TEST_F(WordlistTreeTest, ATextTakenBackFromTheRunsTableLeavesItAsItWas) {
    UnicodeString rare;
    for (int32_t k = 0; k < 5000; ++k) {
        UnicodeString word = u"r";
        for (int32_t n = k; n > 0; n /= 26)
            word += static_cast<char16_t>(u'a' + n % 26);
        rare += word + (k % 7 == 0 ? u"supercalifragilistic " : u" ");
    }
    // Text 3 is the one taken back: its first buffer counts, its second is never reached.
    const std::vector<std::vector<UnicodeString>> texts = {
        {u"time flies like an arrow"}, {u"no time like the present time"}, {u"time the arrow again " + rare, u"more"},
        {u"the present again time"}};
    const TWordlistTreeRules rules = TWordlistTree::RulesOf(*fDocument);
    const auto counted = [&texts](TWordlistParentTree& tree, size_t t, size_t buffers) {
        tree.StartText(static_cast<int32_t>(t + 1));
        for (size_t b = 0; b < buffers; ++b) {
            TTestBuffer buffer(texts[t][b]);
            Feed(tree, buffer);
        }
    };
    const auto walked = WalkedRows;
    TWordlistParentTree added(rules, one_text_stats_rec{});
    TWordlistParentTree straight(rules, one_text_stats_rec{});
    for (size_t t : {size_t{0}, size_t{1}, size_t{3}}) {
        SCOPED_TRACE(t);
        if (t == 3) {
            // Taken back: part of text 3, counted straight in.
            straight.BeginTextCountedHere();
            TWordlistParentTree failed(rules, one_text_stats_rec{});
            failed.CountTypesInto(&straight);
            counted(failed, 2, 1);
            EXPECT_GT(straight.Counter(), 5000);
            straight.TakeBackTextCountedHere();
            EXPECT_EQ(walked(straight), walked(added)) << "text 3 taken back";
        }
        TWordlistParentTree alone(rules, one_text_stats_rec{});
        counted(alone, t, texts[t].size());
        const int32_t new_types = added.AddTextTypes(alone, static_cast<int32_t>(t + 1));
        straight.BeginTextCountedHere();
        TWordlistParentTree text(rules, one_text_stats_rec{});
        text.CountTypesInto(&straight);
        counted(text, t, texts[t].size());
        EXPECT_EQ(straight.KeepTextCountedHere(text), new_types);
        EXPECT_EQ(text.Counter(), alone.Counter()) << "the text's own types";
    }
    EXPECT_EQ(walked(straight), walked(added));
    EXPECT_EQ(walked(straight), (std::vector<std::string>{"again 1/1", "an 1/1", "arrow 1/1", "flies 1/1", "like 2/2",
                                                          "no 1/1", "present 2/2", "the 2/2", "time 4/3"}));
    // A text taken back when it brought no new type: the counts go back alone.
    straight.BeginTextCountedHere();
    {
        TWordlistParentTree again(rules, one_text_stats_rec{});
        again.CountTypesInto(&straight);
        again.StartText(5);
        TTestBuffer buffer(texts[1][0]);
        Feed(again, buffer);
    }
    straight.TakeBackTextCountedHere();
    EXPECT_EQ(walked(straight), walked(added));
}

// The standardised chunks of texts given in several buffers, against a plain count: the tokens of
// each text in runs of chunk-size tokens (a last, shorter run left out), the distinct words of each
// run, their mean and sum of squared deviations per text and over all texts.
TEST_F(WordlistTreeTest, ChunkTypeCountsMatchAPlainCount) {
    constexpr int32_t kChunk = 10;
    fDocument->WordlistSettings.Settoken_limit(kChunk);
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    std::mt19937 random(78);
    const std::vector<UnicodeString> vocabulary = {u"the", u"a", u"of", u"time", u"cat", u"dog", u"sun",
                                                   u"rain", u"tree", u"sea", u"hill", u"road"};
    std::vector<double> all_chunks;
    for (int32_t t = 1; t <= 3; ++t) {
        tree.StartText(t);
        const int32_t words = 57 + 31 * t;
        std::vector<UnicodeString> text;
        for (int32_t k = 0; k < words; ++k)
            text.push_back(vocabulary[std::min<size_t>(random() % 16, vocabulary.size() - 1)]);
        // Cut into buffers at word boundaries of their own.
        size_t from = 0;
        while (from < text.size()) {
            const size_t to = std::min(text.size(), from + 1 + random() % 23);
            UnicodeString piece;
            for (size_t k = from; k < to; ++k)
                piece += text[k] + u" ";
            TTestBuffer buffer(piece);
            Feed(tree, buffer);
            from = to;
        }
        std::vector<double> chunks;
        for (size_t c = 0; (c + 1) * kChunk <= text.size(); ++c)
            chunks.push_back(static_cast<double>(
                std::set<UnicodeString>(text.begin() + c * kChunk, text.begin() + (c + 1) * kChunk).size()));
        all_chunks.insert(all_chunks.end(), chunks.begin(), chunks.end());
        auto mean_and_squares = [](const std::vector<double>& v) {
            double mean = 0;
            for (double x : v)
                mean += x;
            mean /= static_cast<double>(v.size());
            double squares = 0;
            for (double x : v)
                squares += (x - mean) * (x - mean);
            return std::pair<double, double>{mean, squares};
        };
        const text_stats_rec per_text = tree.TempStats().sttr_stats();
        const auto [mean, squares] = mean_and_squares(chunks);
        EXPECT_EQ(per_text.count, static_cast<int32_t>(chunks.size())) << "text " << t;
        EXPECT_NEAR(per_text.mean, mean, 1e-4) << "text " << t;
        EXPECT_NEAR(per_text.sd, squares, 1e-3) << "text " << t;
        const text_stats_rec overall = tree.OverallStats().sttr_stats();
        const auto [all_mean, all_squares] = mean_and_squares(all_chunks);
        EXPECT_EQ(overall.count, static_cast<int32_t>(all_chunks.size()));
        EXPECT_NEAR(overall.mean, all_mean, 1e-4);
        EXPECT_NEAR(overall.sd, all_squares, 1e-3);
    }
}

// Unit starts are positions in the text: a sentence that runs over buffers has its whole length,
// however the text is cut into buffers.
TEST_F(WordlistTreeTest, UnitLengthsDoNotDependOnTheBuffers) {
    const std::vector<std::pair<UnicodeString, int32_t>> pieces = {
        {u"one two three four", 0}, {u" five six", kSentenceEnd},
        {u" seven eight", 0},       {u" nine", kSentenceEnd},
        {u" ten eleven twelve", kParagraphEnd}, {u" thirteen", kSentenceEnd}};
    auto run = [&](const std::vector<size_t>& cuts) {
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.StartText(1);
        TTestBuffer buffer;
        size_t next_cut = 0;
        for (size_t p = 0; p < pieces.size(); ++p) {
            buffer.Add(pieces[p].first);
            if (pieces[p].second == kSentenceEnd)
                buffer.AddMarker(u"</s>", kSentenceEnd);
            else if (pieces[p].second == kParagraphEnd)
                buffer.AddMarker(u"</s>", kSentenceEnd).AddMarker(u"</p>", kParagraphEnd);
            if (next_cut < cuts.size() && cuts[next_cut] == p) {
                Feed(tree, buffer);
                buffer = TTestBuffer();
                ++next_cut;
            }
        }
        Feed(tree, buffer);
        return std::pair<text_stats_rec, text_stats_rec>{tree.TempStats().sentence_stats(),
                                                         tree.TempStats().paragraph_stats()};
    };
    const auto whole = run({});
    EXPECT_EQ(whole.first.count, 4);
    EXPECT_FLOAT_EQ(whole.first.mean, 13.0f / 4);
    EXPECT_EQ(whole.second.count, 1);
    EXPECT_FLOAT_EQ(whole.second.mean, 12.0f);
    for (const std::vector<size_t>& cuts : {std::vector<size_t>{0}, {0, 2}, {1, 3, 4}, {0, 1, 2, 3, 4}}) {
        const auto cut = run(cuts);
        EXPECT_EQ(cut.first, whole.first) << "cut after piece " << cuts[0];
        EXPECT_EQ(cut.second, whole.second) << "cut after piece " << cuts[0];
    }
}

// Counting in batches: a long buffer gives what the same text gives cut into buffers of one word
// each, tags, blanked characters, numbers, long words and markers included.
TEST_F(WordlistTreeTest, ALongBufferCountsAsItsWordsOneByOne) {
    fDocument->WordlistSettings.Setmax_word_length(8);
    fDocument->WordlistSettings.Setmin_word_length(2);
    fDocument->WordlistSettings.Settoken_limit(7);
    std::mt19937 random(1978);
    std::vector<TTestBuffer> pieces;
    for (int32_t k = 0; k < 700; ++k) {
        TTestBuffer& piece = pieces.emplace_back();
        switch (random() % 9) {
        case 0:
            piece.Add(u"b").AddWithKind(u"  ", kKindNotText).Add(u"lanked ");
            break;
        case 1:
            piece.Add(u"cat").AddWithKind(u"<NN>", kKindFirstKeptTag).Add(u" ");
            break;
        case 2:
            piece.Add(u"12th ");
            break;
        case 3:
            piece.Add(u"extraordinarily ");
            break;
        case 4:
            piece.Add(u"x ").AddMarker(u"</s>", kSentenceEnd);
            break;
        case 5:
            piece.Add(u"end").AddMarker(u"</p>", kParagraphEnd).Add(u" ");
            break;
        default:
            piece.Add(std::array<UnicodeStringView, 4>{u"the ", u"of ", u"time ", u"Time "}[random() % 4]);
        }
    }
    auto count = [&](bool one_buffer) {
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        fDocument->WordlistSettings.Setmax_word_length(8);
        fDocument->WordlistSettings.Setmin_word_length(2);
        fDocument->WordlistSettings.Settoken_limit(7);
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.SetUnicode(true);
        tree.StartText(1);
        if (one_buffer) {
            TTestBuffer whole;
            for (TTestBuffer& piece : pieces) {
                // The pieces' kinds as they are: a copy through text and kinds would classify again.
                const std::vector<uint16_t>& kinds = piece.Kinds();
                for (int32_t c = 0; c < piece.Characters(); ++c)
                    whole.AddWithKind(piece.Text().substr(static_cast<size_t>(c), 1), kinds[static_cast<size_t>(c)]);
            }
            Feed(tree, whole);
        } else {
            for (TTestBuffer& piece : pieces)
                Feed(tree, piece);
        }
        tree.WalkIntoWordList();
        return std::make_tuple(Rows(fDocument->Words()), tree.TempStats(), tree.Clearables.wd_contagems[0]);
    };
    const auto whole = count(true);
    const auto pieces_one_by_one = count(false);
    EXPECT_EQ(std::get<0>(whole), std::get<0>(pieces_one_by_one));
    EXPECT_EQ(std::get<2>(whole), std::get<2>(pieces_one_by_one));
    EXPECT_EQ(std::get<1>(whole).sttr_stats(), std::get<1>(pieces_one_by_one).sttr_stats());
    EXPECT_EQ(std::get<1>(whole).WordLengths(), std::get<1>(pieces_one_by_one).WordLengths());
    EXPECT_GT(std::get<2>(whole), 400);
    EXPECT_GT(std::get<1>(whole).sttr_stats().count, 50);
    EXPECT_EQ(std::get<1>(whole).sentence_stats(), std::get<1>(pieces_one_by_one).sentence_stats());
    EXPECT_EQ(std::get<1>(whole).paragraph_stats(), std::get<1>(pieces_one_by_one).paragraph_stats());
    std::set<std::string> words;
    for (const std::string& row : std::get<0>(whole))
        words.insert(row.substr(0, row.find(' ')));
    EXPECT_EQ(words, (std::set<std::string>{"#", "Time", "blanked", "cat|<NN>", "end", "extraor+", "of", "the", "time"}));
}

// A stop level above 1 ends the buffer at the next word: one raised by the yield hook at its n-th
// yield (a yield a counted word) leaves n words counted, in the first batch of words or a later
// one; a level of 1 stops nothing; one raised before the buffer, with no hook, counts nothing.
TEST_F(WordlistTreeTest, AStopLevelRaisedByTheYieldHookEndsTheBufferAtTheNextWord) {
    struct TCase {
        int32_t raised_at;
        int32_t level;
        bool hook;
        int32_t counted;
    } const cases[] = {{1, 2, true, 1}, {5, 3, true, 5}, {64, 2, true, 64}, {70, 2, true, 70},
                       {70, 1, true, 150}, {0, 2, false, 0}, {0, 1, false, 150}};
    UnicodeString text;
    for (int32_t k = 0; k < 150; ++k)
        text += UnicodeString{u'w', static_cast<char16_t>(u'a' + k % 26), static_cast<char16_t>(u'a' + k % 7), u' '};
    for (const TCase& c : cases) {
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.SetUnicode(true);
        tree.StartText(1);
        int32_t yields = 0;
        if (c.hook)
            SetYieldHook([&] {
                if (++yields == c.raised_at)
                    SetPanicMode(c.level);
            });
        else
            SetPanicMode(c.level);
        TTestBuffer buffer;
        buffer.Add(text);
        Feed(tree, buffer);
        SetYieldHook(nullptr);
        SetPanicMode(0);
        EXPECT_EQ(tree.RunningTokens(), c.counted) << c.raised_at << " " << c.level;
        tree.WalkIntoWordList();
        int32_t tokens = 0;
        for (int32_t r = 0; r < fDocument->Words().Count(); ++r)
            tokens += fDocument->Words().WordEntry(r)->Data().f;
        EXPECT_EQ(tokens, c.counted) << c.raised_at << " " << c.level;
    }
}

// A table made ahead, too small, big enough or much too big, or asked for once types are counted
// (when it stays as it is), counts what a table grown from the start counts, in the same order.
TEST_F(WordlistTreeTest, TheTableMadeAheadChangesNoCount) {
    UnicodeString text;
    std::mt19937 random(2024);
    for (int32_t k = 0; k < 6000; ++k) {
        // Words of letters only (a digit would make a number "#").
        uint32_t n = random() % 3000;
        text += u'w';
        for (; n > 0; n /= 26)
            text += static_cast<char16_t>(u'a' + n % 26);
        text += u' ';
        if (k % 5 == 0)
            text += u"the ";
    }
    auto count = [&](int64_t ahead, bool after_a_word) {
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.SetUnicode(true);
        tree.StartText(1);
        if (after_a_word) {
            TTestBuffer first(u"first ");
            Feed(tree, first);
        }
        if (ahead >= 0)
            tree.ReserveTypes(ahead);
        TTestBuffer buffer(text);
        Feed(tree, buffer);
        TWordlistTree other(*fDocument, one_text_stats_rec{});
        other.AddTextTypes(tree, 1);
        tree.WalkIntoWordList();
        return std::make_tuple(Rows(fDocument->Words()), tree.Counter(), tree.TempStats().sttr_stats(), other.Counter());
    };
    const auto grown = count(-1, false);
    EXPECT_GT(std::get<1>(grown), 2000);
    for (const int64_t ahead : {int64_t{0}, int64_t{100}, int64_t{2500}, int64_t{50000}}) {
        for (const bool after_a_word : {false, true}) {
            SCOPED_TRACE(std::to_string(ahead) + (after_a_word ? " after a word" : ""));
            const auto made_ahead = count(ahead, after_a_word);
            const auto plain = after_a_word ? count(-1, true) : grown;
            EXPECT_EQ(std::get<0>(made_ahead), std::get<0>(plain));
            EXPECT_EQ(std::get<1>(made_ahead), std::get<1>(plain));
            EXPECT_EQ(std::get<2>(made_ahead), std::get<2>(plain));
            EXPECT_EQ(std::get<3>(made_ahead), std::get<3>(plain));
        }
    }
}

// A stop (level 2) ends the counting of a buffer at its next word; what was counted stays.
TEST_F(WordlistTreeTest, StopLevelTwoEndsTheBufferAtTheNextWord) {
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    tree.StartText(1);
    TTestBuffer first(u"one two");
    Feed(tree, first);
    SetPanicMode(2);
    TTestBuffer second(u"three four");
    Feed(tree, second);
    SetPanicMode(0);
    EXPECT_EQ(tree.Counter(), 2);
    EXPECT_EQ(tree.RunningTokens(), 2);
    tree.WalkIntoWordList();
    EXPECT_EQ(Rows(fDocument->Words()), (std::vector<std::string>{"one 1/1", "two 1/1"}));
}

// Words of 1 to 20 letters, plain or with a digit, a U+0000 or blanked characters inside, after
// separators and markers of any length, are cut the same wherever they fall in the buffer (the
// scan goes eight characters at a time where it can): against the words the buffer was made of.
TEST_F(WordlistTreeTest, WordsAreCutTheSameWhereverTheyFallInTheBuffer) {
    std::mt19937 random(2024);
    auto letters = [&](int32_t length) {
        UnicodeString word;
        for (int32_t c = 0; c < length; ++c)
            word.push_back(static_cast<char16_t>(u'a' + random() % 26));
        return word;
    };
    const uint16_t kLetter = C1_ALPHA | C1_LOWER | C1_DEFINED;
    TTestBuffer words;
    std::map<std::string, int32_t> expected;
    int64_t tokens = 0;
    for (int32_t k = 0; k < 400; ++k) {
        const int32_t length = 2 + static_cast<int32_t>(random() % 19);
        const UnicodeString word = letters(length);
        const auto split = static_cast<size_t>(1 + random() % static_cast<uint32_t>(length - 1));
        switch (random() % 5) {
        case 0: // a number
            words.Add(word.substr(0, split)).Add(u"7").Add(word.substr(split));
            ++expected["#"];
            ++tokens;
            break;
        case 1: // U+0000 (even with a letter's kind) ends a word: two words
            words.Add(word.substr(0, split)).AddWithKind(UnicodeString(1, u'\0'), kLetter).Add(word.substr(split));
            ++expected[UnicodeToUTF8(word.substr(0, split))];
            ++expected[UnicodeToUTF8(word.substr(split))];
            tokens += 2;
            break;
        case 2: // blanked characters leave the word
            words.Add(word.substr(0, split)).AddWithKind(u"  ", kKindNotText).Add(word.substr(split));
            ++expected[UnicodeToUTF8(word)];
            ++tokens;
            break;
        default:
            words.Add(word);
            ++expected[UnicodeToUTF8(word)];
            ++tokens;
        }
        switch (random() % 4) {
        case 0:
            words.Add(u" ");
            break;
        case 1:
            words.Add(UnicodeString(1 + random() % 12, u' ') + u"; ");
            break;
        case 2:
            words.AddMarker(u"</s>", kSentenceEnd);
            break;
        default:
            if (k != 399)
                words.Add(u", ");
        }
    }
    std::vector<std::string> rows;
    for (const auto& [word, f] : expected)
        rows.push_back(word + " " + std::to_string(f) + "/1");
    for (int32_t shift = 0; shift < 9; ++shift) {
        SCOPED_TRACE(shift);
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().SetUnicode(true);
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.SetUnicode(true);
        tree.StartText(1);
        TTestBuffer buffer(UnicodeString(static_cast<size_t>(shift), u' '));
        const std::vector<uint16_t>& kinds = words.Kinds();
        for (int32_t c = 0; c < words.Characters(); ++c)
            buffer.AddWithKind(words.Text().substr(static_cast<size_t>(c), 1), kinds[static_cast<size_t>(c)]);
        Feed(tree, buffer);
        EXPECT_EQ(tree.RunningTokens(), tokens);
        tree.WalkIntoWordList();
        EXPECT_EQ(Rows(fDocument->Words()), rows);
    }
}

// ---- The cut of plain words many characters at a time, against the cut word by word -------------

// What a tree of plain rules counts from one buffer: what a word hook hears (each word's key, start,
// ending marker and punctuation; the markers), and, counted in its table, the types and statistics.
struct TCounted {
    std::vector<std::string> heard;
    std::vector<std::string> rows;
    int32_t tokens = 0;
    int64_t running = 0;
    one_text_stats_rec text_stats;
    one_text_stats_rec overall;
    bool operator==(const TCounted&) const = default;
};

class THeardWords : public TWordlistWordHook {
public:
    void WordMet(TWordlistParentTree&, UnicodeStringView key, int32_t offset, int32_t code, bool punctuation) override {
        UnicodeString shown(key);
        std::replace(shown.begin(), shown.end(), u'\0', u'|');
        words.push_back(UnicodeToUTF8(shown) + " at " + std::to_string(offset) + " marker " + std::to_string(code) +
                        (punctuation ? " punctuation" : ""));
    }
    void MarkerMet(int32_t code) override { words.push_back("marker " + std::to_string(code)); }
    std::vector<std::string> words;
};

TCounted Counted(TTestBuffer& buffer, const TWordlistTreeRules& rules) {
    TCounted counted;
    for (const bool hook : {true, false}) {
        TWordlistParentTree tree(rules, one_text_stats_rec{});
        tree.SetUnicode(true);
        THeardWords heard;
        if (hook)
            tree.SetWordHook(&heard);
        tree.StartText(1);
        Feed(tree, buffer);
        tree.FinishTextUnits();
        if (hook) {
            counted.heard = heard.words;
            continue;
        }
        counted.rows = WalkedRows(tree);
        counted.tokens = tree.Clearables.wd_contagems[0];
        counted.running = tree.RunningTokens();
        counted.text_stats = tree.TempStats();
        counted.overall = tree.OverallStats();
    }
    return counted;
}

// Plain words and the pieces that are not plain: numbers, kept tags, blanked characters, markers,
// U+0000, characters allowed inside words, words longer than the maximum and than 64 characters.
void AddMixedPiece(TTestBuffer& buffer, uint32_t which, std::mt19937& random) {
    UnicodeString word;
    for (uint32_t c = 1 + random() % 12; c > 0; --c)
        word.push_back(static_cast<char16_t>(u'a' + random() % 26));
    switch (which) {
    case 0:
        buffer.Add(word + u"1928");
        break;
    case 1:
        buffer.Add(word).AddWithKind(u"<NN>", kKindFirstKeptTag);
        break;
    case 2:
        buffer.Add(word).AddWithKind(u"  ", kKindNotText).Add(word);
        break;
    case 3:
        buffer.Add(word).AddMarker(u"</s>", kSentenceEnd);
        break;
    case 4:
        buffer.Add(word).AddWithKind(UnicodeString(1, u'\0'), C1_ALPHA | C1_LOWER | C1_DEFINED).Add(word);
        break;
    case 5:
        buffer.AddWithKind(u"'", kKindInsideWord).Add(word).AddWithKind(u"'", kKindInsideWord).Add(word);
        break;
    case 6:
        buffer.Add(UnicodeString(51 + random() % 20, u'y'));
        break;
    case 7:
        buffer.AddMarker(u"<p>", kParagraphStart).Add(word);
        break;
    default:
        buffer.Add(word);
    }
    buffer.Add(std::array<UnicodeStringView, 4>{u" ", u", ", u"; ", u"  "}[random() % 4]);
}

class WordlistTreeStopListTest : public WordlistTreeTest {
protected:
    void TearDown() override {
        ClearOne(kToolWordList, lmsStopList);
        WordlistTreeTest::TearDown();
    }
    void LoadStopList(const std::string& lines) {
        const std::filesystem::path file = fHome.Root() / "stop-list.txt";
        testing_support::SpitFile(file, lines);
        ASSERT_TRUE(LoadedOne(kToolWordList, UnicodeFromPath(file), lmsStopList, nullptr, nullptr, 0x0409));
    }
    // The buffer counted with no stop list, and then with one that holds none of its words (which
    // cuts word by word): both count the same. Answers the first count.
    TCounted ExpectNoStopListCountsAsOneThatHoldsNoWord(TTestBuffer& buffer, TWordlistTreeRules rules) {
        ClearOne(kToolWordList, lmsStopList);
        rules.continuous_stoplist = false;
        const TCounted without = Counted(buffer, rules);
        LoadStopList("zzzq\nqzzz\n");
        rules.continuous_stoplist = true;
        const TCounted listed = Counted(buffer, rules);
        EXPECT_EQ(listed.heard, without.heard);
        EXPECT_EQ(listed.rows, without.rows);
        EXPECT_EQ(listed.tokens, without.tokens);
        EXPECT_EQ(listed.running, without.running);
        EXPECT_TRUE(listed.text_stats == without.text_stats);
        EXPECT_TRUE(listed.overall == without.overall);
        return without;
    }
};

// A stop list that holds none of the text's words (the per-word cut, as a stop list needs one)
// cuts and counts exactly what no stop list does, over a long buffer of plain and other words.
TEST_F(WordlistTreeStopListTest, AStopListThatHoldsNoWordCutsAndCountsWhatNoStopListDoes) {
    std::mt19937 random(78);
    TTestBuffer buffer;
    for (int32_t k = 0; k < 3000; ++k)
        AddMixedPiece(buffer, random() % 16, random);
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "numbers included" : "numbers as #");
        TWordlistTreeRules rules;
        rules.numbers_included = numbers;
        EXPECT_GT(ExpectNoStopListCountsAsOneThatHoldsNoWord(buffer, rules).tokens, 2500);
    }
    // The lengths the rules keep, which the plain cut checks in a form of its own.
    struct TLengths {
        int32_t shortest;
        int32_t longest;
        bool exact;
    } const lengths[] = {{3, 6, false}, {4, 4, false}, {2, 1, true}, {5, 3, false}, {1, 1, false}, {7, 50, true}};
    for (const TLengths& l : lengths) {
        SCOPED_TRACE("lengths " + std::to_string(l.shortest) + " to " + std::to_string(l.longest) +
                     (l.exact ? " exact" : ""));
        TWordlistTreeRules rules;
        rules.min_word_length = l.shortest;
        rules.max_word_length = l.longest;
        rules.exact_word_length = l.exact;
        ExpectNoStopListCountsAsOneThatHoldsNoWord(buffer, rules);
    }
}

// A stop list's word is dropped wherever it falls among plain words; the others count as before.
TEST_F(WordlistTreeStopListTest, AStopListDropsItsWordWhereverItFalls) {
    TTestBuffer buffer;
    std::mt19937 random(7);
    for (int32_t k = 0; k < 400; ++k)
        buffer.Add(k % 3 == 0 ? UnicodeStringView(u"the ") : std::array<UnicodeStringView, 3>{u"ab ", u"time ", u"x "}[random() % 3]);
    TWordlistTreeRules rules;
    std::vector<std::string> expected = Counted(buffer, rules).rows;
    std::erase_if(expected, [](const std::string& row) { return row.starts_with("the "); });
    LoadStopList("the\n");
    rules.continuous_stoplist = true;
    const TCounted listed = Counted(buffer, rules);
    EXPECT_EQ(listed.rows, expected);
    EXPECT_EQ(listed.tokens, 400 - 134);
}

// Each piece that is not plain, put at every place against the 64-character blocks of the plain
// cut (after plain words of one letter, then a word that straddles the next block), is cut and
// counted as the per-word cut (a stop list that holds no word) cuts and counts it.
TEST_F(WordlistTreeStopListTest, ThePlainCutMatchesThePerWordCutAtEveryBlockBoundary) {
    struct TPiece {
        const char* name;
        std::function<void(TTestBuffer&)> add;
    } const pieces[] = {
        {"a word", [](TTestBuffer& b) { b.Add(u"abcdefghijk"); }},
        {"a word and a tag", [](TTestBuffer& b) { b.Add(u"cat").AddWithKind(u"<NN>", kKindFirstKeptTag); }},
        {"a tag and a word", [](TTestBuffer& b) { b.AddWithKind(u"<NN>", kKindFirstKeptTag).Add(u"cat"); }},
        {"a number next to a word", [](TTestBuffer& b) { b.Add(u"abc 1928 de12fg"); }},
        {"a marker after a word", [](TTestBuffer& b) { b.Add(u"abc").AddMarker(u"</s>", kSentenceEnd); }},
        {"a marker before a word", [](TTestBuffer& b) { b.AddMarker(u"<p>", kParagraphStart).Add(u"abc"); }},
        {"inside characters", [](TTestBuffer& b) {
             b.AddWithKind(u"'", kKindInsideWord).Add(u"tis").AddWithKind(u"-", kKindInsideWord).Add(u"x");
         }},
        {"blanked characters", [](TTestBuffer& b) { b.Add(u"ab").AddWithKind(u"  ", kKindNotText).Add(u"cd"); }},
        {"U+0000", [](TTestBuffer& b) { b.Add(u"ab").AddWithKind(UnicodeString(1, u'\0'), C1_ALPHA | C1_DEFINED).Add(u"cd"); }},
        {"a word of 64 letters", [](TTestBuffer& b) { b.Add(UnicodeString(64, u'q')); }},
        {"a word of 70 letters", [](TTestBuffer& b) { b.Add(UnicodeString(70, u'r')); }},
        {"a word of the maximum length and one over", [](TTestBuffer& b) {
             b.Add(UnicodeString(50, u's') + u" " + UnicodeString(51, u't'));
         }},
    };
    for (const TPiece& piece : pieces) {
        for (int32_t shift = 0; shift < 66; ++shift) {
            SCOPED_TRACE(std::string(piece.name) + " after " + std::to_string(shift));
            TTestBuffer buffer;
            for (int32_t c = 0; c + 1 < shift; c += 2)
                buffer.Add(u"x ");
            if (shift % 2 == 1)
                buffer.Add(u" ");
            piece.add(buffer);
            buffer.Add(u", ").Add(u"straddling").Add(u" ");
            for (int32_t c = 0; c < 70; ++c)
                buffer.Add(u"ab ");
            ExpectNoStopListCountsAsOneThatHoldsNoWord(buffer, TWordlistTreeRules{});
        }
    }
}

// ---- The walk -------------------------------------------------------------------------------------

// No sentinel keys: with a minimum frequency of 0 the list holds the words and nothing else.
TEST_F(WordlistTreeTest, MinimumFrequencyZeroGivesOnlyTheWords) {
    fDocument->WordlistSettings.Setmin_word_frequency(0);
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    tree.StartText(1);
    TTestBuffer buffer(u"b a c a");
    Feed(tree, buffer);
    EXPECT_EQ(tree.WalkIntoWordList(), 3);
    EXPECT_EQ(Rows(fDocument->Words()), (std::vector<std::string>{"a 2/1", "b 1/1", "c 1/1"}));
}

TEST_F(WordlistTreeTest, FrequencyLimitsLeaveTypesOut) {
    fDocument->WordlistSettings.Setmin_word_frequency(2);
    fDocument->WordlistSettings.Setmax_word_frequency(3);
    TWordlistTree tree(*fDocument, one_text_stats_rec{});
    tree.StartText(1);
    TTestBuffer buffer(u"a b b c c c d d d d");
    Feed(tree, buffer);
    tree.WalkIntoWordList();
    EXPECT_EQ(Rows(fDocument->Words()), (std::vector<std::string>{"b 2/1", "c 3/1"}));
    EXPECT_EQ(fDocument->Words().highest_frequency, 3);
}

// The walk on several threads gives the list the walk on one gives: the same entries in the same
// order with the same counts, in UTF-16 and in 8-bit order, with words that share their first
// units, long keys, words the code page spells alike (which keep the order first met) and types
// the frequency limits leave out; the tree holds no types afterwards.
TEST_F(WordlistTreeTest, TheWalkOnThreadsMakesTheListTheWalkOnOneMakes) {
    std::mt19937 random(11);
    UnicodeString text;
    // Enough types for several threads' shares, a fifth of them met twice or more.
    for (int32_t k = 0; k < 62000; ++k) {
        const uint32_t n = k < 50000 ? static_cast<uint32_t>(k) * 7919 % 50000 : random() % 10000;
        UnicodeString word = n % 5 == 0 ? u"PREFIX" : u"";
        for (uint32_t m = n; m > 0; m /= 26)
            word += static_cast<char16_t>(u'A' + m % 26);
        if (n % 7 == 0)
            word += u"SUPERCALIFRAGILISTIC";
        if (n % 13 == 0)
            word += n % 2 == 0 ? u"\u00C9" : u"\u0416\u0436";
        // Two words whose first letters the Western code page has no byte for: spelt alike there.
        if (n % 17 == 0)
            text += u"\u0414" + word + u" \u0416";
        text += word + u" ";
    }
    struct TWalkCase {
        bool unicode;
        int32_t min_frequency;
    };
    for (const TWalkCase& c : {TWalkCase{true, 1}, TWalkCase{false, 2}}) {
        SCOPED_TRACE(std::string(c.unicode ? "UTF-16" : "8-bit") + ", least frequency " +
                     std::to_string(c.min_frequency));
        std::vector<std::vector<std::string>> lists;
        std::vector<int32_t> highest;
        for (const int32_t threads : {1, 4}) {
            fDocument = testing_support::NewWordlistDocument();
            fDocument->Words().Codepage = 1252;
            fDocument->WordlistSettings.Setmin_word_frequency(static_cast<uint8_t>(c.min_frequency));
            TWordlistTree tree(*fDocument, one_text_stats_rec{});
            tree.ConvertToUnicode(c.unicode);
            tree.StartText(1);
            TTestBuffer buffer(text);
            Feed(tree, buffer);
            ASSERT_GT(tree.Counter(), 50000);
            const int32_t entries =
                threads == 1 ? tree.WalkIntoWordList(true) : tree.WalkIntoWordListOnThreads(threads);
            EXPECT_EQ(entries, fDocument->Words().Count());
            EXPECT_EQ(tree.Counter(), 0);
            lists.push_back(Rows(fDocument->Words()));
            highest.push_back(fDocument->Words().highest_frequency);
        }
        ASSERT_FALSE(lists[0].empty());
        EXPECT_TRUE(lists[0] == lists[1]);
        EXPECT_EQ(highest[0], highest[1]);
    }
}

// The walk's order: UTF-16 units once the tree is UTF-16, the code page's bytes before; the same
// when the types are released before the entries are made (long keys too), after which the tree
// holds none.
TEST_F(WordlistTreeTest, WalkOrderFollowsTheFormOfTheWords) {
    for (const auto& [unicode, forget] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true},
                                         std::pair{false, true}}) {
        SCOPED_TRACE(forget ? "released" : "kept");
        fDocument = testing_support::NewWordlistDocument();
        fDocument->Words().Codepage = 1252;
        TWordlistTree tree(*fDocument, one_text_stats_rec{});
        tree.ConvertToUnicode(unicode);
        EXPECT_EQ(tree.using_Unicode(), unicode ? 1 : 0);
        EXPECT_EQ(fDocument->Words().OperatingInUnicode(), unicode);
        tree.StartText(1);
        TTestBuffer buffer(u"été œuvre zoo extraordinarily été");
        Feed(tree, buffer);
        EXPECT_EQ(tree.WalkIntoWordList(forget), 4);
        // In 1252 "œ" is 0x9C and "é" 0xE9; in UTF-16 U+0153 comes after U+00E9.
        const std::vector<std::string> utf16_order = {"extraordinarily 1/1", "zoo 1/1", "été 2/1", "œuvre 1/1"};
        const std::vector<std::string> codepage_order = {"extraordinarily 1/1", "zoo 1/1", "œuvre 1/1", "été 2/1"};
        EXPECT_EQ(Rows(fDocument->Words()), unicode ? utf16_order : codepage_order) << (unicode ? "UTF-16" : "8-bit");
        EXPECT_EQ(tree.Counter(), forget ? 0 : 4);
    }
}

// The filter keeps, changes, merges and drops words; a changed word met again, before or after
// it, joins the same entry.
TEST_F(WordlistTreeTest, UserFilterChangesMergesAndDropsWords) {
    const UnicodeString words = u"color colour colour ax axe axe axe centre drop throw plain";
    struct TFilterCase {
        const char* name;
        bool use;
        UnicodeString library;
        std::vector<std::string> rows;
    };
    const TFilterCase cases[] = {
        {"no filter",
         false,
         UTF8ToUnicode(PHRASEL_USER_FILTER_SAMPLE),
         {"ax 1/1", "axe 3/1", "centre 1/1", "color 1/1", "colour 2/1", "drop 1/1", "plain 1/1", "throw 1/1"}},
        {"the sample filter",
         true,
         UTF8ToUnicode(PHRASEL_USER_FILTER_SAMPLE),
         {"axe 4/1", "center 1/1", "color 3/1", "plain 1/1"}},
        {"a filter that can't be loaded",
         true,
         UnicodeFromPath(fHome.Home() / "no_filter.so"),
         {"ax 1/1", "axe 3/1", "centre 1/1", "color 1/1", "colour 2/1", "drop 1/1", "plain 1/1", "throw 1/1"}},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetSetting("run", "use_user_filter", c.use ? u"true" : u"false");
        SetSetting("run", "user_filter_library", c.library);
        fDocument = testing_support::NewWordlistDocument();
        for (bool unicode : {true, false}) {
            fDocument->Words().Clear();
            fDocument->Words().highest_frequency = 0;
            TWordlistTree tree(*fDocument, one_text_stats_rec{});
            EXPECT_EQ(tree.canUserFilter(), c.use && c.library == UTF8ToUnicode(PHRASEL_USER_FILTER_SAMPLE));
            tree.SetUnicode(unicode);
            tree.StartText(1);
            TTestBuffer buffer(words);
            Feed(tree, buffer);
            EXPECT_EQ(tree.WalkIntoWordList(), static_cast<int32_t>(c.rows.size()));
            EXPECT_EQ(Rows(fDocument->Words()), c.rows) << (unicode ? "UTF-16" : "8-bit");
            EXPECT_EQ(fDocument->Words().highest_frequency, c.use && tree.canUserFilter() ? 4 : 3);
        }
    }
    EXPECT_EQ(fDialogs->Asked.size(), 1u) << "the library that can't be loaded is reported once";
}

} // namespace
} // namespace phrasel
