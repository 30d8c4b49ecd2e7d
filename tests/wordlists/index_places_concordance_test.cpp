// The places of a word in a corpus index against a concordance of the same texts: an index made of
// a small corpus gives "time" at exactly the concordance's hits, and a concordance run at those
// places (the chosen texts with places, as a request of another tool gives them) finds the same
// lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/conc_document_test_support.h"
#include "wordlists/index_handler.h"
#include "wordlists/index_lookups.h"

namespace phrasel {
namespace {

// A text's words with their byte positions and markers, for an ASCII text: a word is a run of
// letters; a following '.', '!' or '?' ends a sentence, any other punctuation is marked.
struct TToken {
    std::string word;
    int32_t byte = 0;
    uint8_t feature = 0;
};

std::vector<TToken> Tokens(const std::string& text) {
    std::vector<TToken> tokens;
    size_t i = 0;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    while (i < text.size()) {
        if (!letter(text[i])) {
            if (!tokens.empty() && text[i] != ' ' && text[i] != '\n') {
                tokens.back().feature |= 1;
                if (text[i] == '.' || text[i] == '!' || text[i] == '?')
                    tokens.back().feature |= 2;
            }
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && letter(text[i]))
            ++i;
        std::string word = text.substr(start, i - start);
        std::transform(word.begin(), word.end(), word.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
        tokens.push_back({word, static_cast<int32_t>(start), 0});
    }
    return tokens;
}

class IndexPlacesConcordanceTest : public testing::TDocumentTest {};

TEST_F(IndexPlacesConcordanceTest, PlacesOfTimeAreTheConcordanceHits) {
    const std::vector<std::pair<std::string, std::string>> corpus = {
        {"a.txt", "Time and again, the time was right. Sometimes it is time to go.\n"
                  "At that time, times were hard; overtime was paid.\n"},
        {"b.txt", "No hits here at all.\n"},
        {"c.txt", "What a TIME it was! Time flies; time waits for no one. The time, the place.\n"},
    };
    std::vector<UnicodeString> names;
    for (const auto& [name, content] : corpus)
        names.push_back(Choose(name, content));

    // The index of the corpus, text k numbered k + 1 as a making run numbers them.
    const UnicodeString base = UnicodeFromPath(fTemp.Path() / "corpus.idx");
    {
        TIndexHandler making(ifo_make_new, base, nullptr);
        ASSERT_TRUE(making.LoadedTheFiles()) << UnicodeToUTF8(making.LastError());
        int32_t types = 0;
        int32_t running = 0;
        for (size_t k = 0; k < corpus.size(); ++k) {
            making.SetRunningWordsAtFileStart(running);
            for (const TToken& t : Tokens(corpus[k].second))
                ASSERT_TRUE(making.HandleAWord(types, UTF8ToUnicode(t.word), static_cast<int32_t>(k) + 1,
                                               t.byte, ++running, t.feature));
            ASSERT_TRUE(making.EndOfText());
        }
        ASSERT_TRUE(making.ProcessAfterWordHandling({}, TQuillBenchStringlist{}));
    }
    TIndexHandler index(ifo_read_for_analysis, base, nullptr);
    ASSERT_TRUE(index.LoadedTheFiles()) << UnicodeToUTF8(index.LastError());
    TIndexLookups lookups(index);
    const TIndexJumpToList places = lookups.AllContextsOf(u"time");
    std::set<std::pair<UnicodeString, uint32_t>> from_index;
    for (const TIndexJumpTo& p : places)
        from_index.insert({names.at(static_cast<size_t>(p.file_number)), p.byte_position});
    ASSERT_EQ(from_index.size(), 8u) << "Time, time, time, time in a; TIME, Time, time, time in c";

    const auto hits = [](const T_WholePhraselHolder& doc) {
        std::set<std::pair<UnicodeString, uint32_t>> found;
        for (int32_t i = 0; i < doc.ConcordanceList().Count(); ++i) {
            const auto& data = doc.ConcordanceList().Line(i)->data();
            found.insert({doc.SourceFileName(data.filename_num), data.byte_position});
        }
        return found;
    };
    auto doc = NewDocument();
    ASSERT_TRUE(Run(*doc, {u"time"}));
    EXPECT_EQ(hits(*doc), from_index);

    // The same places handed over as the chosen texts' places: the run reads the texts there.
    TQBFileDetails at_places(false, kToolConcordance);
    for (int32_t k = 0; k < fChosen.FileCount(); ++k) {
        TChosenFileDetailsFullRec rec = fChosen.GetFullFileDetails(k);
        for (const TIndexJumpTo& p : places)
            if (names.at(static_cast<size_t>(p.file_number)) == fChosen.FullFilename(k))
                rec.jumps.Add(static_cast<int32_t>(p.byte_position));
        if (rec.jumps.Count() > 0) {
            ASSERT_TRUE(at_places.AddedAFile(rec, rec.folder_name));
        }
    }
    auto jumped = NewDocument();
    TSearchWordItems items;
    items.AddASearchWord(u"time");
    int32_t converted = 0;
    ASSERT_TRUE(jumped->MakeConcordance({}, {}, at_places, items, nullptr, nullptr, nullptr, 0, converted,
                                        kConcordanceListType, bm_no_batch, true));
    EXPECT_EQ(hits(*jumped), from_index);
}

} // namespace
} // namespace phrasel
