#pragma once
// Helpers of the corpus index tests: texts fed word by word to an index handler, file bytes.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "wordlists/index_handler.h"

namespace phrasel::testing_support {

struct TIndexWord {
    UnicodeString w;
    uint8_t feature = 0; // bit 0 punctuation, 1 sentence end, 2 paragraph end
};
using TIndexText = std::vector<TIndexWord>;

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

} // namespace phrasel::testing_support
