#pragma once
// A small document and lines for the concordance-line list tests. A line is made from a text of
// words separated by single spaces and the index of its node word: the words around the node get
// their position codes (L5..R5 in the fixed places, farther ones in the lists beyond), so the
// records look like the ones the per-file processor makes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "documents/wordlist_face.h"
#include "engine/collocates.h"
#include "engine/conc_entry.h"
#include "engine/conc_lines.h"
#include "framework/headings.h"
#include "platform/conc_settings_rec.h"
#include "platform/types.h"
#include "text/search_words.h"

namespace phrasel::testing {

class TFakeConcDocument : public TConcordanceDocumentFace {
public:
    TFakeConcDocument() : settings(DefaultConcSettings()) {}

    TConcSettingsRec32& Settings() override { return settings; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }
    int32_t SourceFileCount() const override { return static_cast<int32_t>(files.size()); }
    UnicodeString SourceFileName(int32_t filename_num) const override {
        if (filename_num < 1 || filename_num > SourceFileCount())
            return {};
        return files[static_cast<size_t>(filename_num - 1)];
    }
    int32_t SourceFileWords(int32_t filename_num) const override {
        if (filename_num < 1 || filename_num > static_cast<int32_t>(words.size()))
            return -1;
        return words[static_cast<size_t>(filename_num - 1)];
    }
    int32_t SearchWordTagFlagCount() const override { return static_cast<int32_t>(sw_tag_flags.size()); }
    bool SearchWordTagFlag(int32_t sw_number) const override {
        return sw_number >= 0 && sw_number < SearchWordTagFlagCount() &&
               sw_tag_flags[static_cast<size_t>(sw_number)];
    }
    int32_t SearchWordCount() const override { return search_words; }
    TWordlistFace* ReferenceWordList() const override { return reference; }
    bool UsingLemmaList() const override { return using_lemmas; }
    TCollocSpanCodes CollocateSpanCodes() const override { return spans; }

    TConcSettingsRec32 settings;
    uint32_t lcid = 0x0409;
    std::vector<UnicodeString> files;
    std::vector<int32_t> words;
    std::vector<bool> sw_tag_flags;
    int32_t search_words = -1;
    TWordlistFace* reference = nullptr;
    bool using_lemmas = false;
    TCollocSpanCodes spans{45, 55};
};

// A document for the lists derived from lines made by hand (collocates, patterns, clusters).
class TFakeDerivedListDocument : public TFakeConcDocument, public TCollocateDocumentFace {
public:
    TConcSettingsRec32& Settings() override { return settings; }
    TSearchWordItems& DocumentSearchWords() override { return search_words; }
    bool UsingLemmaList() const override { return using_lemmas; }
    bool UsingStopList() const override { return using_stops; }
    uint16_t TextCodepage() const override { return 1252; }
    uint32_t TextLCID() const override { return lcid; }

    TSearchWordItems search_words;
    bool using_stops = false;
};

// A reference word list: the words in rank order (rank i + 1 for word i), found without case.
class TFakeWordlist : public TWordlistFace {
public:
    explicit TFakeWordlist(std::vector<UnicodeString> w) : fWords(std::move(w)) {
        for (size_t i = 0; i < fWords.size(); ++i)
            fRanks.push_back(static_cast<int32_t>(i) + 1);
    }
    int32_t Count() const override { return static_cast<int32_t>(fWords.size()); }
    int32_t Find_WordStr(UnicodeStringView word) override {
        for (size_t i = 0; i < fWords.size(); ++i)
            if (Lower(fWords[i]) == Lower(UnicodeString(word)))
                return static_cast<int32_t>(i);
        return -1;
    }
    int32_t Find_WordStr(UnicodeStringView word, bool case_sensitive) override {
        if (!case_sensitive)
            return Find_WordStr(word);
        for (size_t i = 0; i < fWords.size(); ++i)
            if (fWords[i] == word)
                return static_cast<int32_t>(i);
        return -1;
    }
    // Every word occurs once.
    int32_t CorrectFreq(int32_t /*row*/, bool /*full_lemma_processing*/) const override { return 1; }
    int64_t CorpusTokens(bool /*recomputed*/) override { return static_cast<int64_t>(fWords.size()); }
    const std::vector<int32_t>& RankOrders() const override { return fRanks; }

private:
    static UnicodeString Lower(UnicodeString s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        return s;
    }
    std::vector<UnicodeString> fWords;
    std::vector<int32_t> fRanks;
};

// The words of text (separated by single spaces) with their starts.
struct TTestWord {
    int32_t start = 0;
    int32_t length = 0;
};

inline std::vector<TTestWord> SplitTestWords(UnicodeStringView text) {
    std::vector<TTestWord> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == u' ')
            ++i;
        if (i >= text.size())
            break;
        const size_t start = i;
        while (i < text.size() && text[i] != u' ')
            ++i;
        words.push_back({static_cast<int32_t>(start), static_cast<int32_t>(i - start)});
    }
    return words;
}

// The record of a line: midpoint at the node word, the words placed by position code.
inline TPhraselEntryRec MakeLineRec(UnicodeStringView text, int32_t node, int32_t filename_num = 1,
                                    int32_t word_num = 1, int32_t sw_number = 0) {
    TPhraselEntryRec r;
    r.conc_line = UnicodeString(text);
    r.filename_num = filename_num;
    r.word_num = word_num;
    r.sw_number = sw_number;
    r.has_percent = true;
    r.ExtraPhraselEntryDatNum = 2;
    r.conc_line_chars = 500;
    const std::vector<TTestWord> words = SplitTestWords(text);
    r.midpoint = static_cast<int16_t>(words.at(static_cast<size_t>(node)).start);
    r.hit_characters = words[static_cast<size_t>(node)].length;
    for (int32_t i = 0; i < static_cast<int32_t>(words.size()); ++i) {
        const int32_t code = kSpanNode + (i - node);
        if (code < kSpanLowest || code > kSpanHighest)
            continue;
        TSortInfoRec s;
        s.start_position = static_cast<int16_t>(words[static_cast<size_t>(i)].start - r.midpoint);
        s.word_length = static_cast<int16_t>(words[static_cast<size_t>(i)].length);
        if (code >= kSpanL5 && code <= kSpanR5)
            r.fixed_sort_positions[static_cast<size_t>(code - kSpanL5)] = s;
        else if (code < kSpanL5)
            r.other_left_collocs().Add(s); // appended nearest first below
        else
            r.other_right_collocs().Add(s);
    }
    // The words beyond L5 were appended farthest first.
    const std::span<TSortInfoRec> left = r.other_left_collocs().Items();
    std::reverse(left.begin(), left.end());
    return r;
}

// A new line for a list.
inline std::unique_ptr<TConcordanceEntry> MakeLine(TConcordanceList& list, UnicodeStringView text,
                                                   int32_t node, int32_t filename_num = 1,
                                                   int32_t word_num = 1, int32_t sw_number = 0) {
    return std::make_unique<TConcordanceEntry>(
        &list, MakeLineRec(text, node, filename_num, word_num, sw_number), list.OperatingInUnicode());
}

// A list of the document with no lines and the standard headings of its type.
inline std::unique_ptr<TConcordanceList> MakeConcList(TFakeConcDocument& document) {
    auto list = std::make_unique<TConcordanceList>(EntriesClassOf<TConcordanceEntry>(), &document, 1);
    list->SetGridHeadings(MakeDefaultGridHeaderList(kConcordanceListType));
    return list;
}

} // namespace phrasel::testing
