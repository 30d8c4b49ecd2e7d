// Tests of word-list merging, import and index exchange: a merge of present and new words with
// their joined words, refused merges that change nothing, the import of words with frequencies
// (empty strings skipped, the mean word length of the tokens, the user's name in the notes), the
// cluster joins on whole words in both directions, and the lemma groups handed to an index.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/messages.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "tests/wordlists/wordlist_test_support.h"
#include "wordlists/wordlist.h"
#include "wordlists/wordlist_document.h"
#include "wordlists/wordlist_entry.h"

namespace phrasel {
namespace {

using testing_support::AddRows;
using testing_support::MakeWordList;
using testing_support::SortedWordList;

// "word f/n" per row, with "[joined, ...]" after a row that has joined entries.
std::vector<std::string> Rows(TQBWordList& list) {
    std::vector<std::string> rows;
    for (int32_t r = 0; r < list.Count(); ++r) {
        TWordlistEntry* e = list.WordEntry(r);
        std::string row = UnicodeToUTF8(e->Data().w) + " " + std::to_string(e->Data().f) + "/" +
                          std::to_string(e->Data().n_files);
        if (e->privateobj && !e->privateobj->joinlist.empty()) {
            row += " [";
            for (size_t j = 0; j < e->privateobj->joinlist.size(); ++j) {
                auto* joined = dynamic_cast<TWordlistEntry*>(e->privateobj->joinlist[j].get());
                row +=
                    (j ? "," : "") + UnicodeToUTF8(joined->Data().w) + " " + std::to_string(joined->Data().f);
            }
            row += "]";
        }
        rows.push_back(row);
    }
    return rows;
}

// Joins the rows of words into the row of head (by word), then drops the joined rows.
void JoinInto(TQBWordList& list, UnicodeStringView head, std::initializer_list<UnicodeStringView> words) {
    for (UnicodeStringView w : words) {
        const int32_t d = list.Find_WordStr(head, true);
        const int32_t s = list.Find_WordStr(w, true);
        ASSERT_TRUE(list.Join(d, s, false)) << UnicodeToUTF8(w);
    }
    list.Zap(false);
}

class WordlistMergeTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallSettingsLibrary(nullptr);
        SetPanicMode(0);
    }
};

TEST_F(WordlistMergeTest, MergingAddsPresentWordsAndMovesNewOnesWithTheirJoins) {
    auto mine = SortedWordList({{u"cat", 3}, {u"dog", 2}, {u"fish", 1}});
    JoinInto(*mine, u"fish", {});
    auto theirs = SortedWordList(
        {{u"cat", 2}, {u"cats", 1}, {u"dog", 1}, {u"bird", 4, 2}, {u"birds", 2}, {u"fishes", 6}});
    // cat has cats and dog joined to it; bird has birds and fishes.
    JoinInto(*theirs, u"cat", {u"cats", u"dog"});
    JoinInto(*theirs, u"bird", {u"birds", u"fishes"});
    ASSERT_EQ(Rows(*theirs),
              (std::vector<std::string>{"bird 4/2 [birds 2,fishes 6]", "cat 2/1 [cats 1,dog 1]"}));

    ASSERT_TRUE(mine->MergeWith(*theirs));
    // cat: its counts added, cats joined to it here, dog's count added to the dog here; bird moves,
    // and birds and fishes, which this list lacks, become entries of their own.
    EXPECT_EQ(Rows(*mine), (std::vector<std::string>{"bird 4/2", "birds 2/1", "cat 5/2 [cats 1]", "dog 3/2",
                                                     "fish 1/1", "fishes 6/1"}));
    // What moved left the other list; the entry found here stays there.
    EXPECT_EQ(theirs->Count(), 1);
}

TEST_F(WordlistMergeTest, AJoinedWordTheHeadHereHoldsAlreadyAddsToIt) {
    auto mine = SortedWordList({{u"go", 5}, {u"went", 2}});
    JoinInto(*mine, u"go", {u"went"});
    auto theirs = SortedWordList({{u"go", 1}, {u"went", 3}});
    JoinInto(*theirs, u"go", {u"went"});
    ASSERT_TRUE(mine->MergeWith(*theirs));
    EXPECT_EQ(Rows(*mine), (std::vector<std::string>{"go 6/2 [went 5]"}));
}

TEST_F(WordlistMergeTest, ARefusedMergeChangesNeitherList) {
    auto mine = SortedWordList({{u"cat", 3}});
    EXPECT_FALSE(mine->MergeWith(*mine));
    EXPECT_EQ(Rows(*mine), (std::vector<std::string>{"cat 3/1"}));
    // Not a word list.
    TQBStatsList stats(EntriesClassOf<TStatsEntry>(), 0);
    EXPECT_FALSE(mine->MergeWith(stats));
    EXPECT_EQ(Rows(*mine), (std::vector<std::string>{"cat 3/1"}));
}

