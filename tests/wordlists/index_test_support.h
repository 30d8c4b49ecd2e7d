#pragma once
// Helpers of the corpus index tests: texts fed word by word to an index handler, texts from marked
// words, a fixture of a small index loaded for analysis, file bytes.

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "tests/support/temp_home.h"
#include "wordlists/index_handler.h"

namespace phrasel::testing_support {

struct TIndexWord {
    UnicodeString w;
    uint8_t feature = 0; // bit 0 punctuation, 1 sentence end, 2 paragraph end
};
using TIndexText = std::vector<TIndexWord>;

// The marks of TIndexWord::feature.
inline constexpr uint8_t kPunctMark = 1;
inline constexpr uint8_t kSentenceMark = 2;
inline constexpr uint8_t kParagraphMark = 4;

// A text from blank-separated words; a word ending in "." carries the sentence end, "," the
// punctuation mark, "/" the paragraph end (the mark is not part of the word).
inline TIndexText MarkedWords(std::string_view text) {
    TIndexText out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string w(text.substr(at, end - at));
        uint8_t feature = 0;
        if (!w.empty() && (w.back() == '.' || w.back() == ',' || w.back() == '/')) {
            feature = w.back() == '.' ? kSentenceMark : w.back() == ',' ? kPunctMark : kParagraphMark;
            w.pop_back();
        }
        if (!w.empty())
            out.push_back(TIndexWord{UTF8ToUnicode(w), feature});
        at = end + 1;
    }
    return out;
}

inline std::string FileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Feeds the texts (numbered from first_file) with running-word counts continuing from 0, as a
// making run does, ending each text.
inline void FeedTexts(TIndexHandler& h, const std::vector<TIndexText>& texts, int32_t first_file = 1) {
    int32_t running = 0;
    int32_t types = 0;
    int32_t file = first_file;
    for (const TIndexText& text : texts) {
        h.SetRunningWordsAtFileStart(running);
        int32_t byte = 0;
        for (const TIndexWord& word : text) {
            ++running;
            ASSERT_TRUE(h.HandleAWord(types, word.w, file, byte, running, word.feature));
            byte += static_cast<int32_t>(word.w.size()) + 1;
        }
        ASSERT_TRUE(h.EndOfText());
        ++file;
    }
}

// Makes (mode 0) or extends (mode 1) the index at base with the texts and saves it.
inline void BuildIndex(const std::filesystem::path& base, const std::vector<TIndexText>& texts,
                       TIndexFileOpeningMode mode = ifo_make_new, int32_t first_file = 1) {
    TIndexHandler h(mode, UnicodeFromPath(base), nullptr);
    ASSERT_TRUE(h.LoadedTheFiles()) << UnicodeToUTF8(h.LastError());
    ASSERT_TRUE(h.ReadyToStartComputing());
    FeedTexts(h, texts, first_file);
    TQuillBenchStringlist notes;
    ASSERT_TRUE(h.ProcessAfterWordHandling({}, notes)) << UnicodeToUTF8(h.LastError());
}

// texts generated texts, reproducible from seed: each of least to least + spread - 1 words drawn
// from the first `words` letters, a word marked one time in one_in each with punctuation, a
// sentence end or a paragraph end.
inline std::vector<TIndexText> GeneratedTexts(uint32_t seed, int32_t texts, int32_t words, int32_t least,
                                              int32_t spread, uint32_t one_in) {
    std::mt19937 random(seed);
    std::vector<TIndexText> out;
    for (int32_t k = 0; k < texts; ++k) {
        TIndexText text;
        const int32_t length = least + static_cast<int32_t>(random() % static_cast<uint32_t>(spread));
        for (int32_t i = 0; i < length; ++i) {
            const uint32_t r = random() % one_in;
            const uint8_t feature = r == 0   ? kPunctMark
                                    : r == 1 ? kSentenceMark
                                    : r == 2 ? kParagraphMark
                                             : 0;
            const auto letter = static_cast<char16_t>(u'a' + random() % static_cast<uint32_t>(words));
            text.push_back(TIndexWord{UnicodeString(1, letter), feature});
        }
        out.push_back(std::move(text));
    }
    return out;
}

// A test over a small corpus index: each MakeLoadedIndex makes the index of its texts in a fresh
// folder (fBase, c.idx in a temporary folder) and loads it for analysis into fHandler.
class TLoadedIndexTest : public ::testing::Test {
protected:
    void MakeLoadedIndex(const std::vector<TIndexText>& texts) {
        fHandler.reset();
        std::filesystem::remove_all(fFolder.Path() / "x");
        std::filesystem::create_directories(fFolder.Path() / "x");
        fBase = fFolder.Path() / "x" / "c.idx";
        ASSERT_NO_FATAL_FAILURE(BuildIndex(fBase, texts));
        fHandler = std::make_unique<TIndexHandler>(ifo_read_for_analysis, UnicodeFromPath(fBase), nullptr);
        ASSERT_TRUE(fHandler->LoadedTheFiles()) << UnicodeToUTF8(fHandler->LastError());
    }

    TTempFolder fFolder;
    std::filesystem::path fBase;
    std::unique_ptr<TIndexHandler> fHandler;
};

} // namespace phrasel::testing_support
