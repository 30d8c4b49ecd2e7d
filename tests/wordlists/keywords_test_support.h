#pragma once
// Test support for the key-words document tests: word-list files of given words, texts and
// locale written to a temporary folder, key-words documents, and the key-words settings of the
// settings library set for one test and put back afterwards.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/runtime.h"
#include "platform/settings_library.h"
#include "platform/settings_records.h"
#include "tests/support/temp_home.h"
#include "tests/wordlists/wordlist_document_test_support.h"
#include "wordlists/keywords_document.h"

namespace phrasel::testing_support {

inline std::unique_ptr<T_WholeKeywordsHolder> NewKeywordsDocument(TListType type = kKeyWordListType) {
    return std::make_unique<T_WholeKeywordsHolder>(TOnGetCentreOfMainForm{}, TOnMainListEntriesKnown{},
                                                   TOnFileInformation{}, type, false, false, nullptr, nullptr);
}

// What a word-list file of a test holds.
struct TListContents {
    std::vector<TWordRow> words;
    // One text per entry, with its running words.
    std::vector<TTextRow> texts{{u"text.txt", 1000}};
    uint32_t lcid = 0x0409;
};

inline std::unique_ptr<T_WholeWordlistHolder> WordlistDocumentOf(const TListContents& contents) {
    auto doc = NewWordlistDocument();
    doc->TextSettings().Set<uint32_t>(4, contents.lcid);
    doc->Words().SetUnicode(true);
    for (const TWordRow& w : contents.words)
        AddRows(doc->Words(), {w});
    doc->Words().DoAlphabeticalAscendingSort();
    int32_t total = 0;
    for (const TTextRow& t : contents.texts) {
        one_text_stats_rec r;
        r.filename = u"/corpus/" + t.name;
        r.Settokens(t.tokens);
        r.Setsttr_basis(1000);
        r.Settextual_date(2460000.5);
        doc->StatsList().Add(std::make_unique<TStatsEntry>(r, doc->StatsList(), false));
        total += t.tokens;
    }
    doc->StatsList().Overall_stats.Settokens(total);
    return doc;
}

// Resets the runtime and the key-words settings around each test.
class KeywordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRuntimeForTests();
        Global_run_without_error_messages() = true;
        QB_keywords_settings_type32 s = DefaultKeywordsSettings();
        SetKeywordsSettings(s);
        SetFastMinimalProcessing(kKeyWordsTool, true);
        SetFastMinimalProcessing(kWordlistTool, true);
    }
    void TearDown() override {
        SetKeywordsSettings(DefaultKeywordsSettings());
        SetFastMinimalProcessing(kKeyWordsTool, false);
        SetFastMinimalProcessing(kWordlistTool, false);
        SetYieldHook({});
        ResetRuntimeForTests();
    }

    // Changes the library's key-words settings for this test.
    template <typename F>
    void KeywordsSettings(F change) {
        QB_keywords_settings_type32 s;
        GetKeywordsSettings(s);
        change(s);
        SetKeywordsSettings(s);
    }

    UnicodeString PathOf(const std::string& name) const { return UnicodeFromPath(fTemp.Path() / name); }

    // Saves a word-list file of contents as name; its full name.
    UnicodeString WordlistFile(const std::string& name, const TListContents& contents) {
        auto doc = WordlistDocumentOf(contents);
        EXPECT_TRUE(doc->SaveToFile(PathOf(name), 20, 100)) << UnicodeToUTF8(doc->LastError());
        return PathOf(name);
    }

    TTempFolder fTemp{"phrasel_keywords"};
};

// The words of the key words in list order.
inline std::vector<UnicodeString> KeyWordsOf(TKeyWordList& list) {
    std::vector<UnicodeString> words;
    for (int32_t i = 0; i < list.Count(); ++i)
        words.push_back(list.KeyWordEntry(i)->Data().w);
    return words;
}

} // namespace phrasel::testing_support