TEST_F(WordlistMergeTest, DocumentsMergeTheirListsAndRunningWords) {
    auto a = testing_support::NewWordlistDocument();
    auto b = testing_support::NewWordlistDocument();
    AddRows(a->Words(), {{u"cat", 3}});
    AddRows(b->Words(), {{u"cat", 1}, {u"dog", 2}});
    a->WordlistSettings.Set<int32_t>(4, 3);
    b->WordlistSettings.Set<int32_t>(4, 3);
    ASSERT_TRUE(a->MergeWith(*b, u"b.wordlist"));
    EXPECT_EQ(Rows(a->Words()), (std::vector<std::string>{"cat 4/2", "dog 2/1"}));
    EXPECT_EQ(a->WordlistSettings.Get<int32_t>(4), 6);
    EXPECT_EQ(a->WordlistSettings.Get<int32_t>(12), 2);
    EXPECT_FALSE(a->MergeWith(*a, u"a.wordlist"));
}

TEST_F(WordlistMergeTest, ImportSkipsEmptyStringsAndCountsTokenLengths) {
    auto doc = testing_support::NewWordlistDocument();
    TQBStringList<int32_t> words;
    words.Add(u"the", 10);
    words.Add(u"", 99);
    words.Add(u"a", 5);
    words.Add(u"house", 1);
    const int32_t total = doc->Words().ImportDataFromStringList(words, 0);
    EXPECT_EQ(total, 16);
    EXPECT_EQ(Rows(doc->Words()), (std::vector<std::string>{"a 5/0", "house 1/0", "the 10/0"}));
    const one_text_stats_rec& overall = doc->StatsList().Overall_stats;
    // (3 x 10 + 1 x 5 + 5 x 1) / 16 letters a token, not (3 + 1 + 5) / 16.
    EXPECT_FLOAT_EQ(overall.tokens_used_stats().mean, 40.0f / 16.0f);
    EXPECT_EQ(overall.tokens_used_stats().count, 16);
    EXPECT_EQ(overall.types(), 3);
    EXPECT_EQ(overall.word_lengths(3), 10);
    EXPECT_EQ(overall.word_lengths(0), 0);
    EXPECT_EQ(overall.filename, UnicodeString(_QBimported));
    ASSERT_GE(doc->MainNotes().Count(), 1);
    // The user's name comes from the system, whatever the environment says.
    const char* user = std::getenv("USER");
    const char* logname = std::getenv("LOGNAME");
    const std::string old_user = user ? user : "";
    const std::string old_logname = logname ? logname : "";
    setenv("USER", "someone-else", 1);
    setenv("LOGNAME", "someone-else", 1);
    doc->Words().ImportDataFromStringList(words, 20);
    EXPECT_EQ(doc->MainNotes()[0].find(u"someone-else"), UnicodeString::npos);
    const auto restore = [](const char* name, const char* was, const std::string& value) {
        if (was)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    };
    restore("USER", user, old_user);
    restore("LOGNAME", logname, old_logname);
    EXPECT_NE(doc->MainNotes()[0].find(_QBWordList), UnicodeString::npos);
    // A total handed over is the total.
    EXPECT_EQ(doc->Words().ImportDataFromStringList(words, 20), 20);
}

TEST_F(WordlistMergeTest, ClustersJoinOnWholeWordsInTheDirectionAsked) {
    struct TCase {
        bool small_to_large;
        std::vector<std::string> rows;
    };
    const TCase cases[] = {
        // The two-word cluster goes into the three-word one that holds it; "that the" is not "at
        // the" (the words must be whole).
        {true, {"at the 4/1", "at the end 2/1 [at the 4]", "that the 3/1"}},
        {false, {"at the 4/1 [at the end 2]", "at the end 2/1", "that the 3/1"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.small_to_large);
        auto list = SortedWordList({{u"at the", 4}, {u"at the end", 2}, {u"that the", 3}});
        list->JoinClusters(c.small_to_large);
        EXPECT_EQ(Rows(*list), c.rows);
    }
}

TEST_F(WordlistMergeTest, LemmaGroupsGoToTheIndexWithVariantsNegative) {
    class TRecorder : public TIndexLemmaExtras {
    public:
        void AddHeadWordToExtras(UnicodeStringView word, int64_t frequency) override {
            calls.push_back("head " + UnicodeToUTF8(word) + " " + std::to_string(frequency));
        }
        void AddVariantToExtras(UnicodeStringView head, UnicodeStringView variant,
                                int64_t frequency) override {
            calls.push_back("variant " + UnicodeToUTF8(head) + " " + UnicodeToUTF8(variant) + " " +
                            std::to_string(frequency));
        }
        std::vector<std::string> calls;
    };
    auto list = SortedWordList({{u"go", 5}, {u"goes", 12}, {u"went", 3}, {u"alone", 7}});
    JoinInto(*list, u"go", {u"goes", u"went"});
    TRecorder index;
    list->CopyLemmasToIndex(index);
    EXPECT_EQ(index.calls,
              (std::vector<std::string>{"head go 20", "variant go goes -12", "variant go went -3"}));
}

} // namespace
} // namespace phrasel
